/*
 * Opens and closes the file behind a sink: an adopted descriptor is preferred over creating the
 * file by name, and an assigned stream bypasses both.
 */
#include "FileOut.h"

#include "AuException.h"

void TAuFileOut::SetFileName(const std::string& name) {
    FFileName = name;
    // Otherwise the next run would write into the descriptor adopted under the old name.
    FAdoptedFile.Reset();
}

void TAuFileOut::AdoptFile(const std::string& name, TFileHandle handle) {
    FFileName = name;
    FAdoptedFile = std::move(handle);
}

void TAuFileOut::CreateOwnStream() {
    if (FStreamAssigned) return;
    if (FFileName.empty()) throw EAuException("File name is not assigned.");
    if (FAdoptedFile.Valid())
        FOwnStream = TAuFileStream::Adopt(std::move(FAdoptedFile), FFileName);
    else
        FOwnStream = std::make_unique<TAuFileStream>(FFileName, TAuFileStream::fmCreate);
    FStream = FOwnStream.get();
}

void TAuFileOut::CloseOwnStream() {
    if (!FOwnStream) return;
    // Whatever happens, the handle is gone afterwards; the first failure is reported.
    std::unique_ptr<TAuFileStream> stream = std::move(FOwnStream);
    FStream = nullptr;
    // Syncing comes first because it needs the open descriptor.
    stream->Sync();
    stream->Close();
}

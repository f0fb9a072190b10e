#include "FileOut.h"

#include "AuException.h"

void TAuFileOut::CreateOwnStream() {
    if (FStreamAssigned) return;
    if (FFileName.empty()) throw EAuException("File name is not assigned.");
    FOwnStream = std::make_unique<TAuFileStream>(FFileName, TAuFileStream::fmCreate);
    FStream = FOwnStream.get();
}

void TAuFileOut::CloseOwnStream() {
    if (!FOwnStream) return;
    // Whatever happens, the handle is gone afterwards; the first failure is reported.
    std::unique_ptr<TAuFileStream> stream = std::move(FOwnStream);
    FStream = nullptr;
    stream->Sync();
    stream->Close();
}

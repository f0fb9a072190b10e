#pragma once

#include "APEv2Tags.h"
#include "AuFileStream.h"
#include "AuOutput.h"
#include "Id3v1Tags.h"
#include "Id3v2Tags.h"

#include <memory>
#include <string>
#include <vector>

// A sink that writes to a byte stream: its own file, or a stream supplied from outside (then the
// sink neither creates nor closes it).
class TAuStreamedOutput : public TAuOutput {
public:
    using TAuOutput::TAuOutput;

protected:
    std::unique_ptr<TAuFileStream> FOwnStream;
    TAuFileStream* FStream = nullptr;
    bool FStreamAssigned = false;
};

// A stream sink that creates its file by name.
class TAuFileOut : public TAuStreamedOutput {
public:
    using TAuStreamedOutput::TAuStreamedOutput;

    const std::string& FileName() const { return FFileName; }
    // A new name: the next run creates its file by that name (a file adopted before is dropped).
    void SetFileName(const std::string& name);
    // The next run writes into `handle`, a file its caller has just created, empty, for reading
    // and writing, under `name`; the file is not opened again by name. The caller who creates
    // the file exclusively thereby knows that nobody can swap another file (a symbolic link to
    // someone's document) in under that name before the run opens it. The sink owns the handle
    // from now on; a later SetFileName or AdoptFile drops it.
    void AdoptFile(const std::string& name, TFileHandle handle);
    // Where a run may put its file back when the file loses its name during the run (its folder
    // or the file itself deleted): the first that can be used, in order. By default, the folder
    // of FileName.
    void SetRescueFolders(std::vector<std::string> folders) { FRescueFolders = std::move(folders); }
    const std::vector<std::string>& RescueFolders() const { return FRescueFolders; }
    virtual void ResetFileMode() { FFileMode = 0; }

protected:
    // The adopted file, or else the file created anew (replacing one of that name), unless a
    // stream was supplied. Raises "File name is not assigned." for an empty name, the system's
    // message when it cannot.
    void CreateOwnStream();
    // Puts the file's data on the disk and closes it; raises on failure.
    void CloseOwnStream();

    std::string FFileName;
    uint8_t FFileMode = 0;
    TFileHandle FAdoptedFile;
    std::vector<std::string> FRescueFolders;
};

// A file sink that carries tag objects.
class TAuTaggedFileOut : public TAuFileOut {
public:
    using TAuFileOut::TAuFileOut;

    TId3v1Tags& Id3v1Tags() { return FId3v1Tags; }
    void SetId3v1Tags(const TId3v1Tags& tags) { FId3v1Tags.Assign(tags); }
    TId3v2Tags& Id3v2Tags() { return FId3v2Tags; }
    TAPEv2Tags& APEv2Tags() { return FAPEv2Tags; }

protected:
    TId3v1Tags FId3v1Tags;
    TId3v2Tags FId3v2Tags;
    TAPEv2Tags FAPEv2Tags;
};

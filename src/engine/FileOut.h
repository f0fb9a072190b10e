#pragma once

#include "APEv2Tags.h"
#include "AuFileStream.h"
#include "AuOutput.h"
#include "Id3v1Tags.h"
#include "Id3v2Tags.h"

#include <memory>
#include <string>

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
    void SetFileName(const std::string& name) { FFileName = name; }
    virtual void ResetFileMode() { FFileMode = 0; }

protected:
    // Creates the file anew (replacing one of that name) unless a stream was supplied. Raises
    // "File name is not assigned." for an empty name, the system's message when it cannot.
    void CreateOwnStream();
    // Puts the file's data on the disk and closes it; raises on failure.
    void CloseOwnStream();

    std::string FFileName;
    uint8_t FFileMode = 0;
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

#pragma once

#include "CatalogueLogic.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThreadPool;
class TMP3In;

// What the list measures of a recording through the MP3 reader: its size and duration (none
// when the reader cannot read it). The reader is let go of the file after.
TMp3properties GetMp3Properties(TMP3In& reader, const QString& fileName);

// Measures recordings on threads of their own, at most the machine's cores less one (one at
// least): the window never waits for a disk, and a folder of thousands of recordings is listed
// at once and filled in behind. The answers reach the receiver's thread (the GUI thread) in
// batches, in the order they were asked for.
class TDurationMeasurer {
public:
    struct TQuestion {
        QString Path;
        int64_t Size = 0, Modified = 0; // as the listing saw the file
    };
    struct TAnswer {
        TQuestion File;
        TMp3properties Value;
    };
    // `answered` runs on `receiver`'s thread, never after this object is gone.
    TDurationMeasurer(QObject* receiver, std::function<void(std::vector<TAnswer>)> answered);
    // Drops the files still to measure, and waits a little for those under way and for the work
    // queued by Run (a network disk that hangs is left to its thread).
    ~TDurationMeasurer();
    TDurationMeasurer(const TDurationMeasurer&) = delete;
    TDurationMeasurer& operator=(const TDurationMeasurer&) = delete;

    // Measures these files; what was asked before and not measured yet is dropped (a new
    // listing asks again for what it still needs).
    void Measure(std::vector<TQuestion> files);
    // Runs `work` on one of the threads, after the measurements asked for so far (writing what
    // was measured to the disk).
    void Run(std::function<void()> work);
    // Files asked for and not answered yet.
    size_t Waiting() const;

    // What the measuring threads share with this object (they may outlive it).
    struct TShared;

private:
    void StartRunners();

    std::shared_ptr<TShared> FShared;
    QThreadPool* FPool; // owned; kept alive past this object when a thread hangs
};

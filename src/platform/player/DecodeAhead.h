#pragma once

// The player's decoder: a thread of its own decodes the open file ahead of its playback into a
// bounded buffer, so that the playback stream's callback only copies. That callback runs under
// libpulse's lock, which the window's timer takes too to read the position: a slow read (a
// network folder) or a long decode there would freeze the window. Neither side ever waits for the
// file: seeking and quitting are requests the thread takes up between two reads.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TAuFileStream;
struct TWMReader;

class TDecodeAhead {
public:
    // The thread owns `file` and `reader` from now on; it decodes up to `capacity` bytes ahead,
    // in whole frames of `frameBytes`. It ends after Quit, once the read under way has returned.
    static std::shared_ptr<TDecodeAhead> Start(std::unique_ptr<TAuFileStream> file,
                                               std::unique_ptr<TWMReader> reader,
                                               uint32_t frameBytes, size_t capacity);
    ~TDecodeAhead();
    TDecodeAhead(const TDecodeAhead&) = delete;
    TDecodeAhead& operator=(const TDecodeAhead&) = delete;

    // Decodes from `ms` (milliseconds into the file) on. What is already decoded is dropped,
    // unless it starts there and none of it was taken yet.
    void From(int64_t ms);
    void Quit();
    // Copies up to `bytes` bytes (whole frames) of what is decoded into `dest`; returns how many.
    // `ended` once everything to the end of the file was taken. Never waits for the file.
    size_t Take(uint8_t* dest, size_t bytes, bool& ended);

private:
    TDecodeAhead(std::unique_ptr<TAuFileStream> file, std::unique_ptr<TWMReader> reader,
                 uint32_t frameBytes, size_t capacity);
    void Run();
    size_t Space() const { return FRing.size() - FFill; }
    void Append(const uint8_t* data, size_t bytes);

    // The decoding thread's alone.
    std::unique_ptr<TAuFileStream> FFile;
    std::unique_ptr<TWMReader> FReader;
    const uint32_t FFrameBytes;

    std::mutex FLock; // never held while reading or decoding
    std::condition_variable FWake;
    std::vector<uint8_t> FRing;
    size_t FHead = 0, FFill = 0; // the oldest decoded byte, and how many there are
    bool FActive = false;        // From was called
    bool FSeekPending = false;
    int64_t FFromMs = 0;      // where the buffered data starts
    uint64_t FGeneration = 0; // counts the Froms: a read begun before one is dropped
    bool FTaken = false;      // something was taken since the last From
    bool FAtEnd = false;      // decoded up to the end of the file
    bool FQuit = false;
};

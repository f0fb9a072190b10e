#pragma once

#include "AuComponent.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TAuInput;

// Whoever keeps a pointer to a source (a converter, a sink) hears of the source's destruction and
// forgets it.
class TAuInputObserver {
public:
    virtual void InputDestroyed(TAuInput* input) = 0;

protected:
    ~TAuInputObserver() = default;
};

// Base of every source. A reader calls Init, then GetData any number of times, then Flush.
// Init, Flush and GetData hold the source's own lock; a converter takes its own lock before its
// input's, so locks are always taken from the sink's end of the chain towards the capture end.
class TAuInput : public TAuComponent {
public:
    explicit TAuInput(std::string name = {});
    ~TAuInput() override;

    // PCM format of the blocks this source hands out.
    virtual uint32_t InBitsPerSample() = 0;
    virtual uint32_t InChannels() = 0;
    virtual uint32_t InSampleRate() = 0;
    // Whole seconds and frames the source will deliver; 0 when unknown.
    virtual uint32_t TotalTime() { return 0; }
    virtual int64_t TotalSamples() { return 0; }

    // Opens the source. A failure raises EAuException with the failure's own text and leaves the
    // source Exhausted.
    void Init();
    // Closes the source.
    void Flush();
    // On entry Bytes is the most the caller wants; on return Buffer points at Bytes bytes that
    // stay valid until the next call on this source. Bytes == 0: no more data.
    virtual void GetData(void*& Buffer, uint32_t& Bytes);
    // Flushes, ignoring any error, then clears Active. Nothing in the recorder calls it.
    virtual void Reset();
    virtual void Pause() {}
    virtual void Resume() {}
    // Any thread, without the source's lock: the reader is stopping. A source that waits for data
    // (a capture device) stops waiting, hands over what it had captured by then and reports the
    // end of its data, until it is opened again; it returns true. Other sources have nothing to
    // drain and return false: their data does not end because of it.
    virtual bool Drain() { return false; }
    // After a GetData that delivered nothing: true when the source has not come to its end but
    // holds its data back for now (a live input that waits for sound before it is recorded). The
    // reader asks again; the source's next read waits for its input, so the asking does not spin.
    virtual bool HoldsBack() const { return false; }

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    int64_t DeliveredBytes() const { return FDeliveredBytes.load(std::memory_order_relaxed); }
    // Bytes the source will deliver in all; -1 when unknown or unbounded.
    int64_t Size() const { return FSize.load(std::memory_order_relaxed); }
    uint16_t FrameBytes() const { return FFrameBytes; }
    bool Active() const { return FActive.load(std::memory_order_acquire); }
    bool Exhausted() const { return FExhausted.load(std::memory_order_acquire); }

    void AddObserver(TAuInputObserver* observer);
    void RemoveObserver(TAuInputObserver* observer);

protected:
    virtual void DoInit() = 0;
    virtual void DoFlush() = 0;
    virtual void DoGetData(void*& Buffer, uint32_t& Bytes) = 0;

    void AddDeliveredBytes(int64_t bytes) {
        FDeliveredBytes.store(DeliveredBytes() + bytes, std::memory_order_relaxed);
    }
    void SetDeliveredBytes(int64_t bytes) {
        FDeliveredBytes.store(bytes, std::memory_order_relaxed);
    }
    void SetSize(int64_t size) { FSize.store(size, std::memory_order_relaxed); }
    void SetActive(bool active) { FActive.store(active, std::memory_order_release); }
    void SetExhausted(bool exhausted) { FExhausted.store(exhausted, std::memory_order_release); }
    std::recursive_mutex& SourceLock() { return FLock; }

    uint16_t FFrameBytes = 0;
    // Read position and fill of a block the source keeps itself (for sources that keep one).
    uint32_t FBlockPos = 0;
    uint32_t FBlockEnd = 0;

private:
    std::atomic<int64_t> FDeliveredBytes{0};
    std::atomic<int64_t> FSize{0};
    std::atomic<bool> FActive{false};
    std::atomic<bool> FExhausted{false};
    // Re-entrant, like the critical section it stands for: a handler running under the lock may
    // call back into the same source.
    std::recursive_mutex FLock;
    std::mutex FObserversLock;
    std::vector<TAuInputObserver*> FObservers;
};

// A source that pulls from another source, its Input.
class TAuConverter : public TAuInput, private TAuInputObserver {
public:
    explicit TAuConverter(std::string name = {});
    ~TAuConverter() override;

    uint32_t InBitsPerSample() override;
    uint32_t InChannels() override;
    uint32_t InSampleRate() override;

    // Counts DeliveredBytes, trims a bounded source to its Size and marks the end of data.
    void GetData(void*& Buffer, uint32_t& Bytes) override;
    void Pause() override;
    void Resume() override;
    bool Drain() override;

    TAuInput* Input() const { return FInput.load(std::memory_order_acquire); }
    // Ignored when `input` is this converter. While Active, the old input is flushed and the new
    // one initialised.
    virtual void SetInput(TAuInput* input);

protected:
    // The byte count the end-of-data trim compares with Size. A converter that counts its bytes
    // more than once reports them here once.
    virtual int64_t CountedBytes() const { return DeliveredBytes(); }

private:
    void InputDestroyed(TAuInput* input) override;

    std::atomic<TAuInput*> FInput{nullptr};
};

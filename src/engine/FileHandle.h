/*
 * Move-only owner of a POSIX descriptor, where -1 means empty; moving and Release() leave -1
 * behind, so one object at a time is responsible for closing.
 */
#pragma once

#include <unistd.h>
#include <utility>

// Owns one file descriptor and closes it when dropped, unless it was handed on with Release().
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int handle) : FHandle(handle) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(TFileHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept {
        // Without this check, a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            Reset();
            FHandle = std::exchange(other.FHandle, -1);
        }
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return FHandle; }
    bool Valid() const { return FHandle >= 0; }
    int Release() { return std::exchange(FHandle, -1); }
    void Reset() {
        // The field is cleared as the descriptor is closed, so a second Reset() does nothing.
        if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
    }

private:
    int FHandle = -1;
};

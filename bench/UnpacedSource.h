#pragma once

// A source for benchmarks: CD-format PCM of a steady tone, handed out as fast as it is asked for,
// until `total` bytes have gone.

#include "AuInput.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Hands out slices of one prepared block, without pacing, until `total` bytes have gone.
class TUnpacedSource : public TAuInput {
public:
    explicit TUnpacedSource(int64_t total) : FTotal(total), FBlock(65536) {
        for (size_t i = 0; i < FBlock.size(); i += 2) {
            const auto s = static_cast<int16_t>(20000 * std::sin(i * 0.01));
            FBlock[i] = static_cast<uint8_t>(s & 0xFF);
            FBlock[i + 1] = static_cast<uint8_t>(s >> 8);
        }
    }
    uint32_t InBitsPerSample() override { return 16; }
    uint32_t InChannels() override { return 2; }
    uint32_t InSampleRate() override { return 44100; }

protected:
    void DoInit() override {
        SetSize(-1);
        SetDeliveredBytes(0);
        FPosition = 0;
        SetActive(true);
    }
    void DoFlush() override { SetActive(false); }
    void DoGetData(void*& Buffer, uint32_t& Bytes) override {
        const int64_t left = FTotal - DeliveredBytes();
        if (FPosition == FBlock.size()) FPosition = 0;
        Bytes = static_cast<uint32_t>(
            std::min<int64_t>({int64_t(Bytes), left, int64_t(FBlock.size() - FPosition)}));
        Buffer = FBlock.data() + FPosition;
        FPosition += Bytes;
        AddDeliveredBytes(Bytes);
    }

private:
    int64_t FTotal;
    std::vector<uint8_t> FBlock;
    size_t FPosition = 0;
};

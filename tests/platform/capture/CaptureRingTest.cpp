// The capture ring and the read-position arithmetic of the capture layer.
#include "DSoundCapture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A device that writes nothing by itself: the test fills its ring.
class TManualDevice : public ICaptureDevice {
public:
    HRESULT CreateBuffer(const TCaptureFormat&, ICaptureTarget& target) override {
        Ring = &target;
        return DS_OK;
    }
    void Start() override {}
    void Stop() override {}
    ICaptureTarget* Ring = nullptr;
};

std::vector<uint8_t> Bytes(uint8_t first, size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

} // namespace

TEST(CaptureRingTest, ReadsWrapIntoTwoRegionsAndCountCapturedBytesModuloTheRing) {
    DSoundWrapper ds;
    auto device = std::make_unique<TManualDevice>();
    TManualDevice* manual = device.get();
    ds.dsc = std::move(device);
    ASSERT_EQ(DSCreateCaptureBuffer(ds, 16, 44100, 10, 1), DS_OK);
    EXPECT_EQ(ds.RingSize, 10u);

    manual->Ring->Write(Bytes(0, 7).data(), 7);
    EXPECT_EQ(DSCapturedBytes(ds), 7u);
    std::vector<uint8_t> out(7);
    DSReadCaptured(ds, out.data(), 7);
    EXPECT_EQ(out, Bytes(0, 7));
    EXPECT_EQ(DSCapturedBytes(ds), 0u);

    // Six more: three at the end of the ring, three wrapped to its start.
    manual->Ring->Write(Bytes(7, 6).data(), 6);
    EXPECT_EQ(DSCapturedBytes(ds), 6u);
    out.assign(6, 0);
    DSReadCaptured(ds, out.data(), 6);
    EXPECT_EQ(out, Bytes(7, 6));
    EXPECT_EQ(ds.ReadOffset, 3u);
    DSRelease(ds);
    EXPECT_EQ(DSCapturedBytes(ds), 0u);
}

TEST(CaptureRingTest, AReaderMoreThanARingBehindLosesTheOldestAudio) {
    TCaptureRing ring(8);
    ring.Write(Bytes(0, 20).data(), 20); // one write larger than the ring
    EXPECT_EQ(ring.WritePosition(), 4u);
    std::vector<uint8_t> out(8);
    uint32_t second = 0;
    ring.Read(4, out.data(), 8, second);
    EXPECT_EQ(out, Bytes(12, 8)); // the newest eight bytes, oldest first
    EXPECT_EQ(second, 4u);
    ring.WriteSilence(3, 0x80);
    ring.Read(4, out.data(), 3, second);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(second, 0u);
}

TEST(CaptureRingTest, AReaderLappedByTheWriterSkipsToTheOldestWholeFrameStillThere) {
    // Frames of 4 bytes in a 16-byte ring; each byte numbers its place in the stream.
    TCaptureRing ring(16);
    uint64_t read = 0, dropped = 0;
    std::vector<uint8_t> out(16);
    ring.Write(Bytes(0, 8).data(), 8);
    EXPECT_EQ(ring.ReadFrom(read, out.data(), 4, 4, dropped), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), Bytes(0, 4));
    // The writer goes on to byte 30 while the reader stands at byte 4: bytes 4..13 are gone.
    ring.Write(Bytes(8, 22).data(), 22);
    EXPECT_EQ(ring.Written(), 30u);
    EXPECT_EQ(ring.ReadFrom(read, out.data(), 16, 4, dropped), 14u);
    EXPECT_EQ(dropped, 12u) << "whole frames: 10 bytes lost, 12 skipped";
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 14), Bytes(16, 14));
    EXPECT_EQ(read, 30u);
    // Caught up: nothing more, nothing dropped.
    EXPECT_EQ(ring.ReadFrom(read, out.data(), 16, 4, dropped), 0u);
    EXPECT_EQ(dropped, 12u);
}

TEST(CaptureRingTest, ErrorNamesFollowTheResultCodes) {
    EXPECT_STREQ(DSErrorName(DSERR_ALLOCATED), "DSERR_ALLOCATED");
    EXPECT_STREQ(DSErrorName(DSERR_INVALIDPARAM), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(DSErrorName(DSERR_NODRIVER), "DSERR_NODRIVER");
    EXPECT_STREQ(DSErrorName(DSERR_ALREADYINITIALIZED), "DSERR_ALREADYINITIALIZED");
    EXPECT_STREQ(DSErrorName(0x12345678), "Unknown");
}

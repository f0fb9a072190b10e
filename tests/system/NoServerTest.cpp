// With no sound server at all, the capture source lists nothing and refuses to open, quickly.
#include "AuException.h"
#include "DXAudioIn.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(NoSoundServerTest, NoDevicesAndInitRaisesInvalidDeviceNumberWithoutHanging) {
    const auto start = std::chrono::steady_clock::now();
    TDXAudioIn in;
    EXPECT_EQ(in.DeviceCount(), 0);
    EXPECT_EQ(in.DeviceName(0), "");
    try {
        in.Init();
        FAIL() << "Init must raise";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "Invalid device number");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

/*
 * Runs a generated sine through the MP3 sink; a false RunToEnd marks the calling test failed, but
 * the error text is still returned.
 */
#include "ToneFiles.h"

#include "EngineFixtures.h"

#include <gtest/gtest.h>

std::string EncodeToneFile(const std::string& path, double seconds, uint32_t channels,
                           TMP3BitRate rate, TMP3Mode mode) {
    TMemorySource source(SineTone(44100, channels, 1000, seconds), 44100, channels);
    TMP3Out out;
    out.SetInput(&source);
    out.SetBitRate(rate);
    out.SetMode(mode);
    out.SetFileName(path);
    EXPECT_TRUE(RunToEnd(out));
    return out.ThreadErrorText();
}

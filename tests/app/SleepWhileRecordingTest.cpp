// No sleep while recording: the main window against a logind of the test's own on a private bus.
// The computer is kept awake from Record to the end of the file, pauses included, and let go when
// the recording ends, by Stop or by itself.
#include "MainWindowFixture.h"
#include "MockLogind.h"

namespace {

struct SleepWhileRecordingTest : MainWindowTest {
    static void SetUpTestSuite() { Logind.Start(); }
    static void TearDownTestSuite() { Logind.Stop(); }
    void SetUp() override {
        REQUIRE_MOCK_LOGIND(Logind);
        MainWindowTest::SetUp();
        Logind.Call("ForgetInhibitCalls");
    }
    static inline TMockLogind Logind;
};

} // namespace

TEST_F(SleepWhileRecordingTest, TheComputerStaysAwakeFromRecordUntilStopPausesIncluded) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    PumpFor(300ms);
    EXPECT_EQ(Logind.HeldInhibitors(), 0u) << "waiting to record keeps nobody awake";
    form.RecordCommand();
    EXPECT_EQ(Logind.HeldInhibitorsAfterSettling(1), 1u);
    const auto calls = Logind.InhibitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (QStringList{"sleep:idle", "Lutem MP3 Recorder", "Enregistrement en cours",
                                     "block"}));
    form.PauseCommand();
    ASSERT_EQ(form.State(), rsRecordPaused);
    PumpFor(200ms);
    EXPECT_EQ(Logind.HeldInhibitors(), 1u);
    form.PauseCommand();
    form.StopCommand();
    EXPECT_EQ(Logind.HeldInhibitorsAfterSettling(0), 0u);
    EXPECT_EQ(Logind.InhibitCalls().size(), 1u) << "one inhibitor for the whole recording";
}

TEST_F(SleepWhileRecordingTest, ARecordingThatEndsByItselfLetsTheComputerSleepAgain) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_EQ(Logind.HeldInhibitorsAfterSettling(1), 1u);
    capture.Unplugged = true; // the microphone is pulled out
    ASSERT_TRUE(PumpUntil([&] { return form.State() == rsIdle; }, 5s));
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Logind.HeldInhibitorsAfterSettling(0), 0u);
}

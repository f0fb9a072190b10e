// The sleep guard against a logind of our own (python-dbusmock with logind_inhibit.py) on a
// private bus that stands in for the system bus, and against a bus without logind or no bus at
// all. The machine's own system bus is never touched.
#include "SleepGuard.h"
#include "MockLogind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int AnswerTimeoutMs = 10000;

// For the whole run: Qt's bus connections outlive a test suite, and one application object serves
// them all. Kept reachable here rather than destroyed after main.
QCoreApplication* Application = nullptr;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "sleepguard_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) Application = new QCoreApplication(argc, argv);
}

class SleepGuardTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
        Logind.Start();
    }

    static void TearDownTestSuite() { Logind.Stop(); }

    void SetUp() override {
        REQUIRE_MOCK_LOGIND(Logind);
        CallMock("SetInhibitReplyDelay", {0u});
        CallMock("ForgetInhibitCalls");
        ASSERT_EQ(HeldInhibitorsAfterSettling(0), 0u) << "an earlier test left an inhibitor";
    }

    static QDBusMessage CallMock(const QString& method, const QVariantList& args = {}) {
        return Logind.Call(method, args);
    }
    static unsigned HeldInhibitors() { return Logind.HeldInhibitors(); }
    static unsigned HeldInhibitorsAfterSettling(unsigned expected) {
        return Logind.HeldInhibitorsAfterSettling(expected);
    }
    static std::vector<QStringList> InhibitCalls() { return Logind.InhibitCalls(); }

    static inline TMockLogind Logind;
};

} // namespace

TEST_F(SleepGuardTest, HoldsASleepAndIdleBlockInTheRecordersNameUntilReleased) {
    TSleepGuard guard;
    guard.SetHeld(true);
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    EXPECT_TRUE(guard.Holding());

    const auto calls = InhibitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (QStringList{"sleep:idle", "Lutem MP3 Recorder", "Enregistrement en cours",
                                     "block"}));
    // Still held once the reply and its copies of the descriptor are gone: the guard keeps its
    // own.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    EXPECT_EQ(HeldInhibitors(), 1u);

    guard.SetHeld(false);
    EXPECT_FALSE(guard.Holding());
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);
}

TEST_F(SleepGuardTest, HoldingAgainWhileAskingOrHoldingTakesNoSecondInhibitor) {
    CallMock("SetInhibitReplyDelay", {200u});
    TSleepGuard guard;
    guard.SetHeld(true);
    guard.SetHeld(true);
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    guard.SetHeld(true);
    EXPECT_FALSE(guard.Asking());
    EXPECT_TRUE(guard.Holding());
    EXPECT_EQ(InhibitCalls().size(), 1u);
    EXPECT_EQ(HeldInhibitorsAfterSettling(1), 1u);
}

TEST_F(SleepGuardTest, ReleasedBeforeLogindAnswersLeavesNothingHeld) {
    CallMock("SetInhibitReplyDelay", {300u});
    TSleepGuard guard;
    guard.SetHeld(true);
    guard.SetHeld(false);
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    EXPECT_FALSE(guard.Holding());
    // logind did hand out an inhibitor, and its end was closed when the answer came.
    EXPECT_EQ(InhibitCalls().size(), 1u);
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);
}

TEST_F(SleepGuardTest, QuickStopAndRecordSequencesEndInTheLastState) {
    CallMock("SetInhibitReplyDelay", {300u});
    TSleepGuard guard;
    // Record, stop, record before logind answers: the one answer serves the second recording.
    guard.SetHeld(true);
    guard.SetHeld(false);
    guard.SetHeld(true);
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    EXPECT_TRUE(guard.Holding());
    EXPECT_EQ(InhibitCalls().size(), 1u);
    EXPECT_EQ(HeldInhibitorsAfterSettling(1), 1u);

    // Stop, record, stop with an inhibitor held: released at once, and the new one released
    // when it comes.
    guard.SetHeld(false);
    guard.SetHeld(true);
    guard.SetHeld(false);
    EXPECT_FALSE(guard.Holding());
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    EXPECT_FALSE(guard.Holding());
    EXPECT_EQ(InhibitCalls().size(), 2u);
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);

    // And a recording after all that holds again.
    guard.SetHeld(true);
    ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
    EXPECT_TRUE(guard.Holding());
    EXPECT_EQ(HeldInhibitorsAfterSettling(1), 1u);
    guard.SetHeld(false);
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);
}

TEST_F(SleepGuardTest, AGuardDestroyedWhileHoldingOrAskingLeavesNothingHeld) {
    {
        TSleepGuard guard;
        guard.SetHeld(true);
        ASSERT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
        ASSERT_TRUE(guard.Holding());
    }
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);

    CallMock("SetInhibitReplyDelay", {200u});
    {
        TSleepGuard guard;
        guard.SetHeld(true);
    }
    QThread::msleep(300);
    EXPECT_EQ(InhibitCalls().size(), 2u);
    EXPECT_EQ(HeldInhibitorsAfterSettling(0), 0u);
}

TEST_F(SleepGuardTest, ABusWithoutLogindHoldsNothing) {
    const fs::path dir = Logind.Dir / "empty";
    fs::create_directories(dir);
    pid_t busPid = -1;
    const auto address = TMockLogind::StartBus(dir, busPid);
    ASSERT_TRUE(address) << "the second private bus did not start";
    {
        TSleepGuard guard(QString::fromStdString(*address));
        guard.SetHeld(true);
        EXPECT_TRUE(guard.WaitForAnswer(AnswerTimeoutMs));
        EXPECT_TRUE(guard.Held());
        EXPECT_FALSE(guard.Holding());
        guard.SetHeld(false);
        EXPECT_FALSE(guard.Holding());
    }
    TMockLogind::StopProcess(busPid);
    EXPECT_EQ(InhibitCalls().size(), 0u);
}

TEST(SleepGuardWithoutBusTest, NoBusAtAllHoldsNothingAndNeverWaits) {
    EnsureApplication();
    const fs::path socket = fs::temp_directory_path() /
                            ("lutem-sleepguard-" + std::to_string(getpid()) + "-none") / "bus";
    TSleepGuard guard(QString::fromStdString("unix:path=" + socket.string()));
    QElapsedTimer timer;
    timer.start();
    guard.SetHeld(true);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(guard.WaitForAnswer(1000));
    EXPECT_FALSE(guard.Holding());
    guard.SetHeld(false);
    guard.SetHeld(true);
    EXPECT_TRUE(guard.WaitForAnswer(1000));
    EXPECT_FALSE(guard.Holding());
}

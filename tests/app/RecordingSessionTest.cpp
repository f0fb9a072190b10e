// A recording's life without a window: the session drives the engine's chain over a simulated
// capture device and tells a view of the test's own what happened. Its states from the start to
// the finished file, an end the disk holds up, an end that comes by itself, and the ways out of
// the program during an end.
#include "MainWindowFixture.h"

#include "AudioProcessor.h"
#include "DXAudioIn.h"
#include "ErrorTexts.h"
#include "Id3v2Block.h"
#include "InputTap.h"
#include "MP3Out.h"
#include "RecorderApplication.h"
#include "RecordingSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <thread>

namespace {

// What the session told, in order.
struct TToldView : IRecordingView {
    TRecordingSession* Session = nullptr;
    std::vector<TRecordingSession::TState> States;
    QStringList Warnings, Notices, Statuses, Shown;
    int Taken = 0, Freed = 0;
    bool Active = true;

    void RecordingStateChanged() override { States.push_back(Session->State()); }
    void Warn(const QString& text) override { Warnings << text; }
    void Notice(const QString& text) override { Notices << text; }
    void Status(const QString& text) override { Statuses << text; }
    void SilenceWarning(bool) override {}
    void WaitingForSound(bool) override {}
    bool WindowActive() const override { return Active; }
    void InputTaken() override { ++Taken; }
    void InputFree() override { ++Freed; }
    void ShowNewRecording(const QString& file, bool play) override {
        Shown << file + (play ? " (played)" : "");
    }
    void FreeSpaceWanted() override {}
};

// The chain a window wires, without the window: capture, processor, MP3 sink, and the session.
class RecordingSessionTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        session.Journal = TRecoveryJournal(); // in the test's own home, set up just now
        input.SetInBitsPerSample(16);
        input.SetInChannels(2);
        input.SetInSampleRate(44100);
        input.SetPollingInterval(200);
        input.SetKeepDeviceOpen(false); // each run opens its own device: its end can be held up
        processor.SetInput(&input);
        processor.OnGetData = [this](TAuComponent*, void*& buffer, uint32_t& bytes) {
            tap.Read(buffer, bytes);
        };
        sink.SetInput(&processor);
        // Set once: the sink's worker reads it. Which session hears of the run's end is chosen
        // on the main thread, where the event is delivered.
        sink.OnDone = [this](TAuComponent*) { doneTo->RunDone(); };
        sink.OnThreadException = [this](TAuComponent*) { session.RunFailed(); };
        view.Session = &session;
        session.EndWaitLimit = 400ms;
        fs::create_directories(Recordings().toStdString());
    }
    void TearDown() override {
        capture.StopDelayMs = 0;
        PumpUntil([&] { return sink.Status() == osIdle; }, 5s);
        MainWindowTest::TearDown();
    }
    TRecordingSession* doneTo = &session;
    using TState = TRecordingSession::TState;
    std::vector<TState> Sequence(std::initializer_list<TState> states) { return states; }

    TDXAudioIn input{"DXAudioIn1"};
    TAudioProcessor processor{"AudioProcessor1"};
    TMP3Out sink{"MP3Out1"};
    TInputTap tap{input};
    TToldView view;
    TRecordingSession session{sink, tap, view};
};

} // namespace

TEST_F(RecordingSessionTest, ARecordingGoesFromItsReservedFileToItsFinishedListedFile) {
    session.Start(Recordings(), std::nullopt);
    ASSERT_EQ(session.State(), TRecordingSession::ssRecording);
    EXPECT_EQ(session.Sink(), &sink);
    EXPECT_EQ(view.Taken, 1) << "monitoring gives the input up";
    EXPECT_EQ(QDir(session.Journal.Folder()).entryList({"*.json"}, QDir::Files).size(), 1);
    PumpFor(500ms);
    session.Pause();
    EXPECT_EQ(session.State(), TRecordingSession::ssPaused);
    session.Resume();
    PumpFor(500ms);
    session.End();
    EXPECT_EQ(view.States, Sequence({TRecordingSession::ssRecording, TRecordingSession::ssPaused,
                                     TRecordingSession::ssRecording, TRecordingSession::ssEnding,
                                     TRecordingSession::ssIdle}));
    EXPECT_EQ(session.Sink(), nullptr);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_EQ(view.Shown, QStringList{session.File() + " (played)"});
    EXPECT_EQ(QDir(session.Journal.Folder()).entryList({"*.json"}, QDir::Files).size(), 0)
        << "the journal entry goes with the finished file";
    EXPECT_TRUE(view.Warnings.empty());
}

TEST_F(RecordingSessionTest, AnEndTheDiskHoldsUpIsPendingThenFinishedByTheTicks) {
    session.Start(Recordings(), std::nullopt);
    PumpFor(400ms);
    capture.StopDelayMs = 1200; // closing the device hangs past the end's wait
    session.End();
    EXPECT_EQ(session.State(), TRecordingSession::ssEndPending);
    EXPECT_TRUE(session.EndPending());
    ASSERT_EQ(view.Warnings.size(), 1u);
    EXPECT_EQ(view.Warnings[0], EndStillPendingMessage(session.File()));
    // Nothing else may start meanwhile.
    session.Start(Recordings(), std::nullopt);
    EXPECT_EQ(session.State(), TRecordingSession::ssEndPending);
    EXPECT_TRUE(PumpUntil(
        [&] {
            session.Tick();
            return session.State() == TRecordingSession::ssIdle;
        },
        5s));
    EXPECT_EQ(view.Shown, QStringList{session.File()}) << "listed, not played";
    EXPECT_EQ(view.Freed, 1) << "monitoring listens again";
    EXPECT_TRUE(EndsWithTag(Files().at(0)));
}

TEST_F(RecordingSessionTest, ARunThatEndsByItselfIsFinishedKeptAndTold) {
    session.Start(Recordings(), std::nullopt);
    PumpFor(600ms);
    capture.Unplugged = true; // the input goes
    ASSERT_TRUE(PumpUntil([&] { return session.State() == TRecordingSession::ssIdle; }, 5s));
    ASSERT_EQ(view.Warnings.size(), 1u);
    EXPECT_TRUE(view.Warnings[0].startsWith("L'enregistrement s'est arrêté."));
    EXPECT_EQ(view.Shown, QStringList{session.File()}) << "listed, not played";
    EXPECT_EQ(view.Freed, 1);
    EXPECT_TRUE(EndsWithTag(Files().at(0)));
}

TEST_F(RecordingSessionTest, ATimedRecordingEndsByItselfOnTimeListedNotPlayedAndUntold) {
    session.Start(Recordings(), std::nullopt, 1500ms);
    EXPECT_EQ(session.Limit(), std::optional(std::chrono::milliseconds(1500ms)));
    // A pause does not count: the file holds 1.5 s of what was recorded.
    PumpFor(300ms);
    session.Pause();
    PumpFor(1700ms);
    EXPECT_EQ(session.State(), TRecordingSession::ssPaused) << "the limit counts recorded time";
    session.Resume();
    ASSERT_TRUE(PumpUntil([&] { return session.State() == TRecordingSession::ssIdle; }, 10s));
    EXPECT_TRUE(view.Warnings.empty()) << view.Warnings.join("\n").toStdString();
    EXPECT_EQ(view.Shown, QStringList{session.File()}) << "listed and selected, not played";
    EXPECT_EQ(view.Freed, 1) << "monitoring listens again";
    EXPECT_EQ(view.Statuses.value(view.Statuses.size() - 1), TimedEndStatus(session.File()));
    EXPECT_EQ(session.Limit(), std::nullopt);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    const TDecodedMp3 decoded = DecodeMp3(Files()[0].string());
    ASSERT_EQ(decoded.Error, "");
    // 1.5 s, plus only the codec's own delay and the last frame's padding.
    const double extra = double(decoded.Frames()) / double(decoded.Rate) - 1.5;
    EXPECT_GE(extra, 0);
    EXPECT_LE(extra, double(decoded.FrameSamples + 576 + 529) / double(decoded.Rate));
    EXPECT_EQ(QDir(session.Journal.Folder()).entryList({"*.json"}, QDir::Files).size(), 0);

    // The next recording, without a limit, runs until it is stopped.
    session.Start(Recordings(), std::nullopt);
    PumpFor(2000ms);
    EXPECT_EQ(session.State(), TRecordingSession::ssRecording);
    session.End();
}

// Markers while recording or paused: each in the journal at once (a crash keeps it), as many as
// a table of contents lists in the room every recording reserves, then a clear refusal.
TEST_F(RecordingSessionTest, MarkersAreJournaledAtOnceAndRefusedPastTheRoomOfTheHeadBlock) {
    EXPECT_EQ(session.AddMarker(), NoRecordingToMarkMessage());
    session.Start(Recordings(), std::nullopt);
    ASSERT_EQ(session.State(), TRecordingSession::ssRecording);
    ASSERT_TRUE(PumpUntil([&] { return sink.RecordedMs() >= 1100; }, 5s));
    EXPECT_EQ(session.AddMarker(), "");
    EXPECT_TRUE(view.Statuses.value(view.Statuses.size() - 1).startsWith(" Repère 1 à 00:00:01"))
        << view.Statuses.join("|").toStdString();
    const QDir journal(session.Journal.Folder());
    const QStringList entries = journal.entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    auto journaled = [&] {
        QFile entry(journal.filePath(entries[0]));
        EXPECT_TRUE(entry.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(entry.readAll())["markers"].toArray();
    };
    ASSERT_EQ(journaled().size(), 1);
    EXPECT_EQ(journaled()[0].toObject()["title"].toString(), "Repère 1");
    EXPECT_GE(journaled()[0].toObject()["ms"].toInteger(), 1100);

    session.Pause();
    for (int i = 2; i <= 255; ++i)
        ASSERT_EQ(session.AddMarker(), "") << "marker " << i;
    EXPECT_EQ(session.AddMarker(), MarkersFullMessage(255));
    EXPECT_EQ(journaled().size(), 255);
    session.Resume();
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.State() == TRecordingSession::ssIdle; }, 10s));
    EXPECT_TRUE(view.Warnings.empty()) << view.Warnings.join("\n").toStdString();
    ASSERT_EQ(Files().size(), 1u);
    std::ifstream in(Files()[0], std::ios::binary);
    std::vector<uint8_t> head(TRecordingSession::HeadRoomBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const std::vector<TChapterMark> chapters = Id3v2Chapters(head.data(), head.size());
    ASSERT_EQ(chapters.size(), 255u);
    EXPECT_EQ(chapters.back().Title, "Repère 255");
    EXPECT_EQ(journal.entryList({"*.json"}, QDir::Files).size(), 0) << "gone with the file's end";
    EXPECT_EQ(session.AddMarker(), NoRecordingToMarkMessage());
}

TEST_F(RecordingSessionTest,
       AStartScheduledForLaterKeepsTheComputerAwakeUntilItStartsOrIsCancelled) {
    EXPECT_FALSE(session.SleepGuard.Held());
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    session.ScheduleStart(later, 90s);
    EXPECT_TRUE(session.SleepGuard.Held());
    EXPECT_EQ(session.ScheduledStart(), std::optional(later));
    EXPECT_FALSE(session.ScheduledStartDue());
    session.CancelScheduledStart();
    EXPECT_FALSE(session.SleepGuard.Held());
    EXPECT_EQ(session.ScheduledStart(), std::nullopt);

    // Due: taken with its limit, and the computer stays awake through the recording it starts.
    session.ScheduleStart(QDateTime::currentDateTime().addSecs(-1), 90s);
    ASSERT_TRUE(session.ScheduledStartDue());
    EXPECT_EQ(session.TakeScheduledStart(), std::optional(std::chrono::milliseconds(90s)));
    EXPECT_FALSE(session.ScheduledStartDue());
    EXPECT_TRUE(session.SleepGuard.Held()) << "no gap before the recording takes the guard over";
    session.Start(Recordings(), std::nullopt, 90s);
    session.CancelScheduledStart();
    EXPECT_TRUE(session.SleepGuard.Held()) << "the recording holds it";
    session.End();
    EXPECT_FALSE(session.SleepGuard.Held());
}

// The ways out of the program while an end waits for the disk: it is waited for a bounded time
// in all, then finished, or given up on and said (on the standard error: nobody may be there).
TEST_F(RecordingSessionTest, LeavingDuringAPendingEndWaitsABoundedTimeThenFinishesOrGivesUp) {
    struct Case {
        const char* what;
        bool answersDuringTheWait;
        TState after;
    };
    for (const Case& c : {Case{"the disk answers in time", true, TRecordingSession::ssIdle},
                          Case{"the disk hangs on", false, TRecordingSession::ssAbandoned}}) {
        SCOPED_TRACE(c.what);
        TToldView told;
        TRecordingSession leaving(sink, tap, told);
        told.Session = &leaving;
        doneTo = &leaving;
        leaving.EndWaitLimit = 400ms;
        int leftOnce = 0;
        leaving.OnLeaving = [&] { ++leftOnce; };
        leaving.Start(Recordings(), std::nullopt);
        PumpFor(300ms);
        capture.StopDelayMs = 60000; // closing the device hangs
        leaving.End();               // the user's Stop: pending
        ASSERT_EQ(leaving.State(), TRecordingSession::ssEndPending);
        testing::internal::CaptureStderr();
        std::thread disk;
        if (c.answersDuringTheWait)
            disk = std::thread([&] {
                std::this_thread::sleep_for(150ms);
                capture.StopDelayMs = 0;
            });
        const auto start = std::chrono::steady_clock::now();
        leaving.FinishBeforeQuitting(); // a signal, the session's end, the end of the loop
        const auto waited = std::chrono::steady_clock::now() - start;
        if (disk.joinable()) disk.join();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(leftOnce, 1);
        EXPECT_LT(waited, 700ms) << "the wait is bounded";
        EXPECT_EQ(leaving.State(), c.after);
        EXPECT_EQ(leaving.Abandoned(), c.after == TRecordingSession::ssAbandoned);
        EXPECT_EQ(said.find("Le programme se ferme sans la fin") != std::string::npos,
                  c.after == TRecordingSession::ssAbandoned);
        EXPECT_TRUE(leaving.Leaving());
        // A second way out finds nothing more to do.
        leaving.FinishBeforeQuitting();
        EXPECT_EQ(leftOnce, 1);
        capture.StopDelayMs = 0;
        PumpUntil([&] { return sink.Status() == osIdle; }, 5s);
        doneTo = &session;
        for (const auto& file : Files())
            fs::remove(file);
    }
}

TEST_F(RecordingSessionTest, AProgramThatEndsWithoutItsWindowFinishesTheRecordingItself) {
    session.Start(Recordings(), std::nullopt);
    PumpFor(500ms);
    testing::internal::CaptureStderr();
    EXPECT_EQ(session.FinishWithoutWidgets(), TLastChance::Finished);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("l'enregistrement en cours a été terminé"), std::string::npos) << said;
    EXPECT_TRUE(EndsWithTag(Files().at(0)));
    // Nothing under way: nothing to do.
    TToldView told;
    TRecordingSession idle(sink, tap, told);
    EXPECT_EQ(idle.FinishWithoutWidgets(), TLastChance::Nothing);
}

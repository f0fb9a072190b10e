// The time left on the disk: the status bar's second panel, its warning during a recording, and
// the clean end of a recording before the disk is full. The free space is the test's own.
#include "MainWindowFixture.h"

#include "FreeSpace.h"
#include "IniFile.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

TEST(FreeSpaceTextTest, SaysHoursMinutesOrSecondsAndWarnsOnlyWhileRecording) {
    struct Case {
        std::optional<int64_t> seconds;
        bool recording;
        const char* text;
        bool low;
    };
    for (const Case& c :
         {Case{148320, false, "Espace libre : 41 h 12 min", false},
          Case{148320, true, "Espace libre : 41 h 12 min", false},
          Case{3600, false, "Espace libre : 1 h 0 min", false},
          Case{3599, false, "Espace libre : 59 min", false},
          Case{45, false, "Espace libre : 45 s", false},
          Case{300, true, "Espace libre : 5 min", false},
          Case{250, true, "Disque presque plein : 4 min 10 s", true},
          Case{250, false, "Espace libre : 4 min", false},
          Case{9, true, "Disque presque plein : 9 s", true}, Case{std::nullopt, true, "", false}}) {
        EXPECT_EQ(FreeSpaceText(c.seconds, c.recording), QString::fromUtf8(c.text));
        EXPECT_EQ(FreeSpaceIsLow(c.seconds, c.recording), c.low) << c.text;
    }
}

TEST(FreeSpaceTextTest, SecondsLeftFollowTheBitRate) {
    EXPECT_EQ(RecordingSecondsLeft(16000 * 10, 128), 10);
    EXPECT_EQ(RecordingSecondsLeft(16000 * 10 - 1, 128), 9);
    EXPECT_EQ(RecordingSecondsLeft(16000 * 10, 0), 10) << "LAME's own choice is 128 kbit/s";
    EXPECT_EQ(RecordingSecondsLeft(40000 * 10, 320), 10);
    EXPECT_EQ(RecordingSecondsLeft(0, 64), 0);
}

TEST(FreeSpaceTextTest, TheRealFileSystemAnswersAndAMissingFolderDoesNot) {
    const auto free = FreeBytesOf(QString::fromStdString(fs::temp_directory_path().string()));
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(FreeBytesOf(QStringLiteral("/nonexistent/lutem")).has_value());
}

namespace {

struct FreeSpaceWindowTest : MainWindowTest {
    // What the probe answers, and how often it was asked. The probe runs on a thread of its own.
    std::atomic<uint64_t> freeBytes{0};
    std::atomic<int> probes{0};
    // While set, the probe does not answer, as a network share that hangs (for 10 s at most).
    std::mutex hangLock;
    std::condition_variable hangEnds;
    bool hang = false;
    void Attach(TForm1& form) {
        form.FreeSpaceProbe = [this](const QString&) {
            ++probes;
            std::unique_lock lock(hangLock);
            hangEnds.wait_for(lock, 10s, [this] { return !hang; });
            return std::optional<uint64_t>(freeBytes.load());
        };
    }
    void Hang(bool hanging) {
        {
            std::lock_guard lock(hangLock);
            hang = hanging;
        }
        hangEnds.notify_all();
    }
    static QString Panel(const TForm1& form) { return form.StatusPanel1->text(); }
    // Whether the panel, drawn as the user sees it, writes its text in red.
    static bool DrawnInRed(const TForm1& form) {
        const QImage image = form.StatusPanel1->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 150 && pixel.green() < 60 && pixel.blue() < 60) return true;
            }
        return false;
    }
    // The panel says `text` once the probe's answer has come through the window's event loop.
    static bool PanelSays(const TForm1& form, const QString& text) {
        return QTest::qWaitFor([&] { return Panel(form) == text; }, 2000);
    }
};

constexpr uint64_t BytesPerSecondAt128 = 16000;

} // namespace

TEST_F(FreeSpaceWindowTest, ThePanelSaysHowLongTheFreeSpaceLastsAtTheChosenQuality) {
    freeBytes = 148320 * BytesPerSecondAt128; // 41 h 12 min at 128 kbit/s
    TForm1 form(&dialogs, settings);
    Attach(form);
    ASSERT_TRUE(form.StartUp());
    EXPECT_TRUE(PanelSays(form, "Espace libre : 41 h 12 min")) << Panel(form).toStdString();
    // Read at most once per interval, however often the timer ticks.
    form.FreeSpaceInterval = std::chrono::hours(1);
    const int asked = probes;
    QTest::qWait(1000); // forty ticks of the window's timer
    EXPECT_EQ(probes, asked);
    // The best quality (192 kbit/s) lasts two thirds as long: at once after the change.
    IniWriteString(settings.toStdString(), "QualityRecord", "Quality", "2");
    TForm1 better(&dialogs, settings);
    Attach(better);
    ASSERT_TRUE(better.StartUp());
    EXPECT_TRUE(PanelSays(better, "Espace libre : 27 h 28 min")) << Panel(better).toStdString();
}

TEST_F(FreeSpaceWindowTest, ARecordingWarnsUnderFiveMinutesAndEndsCompleteBeforeTheDiskIsFull) {
    freeBytes = 3600 * BytesPerSecondAt128;
    TForm1 form(&dialogs, settings);
    Attach(form);
    form.FreeSpaceInterval = std::chrono::milliseconds(0); // every tick of the window's timer
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(600ms);
    EXPECT_TRUE(PanelSays(form, "Espace libre : 1 h 0 min")) << Panel(form).toStdString();
    EXPECT_FALSE(DrawnInRed(form));

    freeBytes = 250 * BytesPerSecondAt128;
    EXPECT_TRUE(PanelSays(form, "Disque presque plein : 4 min 10 s")) << Panel(form).toStdString();
    EXPECT_TRUE(DrawnInRed(form)) << form.StatusPanel1->styleSheet().toStdString();
    EXPECT_EQ(form.State(), rsRecording);
    EXPECT_TRUE(dialogs.messages.empty());

    freeBytes = 9 * BytesPerSecondAt128;
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.State() == rsIdle; }, 2000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith(
        "L'enregistrement a été arrêté : le disque est presque plein."));
    EXPECT_TRUE(dialogs.messages[0].endsWith(QString::fromStdString(files[0].string())));
    // Complete and closed: it decodes, and ends with its tag.
    EXPECT_GT(DecodeMp3(files[0].string()).Frames(), 44100u / 2);
    EXPECT_TRUE(EndsWithTag(files[0]));
    EXPECT_EQ(form.State(), rsIdle) << "listed, not played: the user reads the message first";
    EXPECT_TRUE(PanelSays(form, "Espace libre : 9 s")) << Panel(form).toStdString();
    EXPECT_TRUE(form.StatusPanel1->styleSheet().isEmpty());
    EXPECT_FALSE(DrawnInRed(form));

    // Pressing Record again on the full disk starts nothing and says why.
    dialogs.messages.clear();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    EXPECT_EQ(form.State(), rsIdle);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith(
        "L'enregistrement n'a pas pu démarrer : le disque est presque plein."));
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(FreeSpaceWindowTest, AFolderThatDoesNotAnswerNeverHoldsUpTheWindow) {
    freeBytes = 148320 * BytesPerSecondAt128;
    TForm1 form(&dialogs, settings);
    Attach(form);
    form.FreeSpaceInterval = std::chrono::milliseconds(0); // asked at every tick
    ASSERT_TRUE(form.StartUp());
    ASSERT_TRUE(PanelSays(form, "Espace libre : 41 h 12 min"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    Hang(true);
    QTest::qWait(300);
    const int asked = probes;
    // The user records and stops as usual: neither click waits for the folder.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    QTest::qWait(400);
    EXPECT_EQ(form.State(), rsRecording);
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 1500ms) << "the window waited for the folder";
    EXPECT_EQ(Files().size(), 1u);
    // One probe under way, however often the timer asks; the panel keeps what it said.
    EXPECT_EQ(probes, asked);
    EXPECT_EQ(Panel(form), "Espace libre : 41 h 12 min");

    // The folder answers again: the panel follows.
    freeBytes = 3600 * BytesPerSecondAt128;
    Hang(false);
    EXPECT_TRUE(PanelSays(form, "Espace libre : 1 h 0 min")) << Panel(form).toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
}

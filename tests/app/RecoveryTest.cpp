// A recording cut by a crash or a power cut is finished at the next start: the journal names each
// recording until its file is finished, start-up finishes what a recorder that is gone left, lists
// it and tells the user once. Files the journal does not name are never touched.
#include "MainWindowFixture.h"

#include "RecoveryJournal.h"
#include "ToneFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class RecoveryTest : public MainWindowTest {
protected:
    // A recording as a killed recorder leaves it: its frames without the closing block.
    fs::path CutRecording(const std::string& name, double seconds) {
        fs::create_directories(Recordings().toStdString());
        const fs::path file = fs::path(Recordings().toStdString()) / name;
        EXPECT_EQ(EncodeToneFile(file.string(), seconds, 2, mbr128, mmStereo), "");
        fs::resize_file(file, fs::file_size(file) - 128 - 300);
        return file;
    }
    // The entry a recorder that is gone left for `file` (a process id no process has).
    void LeaveEntry(const fs::path& file) {
        TRecoveryJournal journal;
        const QString entry = journal.Open(QString::fromStdString(file.string()));
        ASSERT_FALSE(entry.isEmpty());
        QFile in(journal.Folder() + "/" + entry);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
        in.close();
        object["pid"] = QStringLiteral("2147483646");
        QFile out(journal.Folder() + "/" + entry);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(object).toJson());
    }
    static bool EndsWithTag(const fs::path& file) {
        const std::string bytes = Bytes(file);
        return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
    }
};

} // namespace

TEST_F(RecoveryTest, ACutRecordingIsFinishedListedAndToldOnceAndOtherFilesAreLeftAlone) {
    const fs::path cut = CutRecording("enr2026-12-15-10-00-00.mp3", 5.0);
    LeaveEntry(cut);
    // What the repair must keep: the frames up to the last whole one, not the cut frame after it.
    const uint64_t wholeFrames = EndOfWholeFrames(cut.string());
    ASSERT_LT(wholeFrames, fs::file_size(cut)) << "the recording ends in a cut frame";
    // Cut too, but no recorder of ours left an entry for it: never touched.
    const fs::path foreign = CutRecording("Interview.mp3", 2.0);
    const std::string foreignBytes = Bytes(foreign);
    // An entry whose file holds no sound: left as it is, and the user hears why.
    const fs::path text = fs::path(Recordings().toStdString()) / "enr2026-12-15-11-00-00.mp3";
    std::ofstream(text) << "rien qui ressemble à du son";
    LeaveEntry(text);

    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    EXPECT_TRUE(EndsWithTag(cut));
    EXPECT_EQ(fs::file_size(cut), wholeFrames + 128) << "the cut frame went, the tag came";
    EXPECT_EQ(EndOfWholeFrames(cut.string()), wholeFrames);
    const TDecodedMp3 decoded = DecodeMp3(cut.string());
    EXPECT_EQ(decoded.Error, "");
    EXPECT_GT(double(decoded.Frames()) / decoded.Rate, 4.9);
    EXPECT_TRUE(Bytes(foreign) == foreignBytes) << "a file of nobody's entry was changed";
    EXPECT_EQ(Bytes(text), "rien qui ressemble à du son");
    // Listed with its duration.
    bool listed = false;
    for (int i = 0; i < form.Mp3List->topLevelItemCount(); ++i)
        if (form.Mp3List->topLevelItem(i)->text(0) == "enr2026-12-15-10-00-00")
            listed = form.Mp3List->topLevelItem(i)->text(2) == "00:00:05";
    EXPECT_TRUE(listed);

    // Told once, when the window shows.
    EXPECT_TRUE(dialogs.messages.empty());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 2000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString message = dialogs.messages[0];
    EXPECT_TRUE(message.contains(QString::fromStdString(cut.string()) + " (00:00:05)"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("enr2026-12-15-11-00-00.mp3 : il ne contient aucun son"))
        << message.toStdString();
    EXPECT_FALSE(message.contains("Interview"));

    // The entries went: a second start has nothing to say.
    TScriptedDialogs again;
    TForm1 second(&again, settings);
    ASSERT_TRUE(second.StartUp());
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::qWait(100);
    EXPECT_TRUE(again.messages.empty());
}

TEST_F(RecoveryTest, TheJournalNamesARecordingFromItsStartUntilItsFileIsFinished) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    const QDir journal(form.Journal.Folder());
    auto entries = [&] { return journal.entryList({"*.json"}, QDir::Files).size(); };
    EXPECT_EQ(entries(), 0);
    form.RecordCommand();
    PumpFor(500ms);
    EXPECT_EQ(entries(), 1);
    // The running recorder's own entry is no left-over.
    EXPECT_TRUE(form.Journal.LeftOvers().empty());
    form.StopCommand();
    EXPECT_EQ(entries(), 0);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
}

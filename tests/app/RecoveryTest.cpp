// A recording cut by a crash or a power cut is finished at the next start: the journal names each
// recording until its file is finished, start-up finishes what a recorder that is gone left, off
// the GUI thread, lists it and tells the user once. Files the journal does not name are never
// touched, nor are files of entries that are not this machine's to judge, files overwritten since,
// or files whose disk is not there yet.
#include "MainWindowFixture.h"

#include "FolderFaults.h"
#include "RecoveryJournal.h"
#include "ToneFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // The entry a recorder that is gone left for `file` (a process id no process has); `change`
    // alters it first.
    QString LeaveEntry(const fs::path& file, const std::function<void(QJsonObject&)>& change = {}) {
        TRecoveryJournal journal;
        const QString entry = journal.Open(QString::fromStdString(file.string()));
        EXPECT_FALSE(entry.isEmpty());
        QJsonObject object = Entry(entry);
        object["pid"] = QStringLiteral("2147483646");
        if (change) change(object);
        QFile out(journal.Folder() + "/" + entry);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(object).toJson());
        return entry;
    }
    static QJsonObject Entry(const QString& entry) {
        QFile in(TRecoveryJournal().Folder() + "/" + entry);
        if (!in.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(in.readAll()).object();
    }
    static bool EntryStays(const QString& entry) {
        return QFile::exists(TRecoveryJournal().Folder() + "/" + entry);
    }
    static bool EndsWithTag(const fs::path& file) {
        const std::string bytes = Bytes(file);
        return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
    }
    // A window started and shown; true once start-up's repair has been heard of (its message,
    // when there is one, has come).
    static bool RepairHeard(TForm1& form, TScriptedDialogs& told, bool message) {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return false;
        if (message) return QTest::qWaitFor([&] { return !told.messages.empty(); }, 5000);
        QTest::qWait(300);
        return true;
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
    EXPECT_TRUE(dialogs.messages.empty()) << "told before the window shows";
    ASSERT_TRUE(RepairHeard(form, dialogs, true));
    EXPECT_TRUE(EndsWithTag(cut));
    EXPECT_EQ(fs::file_size(cut), wholeFrames + 128) << "the cut frame went, the tag came";
    EXPECT_EQ(EndOfWholeFrames(cut.string()), wholeFrames);
    const TDecodedMp3 decoded = DecodeMp3(cut.string());
    EXPECT_EQ(decoded.Error, "");
    EXPECT_GT(double(decoded.Frames()) / decoded.Rate, 4.9);
    EXPECT_TRUE(Bytes(foreign) == foreignBytes) << "a file of nobody's entry was changed";
    EXPECT_EQ(Bytes(text), "rien qui ressemble à du son");
    // Listed with its duration once repaired.
    EXPECT_TRUE(DurationsFilled(form));
    bool listed = false;
    for (int i = 0; i < form.Mp3List->RowCount(); ++i)
        if (form.Mp3List->Text(i, 0) == "enr2026-12-15-10-00-00")
            listed = form.Mp3List->Text(i, 2) == "00:00:05";
    EXPECT_TRUE(listed);

    // Told once.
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
    ASSERT_TRUE(RepairHeard(second, again, false));
    EXPECT_TRUE(again.messages.empty());
}

// A home folder shared by two machines over the network, a recorder in a sandbox, a file
// overwritten in place since, a disk that is not there yet: none is this start's to repair.
TEST_F(RecoveryTest, EntriesThatAreNotThisStartsToJudgeAreLeftAsTheyAre) {
    // A recorder that was killed and that its parent has not waited for yet: its process is
    // still listed, with its number and start, but it is gone.
    const pid_t killed = ::fork();
    if (killed == 0) ::_exit(0);
    ASSERT_GT(killed, 0);
    QString killedStart;
    for (int i = 0; i < 200 && killedStart.isEmpty(); ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(killed));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 19 && fields[0] == "Z") killedStart = fields[19];
        }
        if (killedStart.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(killedStart.isEmpty()) << "the child never ended";
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool repaired, entryStays;
    };
    const Case cases[] = {
        {"another machine's", [](QJsonObject& o) { o["host"] = "l-autre-machine"; }, false, true},
        {"a recorder of another process namespace that may still run",
         [](QJsonObject& o) { o["pidns"] = "pid:[1]"; }, false, true},
        {"a recorder of this machine's last start, whatever its namespace",
         [](QJsonObject& o) {
             o["pidns"] = "pid:[1]";
             o["boot"] = "00000000-0000-0000-0000-000000000000";
         },
         true, false},
        {"a file overwritten in place since its first bytes were written",
         [](QJsonObject& o) { o["fingerprint"] = "12345"; }, false, false},
        {"a recorder killed, not yet waited for by its parent",
         [&](QJsonObject& o) {
             o["pid"] = QString::number(killed);
             o["started"] = killedStart;
         },
         true, false},
        {"an entry of an earlier version, without its machine",
         [](QJsonObject& o) {
             o.remove("host");
             o.remove("boot");
             o.remove("pidns");
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path cut = CutRecording("enr2026-12-15-10-00-00.mp3", 2.0);
        const std::string before = Bytes(cut);
        const QString entry = LeaveEntry(cut, c.change);
        TScriptedDialogs told;
        TForm1 form(&told, settings);
        ASSERT_TRUE(form.StartUp());
        ASSERT_TRUE(RepairHeard(form, told, c.repaired));
        EXPECT_EQ(EndsWithTag(cut), c.repaired);
        if (!c.repaired) {
            EXPECT_TRUE(Bytes(cut) == before) << "changed";
            EXPECT_TRUE(told.messages.empty());
        }
        EXPECT_EQ(EntryStays(entry), c.entryStays);
        TRecoveryJournal().Close(entry);
        fs::remove(cut);
    }
    ::waitpid(killed, nullptr, 0);
}

TEST_F(RecoveryTest, AFileWhoseDiskIsNotThereYetIsRepairedOnceItIs) {
    // A USB disk, or a network folder mounted later than the recorder starts: the folder is not
    // there at the first start.
    const fs::path disk = home / "usb";
    const fs::path folder = disk / "Enregistrements";
    fs::create_directories(folder);
    const fs::path cut = folder / "enr2026-12-15-10-00-00.mp3";
    ASSERT_EQ(EncodeToneFile(cut.string(), 2.0, 2, mbr128, mmStereo), "");
    fs::resize_file(cut, fs::file_size(cut) - 128 - 300);
    const QString entry = LeaveEntry(cut);
    fs::rename(disk, home / "usb-unplugged");
    {
        TScriptedDialogs told;
        TForm1 form(&told, settings);
        ASSERT_TRUE(form.StartUp());
        ASSERT_TRUE(RepairHeard(form, told, false));
        EXPECT_TRUE(told.messages.empty());
        EXPECT_TRUE(EntryStays(entry)) << "tried again at the next start";
    }
    fs::rename(home / "usb-unplugged", disk);
    TScriptedDialogs told;
    TForm1 form(&told, settings);
    ASSERT_TRUE(form.StartUp());
    ASSERT_TRUE(RepairHeard(form, told, true));
    EXPECT_TRUE(EndsWithTag(cut));
    EXPECT_FALSE(EntryStays(entry));
}

TEST_F(RecoveryTest, ARepairThatFailsKeepsItsEntryAndIsToldOnce) {
    const fs::path cut = CutRecording("enr2026-12-15-10-00-00.mp3", 2.0);
    const std::string before = Bytes(cut);
    const QString entry = LeaveEntry(cut);
    TUnwritableFolder readOnly(Recordings().toStdString());
    if (!readOnly.Missing().empty()) SKIP_OR_FAIL(readOnly.Missing());
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the next start");
        TScriptedDialogs told;
        TForm1 form(&told, settings);
        ASSERT_TRUE(form.StartUp());
        ASSERT_TRUE(RepairHeard(form, told, first));
        EXPECT_TRUE(EntryStays(entry));
        EXPECT_TRUE(Bytes(cut) == before);
        if (first) {
            ASSERT_EQ(told.messages.size(), 1u);
            EXPECT_TRUE(told.messages[0].contains("n'ont pas pu être terminés"));
            EXPECT_TRUE(told.messages[0].contains("Il le sera au prochain démarrage."));
        } else {
            EXPECT_TRUE(told.messages.empty()) << "told once, not at every start";
        }
    }
    // The disk writable again: the next start finishes it.
    readOnly.MakeWritable();
    TScriptedDialogs told;
    TForm1 form(&told, settings);
    ASSERT_TRUE(form.StartUp());
    ASSERT_TRUE(RepairHeard(form, told, true));
    EXPECT_TRUE(EndsWithTag(cut));
    EXPECT_FALSE(EntryStays(entry));
}

TEST_F(RecoveryTest, TheJournalNamesARecordingFromItsStartUntilItsFileIsFinished) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    const QDir journal(form.Journal().Folder());
    auto entries = [&] { return journal.entryList({"*.json"}, QDir::Files).size(); };
    EXPECT_EQ(entries(), 0);
    form.RecordCommand();
    PumpFor(500ms);
    ASSERT_EQ(entries(), 1);
    const QString entry = journal.entryList({"*.json"}, QDir::Files).at(0);
    // The running recorder's own entry is no left-over.
    EXPECT_TRUE(form.Journal().LeftOvers().empty());
    // Its machine, and once 64 KiB are on the disk (4 s at 128 kbit/s), their fingerprint.
    EXPECT_FALSE(Entry(entry)["boot"].toString().isEmpty());
    EXPECT_FALSE(Entry(entry)["host"].toString().isEmpty());
    EXPECT_TRUE(PumpUntil([&] { return Entry(entry).contains("fingerprint"); }, 8s));
    const TFileHandle file(::open(Files().at(0).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(Entry(entry)["fingerprint"].toString().toULongLong(),
              HeadFingerprintOf(file.Get()).value_or(0));
    form.StopCommand();
    EXPECT_EQ(entries(), 0);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
}

// Entries kept for a later start belong to processes that are gone; a new process may carry one
// of their numbers (after a restart, a program started at login), and must not take their names.
TEST_F(RecoveryTest, AnEntryKeptForALaterStartIsNeverTakenByANewRecording) {
    TRecoveryJournal journal(QString::fromStdString((home / "journal").string()));
    ASSERT_TRUE(QDir().mkpath(journal.Folder()));
    const QString pid = QString::number(::getpid());
    for (int n = 1; n <= 300; ++n) {
        QFile kept(journal.Folder() + "/" + pid + "-" + QString::number(n) + ".json");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("{\"kept\": true}");
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(journal.Open(QStringLiteral("/x/enr%1.mp3").arg(i)).isEmpty());
    const QStringList names = QDir(journal.Folder()).entryList({"*.json"}, QDir::Files);
    EXPECT_EQ(names.size(), 320);
    int untouched = 0;
    for (const QString& name : names) {
        QFile file(journal.Folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        untouched += file.readAll() == "{\"kept\": true}" ? 1 : 0;
    }
    EXPECT_EQ(untouched, 300);
}

// Run with the stall_io preload (ctest's app_disk_stall_test): the repair's writes wait while the
// flag file exists, and the window comes up and answers all the same.
TEST_F(RecoveryTest, ARepairOnADiskStallNeverHoldsUpTheWindow) {
    const char* flag = std::getenv("LUTEM_STALL_FLAG");
    if (!dlsym(RTLD_DEFAULT, "lutem_stall_io_loaded") || !flag)
        SKIP_OR_FAIL("needs the stall_io preload and LUTEM_STALL_FLAG (ctest app_disk_stall_test)");
    const fs::path cut = CutRecording("enr2026-12-15-10-00-00.mp3", 2.0);
    LeaveEntry(cut);
    std::ofstream{flag};
    TForm1 form(&dialogs, settings);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the window waited for the disk";
    QTest::qWait(500);
    EXPECT_FALSE(EndsWithTag(cut)) << "the disk did not stall";
    EXPECT_EQ(form.Mp3List->RowCount(), 1) << "the list is there meanwhile";
    fs::remove(flag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
    EXPECT_TRUE(EndsWithTag(cut));
}

// The recordings folder as a table: listed at once from one directory read, durations measured
// behind on worker threads and filled in as they come, taken from the cache the next time, and
// sorted by the list's rules with the selection kept.
#include "MainWindowFixture.h"

#include "RecordingsModel.h"
#include "ToneFiles.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class RecordingsModelTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        folder = Recordings();
        fs::create_directories(folder.toStdString());
        cache = QString::fromStdString((home / "measurements").string());
    }
    void Make(const std::string& name, double seconds) {
        ASSERT_EQ(EncodeToneFile(folder.toStdString() + name, seconds, 2, mbr128, mmStereo), "");
    }
    static QStringList Column(const TRecordingsModel& model, int column) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.Text(row, column);
        return texts;
    }
    static bool Measured(TRecordingsModel& model) {
        return QTest::qWaitFor([&] { return model.Measuring() == 0; }, 10000);
    }
    QString folder, cache;
};

} // namespace

TEST_F(RecordingsModelTest, NamesDatesAndSizesComeAtOnceAndDurationsFillInBehind) {
    for (int i = 0; i < 12; ++i)
        Make("enr" + std::to_string(10 + i) + ".mp3", 1.0 + i % 3);
    std::ofstream(folder.toStdString() + "texte.mp3") << "pas du son";
    TRecordingsModel model(cache);
    QSignalSpy filled(&model, &QAbstractItemModel::dataChanged);
    model.Load(folder);
    ASSERT_EQ(model.rowCount(), 13);
    // Listed whole, measured not yet: no answer reaches the model before its thread runs again.
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_FALSE(model.Text(row, 0).isEmpty());
        EXPECT_FALSE(model.Text(row, 1).isEmpty());
        EXPECT_TRUE(model.Text(row, 3).endsWith("Ko"));
        EXPECT_EQ(model.Text(row, 2), "") << "measured on the GUI thread";
    }
    EXPECT_EQ(model.Measuring(), 13u);
    ASSERT_TRUE(Measured(model));
    EXPECT_GE(filled.count(), 1) << "the view hears of each duration";
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString expected =
            model.FileName(row) == "texte.mp3"
                ? QString()
                : DurationText(1 + (model.FileName(row).mid(3, 2).toInt() - 10) % 3);
        EXPECT_EQ(model.Text(row, 2), expected) << model.FileName(row).toStdString();
    }
}

TEST_F(RecordingsModelTest, ASecondListingTakesTheDurationsFromTheCacheAtOnce) {
    Make("un.mp3", 2.0);
    Make("deux.mp3", 1.0);
    {
        TRecordingsModel first(cache);
        first.Load(folder);
        ASSERT_TRUE(Measured(first));
    } // its cache is written as it goes
    TRecordingsModel second(cache);
    second.Load(folder);
    EXPECT_EQ(second.Measuring(), 0u);
    QStringList durations = Column(second, 2);
    durations.sort();
    EXPECT_EQ(durations, QStringList({"00:00:01", "00:00:02"}));
    // A file that changed is measured again.
    Make("un.mp3", 3.0);
    fs::last_write_time(folder.toStdString() + "un.mp3",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    second.Load(folder);
    EXPECT_EQ(second.Measuring(), 1u);
    ASSERT_TRUE(Measured(second));
    EXPECT_EQ(second.Text(second.RowOf("un.mp3"), 2), "00:00:03");
    // One file more: the others' measurements stay. One removed by another program: its
    // measurement goes with it.
    const std::string deux = folder.toStdString() + "deux.mp3";
    const auto size = int64_t(fs::file_size(deux));
    struct stat info {};
    ASSERT_EQ(::stat(deux.c_str(), &info), 0);
    const int64_t modified = int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    const auto kept = [&] {
        return second.Measurements().Find(folder + "deux.mp3", size, modified);
    };
    ASSERT_TRUE(kept().has_value()) << "the cache keeps what it measured";
    Make("trois.mp3", 1.0);
    second.Load(folder);
    ASSERT_TRUE(Measured(second));
    EXPECT_TRUE(kept().has_value());
    fs::remove(deux);
    second.Load(folder);
    EXPECT_EQ(second.rowCount(), 2);
    EXPECT_EQ(second.RowOf("deux.mp3"), -1);
    EXPECT_FALSE(kept().has_value()) << "pruned";
}

TEST_F(RecordingsModelTest, SortingFollowsTheColumnsRulesAndTheSelectionFollowsItsRecording) {
    Make("b-moyen.mp3", 2.0);
    Make("a-court.mp3", 1.0);
    Make("c-long.mp3", 3.0);
    TRecordingsModel model(cache);
    model.Load(folder);
    ASSERT_TRUE(Measured(model));
    QItemSelectionModel selection(&model);
    model.ColumnClick(2); // the durations: the direction turns from ascending, longest first
    EXPECT_EQ(Column(model, 0), QStringList({"c-long", "b-moyen", "a-court"}));
    selection.setCurrentIndex(model.index(0, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    model.ColumnClick(2); // shortest first
    EXPECT_EQ(Column(model, 0), QStringList({"a-court", "b-moyen", "c-long"}));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), 2) << "the selection stayed on c-long";
    EXPECT_EQ(selection.currentIndex().row(), 2);
    model.ColumnClick(0); // names, the direction turned again: descending
    EXPECT_EQ(Column(model, 0), QStringList({"c-long", "b-moyen", "a-court"}));
    EXPECT_EQ(selection.selectedRows()[0].row(), 0);
}

TEST_F(RecordingsModelTest, RecordingsOfTheSameSecondComeInTheOrderOfTheirNames) {
    // A folder copied or restored from a backup: every file has the same time, and the newest-
    // first sort keeps them as the listing gives them, whatever order the directory holds them in.
    const std::vector<std::string> created = {
        "enr2025-01-11", "Enr2025-01-07-17-56", "c", "_notes", "b", "enr2025-01-07-10-56", "a"};
    for (const std::string& name : created) {
        Make(name + ".mp3", 1.0);
        const timespec same[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder.toStdString() + name + ".mp3").c_str(), same, 0),
                  0);
    }
    TRecordingsModel model(cache);
    model.Load(folder);
    model.ResetDirection();
    model.ColumnClick(1);
    // As the names column orders them too: its rule folds a to z only ("_" comes after "Z").
    const QStringList byName = {
        "a", "b", "c", "enr2025-01-07-10-56", "Enr2025-01-07-17-56", "enr2025-01-11", "_notes"};
    EXPECT_EQ(Column(model, 0), byName);
    ASSERT_TRUE(Measured(model));
    model.ResetDirection();
    model.ColumnClick(0); // names, descending
    QStringList reversed = byName;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Column(model, 0), reversed);
}

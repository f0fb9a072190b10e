/*
 * Holds the list of a folder's recordings as a table model and fills in durations as they are
 * measured. Load builds the rows from the directory, taking known durations from the previous
 * listing or the cache and sending the remaining files to the measurer; its answers come back on
 * the GUI thread through Measured. FRows gives the order shown and FRowOf maps file names to
 * positions in it, so whatever reorders or renames rows must update both. Changed measurements are
 * saved by SaveCache on a worker, and once more by the destructor.
 */
#include "RecordingsModel.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <mutex>
#include <numeric>

namespace {

struct TColumn {
    const char* Caption;
    Qt::Alignment Alignment;
};
// The position here is the column number that Cell, setData and Measured rely on (2 is the
// duration). The caption also selects the sort through SortKindOf, so rewording one can change how
// its column sorts.
const TColumn Columns[] = {{" Nom de l'enregistrement", Qt::AlignLeft},
                           {" Date et heure", Qt::AlignHCenter},
                           {"Durée", Qt::AlignHCenter},
                           {"Taille", Qt::AlignRight}};
constexpr int ColumnCount = int(std::size(Columns));

QString Caption(int column) {
    return QString::fromUtf8(Columns[column].Caption);
}

} // namespace

// Does no range check: a column other than 0 to 2 gives the size text. Callers check the column
// first.
const QString& TRecordingsModel::Cell(const TRow& row, int column) {
    switch (column) {
    case 0:
        return row.Caption;
    case 1:
        return row.DateText;
    case 2:
        return row.Duration;
    default:
        return row.SizeText;
    }
}

// Numbers the copies of the cache so that an older one never overwrites a newer one. It is shared
// with the queued writes, which may outlive the model when a disk hangs. Written is read and
// changed under Lock.
struct TRecordingsModel::TCacheWrites {
    std::mutex Lock;
    uint64_t Written = 0;
    uint64_t Made = 0; // the GUI thread only
};

TRecordingsModel::TRecordingsModel(QString cacheFile, QObject* parent)
    : QAbstractTableModel(parent), FCache(std::move(cacheFile)),
      FCacheWrites(std::make_shared<TCacheWrites>()),
      FMeasurer(std::make_unique<TDurationMeasurer>(
          this, [this](std::vector<TDurationMeasurer::TAnswer> answers) {
              Measured(std::move(answers));
          })) {}

TRecordingsModel::~TRecordingsModel() {
    // Its threads first: what they were to write is written here, last.
    FMeasurer.reset();
    FCache.Save();
}

int TRecordingsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TRecordingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TRecordingsModel::Text(int row, int column) const {
    if (row < 0 || row >= int(FRows.size()) || column < 0 || column >= ColumnCount) return {};
    return Cell(FRows[size_t(row)], column);
}

QVariant TRecordingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FRows.size())) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Columns[index.column()].Alignment | Qt::AlignVCenter);
    case FileNameRole:
        return FRows[size_t(index.row())].FileName;
    default:
        return {};
    }
}

QVariant TRecordingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return Caption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Columns[section].Alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TRecordingsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == 0) flags |= Qt::ItemIsEditable;
    return flags;
}

// Changes the caption shown and nothing else. FileName and FRowOf keep the old name until Renamed
// is called, so the row can still be found by its file.
bool TRecordingsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole) return false;
    FRows[size_t(index.row())].Caption = value.toString();
    emit dataChanged(index, index);
    return true;
}

// Leaves the duration and Measured unset; Load or Measured fills them in.
TRecordingsModel::TRow TRecordingsModel::MakeRow(const TListedFile& file,
                                                 const QLocale& locale) const {
    TRow row;
    row.FileName = file.FileName;
    row.Caption = StripExtension(file.FileName);
    row.DateText = DateTimeText(QDateTime::fromMSecsSinceEpoch(file.ModifiedMs), locale);
    // Parsed back from the text shown, so the date sorts see no more than the user does.
    // ModifiedMs keeps the milliseconds for telling whether a file changed.
    row.Time = ParseListTime(row.DateText, locale);
    row.SizeText = SizeText(file.Size);
    row.Size = file.Size;
    row.ModifiedMs = file.ModifiedMs;
    return row;
}

// Each file takes one of three ways: its unchanged row is copied, its duration comes from the
// cache, or it becomes a question for the measurer. The rows stay in the order ListRecordings
// gives.
void TRecordingsModel::Load(const QString& folder) {
    // What the last listing read of a file that has not changed is read again from memory.
    static const QHash<QString, int> none;
    const QHash<QString, int>& known = folder == FFolder ? FRowOf : none;
    // Counted now, because `known` may refer to FRowOf itself, which Index() refills below before
    // the count is used.
    const size_t knownBefore = size_t(known.size());
    const QLocale locale = ListLocale();
    const std::vector<TListedFile> listed = ListRecordings(folder);
    std::vector<TRow> rows;
    rows.reserve(listed.size());
    std::vector<TDurationMeasurer::TQuestion> questions;
    size_t stillThere = 0; // of the rows listed before
    for (const TListedFile& file : listed) {
        const auto before = known.constFind(file.FileName);
        if (before != known.constEnd()) ++stillThere;
        if (before != known.constEnd() && FRows[size_t(*before)].Size == file.Size &&
            FRows[size_t(*before)].ModifiedMs == file.ModifiedMs) {
            rows.push_back(FRows[size_t(*before)]);
            // Still to measure: asked again, since a new listing's questions replace the old.
            if (!rows.back().Measured)
                questions.push_back({folder + file.FileName, file.Size, file.ModifiedMs});
            continue;
        }
        const QString path = folder + file.FileName;
        TRow row = MakeRow(file, locale);
        // A file is measured once; one that changed since is measured again.
        if (const std::optional<TMp3properties> known =
                FCache.Find(path, file.Size, file.ModifiedMs)) {
            row.Duration = known->Duration;
            row.Measured = true;
        } else {
            questions.push_back({path, file.Size, file.ModifiedMs});
        }
        rows.push_back(std::move(row));
    }
    // The folder, the rows and their index change together inside the reset, so views never see
    // one without the others. FRows must stay intact until here, as the loop copies from it.
    beginResetModel();
    FFolder = folder;
    FRows = std::move(rows);
    Index();
    endResetModel();
    // The measurements of files gone from the folder go too. When every file listed before is
    // still there, the last listing has already pruned (the common refresh: one file more).
    if (stillThere < knownBefore || knownBefore == 0) {
        QHash<QString, bool> present;
        present.reserve(qsizetype(FRows.size()));
        for (const TRow& row : FRows)
            present.insert(folder + row.FileName, true);
        FCache.Prune(folder, present);
    }
    // Noted before the questions are moved away on the next line.
    const bool measuring = !questions.empty();
    // Called even with no questions, since it also drops those left over from the previous
    // listing.
    FMeasurer->Measure(std::move(questions));
    // Otherwise Measured saves once the last answer is in.
    if (!measuring) SaveCache();
}

// Answers may belong to an earlier listing. They are all stored in the cache, but a row is touched
// only if it still shows that same file.
void TRecordingsModel::Measured(std::vector<TDurationMeasurer::TAnswer> answers) {
    for (const TDurationMeasurer::TAnswer& answer : answers) {
        FCache.Store(answer.File.Path, answer.File.Size, answer.File.Modified, answer.Value);
        if (!answer.File.Path.startsWith(FFolder)) continue;
        // What follows the folder must be a listed name: with "/a/" shown, "/a/b/x.mp3" leaves
        // "b/x.mp3", which has no row.
        const int row = RowOf(answer.File.Path.mid(FFolder.size()));
        if (row < 0) continue;
        TRow& r = FRows[size_t(row)];
        // Of the file as the listing saw it: a file changed since waits for its own answer.
        if (r.Size != answer.File.Size || r.ModifiedMs != answer.File.Modified) continue;
        r.Duration = answer.Value.Duration;
        r.Measured = true;
        emit dataChanged(index(row, 2), index(row, 2));
    }
    // Waiting covers files queued, being measured and not yet handed over, so the cache is written
    // once at the end rather than for each batch.
    if (FMeasurer->Waiting() == 0) SaveCache();
    if (OnMeasured) OnMeasured();
}

// Written by a worker, from a copy: the window never waits for the disk.
void TRecordingsModel::SaveCache() {
    if (!FCache.Changed()) return;
    const uint64_t copy = ++FCacheWrites->Made;
    // The lambda captures copies and no `this`, so it can run after the model is gone.
    FMeasurer->Run(
        [writes = FCacheWrites, copy, file = FCache.File(), bytes = FCache.Serialized()] {
            // Held through the write, so two workers cannot write the file at once. If copy 3 gets
            // here before copy 2, copy 2 finds 2 < 3 and gives up.
            std::lock_guard lock(writes->Lock);
            if (copy < writes->Written) return; // a newer copy is on the disk already
            TMeasurementCache::Write(file, bytes);
            writes->Written = copy;
        });
    FCache.MarkSaved();
}

void TRecordingsModel::ColumnClick(int column) {
    if (column < 0 || column >= ColumnCount) return;
    // The direction flips at every click, also when another column is clicked.
    FAscending = !FAscending;
    FSortColumn = column;
    const TSortKind kind = SortKindOf(Caption(column));
    std::vector<size_t> order(FRows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so rows that compare equal keep their present order in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Less(FRows[a], FRows[b], kind, column); });
    // Has to come before the rows move, while the views can still note their positions.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newRow(FRows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // order maps new places to old rows and newRow is its inverse: order {2, 0, 1} gives
        // newRow {1, 2, 0}, so old row 0 is now row 1.
        newRow[order[i]] = int(i);
        sorted.push_back(std::move(FRows[order[i]]));
    }
    FRows = std::move(sorted);
    Index();
    // The selection and the current row follow their recordings.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after << index(newRow[size_t(old.row())], old.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The sort functions take P = +column (ascending) or -column; k = |P| - 1 is the text after the
// caption that they compare, that is column k + 1. Sorting is always ascending in these terms.
bool TRecordingsModel::Less(const TRow& a, const TRow& b, TSortKind kind, int column) const {
    // Column 0 gives 0 either way, so its direction survives only in the alphabetical comparison,
    // which reads FAscending itself.
    const int p = FAscending ? column : -column;
    switch (kind) {
    case skDateTime:
        return CompareDateTimes(a.Time, b.Time, p) < 0;
    case skDate:
        return CompareDays(a.Time, b.Time, p) < 0;
    case skNumber:
        return CompareByNumber(Cell(a, column), Cell(b, column), p) < 0;
    case skSize:
        return CompareBySize(Cell(a, column), Cell(b, column), p) < 0;
    case skAlphabetical:
        break;
    }
    // The compare event: 0 sorts the captions, else the text of that column.
    return FAscending ? CompareCaseInsensitive(Cell(a, column), Cell(b, column)) < 0
                      : CompareCaseInsensitive(Cell(b, column), Cell(a, column)) < 0;
}

QString TRecordingsModel::FileName(int row) const {
    if (row < 0 || row >= int(FRows.size())) return {};
    return FRows[size_t(row)].FileName;
}

// Gives -1 for a name that is not listed.
int TRecordingsModel::RowOf(const QString& fileName) const {
    return FRowOf.value(fileName, -1);
}

// Needed after every change of FRows' order, since the map holds row numbers.
void TRecordingsModel::Index() {
    FRowOf.clear();
    FRowOf.reserve(qsizetype(FRows.size()));
    for (size_t i = 0; i < FRows.size(); ++i)
        FRowOf.insert(FRows[i].FileName, int(i));
}

void TRecordingsModel::Renamed(int row, const QString& fileName, const QString& caption) {
    if (row < 0 || row >= int(FRows.size())) return;
    // Removed before the insertion: the other way round, a rename to the same name would lose the
    // entry.
    FRowOf.remove(FRows[size_t(row)].FileName);
    FRowOf.insert(fileName, row);
    FRows[size_t(row)].FileName = fileName;
    FRows[size_t(row)].Caption = caption;
    emit dataChanged(index(row, 0), index(row, 0));
}

#pragma once

#include "CatalogueLogic.h"
#include "DurationMeasurer.h"
#include "FolderListing.h"
#include "MeasurementCache.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

// The recordings folder as a table: name (its caption), date and time, duration and size, one row
// per recording. A listing reads the folder once and shows every name, date and size at once; the
// durations come from the measurement cache, and those not measured yet are measured on worker
// threads (TDurationMeasurer) and fill in as they come, their cells blank until then. Sorting
// follows the list's rules (CatalogueLogic), on request, as the list has always sorted: a
// duration that comes later does not move its row.
class TRecordingsModel final : public QAbstractTableModel {
public:
    // The real name of a row's file (the caption leaves out its extension, whatever its case).
    static constexpr int FileNameRole = Qt::UserRole + 1;

    // `cacheFile`: where measurements are kept between runs (empty: memory only).
    explicit TRecordingsModel(QString cacheFile = TMeasurementCache::DefaultFile(),
                              QObject* parent = nullptr);
    ~TRecordingsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The caption of column 0, as an edit without the window's handler sets it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Lists `folder` (ending in "/"): a recording listed before and unchanged keeps its row's
    // texts and duration; the others are read now, and measured behind when the cache does not
    // know them.
    void Load(const QString& folder);
    const QString& Folder() const { return FFolder; }

    // A click on a column's header: the direction turns, and the rows sort by that column with
    // the rule its caption calls for.
    void ColumnClick(int column);
    // The next ColumnClick sorts in descending order (newest first, for the dates).
    void ResetDirection() { FAscending = true; }
    bool SortAscending() const { return FAscending; }

    QString FileName(int row) const;
    QString Path(int row) const { return FFolder + FileName(row); }
    QString Text(int row, int column) const;
    // The row of the file of that name, -1 when none.
    int RowOf(const QString& fileName) const;
    // The file of a row was renamed: its new name and caption.
    void Renamed(int row, const QString& fileName, const QString& caption);

    TMeasurementCache& Measurements() { return FCache; }
    // Durations asked for and not filled in yet.
    size_t Measuring() const { return FMeasurer->Waiting(); }
    // After durations were filled in (tests, benchmarks).
    std::function<void()> OnMeasured;

private:
    struct TRow {
        QString FileName, Caption, DateText, Duration, SizeText;
        int64_t Size = 0, ModifiedMs = 0;
        TListTime Time; // DateText, parsed once
        bool Measured = false;
    };
    static const QString& Cell(const TRow& row, int column);
    TRow MakeRow(const TListedFile& file, const QLocale& locale) const;
    // The rows by their files' names, again after the rows changed.
    void Index();
    bool Less(const TRow& a, const TRow& b, TSortKind kind, int column) const;
    void Measured(std::vector<TDurationMeasurer::TAnswer> answers);
    void SaveCache();

    QString FFolder;
    std::vector<TRow> FRows;
    QHash<QString, int> FRowOf;
    int FSortColumn = 1;
    bool FAscending = true;
    TMeasurementCache FCache;
    // The cache's writes, in the order they were made: two threads may take them, the older
    // copy never lands last.
    struct TCacheWrites;
    std::shared_ptr<TCacheWrites> FCacheWrites;
    std::unique_ptr<TDurationMeasurer> FMeasurer; // last: its answers reach the members above
};

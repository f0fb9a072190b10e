// The recordings list: filling it from the folder (each file measured once), sorting, the
// selection, renaming in place, deleting to the Trash, its menu and dragging recordings out.
#include "Unit1.h"

#include "Shell.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>

#include <sys/stat.h>

namespace {

struct TColumn {
    const char* caption;
    Qt::Alignment alignment;
    int width;
};
const TColumn Columns[] = {{" Nom de l'enregistrement", Qt::AlignLeft, 200},
                           {" Date et heure", Qt::AlignHCenter, 120},
                           {"Durée", Qt::AlignHCenter, 60},
                           {"Taille", Qt::AlignRight, 66}};

// The recordings of a folder are its files named "*.mp3", the extension in any letter case (Qt
// matches names without regard to case unless told otherwise): cameras, phones and Windows tools
// write ".MP3". Folders, named pipes, sockets, devices and broken links are no recordings; a link
// to a file is one.
const QStringList RecordingPattern = {QStringLiteral("*.mp3")};
constexpr QDir::Filters RecordingFilter = QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;

struct TFileFacts {
    int64_t Size = 0;
    int64_t ModifiedMs = 0; // since the epoch
};

// The facts of a regular file (followed through links), straight from the file system: nothing
// else is a recording, and nothing else is ever opened. Qt's filter lets a link to a pipe or a
// device through. The time needs no time-zone conversion (slow, and ambiguous in the hour that
// repeats in autumn).
std::optional<TFileFacts> RegularFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return TFileFacts{int64_t(info.st_size),
                      int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000};
}

} // namespace

void TForm1::BuildList(QWidget* parent) {
    Mp3List = new TRecordingList(parent);
    Mp3List->setRootIsDecorated(false);
    Mp3List->setSelectionMode(QAbstractItemView::SingleSelection);
    Mp3List->setSelectionBehavior(QAbstractItemView::SelectRows);
    Mp3List->setColumnCount(4);
    QStringList captions;
    for (const TColumn& column : Columns)
        captions << QString::fromUtf8(column.caption);
    Mp3List->setHeaderLabels(captions);
    QHeaderView* header = Mp3List->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    for (int i = 0; i < 4; ++i) {
        Mp3List->headerItem()->setTextAlignment(i, Columns[i].alignment | Qt::AlignVCenter);
        header->resizeSection(i, Columns[i].width);
    }
    // The name takes what the other columns leave: no empty band right of "Taille".
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, &TForm1::ColumnClick);
    connect(Mp3List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::SelectionChanged);
    Mp3List->LessThan = [this](const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
        return LessThan(a, b);
    };
    Mp3List->OnMouseDown = [this](Qt::MouseButton) { ListMouseDown(); };
    Mp3List->OnClick = [this] { LoadAndPlaySelected(); };
    Mp3List->DraggedFiles = [this] { return SelectedFiles(); };
    Mp3List->OnEditing = [this] { FEditing = true; };
    Mp3List->OnEdited = [this](const QString& fileName, const QString& text) {
        Edited(fileName, text);
    };

    PopupMenu1 = new QMenu(Mp3List);
    Lire = PopupMenu1->addAction(QStringLiteral("Lire"));
    PopupMenu1->addSeparator();
    Renommer = PopupMenu1->addAction(QStringLiteral("Renommer"));
    Supprimer = PopupMenu1->addAction(QStringLiteral("Supprimer"));
    PopupMenu1->addSeparator();
    Toutsupprimer1 = PopupMenu1->addAction(QStringLiteral("Tout supprimer"));
    connect(Lire, &QAction::triggered, this, &TForm1::LoadAndPlaySelected);
    connect(Renommer, &QAction::triggered, this, &TForm1::RenameSelected);
    connect(Supprimer, &QAction::triggered, this, &TForm1::DeleteSelected);
    connect(Toutsupprimer1, &QAction::triggered, this, &TForm1::DeleteAll);
    Mp3List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Mp3List, &QWidget::customContextMenuRequested, this, &TForm1::ShowPopup);
}

// An entry's file by its real name: the caption leaves out the extension, whatever its case.
QString TForm1::PathOf(const QTreeWidgetItem* item) const {
    return FRecordingsFolder + TRecordingList::FileNameOf(item);
}

TMp3properties TForm1::GetMp3Properties(const QString& fileName) {
    TMp3properties properties;
    try {
        MP3In1->SetFileName(fileName.toStdString());
        if (MP3In1->Valid()) {
            properties.Size = MP3In1->Size();
            properties.Duration = DurationText(MP3In1->TotalTime());
        }
    } catch (...) {
    }
    MP3In1->SetFileName({}); // the file is released
    return properties;
}

void TForm1::LoadRecordings(const QString& folder) {
    // In the order the folder gives them.
    QDirIterator search(folder, RecordingPattern, RecordingFilter);
    if (!search.hasNext()) {
        Mp3List->clear();
        return;
    }
    Mp3List->setUpdatesEnabled(false);
    Mp3List->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QLocale locale = ListLocale();
    QHash<QString, bool> present;
    while (search.hasNext()) {
        search.next();
        const QFileInfo info = search.fileInfo();
        const QString path = folder + info.fileName();
        const std::optional<TFileFacts> file = RegularFile(path);
        if (!file) continue;
        present.insert(path, true);
        // A file is measured once; one that changed since is measured again.
        std::optional<TMp3properties> properties =
            FMeasurements.Find(path, file->Size, file->ModifiedMs);
        if (!properties) {
            properties = GetMp3Properties(path);
            FMeasurements.Store(path, file->Size, file->ModifiedMs, *properties);
        }
        QTreeWidgetItem* item = Mp3List->AddEntry({StripExtension(info.fileName()),
                                                   DateTimeText(info.lastModified(), locale),
                                                   properties->Duration, SizeText(file->Size)},
                                                  info.fileName());
        for (int i = 0; i < 4; ++i)
            item->setTextAlignment(i, Columns[i].alignment | Qt::AlignVCenter);
    }
    FMeasurements.Prune(folder, present);
    FMeasurements.Save();
    Mp3List->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TForm1::RefreshRecordings() {
    LoadRecordings(FRecordingsFolder);
}

void TForm1::RefreshNewestFirst() {
    RefreshRecordings();
    FSortAscending = true;
    ColumnClick(1);
}

void TForm1::ColumnClick(int column) {
    FSortAscending = !FSortAscending;
    FSortColumn = column;
    FSortKind = SortKindOf(Mp3List->headerItem()->text(column));
    // The date functions compare parsed texts: each entry's is parsed once for the whole sort.
    FSortDates.clear();
    if (FSortKind == skDateTime || FSortKind == skDate) {
        const QLocale locale = ListLocale();
        for (int i = 0; i < Mp3List->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = Mp3List->topLevelItem(i);
            FSortDates.insert(item, ParseListTime(item->text(column), locale));
        }
    }
    Mp3List->sortItems(0, Qt::AscendingOrder); // in the terms of LessThan, which has the direction
    FSortDates.clear();
}

// The sort functions take P = +column (ascending) or -column; k = |P| - 1 is the text after the
// caption that they compare, that is column k + 1.
bool TForm1::LessThan(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
    const int p = FSortAscending ? FSortColumn : -FSortColumn;
    const int column = std::abs(p);
    switch (FSortKind) {
    case skDateTime:
        return CompareDateTimes(FSortDates.value(&a), FSortDates.value(&b), p) < 0;
    case skDate:
        return CompareDays(FSortDates.value(&a), FSortDates.value(&b), p) < 0;
    case skNumber:
        return CompareByNumber(a.text(column), b.text(column), p) < 0;
    case skSize:
        return CompareBySize(a.text(column), b.text(column), p) < 0;
    case skAlphabetical:
        break;
    }
    return CompareEvent(a, b) < 0;
}

int TForm1::CompareEvent(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
    const int column = FSortColumn; // 0: the captions; else the text of that column
    return FSortAscending ? CompareCaseInsensitive(a.text(column), b.text(column))
                          : CompareCaseInsensitive(b.text(column), a.text(column));
}

void TForm1::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    for (const QItemSelection* changed : {&deselected, &selected})
        for (const QModelIndex& index : changed->indexes()) {
            if (index.column() != 0) continue;
            FEditing = false;
            FSelectedName = index.data().toString();
        }
}

void TForm1::RenameSelected() {
    const QList<QTreeWidgetItem*> selected = Mp3List->selectedItems();
    if (!selected.isEmpty()) Mp3List->editItem(selected.first(), 0);
}

void TForm1::Edited(const QString& fileName, const QString& text) {
    FEditing = false;
    // As every action in the list, it ends playback or a recording first (one may have started
    // while the name was typed: the skinned buttons take no focus, and a desktop shortcut comes
    // from outside). That may rebuild the list: the entry is found again by its file below.
    StopCommand();
    // The file keeps its own extension: only the name the user sees changes.
    const QString newName = text + fileName.mid(StripExtension(fileName).size());
    bool renamed = false;
    if (IsValidName(newName)) {
        // Never over another recording: a rename onto an existing name fails.
        renamed = RenameWithoutReplacing(FRecordingsFolder + fileName, FRecordingsFolder + newName);
        if (renamed)
            FSelectedName = text;
        else
            FDialogs->Inform(this, QStringLiteral("Impossible de renommer ce fichier!"));
    } else {
        FDialogs->Inform(this, QStringLiteral("Nom de fichier invalide!"));
    }
    // The list may have been rebuilt since the edit began: the entry is found again by its file.
    // After a failure its caption is still the previous name.
    QTreeWidgetItem* item = Mp3List->FindEntry(fileName);
    if (renamed && item) {
        item->setText(0, text);
        TRecordingList::SetFileName(item, newName);
    }
}

bool TForm1::TrashOne(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (!FDialogs->AskYesNo(this,
                            QStringLiteral("Voulez-vous mettre « %1 » à la corbeille ?").arg(name)))
        return false;
    if (MoveToTrash(path)) return true;
    FDialogs->Warn(this, QStringLiteral("« %1 » n'a pas pu être mis à la corbeille (ce disque n'en "
                                        "a peut-être pas).")
                                 .arg(name) +
                             LfCr + QStringLiteral("Le fichier n'a pas été supprimé."));
    return false;
}

void TForm1::DeleteSelected() {
    StopCommand();
    const QList<QTreeWidgetItem*> selected = Mp3List->selectedItems();
    if (selected.isEmpty() || !TrashOne(PathOf(selected.first()))) return;
    RefreshNewestFirst();
    Mp3List->clearSelection();
    FSelectedName.clear();
}

void TForm1::DeleteAll() {
    StopCommand();
    if (Mp3List->topLevelItemCount() == 0) return;
    if (!FDialogs->ConfirmWarning(
            this, QStringLiteral("Attention!"),
            QStringLiteral("Voulez-vous vraiment supprimer tous les enregistrements ?") + LfCr +
                QStringLiteral("Cette action videra la liste et supprimera les fichiers audio "
                               "générés par LuTem!")))
        return;
    // Every recording of the folder, those the list shows, goes to the Trash without further
    // questions; one that cannot is kept, and the user hears which.
    QStringList kept;
    QDirIterator search(FRecordingsFolder, RecordingPattern, RecordingFilter);
    while (search.hasNext()) {
        const QString path = search.next();
        if (RegularFile(path) && !MoveToTrash(path)) kept << QFileInfo(path).fileName();
    }
    if (!kept.isEmpty())
        FDialogs->Warn(this, QStringLiteral("Ces enregistrements n'ont pas pu être mis à la "
                                            "corbeille et n'ont pas été supprimés :") +
                                 LfCr + kept.join(LfCr));
    RefreshNewestFirst();
    Mp3List->clearSelection();
    FSelectedName.clear();
}

bool TForm1::PopupAboutToOpen() {
    const QList<QTreeWidgetItem*> selected = Mp3List->selectedItems();
    if (selected.isEmpty()) {
        // Nothing to act on: the menu does not open.
        Mp3List->clearSelection();
        Mp3List->setCurrentItem(nullptr);
        StopCommand();
        return false;
    }
    StopCommand();
    const QString path = PathOf(selected.first());
    if (!QFileInfo(path).isFile()) {
        SetState(rsIdle);
        FDialogs->Inform(this,
                         QStringLiteral("Le fichier ") + path + QStringLiteral("n'existe pas!"));
        return true;
    }
    // The file is loaded, not playing, while the menu is open.
    try {
        mp3player->SetFileName(path.toStdString());
        mp3player->Open();
        mp3player->Stop();
        SetProgressMaximum(mp3player->Length());
        SetState(rsIdle);
    } catch (...) {
    }
    return true;
}

void TForm1::ShowPopup(const QPoint& inList) {
    if (PopupAboutToOpen()) PopupMenu1->exec(Mp3List->viewport()->mapToGlobal(inList));
}

void TForm1::ListMouseDown() {
    // A press in the list ends a recording or playback first.
    if (!Mp3List->selectedItems().isEmpty()) StopCommand();
}

QStringList TForm1::SelectedFiles() const {
    QStringList files;
    for (int i = 0; i < Mp3List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Mp3List->topLevelItem(i);
        if (item->isSelected()) files << PathOf(item);
    }
    return files;
}

// The recordings list as the window handles it: its model filled from the folder, sorting, the
// selection, renaming in place, deleting to the Trash, its menu and dragging recordings out.
#include "Unit1.h"

#include "ErrorTexts.h"
#include "FolderListing.h"
#include "Shell.h"
#include "TrimRecording.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

const int ColumnWidths[] = {200, 120, 60, 66};

} // namespace

void TForm1::BuildList(QWidget* parent) {
    FRecordings = new TRecordingsModel(TMeasurementCache::DefaultFile(), this);
    Mp3List = new TRecordingList(parent);
    Mp3List->SetModel(FRecordings);
    QHeaderView* header = Mp3List->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    for (int i = 0; i < 4; ++i)
        header->resizeSection(i, ColumnWidths[i]);
    // The name takes what the other columns leave: no empty band right of "Taille".
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, &TForm1::ColumnClick);
    connect(Mp3List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::SelectionChanged);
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
    Rogner = PopupMenu1->addAction(QStringLiteral("Rogner..."));
    Supprimer = PopupMenu1->addAction(QStringLiteral("Supprimer"));
    PopupMenu1->addSeparator();
    Toutsupprimer1 = PopupMenu1->addAction(QStringLiteral("Tout supprimer"));
    connect(Lire, &QAction::triggered, this, &TForm1::LoadAndPlaySelected);
    connect(Renommer, &QAction::triggered, this, &TForm1::RenameSelected);
    connect(Rogner, &QAction::triggered, this, &TForm1::TrimSelected);
    connect(Supprimer, &QAction::triggered, this, &TForm1::DeleteSelected);
    connect(Toutsupprimer1, &QAction::triggered, this, &TForm1::DeleteAll);
    Mp3List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Mp3List, &QWidget::customContextMenuRequested, this, &TForm1::ShowPopup);
}

TMp3properties TForm1::GetMp3Properties(const QString& fileName) {
    return ::GetMp3Properties(*MP3In1, fileName);
}

void TForm1::RefreshRecordings() {
    FRecordings->Load(FRecordingsFolder);
}

void TForm1::RefreshNewestFirst() {
    RefreshRecordings();
    FRecordings->ResetDirection();
    ColumnClick(1);
}

void TForm1::ColumnClick(int column) {
    FRecordings->ColumnClick(column);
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
    Mp3List->EditRow(Mp3List->SelectedRow());
}

void TForm1::Edited(const QString& fileName, const QString& text) {
    FEditing = false;
    // As every action in the list, it ends playback or a recording first (one may have started
    // while the name was typed: the skinned buttons take no focus, and a desktop shortcut comes
    // from outside). That may rebuild the list: the row is found again by its file below.
    StopCommand();
    // The file keeps its own extension: only the name the user sees changes.
    const QString newName = text + fileName.mid(StripExtension(fileName).size());
    bool renamed = false;
    if (IsValidName(newName)) {
        // Never over another recording: a rename onto an existing name fails. Its own name,
        // confirmed unchanged, is no rename at all.
        renamed = newName == fileName ||
                  RenameWithoutReplacing(FRecordingsFolder + fileName, FRecordingsFolder + newName);
        if (renamed)
            FSelectedName = text;
        else
            FDialogs->Inform(this, QStringLiteral("Impossible de renommer ce fichier!"));
    } else {
        FDialogs->Inform(this, QStringLiteral("Nom de fichier invalide!"));
    }
    // After a failure its caption is still the previous name.
    if (renamed) FRecordings->Renamed(FRecordings->RowOf(fileName), newName, text);
}

// The copy runs on a thread of its own; the window waits for it in its event loop, with a
// progress bar once it lasts more than half a second. The bar is gone when this returns.
QString TForm1::TrimWithProgress(const QString& path, const TDialogs::TTrimRange& range) {
    std::atomic<int> permille{0};
    std::atomic<bool> cancelled{false}, done{false};
    QString error;
    std::thread worker([&] {
        error = TrimRecording(path, range.StartMs, range.EndMs, [&](double share) {
            permille = int(share * 1000);
            return !cancelled.load();
        });
        done = true;
    });
    QProgressDialog progress(QStringLiteral("Rognage de « %1 »...").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Annuler"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    connect(&progress, &QProgressDialog::canceled, this, [&] { cancelled = true; });
    QEventLoop wait;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (done) wait.quit();
        if (!cancelled && !done) progress.setValue(permille);
    });
    poll.start(20);
    if (!done) wait.exec();
    poll.stop();
    worker.join();
    return error;
}

void TForm1::TrimSelected() {
    StopCommand();
    const int row = Mp3List->SelectedRow();
    if (row < 0) return;
    const QString path = FRecordings->Path(row);
    const QString fileName = QFileInfo(path).fileName();
    try {
        FPlayback->Load(path.toStdString());
    } catch (...) {
        FDialogs->Inform(this, QStringLiteral("Ce fichier MP3 n'est pas valide!"));
        return;
    }
    FPlayback->FollowLength();
    ShowProgress();
    const auto playFrom = [this](int64_t ms) {
        try {
            FPlayback->SeekToMs(ms);
            FPlayback->Play();
            SetState(rsPlaying);
        } catch (const std::exception& e) {
            FDialogs->Warn(this, SeekFailedMessage(QString::fromUtf8(e.what())));
        }
    };
    // The player's first length is an estimate (a VBR file without its header may read as a
    // fraction of itself); the list's is measured over every frame, to the second.
    int64_t length = FPlayback->Maximum();
    if (const std::optional<int64_t> listed = ParseTrimTime(Mp3List->Text(row, 2));
        listed && *listed > length)
        length = *listed + 999;
    const std::optional<TDialogs::TTrimRange> range =
        FDialogs->AskTrimRange(this, StripExtension(fileName), length, playFrom);
    // What the dialog played ends, and the player lets the file go while it is replaced.
    StopCommand();
    QString error;
    if (range) {
        FPlayback->Unload();
        error = TrimWithProgress(path, *range);
        // Its new date puts it first.
        RefreshNewestFirst();
    }
    // The entry stays selected and loaded, as after the menu: Play plays it (trimmed, or not).
    const int again = FRecordings->RowOf(fileName);
    if (again < 0) return;
    Mp3List->SelectRow(again);
    try {
        FPlayback->Load(path.toStdString());
    } catch (...) {
    }
    ShowProgress();
    if (!range) return;
    if (!error.isEmpty()) {
        FDialogs->Warn(this, error);
        return;
    }
    Status(QStringLiteral(" « %1 » est rogné : l'original est dans la corbeille.").arg(fileName));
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
    const int row = Mp3List->SelectedRow();
    if (row < 0 || !TrashOne(FRecordings->Path(row))) return;
    RefreshNewestFirst();
    Mp3List->ClearSelection();
    FSelectedName.clear();
}

void TForm1::DeleteAll() {
    StopCommand();
    if (Mp3List->RowCount() == 0) return;
    if (!FDialogs->ConfirmWarning(
            this, QStringLiteral("Attention!"),
            QStringLiteral("Voulez-vous vraiment supprimer tous les enregistrements ?") + LfCr +
                QStringLiteral("Cette action videra la liste et supprimera les fichiers audio "
                               "générés par LuTem!")))
        return;
    // Every recording of the folder, those the list shows, goes to the Trash without further
    // questions; one that cannot is kept, and the user hears which.
    QStringList kept;
    for (const TListedFile& file : ListRecordings(FRecordingsFolder))
        if (!MoveToTrash(FRecordingsFolder + file.FileName)) kept << file.FileName;
    if (!kept.isEmpty())
        FDialogs->Warn(this, QStringLiteral("Ces enregistrements n'ont pas pu être mis à la "
                                            "corbeille et n'ont pas été supprimés :") +
                                 LfCr + kept.join(LfCr));
    RefreshNewestFirst();
    Mp3List->ClearSelection();
    FSelectedName.clear();
}

bool TForm1::PopupAboutToOpen() {
    const int row = Mp3List->SelectedRow();
    if (row < 0) {
        // Nothing to act on: the menu does not open.
        Mp3List->ClearSelection();
        StopCommand();
        return false;
    }
    // Ending a recording lists it and selects it: the menu acts on the entry clicked all the same.
    const QString clicked = QFileInfo(FRecordings->Path(row)).fileName();
    StopCommand();
    const int again = FRecordings->RowOf(clicked);
    if (again < 0) return false;
    if (again != Mp3List->SelectedRow()) Mp3List->SelectRow(again);
    const QString path = FRecordings->Path(again);
    if (!QFileInfo(path).isFile()) {
        SetState(rsIdle);
        FDialogs->Inform(this,
                         QStringLiteral("Le fichier ") + path + QStringLiteral("n'existe pas!"));
        return true;
    }
    // The file is loaded, not playing, while the menu is open.
    try {
        FPlayback->Load(path.toStdString());
        ShowProgress();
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
    if (Mp3List->SelectedRow() >= 0) StopCommand();
}

QStringList TForm1::SelectedFiles() const {
    const int row = Mp3List->SelectedRow();
    return row < 0 ? QStringList() : QStringList{FRecordings->Path(row)};
}

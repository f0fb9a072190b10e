#include "RecordingList.h"

#include "RecordingsModel.h"

#include <QDrag>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// The in-place editor of the first column: the window hears of the start, and of a confirmed
// text, and decides what the caption becomes. An edit cancelled with Escape changes nothing and
// tells nobody. The confirmed text reaches the window after the commit: anything the window does
// then (end a recording, rebuild the list, show a message while the window goes on) cannot pull
// the entry or the editor from under the commit.
class TNameDelegate : public QStyledItemDelegate {
public:
    explicit TNameDelegate(TRecordingList* list) : QStyledItemDelegate(list), FList(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (FList->OnEditing) FList->OnEditing();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        if (!FList->OnEdited) {
            model->setData(index, text, Qt::EditRole);
            return;
        }
        const QString fileName =
            index.siblingAtColumn(0).data(TRecordingsModel::FileNameRole).toString();
        QMetaObject::invokeMethod(
            FList, [list = FList, fileName, text] { list->OnEdited(fileName, text); },
            Qt::QueuedConnection);
    }

private:
    TRecordingList* FList;
};

} // namespace

TRecordingList::TRecordingList(QWidget* parent) : QTreeView(parent) {
    setItemDelegateForColumn(0, new TNameDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers); // "Renommer" starts an edit
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // thousands of rows lay out at once
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void TRecordingList::SetModel(TRecordingsModel* model) {
    FModel = model;
    setModel(model);
}

int TRecordingList::RowCount() const {
    return FModel ? FModel->rowCount() : 0;
}

QString TRecordingList::Text(int row, int column) const {
    return FModel ? FModel->Text(row, column) : QString();
}

int TRecordingList::SelectedRow() const {
    if (!selectionModel()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TRecordingList::SelectRow(int row) {
    if (!FModel || row < 0 || row >= FModel->rowCount()) return;
    const QModelIndex index = FModel->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void TRecordingList::ClearSelection() {
    clearSelection();
    if (selectionModel()) selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

QRect TRecordingList::RowRect(int row) const {
    if (!FModel) return {};
    const QRect first = visualRect(FModel->index(row, 0));
    const QRect last = visualRect(FModel->index(row, FModel->columnCount() - 1));
    return first.united(last);
}

void TRecordingList::EditRow(int row) {
    if (FModel && row >= 0 && row < FModel->rowCount()) edit(FModel->index(row, 0));
}

void TRecordingList::mousePressEvent(QMouseEvent* event) {
    // The entry pressed, by its file: OnMouseDown may end a recording, which lists it first and
    // moves every other entry down under the pointer.
    const int row = indexAt(event->position().toPoint()).row();
    const QString pressed =
        row >= 0 && FModel ? QFileInfo(FModel->Path(row)).fileName() : QString();
    if (OnMouseDown) OnMouseDown(event->button());
    FPressed = event->button() == Qt::LeftButton;
    const int now = pressed.isEmpty() ? row : FModel->RowOf(pressed);
    if (now != row) {
        // The press is that entry's, wherever it went (its menu, its playing on release).
        if (now >= 0) SelectRow(now);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TRecordingList::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = FPressed && event->button() == Qt::LeftButton;
    FPressed = false;
    QTreeView::mouseReleaseEvent(event);
    if (click && OnClick) OnClick();
}

void TRecordingList::startDrag(Qt::DropActions) {
    FPressed = false; // a drag is no click
    const QStringList files = DraggedFiles ? DraggedFiles() : QStringList();
    if (files.isEmpty()) return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // Copy only: the recordings stay where they are. The result is not looked at.
    if (ExecuteDrag) {
        ExecuteDrag(data, Qt::CopyAction);
        delete data;
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

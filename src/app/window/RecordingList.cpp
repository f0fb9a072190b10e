#include "RecordingList.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

constexpr int FileNameRole = Qt::UserRole;

class TRecordingItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* list = static_cast<const TRecordingList*>(treeWidget());
        return list && list->LessThan ? list->LessThan(*this, other)
                                      : QTreeWidgetItem::operator<(other);
    }
};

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
        const QString fileName = index.siblingAtColumn(0).data(FileNameRole).toString();
        QMetaObject::invokeMethod(
            FList, [list = FList, fileName, text] { list->OnEdited(fileName, text); },
            Qt::QueuedConnection);
    }

private:
    TRecordingList* FList;
};

} // namespace

TRecordingList::TRecordingList(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegateForColumn(0, new TNameDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers); // "Renommer" starts an edit
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QTreeWidgetItem* TRecordingList::AddEntry(const QStringList& texts, const QString& fileName) {
    auto* item = new TRecordingItem(this, texts);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    SetFileName(item, fileName);
    return item;
}

QString TRecordingList::FileNameOf(const QTreeWidgetItem* item) {
    return item->data(0, FileNameRole).toString();
}

void TRecordingList::SetFileName(QTreeWidgetItem* item, const QString& fileName) {
    item->setData(0, FileNameRole, fileName);
}

QTreeWidgetItem* TRecordingList::FindEntry(const QString& fileName) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (FileNameOf(topLevelItem(i)) == fileName) return topLevelItem(i);
    return nullptr;
}

void TRecordingList::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event->button());
    FPressed = event->button() == Qt::LeftButton;
    QTreeWidget::mousePressEvent(event);
}

void TRecordingList::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = FPressed && event->button() == Qt::LeftButton;
    FPressed = false;
    QTreeWidget::mouseReleaseEvent(event);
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

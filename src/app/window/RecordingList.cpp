#include "RecordingList.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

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
// text before the caption changes, and decides what the caption becomes. An edit cancelled with
// Escape changes nothing and tells nobody.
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
        QTreeWidgetItem* item = FList->topLevelItem(index.row());
        const QString caption = FList->OnEdited ? FList->OnEdited(item, text) : text;
        model->setData(index, caption, Qt::EditRole);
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

QTreeWidgetItem* TRecordingList::AddEntry(const QStringList& texts) {
    auto* item = new TRecordingItem(this, texts);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    return item;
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

#pragma once

#include <QTreeWidget>

#include <functional>

class QMimeData;

// The recordings list: a report-style list whose entries sort with the window's own rules, whose
// first column is edited in place on request, and whose entries drag out as files (copy only).
// The window hooks its handlers in; the list keeps no state of its own beyond Qt's.
class TRecordingList : public QTreeWidget {
public:
    explicit TRecordingList(QWidget* parent = nullptr);

    // Adds an entry that sorts with LessThan, for the file of that name (its real name, as the
    // folder holds it: the caption may differ).
    QTreeWidgetItem* AddEntry(const QStringList& texts, const QString& fileName);
    // The name of an entry's file; changing it changes no caption.
    static QString FileNameOf(const QTreeWidgetItem* item);
    static void SetFileName(QTreeWidgetItem* item, const QString& fileName);
    // The entry of the file of that name, or nullptr.
    QTreeWidgetItem* FindEntry(const QString& fileName) const;

    // True when entry a comes before entry b; sorting is always ascending in its terms.
    std::function<bool(const QTreeWidgetItem& a, const QTreeWidgetItem& b)> LessThan;
    // A mouse button went down in the list, before the list acts on it.
    std::function<void(Qt::MouseButton button)> OnMouseDown;
    // A left click (press and release without a drag) in the list.
    std::function<void()> OnClick;
    // The files a drag carries: one per selected entry, in list order.
    std::function<QStringList()> DraggedFiles;
    // Carries out a drag instead of the desktop (tests, where no desktop drags exist): the data
    // and the actions it offers.
    std::function<void(const QMimeData* data, Qt::DropActions actions)> ExecuteDrag;
    // An edit of an entry's name starts.
    std::function<void()> OnEditing;
    // An edit of the entry of file `fileName` was confirmed with `text`. Heard once the editor
    // has closed, from the event loop, so that the handler may stop, refresh or ask the user
    // freely; it sets the caption itself (without a handler, the caption becomes the text).
    std::function<void(const QString& fileName, const QString& text)> OnEdited;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool FPressed = false;
};

#pragma once

#include <QTreeView>

#include <functional>

class QMimeData;
class TRecordingsModel;

// The recordings list: a report-style view of the recordings model, one row selected at a time,
// whose first column is edited in place on request, and whose rows drag out as files (copy only).
// The window hooks its handlers in; the list keeps no state of its own beyond Qt's.
class TRecordingList : public QTreeView {
public:
    explicit TRecordingList(QWidget* parent = nullptr);
    void SetModel(TRecordingsModel* model);
    TRecordingsModel* Model() const { return FModel; }

    int RowCount() const;
    QString Text(int row, int column) const;
    // The selected row, -1 when none.
    int SelectedRow() const;
    // Selects that row and makes it the current one.
    void SelectRow(int row);
    // Nothing selected, and no current row.
    void ClearSelection();
    // Where a row is drawn, in the viewport.
    QRect RowRect(int row) const;
    // Starts editing the caption of that row.
    void EditRow(int row);

    // A mouse button went down in the list, before the list acts on it.
    std::function<void(Qt::MouseButton button)> OnMouseDown;
    // A left click (press and release without a drag) in the list.
    std::function<void()> OnClick;
    // The files a drag carries: one per selected row, in list order.
    std::function<QStringList()> DraggedFiles;
    // Carries out a drag instead of the desktop (tests, where no desktop drags exist): the data
    // and the actions it offers.
    std::function<void(const QMimeData* data, Qt::DropActions actions)> ExecuteDrag;
    // An edit of a row's name starts.
    std::function<void()> OnEditing;
    // An edit of the row of file `fileName` was confirmed with `text`. Heard once the editor has
    // closed, from the event loop, so that the handler may stop, refresh or ask the user freely;
    // it sets the caption itself (without a handler, the caption becomes the text).
    std::function<void(const QString& fileName, const QString& text)> OnEdited;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    TRecordingsModel* FModel = nullptr;
    bool FPressed = false;
};

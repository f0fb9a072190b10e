/*
 * Measures each visible text of a window against the room its widget has and collects those that
 * need more. CutTexts walks the window and its descendants, picks a check by widget class, and
 * each check works out a needed and an available size in pixels and hands both to Add, which keeps
 * only the misfits. The sizes come from the widget's own style and fonts, so results follow the
 * current theme and locale. Widgets with a text of their own are then also held against their
 * parents' bounds. Describe turns the result into readable lines.
 */
#include "TextFit.h"

#include "SpiMovable.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace {

// An unnamed widget still gets its class, as in "QLabel ?", so a failure can be traced.
QString NameOf(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + ' ' + name;
}

// A text that fits exactly is not cut: 80 needed in 80 passes, 81 in 80 is recorded.
void Add(std::vector<TCutText>& cuts, const QWidget* w, const QString& part, const QString& text,
         int needed, int room) {
    if (needed > room) cuts.push_back({NameOf(w) + part, text, needed, room});
}

int Advance(const QWidget* w, const QString& text) {
    QString shown = text;
    shown.remove(QLatin1Char('&')); // mnemonics are drawn as underlines
    return w->fontMetrics().horizontalAdvance(shown);
}

// A widget that its parents do not show whole is cut, whatever its text.
void CheckInsideParents(std::vector<TCutText>& cuts, const QWidget* w, const QWidget* window,
                        const QString& text) {
    // Climbs through every ancestor up to the window, because a widget can lie inside its direct
    // parent while that parent is itself clipped further up.
    for (const QWidget* ancestor = w->parentWidget(); ancestor;
         ancestor = ancestor->parentWidget()) {
        // Both rectangles must be in the same coordinates, so the widget's corner is mapped into
        // the ancestor, whose own rect starts at 0,0.
        const QRect inAncestor(w->mapTo(ancestor, QPoint(0, 0)), w->size());
        if (!ancestor->rect().contains(inAncestor))
            cuts.push_back({NameOf(w) + " inside " + NameOf(ancestor), text, inAncestor.right() + 1,
                            ancestor->width()});
        if (ancestor == window) break;
    }
}

void CheckLabel(std::vector<TCutText>& cuts, const QLabel* label) {
    // A label that shows a picture has no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    // Wrapped text adapts to any width by taking more lines, so what can run out is the height at
    // the present width.
    if (label->wordWrap()) {
        Add(cuts, label, " (height)", label->text(), label->heightForWidth(label->width()),
            label->height());
        return;
    }
    const QSize needed = label->sizeHint();
    Add(cuts, label, {}, label->text(), needed.width(), label->width());
    Add(cuts, label, " (height)", label->text(), needed.height(), label->height());
}

void CheckButton(std::vector<TCutText>& cuts, const QAbstractButton* button) {
    if (button->text().isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.iconSize = button->iconSize();
    // Radio buttons and check boxes lose room to their indicator, so each kind asks the style for
    // its own contents area; other buttons use the push button's.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
    if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    Add(cuts, button, {}, button->text(), Advance(button, button->text()), room.width());
}

void CheckGroupBox(std::vector<TCutText>& cuts, const QGroupBox* box) {
    if (box->title().isEmpty()) return;
    // The title with the style's margins around it.
    Add(cuts, box, " (title)", box->title(), box->minimumSizeHint().width(), box->width());
}

void CheckHeader(std::vector<TCutText>& cuts, const QHeaderView* header) {
    const QAbstractItemModel* model = header->model();
    if (!model) return;
    // Sections are taken by logical index, which is also what the model's headerData expects.
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString text = model->headerData(i, header->orientation()).toString();
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = text;
        option.section = i;
        option.orientation = header->orientation();
        // The style's size for the section includes its margins around the text, which the bare
        // text width would miss.
        const int needed = header->style()
                               ->sizeFromContents(QStyle::CT_HeaderSection, &option, {}, header)
                               .width();
        Add(cuts, header, QStringLiteral(" section %1").arg(i), text, needed,
            header->sectionSize(i));
        // A section that runs past the list's edge is cut too.
        const int end = header->sectionViewportPosition(i) + header->sectionSize(i);
        // The end is the first pixel past the section: one at 180 that is 60 wide ends at 240 and
        // is reported in a viewport of 230.
        Add(cuts, header, QStringLiteral(" section %1 (edge)").arg(i), text, end,
            header->viewport()->width());
    }
}

void CheckCells(std::vector<TCutText>& cuts, const QAbstractItemView* view) {
    if (qobject_cast<const QHeaderView*>(view) || !view->model()) return;
    const QAbstractItemModel* model = view->model();
    // Item views draw their text inset by the focus frame margin plus one pixel, on both sides of
    // the cell.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            const QRect cell = view->visualRect(index);
            // A hidden row or column yields an empty rectangle and shows nothing that could be
            // cut.
            if (text.isEmpty() || cell.isEmpty()) continue;
            // A model may give a cell its own font, for instance bold, which is wider than the
            // view's.
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
            const QString where = QStringLiteral(" cell %1,%2").arg(row).arg(column);
            Add(cuts, view, where, text, metrics.horizontalAdvance(text) + 2 * margin,
                cell.width());
            // QRect::right() is the last pixel inside, hence the + 1 to compare with a width.
            Add(cuts, view, where + " (edge)", text, cell.right() + 1, view->viewport()->width());
        }
    }
}

// The box is not const because its list is opened and closed again here. An editable box skips the
// first check: its line edit is a child widget that CutTexts meets separately.
void CheckComboBox(std::vector<TCutText>& cuts, QComboBox* combo) {
    // What the closed box shows: its own field, or its line edit when it is editable.
    if (!combo->isEditable() && !combo->currentText().isEmpty()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.editable = false;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        Add(cuts, combo, " (shown)", combo->currentText(), Advance(combo, combo->currentText()),
            field.width());
    }
    if (combo->count() == 0) return;
    // Each item as the open list shows it.
    combo->showPopup();
    // The list's viewport is read while the popup is open, since its width is settled when it is
    // shown.
    const QAbstractItemView* view = combo->view();
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = view->model()->index(i, combo->modelColumn());
        const int needed = view->sizeHintForIndex(index).width();
        Add(cuts, combo, QStringLiteral(" item %1").arg(i), combo->itemText(i), needed,
            view->viewport()->width());
    }
    combo->hidePopup();
}

void CheckLineEdit(std::vector<TCutText>& cuts, const QLineEdit* edit) {
    if (edit->text().isEmpty()) return;
    // The text with the field's own margins (2 pixels each side inside its frame).
    const QRect room = edit->contentsRect().marginsRemoved(edit->textMargins());
    Add(cuts, edit, {}, edit->text(), Advance(edit, edit->text()) + 4, room.width());
}

} // namespace

std::vector<TCutText> CutTexts(const QWidget* window) {
    std::vector<TCutText> cuts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren returns descendants only, so the window itself is added to have its own text
    // checked if it is one of the known classes.
    widgets.prepend(const_cast<QWidget*>(window));
    for (QWidget* w : widgets) {
        // Pages and panels hidden within the window are skipped, as their texts are not on screen.
        if (!w->isVisibleTo(window) && w != window) continue;
        if (w->window() != window) continue; // menus and dialogs are windows of their own
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            CheckLabel(cuts, label);
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            CheckButton(cuts, button);
            text = button->text();
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            CheckGroupBox(cuts, box);
            text = box->title();
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Must be tried before QAbstractItemView, which QHeaderView derives from; otherwise
            // headers would be measured as cells.
            CheckHeader(cuts, header);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            CheckCells(cuts, view);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            CheckComboBox(cuts, combo);
            text = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // An editable combo box's field shows its current item.
            if (!qobject_cast<QComboBox*>(w->parentWidget())) text = edit->text();
            CheckLineEdit(cuts, edit);
        } else if (auto* skin = dynamic_cast<TSpiMovable*>(w)) {
            const QRect caption = skin->CaptionRect();
            if (!caption.isEmpty()) {
                Add(cuts, skin, " (caption)", skin->Caption(), caption.right() + 1, skin->width());
                // Zero is the needed side here so that a caption starting left of the widget is
                // caught: with a left of -3, 0 > -3 records it.
                Add(cuts, skin, " (caption left)", skin->Caption(), 0, caption.left());
            }
            text = skin->Caption();
        }
        // Headers and lists leave the text empty, so they are not held against their parents; the
        // window has no parent to fit in.
        if (!text.isEmpty() && w != window) CheckInsideParents(cuts, w, window, text);
    }
    return cuts;
}

QString Describe(const std::vector<TCutText>& cuts) {
    QString text;
    for (const TCutText& cut : cuts)
        text += QStringLiteral("%1: \"%2\" needs %3 px, has %4\n")
                    .arg(cut.Where, cut.Text)
                    .arg(cut.Needed)
                    .arg(cut.Room);
    // No cuts give an empty string.
    return text;
}

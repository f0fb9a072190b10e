/*
 * Shows the recorder's messages and questions through Qt and writes each message's text to the
 * standard error as well. Calls that need an answer go through Show, which writes the text and
 * then blocks in the box's own event loop; Notice opens its box and returns at once. One flag,
 * raised by EndOfProgram and not lowered again, makes Show, Notice and ChooseFolder return without
 * opening a window. TDeferredDialogs collects messages in a list instead, and Post replays them in
 * order through the real dialogs.
 */
#include "Dialogs.h"

#include "TrimDialog.h"

#include "WindowSize.h"

#include <QApplication>
#include <QTimer>

#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

const QString Title = QStringLiteral("Lutem MP3 Recorder");

} // namespace

void SayOnStandardError(const QString& text) {
    QString line = text;
    // Only the exact pair LfCr is replaced, so "A\n\rB" comes out as "A | B"; a lone line feed
    // would still split the line.
    line.replace(LfCr, QStringLiteral(" | "));
    std::fprintf(stderr, "lutem-mp3-recorder: %s\n", line.toLocal8Bit().constData());
}

namespace {

// A message box that a Wayland compositor may maximise (see KeepSize): QMessageBox fixes its own
// size whenever it lays itself out, and its maximum is lifted again each time.
class TMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override {
        // The base class goes first, because it fixes the size while it handles the event; lifting
        // the maximum earlier would be undone.
        const bool handled = QMessageBox::event(event);
        if (OnWayland() && maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return handled;
    }
};

} // namespace

std::unique_ptr<QMessageBox> TMessageBoxDialogs::MakeBox(QWidget* parent, QMessageBox::Icon icon,
                                                         const QString& caption,
                                                         const QString& text,
                                                         QMessageBox::StandardButtons buttons) {
    return std::make_unique<TMessageBox>(icon, caption, text, buttons, parent);
}

namespace {

std::atomic<bool> ending{false};

// Returns the button pressed. NoButton, given once the program is ending, equals neither Yes nor
// Ok, so callers that compare with those get false. The box is destroyed after exec() has
// returned.
int Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
         QMessageBox::StandardButtons buttons) {
    SayOnStandardError(text);
    if (ending.load()) return QMessageBox::NoButton;
    return TMessageBoxDialogs::MakeBox(parent, icon, caption, text, buttons)->exec();
}

} // namespace

// The flag goes up before any box is closed, so code that resumes after a closed box and asks
// something else finds it set. Every visible dialog is rejected, the trim dialog included, not
// only message boxes. It touches widgets, so it must run on the main thread.
void TMessageBoxDialogs::EndOfProgram() {
    ending.store(true);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
}

bool TMessageBoxDialogs::AskYesNo(QWidget* parent, const QString& text) {
    return Show(parent, QMessageBox::Question, Title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TMessageBoxDialogs::Inform(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Information, Title, text, QMessageBox::Ok);
}

void TMessageBoxDialogs::Warn(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Warning, Title, text, QMessageBox::Ok);
}

void TMessageBoxDialogs::Notice(QWidget* parent, const QString& text) {
    SayOnStandardError(text);
    if (ending.load()) return;
    // Nothing here keeps the box: release() gives up ownership, and WA_DeleteOnClose makes the box
    // delete itself when the user closes it.
    QMessageBox* box =
        MakeBox(parent, QMessageBox::Warning, Title, text, QMessageBox::Ok).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool TMessageBoxDialogs::ConfirmWarning(QWidget* parent, const QString& caption,
                                        const QString& text) {
    return Show(parent, QMessageBox::Warning, caption, text,
                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString TMessageBoxDialogs::ChooseFolder(QWidget* parent, const QString& title,
                                         const QString& start) {
    // The same empty string as a cancelled picker, so callers need no separate case.
    if (ending.load()) return {};
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

// Empty when only Inform texts, or nothing, were held. Ask before Post, which empties the list.
QString TDeferredDialogs::FirstWarning() const {
    const auto warning = std::find_if(FHeld.begin(), FHeld.end(),
                                      [](const TMessage& message) { return message.Warning; });
    return warning == FHeld.end() ? QString() : warning->Text;
}

void TDeferredDialogs::Post(QWidget* parent) {
    if (FHeld.empty()) return;
    // The lambda holds the list and a pointer to the real dialogs, not `this`, so this object may
    // be gone when it runs; the real dialogs must still exist. With `parent` as context, the
    // messages are dropped if that widget is destroyed first.
    QTimer::singleShot(0, parent, [real = &FReal, parent, held = std::move(FHeld)] {
        for (const TMessage& message : held) {
            if (message.Warning)
                real->Warn(parent, message.Text);
            else
                real->Inform(parent, message.Text);
        }
    });
    // A moved-from vector has no guaranteed content; clearing it makes the object ready to hold
    // messages again.
    FHeld.clear();
}

std::optional<TDialogs::TTrimRange>
TDialogs::AskTrimRange(QWidget* parent, const QString& name, int64_t lengthMs,
                       const std::function<void(int64_t)>& playFrom) {
    TTrimDialog dialog(parent, name, lengthMs, playFrom);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return TTrimRange{dialog.StartMs(), dialog.EndMs()};
}

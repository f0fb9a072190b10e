#include "Dialogs.h"

#include <QTimer>

#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace {

const QString Title = QStringLiteral("Lutem MP3 Recorder");

// Every message also goes to the standard error, where a desktop's journal keeps it.
void Echo(const QString& text) {
    QString line = text;
    line.replace(LfCr, QStringLiteral(" | "));
    std::fprintf(stderr, "lutem-mp3-recorder: %s\n", line.toLocal8Bit().constData());
}

} // namespace

bool TMessageBoxDialogs::AskYesNo(QWidget* parent, const QString& text) {
    Echo(text);
    return QMessageBox::question(parent, Title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TMessageBoxDialogs::Inform(QWidget* parent, const QString& text) {
    Echo(text);
    QMessageBox::information(parent, Title, text);
}

void TMessageBoxDialogs::Warn(QWidget* parent, const QString& text) {
    Echo(text);
    QMessageBox::warning(parent, Title, text);
}

void TMessageBoxDialogs::Notice(QWidget* parent, const QString& text) {
    Echo(text);
    auto* box = new QMessageBox(QMessageBox::Warning, Title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool TMessageBoxDialogs::ConfirmWarning(QWidget* parent, const QString& caption,
                                        const QString& text) {
    Echo(text);
    return QMessageBox::warning(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

QString TMessageBoxDialogs::ChooseFolder(QWidget* parent, const QString& title,
                                         const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

void TDeferredDialogs::Post(QWidget* parent) {
    if (FHeld.empty()) return;
    QTimer::singleShot(0, parent, [real = &FReal, parent, held = std::move(FHeld)] {
        for (const TMessage& message : held) {
            if (message.Warning)
                real->Warn(parent, message.Text);
            else
                real->Inform(parent, message.Text);
        }
    });
    FHeld.clear();
}

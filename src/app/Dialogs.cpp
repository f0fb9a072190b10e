/*
 * Shows questions, notices and warnings as modal message boxes under one shared title, each call
 * returning once the user has closed the box.
 */
#include "Dialogs.h"

#include <QMessageBox>

namespace {

const QString Title = QStringLiteral("Lutem MP3 Recorder");

} // namespace

bool TMessageBoxDialogs::AskYesNo(QWidget* parent, const QString& text) {
    // Escape or closing the box counts as No, so only an explicit Yes returns true.
    return QMessageBox::question(parent, Title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TMessageBoxDialogs::Inform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, Title, text);
}

void TMessageBoxDialogs::Warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, Title, text);
}

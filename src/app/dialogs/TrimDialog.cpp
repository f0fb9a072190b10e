/*
 * Asks which part of a recording to keep. The two text fields hold the only copy of the range:
 * StartMs and EndMs parse them again at each call. Every edit runs Check, which shows why a range
 * is refused and enables or disables the buttons. The caller reads both values once the dialog is
 * accepted.
 */
#include "TrimDialog.h"

#include "TrimRecording.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTrimDialog::TTrimDialog(QWidget* parent, const QString& name, int64_t lengthMs,
                         std::function<void(int64_t)> playFrom)
    : QDialog(parent), FLength(lengthMs) {
    setWindowTitle(QStringLiteral("Rogner"));
    auto* grid = new QGridLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Garder de « %1 » (%2) la partie :").arg(name, TrimTimeText(lengthMs)),
        this);
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 0, 1, 3);
    Start = new QLineEdit(TrimTimeText(0), this);
    End = new QLineEdit(TrimTimeText(lengthMs), this);
    PlayStart = new QPushButton(QStringLiteral("Écouter depuis le début"), this);
    PlayEnd = new QPushButton(QStringLiteral("Écouter depuis la fin"), this);
    grid->addWidget(new QLabel(QStringLiteral("Début :"), this), 1, 0);
    grid->addWidget(Start, 1, 1);
    grid->addWidget(PlayStart, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Fin :"), this), 2, 0);
    grid->addWidget(End, 2, 1);
    grid->addWidget(PlayEnd, 2, 2);
    Problem = new QLabel(this);
    Problem->setStyleSheet(QStringLiteral("color: #C00000;"));
    grid->addWidget(Problem, 3, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(this);
    TrimButton = buttons->addButton(QStringLiteral("Rogner"), QDialogButtonBox::AcceptRole);
    // Enter trims, whatever button was clicked last.
    PlayStart->setAutoDefault(false);
    PlayEnd->setAutoDefault(false);
    TrimButton->setDefault(true);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Start, &QLineEdit::textChanged, this, &TTrimDialog::Check);
    connect(End, &QLineEdit::textChanged, this, &TTrimDialog::Check);
    // The field is read at the click, not now. Check enables the button only for a time inside the
    // recording, so playFrom does not receive -1.
    connect(PlayStart, &QPushButton::clicked, this, [this, playFrom] { playFrom(StartMs()); });
    connect(PlayEnd, &QPushButton::clicked, this, [this, playFrom] { playFrom(EndMs()); });
    // The fields were filled before their signals were connected, so the first state is set here,
    // once every widget Check uses exists. A recording of length 0 starts with "Rogner" disabled.
    Check();
}

// -1 stands for a text that is not a time, since 0 is a valid start.
int64_t TTrimDialog::StartMs() const {
    return ParseTrimTime(Start->text()).value_or(-1);
}

int64_t TTrimDialog::EndMs() const {
    return ParseTrimTime(End->text()).value_or(-1);
}

void TTrimDialog::Check() {
    QString problem;
    const int64_t start = StartMs(), end = EndMs();
    // Unreadable times are ruled out first: a start of -1 would otherwise pass as lying before the
    // end. With a length of 61234 ms, an end of 61300 is accepted (the limit is 61333) and 61400
    // is refused, so EndMs may exceed the real length by up to 99 ms.
    if (start < 0 || end < 0)
        problem = QStringLiteral("Écrivez les temps sous la forme hh:mm:ss.d (00:01:30.5).");
    else if (start >= end)
        problem = QStringLiteral("Le début doit précéder la fin.");
    else if (end > FLength + 99) // the length shown is rounded to the tenth
        problem = QStringLiteral("La fin dépasse la durée de l'enregistrement (%1).")
                      .arg(TrimTimeText(FLength));
    Problem->setText(problem);
    TrimButton->setEnabled(problem.isEmpty());
    // Playing has no such tolerance, and each button depends on its own field alone: a start
    // placed after the end can still be listened to.
    PlayStart->setEnabled(start >= 0 && start < FLength);
    PlayEnd->setEnabled(end >= 0 && end < FLength);
}

#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Rogner" for one recording: where the part to keep starts and ends ("hh:mm:ss.d"), a button
// that plays from either point, and "Rogner", which is offered only for a part inside the file.
class TTrimDialog : public QDialog {
public:
    TTrimDialog(QWidget* parent, const QString& name, int64_t lengthMs,
                std::function<void(int64_t ms)> playFrom);

    int64_t StartMs() const;
    int64_t EndMs() const;

    QLineEdit *Start, *End;
    QPushButton *PlayStart, *PlayEnd, *TrimButton;
    QLabel* Problem; // why "Rogner" is not offered

private:
    void Check();

    const int64_t FLength;
};

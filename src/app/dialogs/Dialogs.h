#pragma once

#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// The message boxes of the recorder, behind a seam so that tests can answer them.
class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    virtual void Warn(QWidget* parent, const QString& text) = 0;
    // A warning that does not hold up the program: the box stays open while everything goes on
    // (a recording keeps recording). By default, as Warn.
    virtual void Notice(QWidget* parent, const QString& text) { Warn(parent, text); }
    // A warning with its own caption and OK and Cancel; true for OK.
    virtual bool ConfirmWarning(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The desktop's folder picker, opened on `start`; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // The part of the recording `name` (`lengthMs` long) to keep, from the trim dialog; none
    // when cancelled. `playFrom` plays the recording from a point. By default, TTrimDialog.
    struct TTrimRange {
        int64_t StartMs = 0, EndMs = 0;
    };
    virtual std::optional<TTrimRange> AskTrimRange(QWidget* parent, const QString& name,
                                                   int64_t lengthMs,
                                                   const std::function<void(int64_t)>& playFrom);
};

// Qt's message boxes, titled "Lutem MP3 Recorder"; their buttons speak the language of the
// translations the program loaded (French). Each text also goes to the standard error.
class TMessageBoxDialogs : public TDialogs {
public:
    // The box each message is shown in (not yet shown): its caption, icon, text and buttons.
    static std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& caption, const QString& text,
                                                QMessageBox::StandardButtons buttons);
    // The program is told to end (a signal, the end of the session): the boxes open are closed
    // unanswered, and none opens any more (their texts still go to the standard error); a question
    // is answered No. Nothing then holds the program up waiting for a user who is gone.
    static void EndOfProgram();

public:
    bool AskYesNo(QWidget* parent, const QString& text) override;
    void Inform(QWidget* parent, const QString& text) override;
    void Warn(QWidget* parent, const QString& text) override;
    void Notice(QWidget* parent, const QString& text) override;
    bool ConfirmWarning(QWidget* parent, const QString& caption, const QString& text) override;
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
};

// Holds back the messages (Inform and Warn) of a command run for another launch, so that its
// answer does not wait for a user to close a box; questions still go to `real` at once. Post()
// shows what was held back, from the event loop.
class TDeferredDialogs : public TDialogs {
public:
    explicit TDeferredDialogs(TDialogs& real) : FReal(real) {}
    bool AskYesNo(QWidget* parent, const QString& text) override {
        return FReal.AskYesNo(parent, text);
    }
    void Inform(QWidget*, const QString& text) override { FHeld.push_back({false, text}); }
    void Warn(QWidget*, const QString& text) override { FHeld.push_back({true, text}); }
    void Notice(QWidget* parent, const QString& text) override { FReal.Notice(parent, text); }
    bool ConfirmWarning(QWidget* parent, const QString& caption, const QString& text) override {
        return FReal.ConfirmWarning(parent, caption, text);
    }
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override {
        return FReal.ChooseFolder(parent, title, start);
    }
    std::optional<TTrimRange> AskTrimRange(QWidget* parent, const QString& name, int64_t lengthMs,
                                           const std::function<void(int64_t)>& playFrom) override {
        return FReal.AskTrimRange(parent, name, lengthMs, playFrom);
    }
    void Post(QWidget* parent);
    // The first warning held: the reason a command gives when it did not do what it says.
    QString FirstWarning() const;

private:
    struct TMessage {
        bool Warning;
        QString Text;
    };
    TDialogs& FReal;
    std::vector<TMessage> FHeld;
};

// Line breaks inside the recorder's messages: a line feed, then a carriage return.
inline const QString LfCr = QStringLiteral("\n\r");

// A message on the standard error, on one line, where a desktop's journal keeps it: every box
// says its text there too, and a message with no window to show it in says it there alone.
void SayOnStandardError(const QString& text);

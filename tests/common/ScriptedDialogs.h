#pragma once

// The recorder's message boxes and folder picker answered by a test: questions and messages are
// kept in order, answers are set beforehand.

#include "Dialogs.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct TScriptedDialogs : TDialogs {
    bool answer = false;  // to questions
    QString chosenFolder; // what the folder picker answers; empty: cancelled
    std::vector<QString> questions, messages;

    bool AskYesNo(QWidget*, const QString& text) override {
        questions.push_back(text);
        return answer;
    }
    void Inform(QWidget*, const QString& text) override { messages.push_back(text); }
    void Warn(QWidget*, const QString& text) override { messages.push_back(text); }
    bool ConfirmWarning(QWidget*, const QString& caption, const QString& text) override {
        questions.push_back(caption + ": " + text);
        return answer;
    }
    QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
        questions.push_back(title + ": " + start);
        return chosenFolder;
    }
    // The trim dialog: what it was asked about, what the test does while it is open (its play
    // buttons), and the part it answers (none: cancelled).
    std::optional<TTrimRange> trimRange;
    QString trimAsked;
    int64_t trimLength = 0;
    std::function<void(const std::function<void(int64_t)>& playFrom)> whileTrimDialogOpen;
    std::optional<TTrimRange> AskTrimRange(QWidget*, const QString& name, int64_t lengthMs,
                                           const std::function<void(int64_t)>& playFrom) override {
        trimAsked = name;
        trimLength = lengthMs;
        if (whileTrimDialogOpen) whileTrimDialogOpen(playFrom);
        return trimRange;
    }
};

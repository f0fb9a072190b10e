#pragma once

// The recorder's message boxes and folder picker answered by a test: questions and messages are
// kept in order, answers are set beforehand.

#include "Dialogs.h"

#include <QString>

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
};

#pragma once

// Finds the texts of a shown window that do not fit where they are drawn: labels, buttons, radio
// buttons and check boxes, group titles, header sections, list cells, combo boxes and their
// items, menu items and the skin's captions; and widgets that their parents cut off.

#include <QString>

#include <vector>

class QWidget;

struct TCutText {
    QString Where; // the widget's class and name, and the part of it
    QString Text;
    int Needed = 0; // pixels the text needs (width, or height for wrapped texts)
    int Room = 0;   // pixels it has
};

std::vector<TCutText> CutTexts(const QWidget* window);

// For a test's failure message: one line per cut text.
QString Describe(const std::vector<TCutText>& cuts);

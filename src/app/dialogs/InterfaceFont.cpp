#include "InterfaceFont.h"

QFont InterfaceFont(int pixels, bool bold) {
    QFont font(QString::fromLatin1(InterfaceFontFamily));
    // Any sans rather than the default serif when the family is missing.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

#pragma once

#include <QFont>

// The font the recorder's windows are drawn in: the pixel sizes they were laid out for, in
// Liberation Sans, a sans family Debian ships (fonts-liberation2, which scripts/run installs and
// the package depends on). It has Arial's metrics, so a text takes about the room the layout gave
// it; without it, fontconfig falls back to the desktop's sans, which is wider.
QFont InterfaceFont(int pixels, bool bold = false);

// The family of InterfaceFont.
inline constexpr const char* InterfaceFontFamily = "Liberation Sans";

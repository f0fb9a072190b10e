#pragma once

#include <QSize>

class QWidget;

// Whether the windows are shown by a Wayland compositor (Qt's "wayland" platform).
bool OnWayland();

// A window that keeps its size: fixed, where the desktop respects a fixed size. On Wayland only its
// least size is set (and the size it opens with): Qt draws a maximise button on every window there
// whatever its flags, and a compositor that maximises a window whose size is fixed ends the
// program with a protocol error. KeepWidth fixes the width alone.
void KeepSize(QWidget& window, QSize size);
void KeepWidth(QWidget& window, int width);

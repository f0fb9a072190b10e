/*
 * Sizes windows by the platform Qt reports, which is known only once the application object
 * exists.
 */
#include "WindowSize.h"

#include <QGuiApplication>
#include <QWidget>

// Matching the prefix also covers variants such as "wayland-egl".
bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void KeepSize(QWidget& window, QSize size) {
    if (!OnWayland()) {
        window.setFixedSize(size);
        return;
    }
    window.setMinimumSize(size);
    window.resize(size);
}

void KeepWidth(QWidget& window, int width) {
    if (!OnWayland()) {
        window.setFixedWidth(width);
        return;
    }
    window.setMinimumWidth(width);
    window.resize(width, window.height());
}

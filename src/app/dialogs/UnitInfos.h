#pragma once

#include "SpiPngImage.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;

// The maker's web site, which the about box's link opens: a build setting (LUTEM_MAKER_URL).
QString MakerWebAddress();
// What the link shows: the address without its scheme and without a trailing slash.
QString LinkCaption(const QString& address);
// The link's bold font at the largest pixel size, 16 at most, whose caption fits `width`.
QFont LinkFont(const QString& caption, int width, bool underlined);

// The about box, "Aide et informations": the artwork, a text, and the link to the maker's site.
// At start-up it is the splash screen.
class TInfo1 : public QDialog {
public:
    explicit TInfo1(QWidget* parent = nullptr);

    // Borderless, centred, without the invitation to click: the splash.
    void ShowAsSplash();
    // Back to the about box, with its border and the invitation.
    void EndSplash();

    QFrame* Panel1;
    QLabel* Label1;
    TSpiPngImage* SiteLink;
    QPlainTextEdit* Memo1;
    // Opens the link; tests replace it.
    std::function<void(const QString&)> OpenAddress;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLinkUnderlined(bool underlined);
};

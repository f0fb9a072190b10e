/*
 * Reads the artwork from fixed Qt resource paths; no result is kept here from one call to another.
 */
#include "SkinAssets.h"

#include "SpiPngList.h"

#include <QPixmap>

void LoadSkinPictures(TSpiPngListe& list) {
    list.LoadFromFile(":/skin/skin.spl");
}

QImage SkinBanner() {
    return QImage(":/skin/banner.png");
}

QImage AboutArtwork() {
    return QImage(":/skin/about.png");
}

QIcon ApplicationIcon() {
    return QIcon(QPixmap::fromImage(QImage(":/skin/icon.png")));
}

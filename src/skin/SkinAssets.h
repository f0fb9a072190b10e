#pragma once

#include <QIcon>
#include <QImage>

class TSpiPngListe;

// The program's own artwork, built from the SVG sources in assets/ and embedded in the program.

// Fills the list with the 28 pictures of the main window; raises on a damaged resource.
void LoadSkinPictures(TSpiPngListe& list);
// The 524 x 104 banner of the time display.
QImage SkinBanner();
// The 760 x 550 artwork of the about box.
QImage AboutArtwork();
QIcon ApplicationIcon();

#pragma once
// The pictures that kit controls and painted grid cells name ("imgCheck",
// "imgCalcQtd", ...), as Qt pixmaps. The artwork ships with the renderer as
// XPM; olive pixels (128, 128, 0) are the transparent colour, as the kit's
// pictures are drawn, so every pixmap returned has its olive masked out.
//
// Names are case-insensitive. Thread-safety: GUI thread only (QPixmap).

#include <QPixmap>
#include <QString>

namespace qtview {

// The transparent colour of every kit picture.
inline constexpr QRgb kOlive = 0xFF808000;

// A null pixmap when no picture has that name.
QPixmap Picture(const QString& name);

// Adds or replaces a picture; olive pixels become transparent.
void RegisterPicture(const QString& name, const QPixmap& pixmap);

// A stand-in picture for a flat button that names no artwork: the first
// letters of its hint in a small framed tile, so narrow tool-bar buttons
// stay readable and alike.
QPixmap LetterGlyph(const QString& hint, int size = 22);

// Masks olive out of a pixmap.
QPixmap WithOliveTransparent(const QPixmap& pixmap);

}  // namespace qtview

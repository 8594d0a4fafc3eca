#pragma once
// The tool-bar pictures of the record commands (insert, edit, delete, find,
// refresh, cancel, confirm, print, help, close) and of the withdrawal
// screen's own buttons (stock evolution, stock update, bar code, substitute
// products, proportion, lot inheritance, product query, posting date).
// Drawn once with QPainter on a 20x20 transparent pixmap, in plain shapes
// and few colours, so they read at a glance on a shop-floor screen and come
// out the same on every machine.
//
// Thread-safety: GUI thread only (QPixmap).

#include <QPixmap>
#include <QString>
#include <utility>
#include <vector>

namespace qtview {

inline constexpr int kToolGlyphSize = 20;

// Every tool-bar picture with the picture name it is known by ("imgIncluir").
std::vector<std::pair<QString, QPixmap>> ToolGlyphs();

// The picture name a flat button without artwork of its own is drawn with:
// its name without the three-letter kind prefix ("sbtIncluir" ->
// "imgIncluir", "btpProporcao" -> "imgProporcao"). Empty for a name too short.
QString DefaultGlyphName(const QString& button_name);

}  // namespace qtview

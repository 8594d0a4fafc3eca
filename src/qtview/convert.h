#pragma once
// Conversions between the kit's values and Qt's: colours (the kit's fixed
// 0x00BBGGRR colours and system colours resolved against the Qt palette),
// keys and shift states, texts. Pure functions; GUI thread for palettes.

#include <QColor>
#include <QKeyEvent>
#include <QPalette>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "kit/ui/colors.h"
#include "kit/ui/control.h"
#include "kit/ui/keys.h"

namespace qtview {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toStdString(); }

// clDefault resolves to `fallback`.
QColor ToQColor(kit::Color c, const QPalette& palette, const QColor& fallback = QColor());

inline Qt::Alignment ToQtAlignment(kit::Alignment a) {
  switch (a) {
    case kit::Alignment::Right: return Qt::AlignRight;
    case kit::Alignment::Center: return Qt::AlignHCenter;
    case kit::Alignment::Left: break;
  }
  return Qt::AlignLeft;
}

// The kit's virtual-key code for a Qt key; nullopt for keys the kit does not know.
std::optional<kit::Key> ToKitKey(int qt_key);
kit::ShiftState ToKitShift(Qt::KeyboardModifiers m);
// A kit shortcut as a Qt key sequence (empty for none).
QKeySequence ToQKeySequence(kit::ShortCut s);

// "&Salvar" keeps its accelerator; "&&" stays a literal ampersand, as in Qt.
inline QString ToQtCaption(std::string_view caption) { return Q(caption); }

}  // namespace qtview

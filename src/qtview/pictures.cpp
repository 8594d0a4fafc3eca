/*
 * Keeps a table of named pixmaps, filled on first use and extended by RegisterPicture, and draws
 * letter tiles for buttons without artwork. Names are lowered both when stored and when looked up,
 * which is what makes them case-insensitive.
 */
#include "qtview/pictures.h"

#include <QBitmap>
#include <QHash>
#include <QPainter>

#include "qtview/tool_glyphs.h"

namespace qtview {

namespace {
#include "qtview/pictures/atencao.xpm"
#include "qtview/pictures/calc.xpm"
#include "qtview/pictures/check.xpm"
#include "qtview/pictures/naook.xpm"
#include "qtview/pictures/ok.xpm"
#include "qtview/pictures/uncheck.xpm"

QHash<QString, QPixmap>& Registry() {
  // Built on the first call rather than at program start, because a QPixmap needs the running Qt
  // GUI application.
  static QHash<QString, QPixmap> pictures = [] {
    QHash<QString, QPixmap> p;
    auto add = [&p](const char* name, const char* const* xpm) {
      p.insert(QString::fromLatin1(name).toLower(), WithOliveTransparent(QPixmap(xpm)));
    };
    add("imgCheck", check_xpm);
    add("imgUnCheck", uncheck_xpm);
    add("imgOk", ok_xpm);
    add("imgNaoOk", naook_xpm);
    add("imgCalcQtd", calc_xpm);
    add("imgAtencao", atencao_xpm);
    // The glyphs go in last, so one with the same name as an XPM picture replaces it.
    for (auto& [name, glyph] : ToolGlyphs()) p.insert(name.toLower(), glyph);
    return p;
  }();
  return pictures;
}
}  // namespace

QPixmap WithOliveTransparent(const QPixmap& pixmap) {
  if (pixmap.isNull()) return pixmap;
  QPixmap out = pixmap;
  out.setMask(pixmap.createMaskFromColor(QColor::fromRgb(kOlive), Qt::MaskInColor));
  return out;
}

QPixmap LetterGlyph(const QString& hint, int size) {
  QString letters;
  for (const QString& word : hint.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // Words of one or two letters are skipped unless they come first: "Lista de Itens" gives "LI".
    // A single word such as "Sair" gets its second letter below and gives "Sa".
    if (word.size() > 2 || letters.isEmpty()) letters += word.at(0).toUpper();
    if (letters.size() == 2) break;
  }
  if (letters.size() == 1 && hint.trimmed().size() > 1) letters += hint.trimmed().at(1).toLower();
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x5f, 0x7d, 0x9f));
  p.setBrush(QColor(0xe6, 0xee, 0xf8));
  // The half-pixel offset centres the one-pixel outline on whole pixels, which keeps it sharp with
  // antialiasing.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(size / 2);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x20, 0x40, 0x70));
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letters);
  return pm;
}

QPixmap Picture(const QString& name) { return Registry().value(name.toLower()); }

void RegisterPicture(const QString& name, const QPixmap& pixmap) {
  Registry().insert(name.toLower(), WithOliveTransparent(pixmap));
}

}  // namespace qtview

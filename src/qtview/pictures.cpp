#include "qtview/pictures.h"

#include <QBitmap>
#include <QHash>

namespace qtview {

namespace {
#include "qtview/pictures/atencao.xpm"
#include "qtview/pictures/calc.xpm"
#include "qtview/pictures/check.xpm"
#include "qtview/pictures/naook.xpm"
#include "qtview/pictures/ok.xpm"
#include "qtview/pictures/uncheck.xpm"

QHash<QString, QPixmap>& Registry() {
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

QPixmap Picture(const QString& name) { return Registry().value(name.toLower()); }

void RegisterPicture(const QString& name, const QPixmap& pixmap) {
  Registry().insert(name.toLower(), WithOliveTransparent(pixmap));
}

}  // namespace qtview

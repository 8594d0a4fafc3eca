/*
 * Draws the toolbar pictures in code and hands them out as pixmaps paired with image names.
 * ToolGlyphs walks a table of names and drawing functions, and Paint gives each function a fresh
 * transparent pixmap to draw on. The drawing functions combine shared shapes such as Page, Box,
 * Magnifier and TurnArrow, where later strokes cover earlier ones, so their order matters.
 * Coordinates are plain pixels laid out for a square of about 20 and are not scaled to
 * kToolGlyphSize. DefaultGlyphName turns a button's name into the image name to look up.
 */
#include "qtview/tool_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <iterator>

namespace qtview {

namespace {

// Shared palette; outlines and softer tones are derived from it with darker() and lighter(), so
// changing a colour here changes those too.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGreen(0x2e, 0x9e, 0x3e);
const QColor kRed(0xd0, 0x30, 0x30);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kYellow(0xf0, 0xc0, 0x40);
const QColor kBrown(0xa0, 0x70, 0x40);
const QColor kGrey(0x90, 0x90, 0x90);

using Draw = std::function<void(QPainter&)>;

QPixmap Paint(const Draw& draw) {
  QPixmap pm(kToolGlyphSize, kToolGlyphSize);
  // A new pixmap's content is undefined, so it is cleared first; whatever the glyph leaves
  // unpainted lets the button show through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Each glyph gets a new painter, so it may leave pen, brush and font changed. Within one glyph
  // the helpers also leave their pen and brush set, and the next shape must choose its own.
  draw(p);
  return pm;
}

// Round caps and joins soften the short strokes and make a single drawn point come out as a round
// dot.
QPen Pen(const QColor& c, qreal width = 1.0) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet of paper with a folded corner.
void Page(QPainter& p, const QRectF& r) {
  QPainterPath path;
  // The outline cuts 4 pixels off the upper right corner, and the two lines at the end draw the
  // flap folded in there.
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 4, r.top());
  path.lineTo(r.right(), r.top() + 4);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(Pen(kInk));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
  p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// A round badge in the lower right corner.
void Badge(QPainter& p, const QColor& c) {
  p.setPen(Pen(c.darker(130)));
  p.setBrush(c);
  // The circle's centre is (15, 15), which Insert uses to place its plus sign; move both together.
  p.drawEllipse(QRectF(10.5, 10.5, 9, 9));
}

void Plus(QPainter& p, const QPointF& c, qreal half, const QColor& color, qreal width) {
  // half is the length of one arm, so the sign spans twice that, plus the round caps.
  p.setPen(Pen(color, width));
  p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

void Cross(QPainter& p, const QPointF& c, qreal half, const QColor& color, qreal width) {
  // half is measured along each axis, not along the stroke: around (10, 10) with 3.6 the ends lie
  // at 6.4 and 13.6.
  p.setPen(Pen(color, width));
  p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
  p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
}

void Tick(QPainter& p, const QRectF& r, const QColor& color, qreal width) {
  p.setPen(Pen(color, width));
  p.setBrush(Qt::NoBrush);
  QPolygonF v;
  // The stroke starts a little below mid-height, dips to the bottom at 38% of the width and rises
  // to the upper right corner. For Confirm's rectangle that is (3, 10.6), (8.32, 16) and (17, 4).
  v << QPointF(r.left(), r.top() + r.height() * 0.55) << QPointF(r.left() + r.width() * 0.38, r.bottom())
    << QPointF(r.right(), r.top());
  p.drawPolyline(v);
}

void Magnifier(QPainter& p, const QPointF& centre, qreal radius) {
  p.setPen(Pen(kInk, 2.2));
  // 0.72 of the radius is close to the cosine of 45 degrees, so the handle starts at the lens rim
  // on the lower right. With centre 8 and radius 5.2 it runs from about 11.7 to 16.4 on both axes.
  // The lens is drawn afterwards and covers the handle's inner end.
  const qreal d = radius * 0.72;
  p.drawLine(centre + QPointF(d, d), centre + QPointF(d + radius * 0.9, d + radius * 0.9));
  p.setPen(Pen(kInk, 1.4));
  p.setBrush(QColor(0xcf, 0xe6, 0xff));
  p.drawEllipse(centre, radius, radius);
}

// A closed cardboard box seen from the front.
void Box(QPainter& p, const QRectF& r) {
  p.setPen(Pen(kBrown.darker(150)));
  p.setBrush(QColor(0xe0, 0xb0, 0x70));
  p.drawRect(r);
  // The line at 35% of the height is the edge of the lid, and the thicker stroke from the top down
  // to it is the tape.
  p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.35), QPointF(r.right(), r.top() + r.height() * 0.35));
  p.setPen(Pen(kBrown.darker(150), 1.6));
  p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.top() + r.height() * 0.35));
}

// A circular arrow turning clockwise.
void TurnArrow(QPainter& p, const QPointF& c, qreal r, const QColor& color) {
  p.setPen(Pen(color, 2.0));
  p.setBrush(Qt::NoBrush);
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one starts at
  // 100 degrees, just left of the top, and sweeps 290 clockwise to end at 170, leaving a 70 degree
  // opening at the upper left.
  p.drawArc(box, 100 * 16, -290 * 16);
  // The head at the arc's start (top, pointing right).
  const QPointF tip(c.x() + 1.5, c.y() - r);
  QPolygonF head;
  // The head has a fixed size whatever the radius, and reaches 3.2 pixels above the arc; callers
  // need to leave that room at the top.
  head << tip + QPointF(2.5, 0) << tip + QPointF(-1.8, -3.2) << tip + QPointF(-1.8, 3.2);
  p.setPen(Pen(color, 1.0));
  p.setBrush(color);
  p.drawPolygon(head);
}

void Insert(QPainter& p) {
  // The badge overlaps the sheet's lower right corner, so the sheet comes first and the white plus
  // last.
  Page(p, QRectF(3.5, 1.5, 11, 15));
  Badge(p, kGreen);
  Plus(p, QPointF(15, 15), 2.6, kPaper, 1.8);
}

void Edit(QPainter& p) {
  Page(p, QRectF(2.5, 1.5, 11, 15));
  p.setPen(Pen(kGrey));
  for (qreal y : {6.5, 9.5, 12.5}) p.drawLine(QPointF(5, y), QPointF(11, y));
  // A pencil lying across the page.
  p.save();
  // The pencil is drawn lying along the x axis and then turned, with its point on the negative
  // side. The turn of -45 degrees sends that point to the lower left: local (-9, 0) lands near
  // (6.1, 16.9). Moving before turning keeps the pivot at (12.5, 10.5).
  p.translate(12.5, 10.5);
  p.rotate(-45);
  p.setPen(Pen(kInk));
  p.setBrush(kYellow);
  p.drawRect(QRectF(-6, -1.8, 10, 3.6));
  p.setBrush(QColor(0xe8, 0x8c, 0x8c));
  p.drawRect(QRectF(4, -1.8, 2.2, 3.6));
  QPolygonF point;
  point << QPointF(-6, -1.8) << QPointF(-9, 0) << QPointF(-6, 1.8);
  p.setBrush(QColor(0xf5, 0xdd, 0xb0));
  p.drawPolygon(point);
  p.restore();
}

void Delete(QPainter& p) {
  // A waste bin.
  p.setPen(Pen(kInk));
  p.setBrush(QColor(0xb8, 0xc4, 0xd0));
  QPolygonF bin;
  bin << QPointF(4.5, 6.5) << QPointF(15.5, 6.5) << QPointF(14.5, 18.5) << QPointF(5.5, 18.5);
  // The bin narrows towards the bottom; the lid and its handle are drawn after it, and the three
  // ribs go on last in a lighter ink.
  p.drawPolygon(bin);
  p.drawRect(QRectF(3, 4, 14, 2.5));
  p.drawRect(QRectF(8, 2, 4, 2));
  p.setPen(Pen(kInk.lighter(150)));
  for (qreal x : {7.8, 10.0, 12.2}) p.drawLine(QPointF(x, 9), QPointF(x, 16.5));
}

void Find(QPainter& p) { Magnifier(p, QPointF(8, 8), 5.2); }

// The centre sits half a pixel below the middle to make room for the arrow head, whose upper
// corner is at 10.5 - 6.2 - 3.2 = 1.1.
void Refresh(QPainter& p) { TurnArrow(p, QPointF(10, 10.5), 6.2, kBlue); }

void CancelGlyph(QPainter& p) {
  p.setPen(Pen(kRed.darker(130)));
  p.setBrush(kRed);
  p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
  Cross(p, QPointF(10, 10), 3.6, kPaper, 2.2);
}

void Confirm(QPainter& p) { Tick(p, QRectF(3, 4, 14, 12), kGreen, 3.0); }

void Print(QPainter& p) {
  p.setPen(Pen(kInk));
  p.setBrush(kPaper);
  p.drawRect(QRectF(5.5, 1.5, 9, 6));                  // paper going in
  p.setBrush(QColor(0xa8, 0xb0, 0xb8));
  p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);  // the body
  p.setBrush(kPaper);
  p.drawRect(QRectF(5.5, 12.5, 9, 6));                 // paper coming out
  p.setPen(Pen(kGrey));
  p.drawLine(QPointF(7, 15), QPointF(13, 15));
  p.drawLine(QPointF(7, 17), QPointF(12, 17));
  p.setPen(Pen(kGreen, 1.6));
  // With the round pen this gives a small green lamp on the printer's body.
  p.drawPoint(QPointF(15.5, 10));
}

void Help(QPainter& p) {
  p.setPen(Pen(kBlue.darker(130)));
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
  QFont f(QStringLiteral("DejaVu Sans"));
  // A size in pixels, not points, keeps the question mark inside its circle whatever the screen's
  // resolution.
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(kPaper);
  p.drawText(QRectF(2.5, 2.5, 15, 15), Qt::AlignCenter, QStringLiteral("?"));
}

void Close(QPainter& p) {
  // An open door and an arrow going out of it.
  p.setPen(Pen(kInk));
  p.setBrush(QColor(0xe8, 0xe8, 0xe8));
  p.drawRect(QRectF(2.5, 1.5, 9, 17));
  p.setBrush(kBrown);
  QPolygonF door;
  // The free edge of the door runs from 3.5 down to 20, lower than the frame's 18.5, which makes
  // it look swung open towards the viewer.
  door << QPointF(2.5, 1.5) << QPointF(7.5, 3.5) << QPointF(7.5, 20) << QPointF(2.5, 18.5);
  p.drawPolygon(door);
  p.setPen(Pen(kRed, 2.0));
  p.drawLine(QPointF(10, 10), QPointF(18, 10));
  p.drawLine(QPointF(15, 7), QPointF(18, 10));
  p.drawLine(QPointF(15, 13), QPointF(18, 10));
}

void StockEvolution(QPainter& p) {
  // A chart going up.
  p.setPen(Pen(kInk));
  p.drawLine(QPointF(2.5, 2), QPointF(2.5, 17.5));
  p.drawLine(QPointF(2.5, 17.5), QPointF(18, 17.5));
  p.setPen(Pen(kBlue, 1.0));
  p.setBrush(QColor(0x9c, 0xc4, 0xee));
  // Top and height of each bar add up to 17, so all three stand on one base line just above the
  // axis.
  p.drawRect(QRectF(5, 12, 3, 5));
  p.drawRect(QRectF(10, 9, 3, 8));
  p.drawRect(QRectF(15, 5, 3, 12));
  p.setPen(Pen(kGreen, 1.8));
  p.drawLine(QPointF(4.5, 10), QPointF(10.5, 5.5));
  p.drawLine(QPointF(10.5, 5.5), QPointF(17, 2.5));
}

void StockUpdate(QPainter& p) {
  Box(p, QRectF(1.5, 6.5, 11, 11));
  // A thick paper-coloured ring is laid down first, so that the blue arrow stays distinct where it
  // crosses the box.
  p.setPen(Pen(kPaper, 4.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(14, 7), 4.2, 4.2);
  TurnArrow(p, QPointF(14, 7.5), 4.2, kBlue);
}

void BarCode(QPainter& p) {
  // Without a pen the bars keep their exact widths; an outline would thicken the thinnest ones, at
  // 0.6, the most noticeably.
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawRect(QRectF(1, 3, 18, 14));
  p.setBrush(kInk);
  const qreal widths[] = {1.2, 0.6, 1.8, 0.6, 0.6, 1.2, 1.8, 0.6, 1.2, 0.6, 1.8};
  qreal x = 2.5;
  for (std::size_t i = 0; i < std::size(widths); ++i) {
    p.drawRect(QRectF(x, 4.5, widths[i], 11));
    x += widths[i] + 0.8;
  }
}

void Substitutes(QPainter& p) {
  // Two arrows the other way round: one product for another.
  auto arrow = [&p](qreal y, bool right, const QColor& c) {
    p.setPen(Pen(c, 2.0));
    const qreal from = right ? 2.5 : 17.5;
    const qreal to = right ? 16.5 : 3.5;
    p.drawLine(QPointF(from, y), QPointF(to, y));
    // The head's strokes run back from the tip, against the arrow's direction: for the right-hand
    // arrow from 16.5 to 13, for the left-hand one from 3.5 to 7.
    const qreal back = right ? -3.5 : 3.5;
    p.drawLine(QPointF(to, y), QPointF(to + back, y - 3.2));
    p.drawLine(QPointF(to, y), QPointF(to + back, y + 3.2));
  };
  arrow(6, true, kGreen);
  arrow(14, false, kBlue);
}

void Proportion(QPainter& p) {
  // A calculator.
  p.setPen(Pen(kInk));
  p.setBrush(QColor(0xd8, 0xd8, 0xd8));
  p.drawRoundedRect(QRectF(3.5, 1.5, 13, 17), 1.5, 1.5);
  p.setBrush(QColor(0xb0, 0xe0, 0xb0));
  p.drawRect(QRectF(5.5, 3.5, 9, 4));
  p.setPen(Qt::NoPen);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // The keys form a grid of three by three, with the last one, at the lower right, in red.
      p.setBrush(row == 2 && col == 2 ? kRed : kInk.lighter(170));
      p.drawRect(QRectF(5.5 + col * 3.3, 9.5 + row * 3, 2.3, 2));
    }
  }
}

void Inheritance(QPainter& p) {
  // A parent lot handing down to two children.
  p.setPen(Pen(kInk));
  // The connecting lines end exactly on the boxes' edges, at 7 below the parent and at 13 above
  // the children; moving a box means moving its line too.
  p.drawLine(QPointF(10, 7), QPointF(10, 10.5));
  p.drawLine(QPointF(5, 10.5), QPointF(15, 10.5));
  p.drawLine(QPointF(5, 10.5), QPointF(5, 13));
  p.drawLine(QPointF(15, 10.5), QPointF(15, 13));
  p.setBrush(kYellow);
  p.drawRect(QRectF(6.5, 1.5, 7, 5.5));
  p.setBrush(QColor(0x9c, 0xc4, 0xee));
  p.drawRect(QRectF(1.5, 13, 7, 5.5));
  p.drawRect(QRectF(11.5, 13, 7, 5.5));
}

void ProductQuery(QPainter& p) {
  Box(p, QRectF(1.5, 4.5, 11, 11));
  // The lens is drawn over the box's right side, so the box has to come first.
  Magnifier(p, QPointF(12.5, 11), 3.8);
}

void PostingDate(QPainter& p) {
  // A calendar sheet with a pencil mark.
  p.setPen(Pen(kInk));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 3.5, 14, 14));
  p.setBrush(kRed);
  // The red strip covers the top of the sheet that was just drawn, and the two binding rings are
  // then drawn across its upper edge.
  p.drawRect(QRectF(1.5, 3.5, 14, 3.5));
  p.setPen(Pen(kInk, 1.4));
  p.drawLine(QPointF(5, 2), QPointF(5, 5));
  p.drawLine(QPointF(12, 2), QPointF(12, 5));
  p.setPen(Qt::NoPen);
  p.setBrush(kGrey);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) p.drawRect(QRectF(3 + col * 3, 8.5 + row * 3, 1.8, 1.8));
  p.save();
  // Same construction as the pencil in Edit, only smaller: its point at local (-6, 0) lands near
  // (10.8, 18.2).
  p.translate(15, 14);
  p.rotate(-45);
  p.setPen(Pen(kInk));
  p.setBrush(kYellow);
  p.drawRect(QRectF(-3.5, -1.4, 7.5, 2.8));
  QPolygonF point;
  point << QPointF(-3.5, -1.4) << QPointF(-6, 0) << QPointF(-3.5, 1.4);
  p.setBrush(QColor(0xf5, 0xdd, 0xb0));
  p.drawPolygon(point);
  p.restore();
}

}  // namespace

std::vector<std::pair<QString, QPixmap>> ToolGlyphs() {
  // A new glyph needs a drawing function and a row here. Two names may share one function, as the
  // confirm and cancel entries do. For a button to find its picture by default, the name has to
  // equal what DefaultGlyphName makes of the button's name.
  const std::pair<const char*, void (*)(QPainter&)> glyphs[] = {
      {"imgIncluir", Insert},          {"imgAlterar", Edit},         {"imgExcluir", Delete},
      {"imgProcurar", Find},           {"imgVerificar", Refresh},    {"imgCancelar", CancelGlyph},
      {"imgConfirmar", Confirm},       {"imgImprimir", Print},       {"imgAjuda", Help},
      {"imgFechar", Close},            {"imgEvolEstq", StockEvolution}, {"imgAtualEstoq", StockUpdate},
      {"imgCodBarras", BarCode},       {"imgTrocaProdutos", Substitutes}, {"imgProporcao", Proportion},
      {"imgHeranca", Inheritance},     {"imgConsProd", ProductQuery}, {"imgAltDtLanc", PostingDate},
      // The small dialogs' confirm and cancel buttons.
      {"imgConfirm", Confirm},         {"imgCancel", CancelGlyph},
  };
  std::vector<std::pair<QString, QPixmap>> out;
  // The pixmaps are painted afresh on every call and returned in table order, so callers do better
  // to keep the result. As with any QPixmap, the GUI application object must exist first.
  for (const auto& [name, draw] : glyphs) out.emplace_back(QString::fromLatin1(name), Paint(draw));
  return out;
}

QString DefaultGlyphName(const QString& button_name) {
  // The first three characters are taken as a prefix and replaced: btnIncluir becomes imgIncluir.
  // A name with nothing after the prefix gives an empty string. The result is not checked against
  // the table, so it may name a picture that ToolGlyphs does not have.
  if (button_name.size() <= 3) return {};
  return QStringLiteral("img") + button_name.mid(3);
}

}  // namespace qtview

/*
 * Draws the canvas calls through a QPainter and keeps an off-screen image that can be drawn on the
 * same way. Pen, Brush and Font are plain values that callers may change at any time, so the
 * drawing methods put what they need on the painter just before drawing. The canvas keeps the pen
 * position and the clip rectangle itself, because LineTo narrows the painter's clip for a moment
 * and must restore it. TImageBitmap opens its painter and canvas at the first Canvas call and
 * closes both before the image is replaced.
 */
#include "editor/PainterCanvas.h"
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "editor/QtStrings.h"

namespace kl {

namespace {

// The Windows system colour indexes the program uses.
QColor SystemColor(Integer Index) {
  // Read anew at each call, so a changed palette shows at the next drawing.
  const QPalette pal = QApplication::palette();
  switch (Index) {
    case 5: return pal.color(QPalette::Base);         // window background
    case 8: return pal.color(QPalette::Text);         // window text
    case 15: return pal.color(QPalette::Button);      // button face
    case 16: return pal.color(QPalette::Dark);        // button shadow
    case 18: return pal.color(QPalette::ButtonText);  // button text
    case 20: return pal.color(QPalette::Light);       // button highlight
    default: return pal.color(QPalette::WindowText);
  }
}

QPolygon ToPolygon(std::span<const TPoint> Points) {
  QPolygon p;
  p.reserve(static_cast<int>(Points.size()));
  for (const TPoint& q : Points) p << QPoint(q.X, q.Y);
  return p;
}

}  // namespace

bool ToQColor(TColor Color, QColor& Out) {
  // Out stays untouched here, so callers must test the result before they use the colour.
  if (Color == -1 || Color == clNone) return false;
  if ((static_cast<Cardinal>(Color) & 0xFF000000u) == static_cast<Cardinal>(clSystemColor)) {
    Out = SystemColor(Color & 0xFF);
    return true;
  }
  if (Color == clDefault) {
    Out = Qt::black;
    return true;
  }
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  Out = QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
  return true;
}

TPainterCanvas::TPainterCanvas(QPainter& Painter, Integer Width, Integer Height)
    : FPainter(Painter), FWidth(Width), FHeight(Height) {}

void TPainterCanvas::ApplyMode() {
  // Raster operations exist only on raster surfaces; elsewhere (printers,
  // PDF) everything is drawn in copy mode.
  const QPaintEngine* e = FPainter.paintEngine();
  const bool raster = e && e->type() == QPaintEngine::Raster;
  QPainter::CompositionMode m = QPainter::CompositionMode_SourceOver;
  if (raster) {
    // Pen modes without a case here draw as plain copy.
    switch (Pen.Mode) {
      case pmNotXor: m = QPainter::RasterOp_NotSourceXorDestination; break;
      case pmXor: m = QPainter::RasterOp_SourceXorDestination; break;
      case pmNot: m = QPainter::RasterOp_NotDestination; break;
      default: break;
    }
  }
  FPainter.setCompositionMode(m);
}

bool TPainterCanvas::ApplyPen() {
  // The mode is set even when the pen draws nothing, because Ellipse, Rectangle and Polygon ignore
  // the result and still fill with the brush in that mode.
  ApplyMode();
  QColor c;
  if (Pen.Style == psClear || !ToQColor(Pen.Color, c)) {
    FPainter.setPen(Qt::NoPen);
    return false;
  }
  QPen p(c);
  // Width 0 is Qt's cosmetic pen: one pixel wide whatever the painter's scale.
  p.setWidth(Pen.Width <= 1 ? 0 : Pen.Width);
  switch (Pen.Style) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  FPainter.setPen(p);
  return true;
}

// Sets no composition mode; the shapes get theirs from the ApplyPen call before it.
void TPainterCanvas::ApplyBrush() {
  QColor c;
  if (Brush.Style == bsClear || !ToQColor(Brush.Color, c)) {
    FPainter.setBrush(Qt::NoBrush);
    return;
  }
  Qt::BrushStyle s = Qt::SolidPattern;
  switch (Brush.Style) {
    case bsHorizontal: s = Qt::HorPattern; break;
    case bsVertical: s = Qt::VerPattern; break;
    case bsFDiagonal: s = Qt::FDiagPattern; break;
    case bsBDiagonal: s = Qt::BDiagPattern; break;
    case bsCross: s = Qt::CrossPattern; break;
    case bsDiagCross: s = Qt::DiagCrossPattern; break;
    default: break;
  }
  FPainter.setBrush(QBrush(c, s));
}

void TPainterCanvas::ApplyFont() {
  QFont f(ToQ(Font.Name));
  // Qt rejects a point size of 0 or less, so such sizes become 8.
  f.setPointSize(Font.Size > 0 ? Font.Size : 8);
  f.setBold(Font.Style & fsBold);
  f.setItalic(Font.Style & fsItalic);
  f.setUnderline(Font.Style & fsUnderline);
  f.setStrikeOut(Font.Style & fsStrikeOut);
  // Where the named font is not installed, the hint steers Qt to a typewriter-like one.
  if (Font.Name == "Courier" || Font.Name == "Courier New") f.setStyleHint(QFont::Courier);
  FPainter.setFont(f);
}

void TPainterCanvas::MoveTo(Integer X, Integer Y) { FPos = {X, Y}; }

void TPainterCanvas::LineTo(Integer X, Integer Y) {
  const TPoint From = FPos;
  // The position moves on even if nothing is drawn, so the next segment starts at the right point.
  FPos = {X, Y};
  // A line of no length is all last pixel.
  if ((X == From.X && Y == From.Y) || !ApplyPen()) return;
  // Wide lines are drawn whole, including their end.
  if (Pen.Width > 1) {
    FPainter.drawLine(From.X, From.Y, X, Y);
    return;
  }
  // Qt draws both ends of a thin line, one pixel in every column of a line
  // that runs mostly along X, in every row of a steeper one. The last
  // pixel's column or row is clipped away: drawn again by the viewport in
  // a raster mode, that pixel would otherwise cancel itself out.
  const TRect C = ClipRect();
  // TRect excludes its right and bottom, QRect includes them: an unclipped 100 x 50 surface keeps
  // columns 0 to 99 and rows 0 to 49.
  QRect Keep(QPoint(C.Left, C.Top), QPoint(C.Right - 1, C.Bottom - 1));
  // From (10,5) to (20,8) the line runs mostly along X, so Keep ends at column 19 and the next
  // segment draws column 20. An exact diagonal is cut by column as well.
  if (std::abs(X - From.X) >= std::abs(Y - From.Y)) {
    if (X > From.X) Keep.setRight(std::min(Keep.right(), X - 1));
    else Keep.setLeft(std::max(Keep.left(), X + 1));
  } else {
    if (Y > From.Y) Keep.setBottom(std::min(Keep.bottom(), Y - 1));
    else Keep.setTop(std::max(Keep.top(), Y + 1));
  }
  // Left before the painter's clip is touched, so there is nothing to restore.
  if (Keep.isEmpty()) return;
  FPainter.setClipRect(Keep);
  FPainter.drawLine(From.X, From.Y, X, Y);
  // Puts back the clip that FClip and FClipped describe; without this the shortened one would cut
  // off later drawing.
  if (FClipped)
    FPainter.setClipRect(QRect(QPoint(FClip.Left, FClip.Top), QPoint(FClip.Right - 1, FClip.Bottom - 1)));
  else
    FPainter.setClipping(false);
}

void TPainterCanvas::SetPixel(Integer X, Integer Y, TColor Color) {
  QColor c;
  if (!ToQColor(Color, c)) return;
  // Single pixels ignore the pen mode and overwrite what is there.
  FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter.setPen(c);
  FPainter.drawPoint(X, Y);
}

void TPainterCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  ApplyPen();
  ApplyBrush();
  FPainter.drawEllipse(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)));
}

void TPainterCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  ApplyPen();
  ApplyBrush();
  // Qt's thin outline reaches one pixel beyond the QRect on the right and below, hence 2 and not
  // 1: Rectangle(0, 0, 10, 10) gives a QRect from 0 to 8 whose outline covers 0 to 9.
  FPainter.drawRect(QRect(QPoint(X1, Y1), QPoint(X2 - 2, Y2 - 2)));
}

void TPainterCanvas::Polygon(std::span<const TPoint> Points) {
  if (Points.empty()) return;
  ApplyPen();
  ApplyBrush();
  FPainter.drawPolygon(ToPolygon(Points));
}

void TPainterCanvas::Polyline(std::span<const TPoint> Points) {
  if (Points.size() < 2 || !ApplyPen()) return;
  FPainter.drawPolyline(ToPolygon(Points));
}

void TPainterCanvas::PolyBezier(std::span<const TPoint> Points) {
  if (Points.size() < 4 || !ApplyPen()) return;
  QPainterPath path(QPointF(Points[0].X, Points[0].Y));
  // One start point, then three points for each curve. Points that make no full group are dropped:
  // six points give one curve and the last two go unused.
  for (std::size_t i = 1; i + 2 < Points.size(); i += 3)
    path.cubicTo(Points[i].X, Points[i].Y, Points[i + 1].X, Points[i + 1].Y, Points[i + 2].X,
                 Points[i + 2].Y);
  // drawPath would otherwise fill the area under the open curve with the brush left from an
  // earlier shape.
  FPainter.setBrush(Qt::NoBrush);
  FPainter.drawPath(path);
}

void TPainterCanvas::TextOut(Integer X, Integer Y, const std::string& Text) {
  ApplyMode();
  ApplyFont();
  const QString s = ToQ(Text);
  const QFontMetrics fm(FPainter.font(), FPainter.device());
  QColor back;
  // The background goes first, so that the text stands on it; it is drawn even if the font colour
  // then draws nothing.
  if (Brush.Style != bsClear && ToQColor(Brush.Color, back))
    FPainter.fillRect(QRect(X, Y, fm.horizontalAdvance(s), fm.height()), back);
  QColor c;
  if (!ToQColor(Font.Color, c)) return;
  FPainter.setPen(c);
  // Y is the top of the text but Qt wants the baseline, so the ascent is added.
  FPainter.drawText(X, Y + fm.ascent(), s);
}

TSize TPainterCanvas::TextExtent(const std::string& Text) {
  ApplyFont();
  // Same font and device as in TextOut, so the result matches the background box drawn there. The
  // painter keeps this font afterwards.
  const QFontMetrics fm(FPainter.font(), FPainter.device());
  return TSize{fm.horizontalAdvance(ToQ(Text)), fm.height()};
}

void TPainterCanvas::FillRect(const TRect& R) {
  QColor c;
  if (Brush.Style == bsClear || !ToQColor(Brush.Color, c)) return;
  // Ignores both the pen mode and the brush pattern: the area becomes solid.
  FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter.fillRect(QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1)), c);
}

TRect TPainterCanvas::ClipRect() const {
  if (FClipped) return FClip;
  return TRect{0, 0, FWidth, FHeight};
}

void TPainterCanvas::IntersectClipRect(const TRect& R) {
  const TRect c = ClipRect();
  // Clips only shrink until RemoveClip: columns 0 to 100 cut with 50 to 200 leave 50 to 100.
  FClip = TRect{std::max(c.Left, R.Left), std::max(c.Top, R.Top), std::min(c.Right, R.Right),
                std::min(c.Bottom, R.Bottom)};
  FClipped = true;
  FPainter.setClipRect(QRect(QPoint(FClip.Left, FClip.Top), QPoint(FClip.Right - 1, FClip.Bottom - 1)));
}

void TPainterCanvas::RemoveClip() {
  FClipped = false;
  FPainter.setClipping(false);
}

TImageBitmap::TImageBitmap() = default;

TImageBitmap::TImageBitmap(Integer Width, Integer Height) { SetSize(Width, Height); }

TImageBitmap::~TImageBitmap() { EndPainting(); }

void TImageBitmap::EndPainting() {
  // The canvas refers to the painter and the painter to the image, so they go in that order; the
  // painter must have ended before FImage is replaced or destroyed.
  FCanvas.reset();
  if (FPainter) FPainter->end();
  FPainter.reset();
}

void TImageBitmap::SetSize(Integer Width, Integer Height) {
  // A canvas handed out earlier is invalid from here on, even if the size stays the same.
  EndPainting();
  if (Width < 1 || Height < 1) {
    FImage = QImage();
    return;
  }
  // RGB32 keeps the raster operations of the pen modes available.
  FImage = QImage(Width, Height, QImage::Format_RGB32);
  FImage.fill(Qt::white);
}

TCanvas* TImageBitmap::Canvas() {
  // An empty picture becomes one white pixel, so the caller gets a usable canvas and not null.
  if (FImage.isNull()) SetSize(1, 1);
  // Later calls return the same canvas, with its pen, position and clip as they were left.
  if (!FCanvas) {
    FPainter = std::make_unique<QPainter>(&FImage);
    FCanvas = std::make_unique<TPainterCanvas>(*FPainter, FImage.width(), FImage.height());
  }
  return FCanvas.get();
}

const QImage& TImageBitmap::Image() const {
  // The raster engine draws straight into the image's memory: it is current
  // while the painter stays open, and the canvas handed out stays valid.
  return FImage;
}

}  // namespace kl

/*
 * A bar for choosing the visible part of a range, with a thumb at either end of the part and an
 * arrow at either end of the bar. The model counts in pixels along and across the bar, so one set
 * of rules serves both orientations; the widget feeds it mouse positions and paints its state.
 * Setters and mouse actions change the values and pass through Changed to Layout, which derives
 * the thumb pixels and asks for a repaint. The setters stay silent towards the owner. A drag
 * reports OnScrolling or OnZooming as it goes and OnChanged at its end.
 */
#include "editor/Zoomler.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <qdrawutil.h>
#include <algorithm>
#include <cmath>
#include "platform/Rounding.h"

namespace kl {

namespace {
constexpr Integer ArrowSize = 12;
constexpr Integer MinThumbDistance = 30;
constexpr Integer Margin = 3;

// A pair of values the bar can show: both finite, in order with at least
// the step between them, and a width that is itself a number. A viewport
// of an absurd panel hands values beyond that; the bar keeps what it had.
bool Showable(Double Lo, Double Hi, Double Step) {
  // The width is tested by itself because it can overflow: -1e308 and 1e308 are both finite, their
  // difference is not.
  return std::isfinite(Lo) && std::isfinite(Hi) && Lo + Step < Hi && std::isfinite(Hi - Lo);
}

// The pixel of a thumb, held within one bar length beyond either end: a
// selection left over from a range that was replaced, or far larger than
// it, has no pixel of its own, and beyond the bar nothing is drawn anyway.
Integer ThumbPixel(Extended Along, Integer Length) {
  // A bar of 200 pixels allows -200 to 400. The clamp comes before the rounding, as a huge value
  // would not fit an Integer.
  return static_cast<Integer>(Round(std::clamp<Extended>(Along, -Length, 2 * static_cast<Extended>(Length))));
}
}  // namespace

// ---------------------------------------------------------------------------
// Values

void TZoomlerModel::Changed() {
  // While FLock is above 0 the values change but the pixels stay; EndUpdate catches up.
  if (FLock == 0) Layout();
}

void TZoomlerModel::EndUpdate() {
  // Only the step from 1 to 0 lays out, and a surplus call is ignored.
  if (FLock > 0 && --FLock == 0) Layout();
}

void TZoomlerModel::SetMin(Double X) {
  // The range keeps at least some width: with a Max of 100 and a step of 1, a Min of 120 becomes
  // 99.
  FMin = X >= FMax ? FMax - FStep : X;
  Changed();
}

void TZoomlerModel::SetMax(Double X) {
  FMax = X <= FMin ? FMin + FStep : X;
  Changed();
}

void TZoomlerModel::SetStart(Double X) {
  // The inner max keeps the upper bound from falling below FMin, which std::clamp doesn't allow:
  // with FMin 0, FFinish 0.5 and a step of 1 it is 0, not -0.5. SetFinish mirrors this.
  FStart = std::clamp(X, FMin, std::max(FMin, FFinish - FStep));
  Changed();
}

void TZoomlerModel::SetFinish(Double X) {
  FFinish = std::clamp(X, std::min(FMax, FStart + FStep), FMax);
  Changed();
}

// Both ends change together. One by one, moving 0..10 to 20..30 with a step of 1 would fail:
// SetMin(20) would be cut to 9 by the old Max.
void TZoomlerModel::SetRange(Double Lo, Double Hi) {
  if (!Showable(Lo, Hi, FStep)) return;
  FMin = Lo;
  FMax = Hi;
  Changed();
}

// The part isn't held against the range, so it may lie outside it; ThumbPixel bounds its pixels.
void TZoomlerModel::SetSelection(Double Lo, Double Hi) {
  if (!Showable(Lo, Hi, FStep)) return;
  FStart = Lo;
  FFinish = Hi;
  Changed();
}

void TZoomlerModel::SetSize(Integer Length, Integer Thickness) {
  FLength = Length;
  FThickness = Thickness;
  Changed();
}

// Pixels per unit between the arrows: a length of 200 and a range of 100 give 176 / 100 = 1.76. A
// bar shorter than its two arrows gives a negative scale, which MouseMove refuses.
Double TZoomlerModel::Scale() const {
  const Double range = FMax - FMin;
  return range > 0 ? (FLength - 2 * ArrowSize) / range : 0;
}

void TZoomlerModel::Layout() {
  // In 80 bits: the distances of values far apart stay numbers.
  const Extended range = static_cast<Extended>(FMax) - FMin;
  const Extended scale = range > 0 ? (FLength - 2 * ArrowSize) / range : 0;
  // Start is measured from the left end and finish from the right. On a bar of 200 with the range
  // 0..100, the part 25..75 gives 12 + 44 = 56 and 188 - 44 = 144.
  Integer s = ThumbPixel(ArrowSize + (static_cast<Extended>(FStart) - FMin) * scale, FLength);
  Integer f = ThumbPixel(FLength - ArrowSize - (static_cast<Extended>(FMax) - FFinish) * scale, FLength);
  // The first layout has no old places to compare with. Later, going from thumbs at 56 and 144 to
  // the part 70..75 gives 135 and 144, too close; the finish thumb hasn't moved, so it is pushed
  // to 165. The values themselves stay as they are.
  if (FLaidOut && f - s < MinThumbDistance) {
    // The thumb that moved less gives way; equal moves keep the old places.
    const Integer movedS = std::abs(s - FStartPos);
    const Integer movedF = std::abs(f - FFinishPos);
    if (movedS < movedF)
      s = f - MinThumbDistance;
    else if (movedF < movedS)
      f = s + MinThumbDistance;
    else {
      s = FStartPos;
      f = FFinishPos;
    }
  }
  FStartPos = s;
  FFinishPos = f;
  FLaidOut = true;
  Fire(OnInvalidate);
}

// ---------------------------------------------------------------------------
// Mouse

TZoomlerModel::THit TZoomlerModel::HitTest(Integer Along, Integer Across) const {
  if (Across < Margin || Across >= FThickness - Margin) return hNone;
  const Integer s = FStartPos, f = FFinishPos, L = FLength;
  if (Along >= 1 && Along <= ArrowSize - 1) return hLeftArrow;
  if (Along >= L - ArrowSize + 1 && Along <= L - 1) return hRightArrow;
  if (Along >= s + 1 && Along <= s + ArrowSize - 1) return hStartThumb;
  if (Along >= f - ArrowSize + 1 && Along <= f - 1) return hFinishThumb;
  if (Along >= s + ArrowSize && Along <= f - ArrowSize) return hMiddle;
  if (Along >= ArrowSize && Along <= s - 1) return hTrackBefore;
  if (Along >= f + 1 && Along <= L - ArrowSize) return hTrackAfter;
  return hNone;
}

TZoomlerModel::TCursorKind TZoomlerModel::CursorAt(Integer Along, Integer Across) const {
  switch (HitTest(Along, Across)) {
    case hStartThumb:
    case hFinishThumb: return crSize;
    case hMiddle: return crHand;
    default: return crDefault;
  }
}

void TZoomlerModel::StepArrow(bool Right) {
  // Near an end the step shrinks to the room left, so both values move alike and the width stays.
  // At the end nothing moves and no event is fired.
  const Double d = Right ? std::min(FStep, FMax - FFinish) : -std::min(FStep, FStart - FMin);
  if (d == 0) return;
  FStart += d;
  FFinish += d;
  Changed();
  Fire(OnChanged);
}

// Returns true for the arrows only, which tells the widget to repeat the press. A press on a track
// moves the part at once, one on a thumb or the middle only starts a drag.
bool TZoomlerModel::MouseDown(Integer Along, Integer Across) {
  FLastPos = Along;
  switch (HitTest(Along, Across)) {
    case hTrackBefore: {
      // The track maps Min .. Start; the whole part follows the mouse.
      const Integer pixels = FStartPos - (ArrowSize - 1);
      if (pixels <= 0) return false;
      // For the part 25..75 of 0..100 with the start thumb at 56, the track has 45 pixels; a press
      // at 20 gives 9 * 25 / 45 = 5, so the part becomes 5..55.
      const Double d = Min() + (Along - (ArrowSize - 1)) * (FStart - FMin) / pixels - FStart;
      FStart += d;
      FFinish += d;
      Changed();
      Fire(OnChanged);
      return false;
    }
    case hTrackAfter: {
      const Integer pixels = FLength - (ArrowSize - 1) - FFinishPos;
      if (pixels <= 0) return false;
      // Mirrored: with the finish thumb at 144 on a bar of 200, a press at 153 moves the part
      // 25..75 by 5 to 30..80.
      const Double d = (Along - FFinishPos) * (FMax - FFinish) / pixels;
      FStart += d;
      FFinish += d;
      Changed();
      Fire(OnChanged);
      return false;
    }
    case hStartThumb: FDrag = dmStart; return false;
    case hFinishThumb: FDrag = dmFinish; return false;
    case hMiddle: FDrag = dmMiddle; return false;
    case hLeftArrow:
      FLeftPressed = true;
      StepArrow(false);
      return true;
    case hRightArrow:
      FRightPressed = true;
      StepArrow(true);
      return true;
    case hNone: break;
  }
  return false;
}

void TZoomlerModel::MouseMove(Integer Along) {
  if (FDrag == dmNone) return;
  const Double scale = Scale();
  if (scale <= 0) return;
  const Double d = (Along - FLastPos) / scale;
  FLastPos = Along;
  if (FDrag == dmMiddle) {
    // One shift for both ends keeps the width. For 25..75 in 0..100 it is held between -25 and 25.
    const Double dd = std::clamp(d, FMin - FStart, FMax - FFinish);
    FStart += dd;
    FFinish += dd;
    Changed();
    Fire(OnScrolling);
    return;
  }
  // The other end moves by the same amount the opposite way, so the part zooms about its middle:
  // dragging the start of 25..75 by 10 units gives 35..65.
  Double s = FDrag == dmStart ? FStart + d : FStart - d;
  Double f = FDrag == dmStart ? FFinish - d : FFinish + d;
  if (s > f - FStep) {
    // Passed each other (or below the smallest width): a part of twice the
    // step about the middle.
    const Double middle = (s + f) / 2;
    // With a step of 1, ends at 52 and 48 become 49 and 51.
    s = middle - FStep;
    f = middle + FStep;
  }
  // Each end stops at the range by itself, so past that point the middle shifts.
  FStart = std::max(s, FMin);
  FFinish = std::min(f, FMax);
  Changed();
  Fire(OnZooming);
}

void TZoomlerModel::MouseUp() {
  const bool dragged = FDrag != dmNone;
  FDrag = dmNone;
  FLeftPressed = FRightPressed = false;
  // Arrows and tracks have already fired OnChanged on the press, so only a drag reports here.
  if (dragged) Fire(OnChanged);
  // Draws a released arrow raised again.
  Fire(OnInvalidate);
}

void TZoomlerModel::DblClick() {
  if (!DblClkEnable) return;
  FStart = FMin;
  FFinish = FMax;
  Changed();
  Fire(OnChanged);
}

// ---------------------------------------------------------------------------
// Widget

TZoomler::TZoomler(QWidget* Parent) : QWidget(Parent), FRepeat(new QTimer(this)) {
  // paintEvent covers every pixel, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held and the cursor wouldn't change over
  // the thumbs.
  setMouseTracking(true);
  resize(200, 14);
  // Given directly, as the resize event of a hidden widget comes only when it is shown.
  FModel.SetSize(200, 14);
  FModel.OnInvalidate = [this] { update(); };
  FModel.OnScrolling = [this] {
    if (OnScrolling) OnScrolling(this);
  };
  FModel.OnZooming = [this] {
    if (OnZooming) OnZooming(this);
  };
  FModel.OnChanged = [this] {
    if (OnChanged) OnChanged(this);
  };
  connect(FRepeat, &QTimer::timeout, this, [this] {
    // The first repeat comes 500 ms after the press, the following ones every 50 ms. They use the
    // place of the press, wherever the mouse has gone since.
    FRepeat->setInterval(50);
    FModel.MouseDown(Along(FRepeatPos), Across(FRepeatPos));
  });
}

void TZoomler::SetOrientation(Integer O) {
  FModel.Orientation = O ? 1 : 0;
  // Length and thickness change places with the orientation, so they are passed on even though the
  // widget keeps its size.
  FModel.SetSize(O ? height() : width(), O ? width() : height());
}

void TZoomler::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FModel.SetSize(FModel.Orientation ? height() : width(), FModel.Orientation ? width() : height());
}

void TZoomler::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const QPoint p = Event->position().toPoint();
  if (FModel.MouseDown(Along(p), Across(p))) {
    FRepeatPos = p;
    FRepeat->start(500);
  }
  // At the end of the range an arrow moves nothing and asks for no repaint, yet it has to be drawn
  // pressed.
  update();
}

void TZoomler::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  switch (FModel.CursorAt(Along(p), Across(p))) {
    case TZoomlerModel::crSize:
      setCursor(FModel.Orientation ? Qt::SizeVerCursor : Qt::SizeHorCursor);
      break;
    case TZoomlerModel::crHand: setCursor(Qt::PointingHandCursor); break;
    default: unsetCursor(); break;
  }
  if (Event->buttons() & Qt::LeftButton) FModel.MouseMove(Along(p));
}

void TZoomler::mouseReleaseEvent(QMouseEvent*) {
  // Stopped first, so that no further repeat presses the arrow again.
  FRepeat->stop();
  FModel.MouseUp();
}

void TZoomler::mouseDoubleClickEvent(QMouseEvent*) { FModel.DblClick(); }

void TZoomler::paintEvent(QPaintEvent*) {
  // Drawn off screen, then copied, so the bar never flickers.
  QPixmap pm(size());
  QPainter p(&pm);
  const QPalette silver(QColor(192, 192, 192));
  const bool vertical = FModel.Orientation == 1;
  // Takes both corners inclusively, as along and across, and swaps them for a vertical bar, so the
  // drawing below is written once.
  auto rect = [vertical](int a0, int c0, int a1, int c1) {
    return vertical ? QRect(QPoint(c0, a0), QPoint(c1, a1)) : QRect(QPoint(a0, c0), QPoint(a1, c1));
  };
  const int L = FModel.Length(), T = FModel.Thickness();
  p.fillRect(pm.rect(), QColor(192, 192, 192));
  qDrawShadePanel(&p, pm.rect(), silver, true, 1);
  p.fillRect(pm.rect().adjusted(1, 1, -1, -1), QColor(224, 224, 224));
  // The visible part: a raised block with a sunken inner block.
  const int s = FModel.StartPos(), f = FModel.FinishPos();
  const QRect part = rect(s, 1, f, T - 2);
  qDrawShadePanel(&p, part, silver, false, 1, &silver.brush(QPalette::Button));
  const QRect inner = rect(s + 10, 3, f - 10, T - 4);
  // Thumbs less than 20 pixels apart, possible at the first layout, leave no room for the inner
  // block.
  if (inner.isValid()) qDrawShadePanel(&p, inner, silver, true, 1);
  // Grip lines 5 pixels inside each thumb.
  p.setPen(Qt::gray);
  for (int g : {s + 5, f - 5}) {
    const QRect r = rect(g, 3, g, T - 4);
    p.drawLine(r.topLeft(), r.bottomRight());
  }
  // Arrow buttons with grey triangles.
  auto arrow = [&](int a0, bool pressed, bool towardsMax) {
    // Eleven pixels, the same ones HitTest counts as the arrow.
    const QRect b = rect(a0, 1, a0 + 10, T - 2);
    qDrawShadePanel(&p, b, silver, pressed, 1, &silver.brush(QPalette::Button));
    const QPointF c = b.center();
    const double h = 3;
    QPolygonF tri;
    if (vertical)
      tri << QPointF(c.x() - h, c.y() + (towardsMax ? -h / 2 : h / 2))
          << QPointF(c.x() + h, c.y() + (towardsMax ? -h / 2 : h / 2))
          << QPointF(c.x(), c.y() + (towardsMax ? h / 2 : -h / 2));
    else
      tri << QPointF(c.x() + (towardsMax ? -h / 2 : h / 2), c.y() - h)
          << QPointF(c.x() + (towardsMax ? -h / 2 : h / 2), c.y() + h)
          << QPointF(c.x() + (towardsMax ? h / 2 : -h / 2), c.y());
    p.setBrush(Qt::gray);
    p.setPen(Qt::NoPen);
    p.drawPolygon(tri);
  };
  arrow(1, FModel.LeftPressed(), false);
  arrow(L - ArrowSize + 1, FModel.RightPressed(), true);
  // The painter must let go of the pixmap before it is copied to the widget.
  p.end();
  QPainter(this).drawPixmap(0, 0, pm);
}

}  // namespace kl

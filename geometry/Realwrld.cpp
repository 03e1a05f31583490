#include "geometry/Realwrld.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace {

// Arc pieces are drawn at one segment per 3 degrees; this bounds the count
// for absurd sweeps so a bad angle cannot stall painting.
constexpr kl::Extended MaxArcSegments = 100000;

}  // namespace

namespace kl {

namespace {

// Intersections of a segment with an arc, the valid ones first.
int SegmentArcCuts(const TVektor& L1, const TVektor& L2, const TVektor& Start, const TVektor& End,
                   const TVektor& Centre, Extended R, Extended Sweep, TVektor& S1, TVektor& S2) {
  Integer raw = 0;
  return Schnitt_SB(L1, L2, Start, End, Centre, R, Sweep, 0.001L, S1, S2, raw);
}

}  // namespace

TRealWorld::TRealWorld(bool MirrorX, bool MirrorY) : FMirrorX(MirrorX), FMirrorY(MirrorY) {
  DimPen.Color = clRed;
  DimPen.Width = 1;
  DimPen.Style = psSolid;
  DimBrush.Color = clBtnFace;
  DimBrush.Style = bsSolid;
  DimFont.Name = "Arial";
  DimFont.Size = 8;
  DimFont.Color = clRed;
}

TRealWorld::~TRealWorld() = default;

void TRealWorld::SetBackBuffer(std::unique_ptr<TBitmap> B) {
  FBackBuffer = std::move(B);
  ResizeBitmap();
}

void TRealWorld::ResizeBitmap() {
  if (FBackBuffer) FBackBuffer->SetSize(ScreenWidth(), ScreenHeight());
}

void TRealWorld::SetScreenRect(const TRect& R) {
  if (R == FScreenRect) return;
  FScreenRect = R;
  Recompute();
  ResizeBitmap();
}

void TRealWorld::SetScreenSize(Integer W, Integer H) {
  if (W == ScreenWidth() && H == ScreenHeight()) return;
  FScreenRect.Right = FScreenRect.Left + W;
  FScreenRect.Bottom = FScreenRect.Top + H;
  Recompute();
  ResizeBitmap();
}

void TRealWorld::SetWorldLimits(const TFRect& R) {
  FWorldLimits = R;
  NormalizeFRect(FWorldLimits);
  ZoomAll();
}

void TRealWorld::SetWorldWindow(const TFRect& R) {
  FWorldWindow = R;
  NormalizeFRect(FWorldWindow);
  Recompute();
}

void TRealWorld::Recompute() {
  FScale = 1;
  FInvScale = 1;
  FOffsetX = 0;
  FOffsetY = 0;
  const Extended sw = ScreenWidth(), sh = ScreenHeight();
  const Extended w = FWorldWindow.Max.x - FWorldWindow.Min.x;
  const Extended h = FWorldWindow.Max.y - FWorldWindow.Min.y;
  if (sw < 1 || sh < 1 || IsNull(w) || IsNull(h)) return;
  // A window that overflows the arithmetic leaves the transform as far as
  // it got, as a failed computation would.
  const Extended scale = std::min(sw / w, sh / h);
  if (!std::isfinite(scale) || scale <= 0) return;
  FScale = scale;
  FInvScale = 1 / scale;
  const Extended gx = (sw * FInvScale - w) / 2, gy = (sh * FInvScale - h) / 2;
  if (!std::isfinite(gx) || !std::isfinite(gy)) return;
  FVisibleWindow = FWorldWindow;
  FVisibleWindow.Min.x -= gx;
  FVisibleWindow.Max.x += gx;
  FVisibleWindow.Min.y -= gy;
  FVisibleWindow.Max.y += gy;
  const Extended ox = (sw - w * FScale) / 2, oy = (sh - h * FScale) / 2;
  if (std::fabs(ox) > 2e9L || std::fabs(oy) > 2e9L) return;
  FOffsetX = static_cast<Integer>(Round(ox));
  FOffsetY = static_cast<Integer>(Round(oy));
  ComputeClipRect();
  const Extended w2 = FWorldLimits.Max.x - FWorldLimits.Min.x;
  const Extended h2 = FWorldLimits.Max.y - FWorldLimits.Min.y;
  const Extended fx = w2 == 0 ? 1 : sw / w2;
  const Extended fy = h2 == 0 ? 1 : sh / h2;
  const Extended f = 1 / std::min(fx, fy);
  const Extended ex = (sw * f - w2) / 2, ey = (sh * f - h2) / 2;
  if (!std::isfinite(ex) || !std::isfinite(ey)) return;
  FFullWindow = FWorldLimits;
  FFullWindow.Min.x -= ex;
  FFullWindow.Max.x += ex;
  FFullWindow.Min.y -= ey;
  FFullWindow.Max.y += ey;
}

void TRealWorld::ComputeClipRect() {
  const Integer m = (FCanvas ? FCanvas->Pen.Width : 1) + 10;
  FClipRect.Min = ScreenToWorld(TPoint{FScreenRect.Left - m, FScreenRect.Top - m});
  FClipRect.Max = ScreenToWorld(TPoint{FScreenRect.Right + m, FScreenRect.Bottom + m});
  NormalizeFRect(FClipRect);
}

bool TRealWorld::PointOnScreen(Extended X, Extended Y) const {
  TPoint o;
  if (FPaintBox) o = FPaintBox->ClientOrigin();
  const Extended x = X + o.X, y = Y + o.Y;
  return -FDrawableRange < x && x < FDrawableRange && -FDrawableRange < y && y < FDrawableRange;
}

bool TRealWorld::WorldToScreen(const TVektor& P, TPoint& S) const {
  Extended x = (P.x + FWorldOffset.x - FWorldWindow.Min.x) * FScale + FOffsetX;
  Extended y = (P.y + FWorldOffset.y - FWorldWindow.Min.y) * FScale + FOffsetY;
  if (FMirrorX) x = ScreenWidth() - x;
  if (FMirrorY) y = ScreenHeight() - y;
  x += FScreenRect.Left;
  y += FScreenRect.Top;
  if (!PointOnScreen(x, y)) return false;
  S.X = static_cast<Integer>(Round(x));
  S.Y = static_cast<Integer>(Round(y));
  return true;
}

TVektor TRealWorld::ScreenToWorld(const TPoint& S) const {
  Extended e = S.X - FScreenRect.Left;
  Extended g = S.Y - FScreenRect.Top;
  if (FMirrorX) e = ScreenWidth() - e;
  if (FMirrorY) g = ScreenHeight() - g;
  TVektor r;
  r.x = (e - FOffsetX) * FInvScale + FWorldWindow.Min.x - FWorldOffset.x;
  r.y = (g - FOffsetY) * FInvScale + FWorldWindow.Min.y - FWorldOffset.y;
  r.z = -FWorldOffset.z;
  return r;
}

bool TRealWorld::WorldRectToScreen(const TFRect& R, TRect& S) {
  TFRect r = R;
  NormalizeFRect(r);
  TPoint a, b;
  if (FClipping) {
    if (r.Max.x < FVisibleWindow.Min.x || r.Min.x > FVisibleWindow.Max.x ||
        r.Max.y < FVisibleWindow.Min.y || r.Min.y > FVisibleWindow.Max.y)
      return false;
    ComputeClipRect();
    r.Min.x = std::max(r.Min.x, FClipRect.Min.x);
    r.Min.y = std::max(r.Min.y, FClipRect.Min.y);
    r.Max.x = std::min(r.Max.x, FClipRect.Max.x);
    r.Max.y = std::min(r.Max.y, FClipRect.Max.y);
  }
  // A corner without a screen position has nothing sensible to draw.
  if (!WorldToScreen(r.Min, a) || !WorldToScreen(r.Max, b)) return false;
  S.Left = std::min(a.X, b.X);
  S.Right = std::max(a.X, b.X);
  S.Top = std::min(a.Y, b.Y);
  S.Bottom = std::max(a.Y, b.Y);
  return true;
}

// --- change notification ---

void TRealWorld::BeginUpdate() { ++FUpdateCount; }

void TRealWorld::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount <= 0 && FChangePending) Changed();
}

void TRealWorld::Changed() {
  if (FUpdateCount <= 0) {
    FChangePending = false;
    if (OnChange) OnChange(this);
  } else {
    FChangePending = true;
  }
}

// --- zoom ---

void TRealWorld::ZoomTo(const TFRect& R) {
  FZoomHistory.push_back(FWorldWindow);
  const Extended old = FScale;
  SetWorldWindow(R);
  FZoomFactor = FZoomFactor * FScale / old;
}

bool TRealWorld::ZoomBack() {
  if (FZoomHistory.empty()) return false;
  const Extended old = FScale;
  SetWorldWindow(FZoomHistory.back());
  FZoomFactor = FZoomFactor * FScale / old;
  FZoomHistory.pop_back();
  return !FZoomHistory.empty();
}

void TRealWorld::ZoomAll() {
  FZoomHistory.clear();
  SetWorldWindow(FWorldLimits);
  FZoomFactor = 1;
}

void TRealWorld::ZoomXRange(Extended A, Extended B) {
  const Extended l = std::min(A, B), h = std::max(A, B);
  if (IsNull(h - l)) throw ERealWorldError("zoom range too small");
  const Extended vw = FVisibleWindow.Max.x - FVisibleWindow.Min.x;
  const Extended cy = (FVisibleWindow.Min.y + FVisibleWindow.Max.y) / 2;
  Extended half = (FVisibleWindow.Max.y - FVisibleWindow.Min.y) / 2;
  // Without a visible width there is no aspect to keep: the height stays.
  if (!IsNull(vw)) half = half * (h - l) / vw;
  TFRect r;
  r.Min = Vektor(l, cy - half);
  r.Max = Vektor(h, cy + half);
  SetWorldWindow(r);
}

void TRealWorld::ZoomYRange(Extended A, Extended B) {
  const Extended l = std::min(A, B), h = std::max(A, B);
  if (IsNull(h - l)) throw ERealWorldError("zoom range too small");
  const Extended vh = FVisibleWindow.Max.y - FVisibleWindow.Min.y;
  const Extended cx = (FVisibleWindow.Min.x + FVisibleWindow.Max.x) / 2;
  Extended half = (FVisibleWindow.Max.x - FVisibleWindow.Min.x) / 2;
  if (!IsNull(vh)) half = half * (h - l) / vh;
  TFRect r;
  r.Min = Vektor(cx - half, l);
  r.Max = Vektor(cx + half, h);
  SetWorldWindow(r);
}

// --- lines ---

void TRealWorld::LineTo(const TVektor& P) {
  Line(FCurrentPos, P);
  FCurrentPos = P;
}

void TRealWorld::Line(const TVektor& P1, const TVektor& P2) {
  if (!FCanvas) return;
  TPoint s1, s2;
  if (!ClipLine(P1, P2, s1, s2)) return;
  FCanvas->MoveTo(s1.X, s1.Y);
  FCanvas->LineTo(s2.X, s2.Y);
  // The graphics system leaves a line's last pixel out.
  PenPixel(s2.X, s2.Y);
}

void TRealWorld::PenPixel(Integer X, Integer Y) {
  if (FCanvas->Pen.Mode == pmCopy) {
    FCanvas->SetPixel(X, Y, FCanvas->Pen.Color);
    return;
  }
  // Setting a pixel ignores the raster mode: a rubber band drawn twice would
  // leave it behind. A line of one pixel is drawn in the pen's mode.
  FCanvas->MoveTo(X, Y);
  FCanvas->LineTo(X + 1, Y);
  FCanvas->MoveTo(X, Y);
}

bool TRealWorld::ClipLine(TVektor P1, TVektor P2, TPoint& S1, TPoint& S2) {
  if (FClipping) {
    ComputeClipRect();
    const TFRect& c = FClipRect;
    auto codeX = [&](const TVektor& p) { return p.x < c.Min.x ? -1 : (p.x > c.Max.x ? 1 : 0); };
    auto codeY = [&](const TVektor& p) { return p.y < c.Min.y ? -1 : (p.y > c.Max.y ? 1 : 0); };
    int x1 = codeX(P1), y1 = codeY(P1), x2 = codeX(P2), y2 = codeY(P2);
    const bool hasDyDx = !(IsNull(P2.x - P1.x));
    const bool hasDxDy = !(IsNull(P2.y - P1.y));
    const Extended dydx = hasDyDx ? (P2.y - P1.y) / (P2.x - P1.x) : 0;
    const Extended dxdy = hasDxDy ? (P2.x - P1.x) / (P2.y - P1.y) : 0;
    // Each step puts one coordinate on a bound; rounding could in theory
    // bounce a point between two bounds, so the steps are limited.
    for (int step = 0;; ++step) {
      if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) break;
      if ((x1 != 0 && x1 == x2) || (y1 != 0 && y1 == y2)) return false;
      if (step >= 8) return false;
      const bool first = x1 != 0 || y1 != 0;
      TVektor& p = first ? P1 : P2;
      int& cx = first ? x1 : x2;
      int& cy = first ? y1 : y2;
      if (cx != 0) {
        const Extended bound = cx < 0 ? c.Min.x : c.Max.x;
        if (hasDyDx) p.y = p.y + (bound - p.x) * dydx;
        p.x = bound;
      } else {
        const Extended bound = cy < 0 ? c.Min.y : c.Max.y;
        if (hasDxDy) p.x = p.x + (bound - p.y) * dxdy;
        p.y = bound;
      }
      cx = codeX(p);
      cy = codeY(p);
    }
  }
  TPoint a, b;
  if (!WorldToScreen(P1, a) || !WorldToScreen(P2, b)) return false;
  S1 = a;
  S2 = b;
  return true;
}

// --- circular arcs ---

void TRealWorld::Arc(const TVektor& Centre, const TVektor& Start, Extended Angle) {
  if (!FCanvas || !std::isfinite(Angle)) return;
  const Extended r = Abstand(Centre, Start);
  TVektor start = Start;
  TVektor end = DrehVektor(Angle, Start, Centre);
  if (!(((Angle < 0) != FMirrorX) != FMirrorY)) {
    std::swap(start, end);
    Angle = -Angle;
  }
  if (!FClipping) {
    ArcPolyline(Centre, start, Angle, end);
  } else {
    ComputeClipRect();
    ClipArc(4, Centre, start, Angle, r, end);
  }
}

void TRealWorld::Arc3Points(const TVektor& P1, const TVektor& P2, const TVektor& P3) {
  TVektor m;
  Extended r, sweep;
  if (BogenDreiPunkte(P1, P2, P3, m, r, sweep)) Arc(m, P1, sweep);
}

void TRealWorld::ArcPolyline(const TVektor& Centre, const TVektor& Start, Extended Angle,
                             const TVektor& End) {
  TPoint s;
  if (!WorldToScreen(Start, s)) return;
  const Extended segs = std::min(std::fabs(Angle) * 60 / Pi, MaxArcSegments);
  const Int64 n = Round(segs);
  FCanvas->MoveTo(s.X, s.Y);
  const Extended dx = Start.x - Centre.x, dy = Start.y - Centre.y;
  for (Int64 i = 1; i < n; ++i) {
    const Extended a = Angle * i / n;
    const Extended c = std::cos(a), sn = std::sin(a);
    const TVektor p = Vektor(c * dx - sn * dy + Centre.x, sn * dx + c * dy + Centre.y, Start.z);
    if (WorldToScreen(p, s)) FCanvas->LineTo(s.X, s.Y);
  }
  if (WorldToScreen(End, s)) FCanvas->LineTo(s.X, s.Y);
}

// The side as a segment on its line, reaching 2R beyond the centre both
// ways, with the clip rectangle's inside on its left.
void TRealWorld::SideSegment(int Side, const TVektor& Centre, Extended R, TVektor& L1,
                             TVektor& L2) const {
  const TFRect& c = FClipRect;
  const Extended d = 2 * R;
  switch (Side) {
    case 1:
      L1 = Vektor(Centre.x - d, c.Min.y);
      L2 = Vektor(Centre.x + d, c.Min.y);
      break;
    case 2:
      L1 = Vektor(c.Max.x, Centre.y - d);
      L2 = Vektor(c.Max.x, Centre.y + d);
      break;
    case 3:
      L1 = Vektor(Centre.x + d, c.Max.y);
      L2 = Vektor(Centre.x - d, c.Max.y);
      break;
    default:
      L1 = Vektor(c.Min.x, Centre.y + d);
      L2 = Vektor(c.Min.x, Centre.y - d);
      break;
  }
}

bool TRealWorld::InsideSide(int Side, const TVektor& P) const {
  switch (Side) {
    case 4: return P.x > FClipRect.Min.x;
    case 3: return P.y < FClipRect.Max.y;
    case 2: return P.x < FClipRect.Max.x;
    case 1: return P.y > FClipRect.Min.y;
    default: return true;
  }
}

void TRealWorld::ClipArc(int Side, const TVektor& Centre, const TVektor& Start, Extended Angle,
                         Extended R, const TVektor& End) {
  if (Side == 0) {
    ArcPolyline(Centre, Start, Angle, End);
    return;
  }
  if (Side < 1 || Side > 4) return;
  TVektor l1, l2;
  SideSegment(Side, Centre, R, l1, l2);
  const bool startIn = InsideSide(Side, Start);
  const bool endIn = InsideSide(Side, End);
  TVektor i1, i2;
  const int n = SegmentArcCuts(l1, l2, Start, End, Centre, R, Angle, i1, i2);
  const bool cw = Angle < 0;
  if (n <= 0) {
    if (startIn || endIn) ClipArc(Side - 1, Centre, Start, Angle, R, End);
    return;
  }
  if (n == 1) {
    if (!startIn && !endIn) return;
    if (!startIn && endIn)
      ClipArc(Side - 1, Centre, i1, GetArc(i1, End, Centre, cw), R, End);
    else if (startIn && !endIn)
      ClipArc(Side - 1, Centre, Start, GetArc(Start, i1, Centre, cw), R, i1);
    else
      ClipArc(Side - 1, Centre, Start, Angle, R, End);
    return;
  }
  Extended b = GetArc(Start, i1, Centre, cw);
  Extended d = GetArc(Start, i2, Centre, cw);
  if (std::fabs(b) > std::fabs(d)) {
    std::swap(i1, i2);
    std::swap(b, d);
  }
  if (startIn && !EqualP(0, Start, i1, 0.001L)) ClipArc(Side - 1, Centre, Start, b, R, i1);
  if (endIn && !EqualP(0, End, i2, 0.001L)) ClipArc(Side - 1, Centre, i2, Angle - d, R, End);
  const bool against =
      std::fabs(GetProperPhi(GetAngle(i1, i2) - GetAngle(l1, l2))) >= 0.5L;
  if (against == (d - b >= 0)) ClipArc(Side - 1, Centre, i1, d - b, R, i2);
}

// --- elliptic arcs ---

void TRealWorld::ArcPoints(const TVektor& Centre, const TVektor& A, const TVektor& B,
                           const TVektor& Start, const TVektor& End, bool Clockwise) {
  if (!FCanvas) return;
  // The arc always runs in increasing parameter; a clockwise arc from Start
  // to End is the same piece taken from End to Start. The piece does not
  // depend on how the view mirrors.
  TVektor s = Start, e = End;
  if (Clockwise) std::swap(s, e);
  if (!FClipping) {
    DrawEllipseArc(Centre, A, B, s, e);
  } else {
    ComputeClipRect();
    // No point of the ellipse lies farther from the centre than |A| + |B|,
    // so side segments of that reach find every crossing, also for sheared
    // axes whose sum is short.
    ClipEllipseArc(4, Centre, A, B, AbsVektor(A) + AbsVektor(B), s, e);
  }
}

void TRealWorld::EllipseAxes(const TVektor& Centre, const TVektor& A, const TVektor& B) {
  const TVektor p = AddVektor(Centre, A);
  ArcPoints(Centre, A, B, p, p, false);
}

void TRealWorld::DrawEllipseArc(const TVektor& Centre, const TVektor& A, const TVektor& B,
                                const TVektor& Start, const TVektor& End) {
  TPoint s, e;
  if (!WorldToScreen(Start, s) || !WorldToScreen(End, e)) return;
  Extended a1, b1, a2, b2;
  if (!BaseCoordinates(SubVektor(Start, Centre), A, B, a1, b1) ||
      !BaseCoordinates(SubVektor(End, Centre), A, B, a2, b2)) {
    FCanvas->MoveTo(s.X, s.Y);
    FCanvas->LineTo(e.X, e.Y);
    return;
  }
  const Extended t1 = ATan(b1, a1);
  Extended t2 = ATan(b2, a2);
  if (t2 <= t1) t2 += Pi2;
  const Int64 n = std::max<Int64>(10, Round((t2 - t1) * 60 / Pi));
  FCanvas->MoveTo(s.X, s.Y);
  TPoint q;
  for (Int64 i = 1; i < n; ++i) {
    const Extended t = t1 + i * (t2 - t1) / n;
    const TVektor p = AddVektor(Centre, AddVektor(MultVektor(std::cos(t), A), MultVektor(std::sin(t), B)));
    // A point without a screen position is left out; painting never throws.
    if (WorldToScreen(p, q)) FCanvas->LineTo(q.X, q.Y);
  }
  FCanvas->LineTo(e.X, e.Y);
}

void TRealWorld::ClipEllipseArc(int Side, const TVektor& Centre, const TVektor& A,
                                const TVektor& B, Extended R, const TVektor& Start,
                                const TVektor& End) {
  if (Side == 0) {
    DrawEllipseArc(Centre, A, B, Start, End);
    return;
  }
  if (Side < 1 || Side > 4) return;
  TVektor l1, l2;
  SideSegment(Side, Centre, R, l1, l2);
  const bool startIn = InsideSide(Side, Start);
  const bool endIn = InsideSide(Side, End);
  // Intersect in the ellipse's own base, where it is the unit circle.
  Extended u, v;
  auto toBase = [&](const TVektor& p, TVektor& q) {
    if (!BaseCoordinates(SubVektor(p, Centre), A, B, u, v)) return false;
    q = Vektor(u, v);
    return true;
  };
  auto fromBase = [&](const TVektor& q) {
    return AddVektor(Centre, AddVektor(MultVektor(q.x, A), MultVektor(q.y, B)));
  };
  TVektor bl1, bl2, bs, be;
  int n = -1;
  TVektor j1, j2;
  if (toBase(l1, bl1) && toBase(l2, bl2) && toBase(Start, bs) && toBase(End, be)) {
    // The arc's ends put on the unit circle, so the arc test sees them there.
    const Extended rs = AbsVektor(bs), re = AbsVektor(be);
    if (rs > 0 && re > 0) {
      bs = MultVektor(1 / rs, bs);
      be = MultVektor(1 / re, be);
      n = SegmentArcCuts(bl1, bl2, bs, be, Vektor(0, 0), 1, 1, j1, j2);
    }
  }
  if (n <= 0) {
    if (startIn || endIn) ClipEllipseArc(Side - 1, Centre, A, B, R, Start, End);
    return;
  }
  const TVektor origin = Vektor(0, 0);
  TVektor i1 = fromBase(j1), i2 = fromBase(j2);
  if (n == 1) {
    if (!startIn && !endIn) return;
    if (!startIn && endIn)
      ClipEllipseArc(Side - 1, Centre, A, B, R, i1, End);
    else if (startIn && !endIn)
      ClipEllipseArc(Side - 1, Centre, A, B, R, Start, i1);
    else
      ClipEllipseArc(Side - 1, Centre, A, B, R, Start, End);
    return;
  }
  // Order and angles in increasing parameter, i.e. counter-clockwise in the
  // base; in a mirrored base that runs the other way round in the world.
  Extended b = GetArc(bs, j1, origin, false);
  Extended d = GetArc(bs, j2, origin, false);
  if (std::fabs(b) > std::fabs(d)) {
    std::swap(i1, i2);
    std::swap(b, d);
  }
  if (startIn && !EqualP(0, Start, i1, 0.001L))
    ClipEllipseArc(Side - 1, Centre, A, B, R, Start, i1);
  if (endIn && !EqualP(0, End, i2, 0.001L)) ClipEllipseArc(Side - 1, Centre, A, B, R, i2, End);
  const bool mirroredBase = A.x * B.y - A.y * B.x < 0;
  const bool against =
      std::fabs(GetProperPhi(GetAngle(i1, i2) - GetAngle(l1, l2))) >= 0.5L;
  if (against != mirroredBase) ClipEllipseArc(Side - 1, Centre, A, B, R, i1, i2);
}

// --- shapes ---

void TRealWorld::Circle(const TVektor& Centre, Extended R) {
  if (!FCanvas) return;
  TPoint a, b, c;
  if (WorldToScreen(Vektor(Centre.x + R, Centre.y + R, Centre.z), a) &&
      WorldToScreen(Vektor(Centre.x - R, Centre.y - R, Centre.z), b)) {
    if (!WorldToScreen(Centre, c)) return;
    const Extended rs = R * FScale;
    const Integer r = std::fabs(rs) < 1e9L ? static_cast<Integer>(Round(rs)) : 0;
    if (r > 0) {
      FCanvas->Ellipse(c.X - r, c.Y - r, c.X + r + 1, c.Y + r + 1);
    } else {
      PenPixel(c.X, c.Y);
      PenPixel(c.X - 1, c.Y);
      PenPixel(c.X + 1, c.Y);
      PenPixel(c.X, c.Y - 1);
      PenPixel(c.X, c.Y + 1);
    }
  } else {
    Arc(Centre, Vektor(Centre.x + R, Centre.y, Centre.z), Pi2);
  }
}

void TRealWorld::DrawMarker(const TVektor& P) {
  if (!FCanvas) return;
  TPoint s;
  if (WorldToScreen(P, s)) FCanvas->Rectangle(s.X - 2, s.Y - 2, s.X + 3, s.Y + 3);
}

void TRealWorld::Rectangle(const TFRect& R) {
  if (!FCanvas) return;
  TRect s;
  if (WorldRectToScreen(R, s)) FCanvas->Rectangle(s.Left, s.Top, s.Right + 1, s.Bottom + 1);
}

std::vector<TPoint> TRealWorld::ClipPolygon(std::span<const TVektor> Points) {
  std::vector<TVektor> pts(Points.begin(), Points.end());
  std::vector<TPoint> out;
  if (FClipping) {
    ComputeClipRect();
    const TFRect c = FClipRect;
    // Sides X >= X1, Y >= Y1, X <= X2, Y <= Y2 in this order.
    for (int side = 0; side < 4 && !pts.empty(); ++side) {
      auto inside = [&](const TVektor& p) {
        switch (side) {
          case 0: return p.x >= c.Min.x;
          case 1: return p.y >= c.Min.y;
          case 2: return p.x <= c.Max.x;
          default: return p.y <= c.Max.y;
        }
      };
      const bool vertical = side == 0 || side == 2;
      const Extended bound = side == 0 ? c.Min.x : side == 1 ? c.Min.y : side == 2 ? c.Max.x : c.Max.y;
      auto cross = [&](const TVektor& s, const TVektor& p) {
        if (vertical) return Vektor(bound, s.y + (bound - s.x) * (p.y - s.y) / (p.x - s.x));
        return Vektor(s.x + (bound - s.y) * (p.x - s.x) / (p.y - s.y), bound);
      };
      std::vector<TVektor> res;
      res.reserve(pts.size() + 4);
      TVektor s = pts.back();
      for (const TVektor& p : pts) {
        const bool sIn = inside(s), pIn = inside(p);
        if (sIn && pIn) {
          res.push_back(p);
        } else if (sIn) {
          res.push_back(cross(s, p));
        } else if (pIn) {
          res.push_back(cross(s, p));
          res.push_back(p);
        }
        s = p;
      }
      pts = std::move(res);
    }
  }
  out.reserve(pts.size());
  TPoint q;
  for (const TVektor& p : pts)
    if (WorldToScreen(p, q)) out.push_back(q);
  return out;
}

void TRealWorld::Polygon(std::span<const TVektor> Points) {
  if (!FCanvas || Points.empty()) return;
  const std::vector<TPoint> s = ClipPolygon(Points);
  if (!s.empty()) FCanvas->Polygon(s);
}

void TRealWorld::PolygonFromArray(std::span<const TVektor> Points, int HighIndex) {
  if (HighIndex < 0) return;
  const size_t n = std::min(Points.size(), static_cast<size_t>(HighIndex) + 1);
  Polygon(Points.first(n));
}

void TRealWorld::Polyline(std::span<const TVektor> Points) {
  if (!FCanvas || Points.empty()) return;
  const std::vector<TPoint> s = ClipPolygon(Points);
  if (!s.empty()) FCanvas->Polyline(s);
}

void TRealWorld::PolyBezier(std::span<const TVektor> Points) {
  if (!FCanvas || Points.empty()) return;
  std::vector<TPoint> s(Points.size());
  // A point without a screen position would be drawn at random: nothing is
  // drawn then.
  for (size_t i = 0; i < Points.size(); ++i)
    if (!WorldToScreen(Points[i], s[i])) return;
  FCanvas->PolyBezier(s);
}

// --- texts and labels ---

void TRealWorld::TextOut(const std::string& Text, const TVektor& P, TColor TextColor,
                         TColor BackColor, int HAlign, int VAlign, TFRect& R) {
  if (Text.empty()) return;
  R.Min = P;
  R.Max = P;
  if (!FCanvas) return;
  TPoint s;
  if (!WorldToScreen(P, s)) return;
  if (BackColor == clNone) {
    GetBrush().Style = bsClear;
  } else {
    GetBrush().Style = bsSolid;
    GetBrush().Color = BackColor;
  }
  GetFont().Color = TextColor;
  const TSize ext = FCanvas->TextExtent(Text);
  const Integer w = ext.cx, h = ext.cy;
  if (HAlign == 1) s.X -= w;
  else if (HAlign == 2) s.X -= w / 2;
  if (VAlign == 1) s.Y -= h / 2;
  else if (VAlign == 2) s.Y -= h;
  const TRect box{s.X - 1, s.Y - 1, s.X + w + 1, s.Y + h + 1};
  if (BackColor != clNone) FCanvas->FillRect(box);
  FCanvas->TextOut(s.X, s.Y, Text);
  R.Min = ScreenToWorld(TPoint{box.Left, box.Top});
  R.Max = ScreenToWorld(TPoint{box.Right, box.Bottom});
  NormalizeFRect(R);
}

void TRealWorld::LengthLabel(const TVektor& P1, const TVektor& P2, const TVektor& /*P3*/) {
  if (!FCanvas) return;
  BeginDimStyle();
  TPoint s;
  if (WorldToScreen(Vektor((P1.x + P2.x) / 2, (P1.y + P2.y) / 2, (P1.z + P2.z) / 2), s)) {
    const std::string t = FormatFloat("0.0", Abstand(P1, P2));
    const TSize ext = FCanvas->TextExtent(t);
    FCanvas->TextOut(s.X - ext.cx / 2, s.Y - ext.cy, t);
  }
  EndDimStyle();
}

void TRealWorld::AngleLabel(const TVektor& P, Extended A1, Extended A2) {
  if (!FCanvas) return;
  BeginDimStyle();
  TPoint s;
  if (WorldToScreen(P, s)) {
    const Extended d = std::fabs(GetProperPhi(A1 - A2)) * 180 / Pi;
    // Right and straight angles need no label.
    const Extended off = d - 90 * std::round(d / 90);
    if (std::isfinite(d) && std::fabs(off) >= 0.05L) {
      const std::string t = FormatFloat("0.0#", d) + "\xB0";
      const TSize ext = FCanvas->TextExtent(t);
      FCanvas->TextOut(s.X - ext.cx / 2, s.Y - ext.cy, t);
    }
  }
  EndDimStyle();
}

void TRealWorld::BeginDimStyle() {
  if (!FCanvas) return;
  FDimSavedPen = FCanvas->Pen;
  FDimSavedBrush = FCanvas->Brush;
  FDimSavedFont = FCanvas->Font;
  FCanvas->Pen = DimPen;
  FCanvas->Brush = DimBrush;
  FCanvas->Font = DimFont;
}

void TRealWorld::EndDimStyle() {
  if (!FCanvas) return;
  FCanvas->Pen = FDimSavedPen;
  FCanvas->Brush = FDimSavedBrush;
  FCanvas->Font = FDimSavedFont;
}

// --- rubber band ---

void TRealWorld::SetXorMode(bool On) {
  if (On == FXorMode) return;
  if (FCanvas) {
    if (On) {
      FSavedPen = FCanvas->Pen;
      FSavedBrush = FCanvas->Brush;
      FSavedFont = FCanvas->Font;
      FCanvas->Pen.Color = clBlack;
      FCanvas->Pen.Style = psSolid;
      FCanvas->Pen.Width = 1;
      FCanvas->Pen.Mode = pmNotXor;
      FCanvas->Brush.Style = bsClear;
    } else {
      FCanvas->Pen = FSavedPen;
      FCanvas->Brush = FSavedBrush;
      FCanvas->Font = FSavedFont;
    }
  }
  FXorMode = On;
}

TPen& TRealWorld::GetPen() { return FXorMode || !FCanvas ? FSavedPen : FCanvas->Pen; }
TBrush& TRealWorld::GetBrush() { return FXorMode || !FCanvas ? FSavedBrush : FCanvas->Brush; }
TFont& TRealWorld::GetFont() { return FXorMode || !FCanvas ? FSavedFont : FCanvas->Font; }

}  // namespace kl

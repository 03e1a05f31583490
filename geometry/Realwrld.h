// The world-to-screen viewport: maps panel millimetres onto a canvas
// rectangle, keeps a zoom history and clips everything it draws in world
// coordinates, so canvases never see coordinates beyond the drawable range
// (+-10000 pixels on a screen).
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

class ERealWorldError : public Exception {
public:
  using Exception::Exception;
};

class TRealWorld;
using TRealWorldEvent = std::function<void(TRealWorld* Sender)>;

class TRealWorld {
public:
  // Every view of the system mirrors Y and leaves X alone.
  explicit TRealWorld(bool MirrorX = false, bool MirrorY = false);
  ~TRealWorld();
  TRealWorld(const TRealWorld&) = delete;
  TRealWorld& operator=(const TRealWorld&) = delete;

  // Called by Changed; the viewport's own operations never call it.
  TRealWorldEvent OnChange;

  // --- set-up ---
  void SetPaintBox(TPaintBox* P) { FPaintBox = P; }
  TPaintBox* PaintBox() const { return FPaintBox; }
  void SetCanvas(TCanvas* C) { FCanvas = C; }
  TCanvas* Canvas() const { return FCanvas; }
  // Optional off-screen picture, kept at the screen size.
  void SetBackBuffer(std::unique_ptr<TBitmap> B);
  TBitmap* BackBuffer() const { return FBackBuffer.get(); }
  void SetScreenRect(const TRect& R);
  void SetScreenSize(Integer W, Integer H);
  const TRect& ScreenRect() const { return FScreenRect; }
  Integer ScreenWidth() const { return FScreenRect.Right - FScreenRect.Left; }
  Integer ScreenHeight() const { return FScreenRect.Bottom - FScreenRect.Top; }
  void SetWorldOffset(const TVektor& V) { FWorldOffset = V; }
  const TVektor& WorldOffset() const { return FWorldOffset; }
  void SetWorldLimits(const TFRect& R);
  void SetWorldWindow(const TFRect& R);
  const TFRect& WorldLimits() const { return FWorldLimits; }
  const TFRect& WorldWindow() const { return FWorldWindow; }
  const TFRect& VisibleWindow() const { return FVisibleWindow; }
  const TFRect& ClipRect() const { return FClipRect; }
  const TFRect& FullWindow() const { return FFullWindow; }
  bool Clipping() const { return FClipping; }
  void SetClipping(bool On) { FClipping = On; }
  bool MirrorX() const { return FMirrorX; }
  bool MirrorY() const { return FMirrorY; }
  void SetMirrorX(bool On) { FMirrorX = On; }
  void SetMirrorY(bool On) { FMirrorY = On; }
  Extended Scale() const { return FScale; }        // pixels per world unit
  Extended InvScale() const { return FInvScale; }  // world units per pixel
  Integer OffsetX() const { return FOffsetX; }
  Integer OffsetY() const { return FOffsetY; }
  Extended ZoomFactor() const { return FZoomFactor; }
  const TVektor& CurrentPos() const { return FCurrentPos; }
  int ZoomHistoryCount() const { return static_cast<int>(FZoomHistory.size()); }

  // --- transform ---
  // False (S untouched) when the point falls outside the drawable range.
  bool WorldToScreen(const TVektor& P, TPoint& S) const;
  TVektor ScreenToWorld(const TPoint& S) const;
  bool WorldRectToScreen(const TFRect& R, TRect& S);
  // Each coordinate plus the paint box's screen origin lies strictly
  // between -DrawableRange and DrawableRange.
  bool PointOnScreen(Extended X, Extended Y) const;
  // 10000 keeps a screen's graphics system in its range; a printer page at
  // printer resolution is larger than that, so a print viewport widens the
  // range to its page.
  Extended DrawableRange() const { return FDrawableRange; }
  void SetDrawableRange(Extended R) { FDrawableRange = R; }

  // --- change notification ---
  void BeginUpdate();
  void EndUpdate();
  void Changed();
  Integer UpdateCount() const { return FUpdateCount; }
  bool ChangePending() const { return FChangePending; }

  // --- zoom ---
  void ZoomTo(const TFRect& R);
  // Back to the previous window; true while further entries remain.
  bool ZoomBack();
  void ZoomAll();
  // Raise ERealWorldError "zoom range too small" for a null range.
  void ZoomXRange(Extended A, Extended B);
  void ZoomYRange(Extended A, Extended B);

  // --- drawing, in world units, with the canvas's current pen and brush ---
  void MoveTo(const TVektor& P) { FCurrentPos = P; }
  void LineTo(const TVektor& P);
  void Line(const TVektor& P1, const TVektor& P2);
  // Angle in radians, counter-clockwise positive.
  void Arc(const TVektor& Centre, const TVektor& Start, Extended Angle);
  void Arc3Points(const TVektor& P1, const TVektor& P2, const TVektor& P3);
  // Arc of the ellipse Centre + cos t·A + sin t·B from Start to End.
  void ArcPoints(const TVektor& Centre, const TVektor& A, const TVektor& B, const TVektor& Start,
                 const TVektor& End, bool Clockwise);
  void EllipseAxes(const TVektor& Centre, const TVektor& A, const TVektor& B);
  void Circle(const TVektor& Centre, Extended R);
  void DrawMarker(const TVektor& P);
  void Rectangle(const TFRect& R);
  void Polygon(std::span<const TVektor> Points);
  void PolygonFromArray(std::span<const TVektor> Points) { Polygon(Points); }
  // The points 0 .. HighIndex (clamped to the array).
  void PolygonFromArray(std::span<const TVektor> Points, int HighIndex);
  void Polyline(std::span<const TVektor> Points);
  // No clipping: the caller keeps the points drawable.
  void PolyBezier(std::span<const TVektor> Points);
  // HAlign 0 left, 1 right, 2 centred at P; VAlign 0 top, 1 middle, 2
  // bottom at P. BackColor clNone leaves the background. R receives the
  // world rectangle of the drawn box.
  void TextOut(const std::string& Text, const TVektor& P, TColor TextColor, TColor BackColor,
               int HAlign, int VAlign, TFRect& R);
  void LengthLabel(const TVektor& P1, const TVektor& P2, const TVektor& P3);
  void AngleLabel(const TVektor& P, Extended A1, Extended A2);
  void BeginDimStyle();
  void EndDimStyle();

  // --- rubber band and colours ---
  void SetXorMode(bool On);
  bool XorMode() const { return FXorMode; }
  // The tool drawing code should change: while the rubber band is on, the
  // saved one, so colour changes do not spoil the rubber band.
  TPen& GetPen();
  TBrush& GetBrush();
  TFont& GetFont();
  void SetOverrideColor(TColor C) { FOverrideColor = C; }
  TColor OverrideColor() const { return FOverrideColor; }

  TPen DimPen;
  TBrush DimBrush;
  TFont DimFont;

private:
  void Recompute();
  void ComputeClipRect();
  void ResizeBitmap();
  bool ClipLine(TVektor P1, TVektor P2, TPoint& S1, TPoint& S2);
  // One pixel in the pen's colour and raster mode.
  void PenPixel(Integer X, Integer Y);
  void ArcPolyline(const TVektor& Centre, const TVektor& Start, Extended Angle, const TVektor& End);
  void ClipArc(int Side, const TVektor& Centre, const TVektor& Start, Extended Angle, Extended R,
               const TVektor& End);
  void DrawEllipseArc(const TVektor& Centre, const TVektor& A, const TVektor& B,
                      const TVektor& Start, const TVektor& End);
  void ClipEllipseArc(int Side, const TVektor& Centre, const TVektor& A, const TVektor& B,
                      Extended R, const TVektor& Start, const TVektor& End);
  std::vector<TPoint> ClipPolygon(std::span<const TVektor> Points);
  void SideSegment(int Side, const TVektor& Centre, Extended R, TVektor& L1, TVektor& L2) const;
  bool InsideSide(int Side, const TVektor& P) const;

  TPaintBox* FPaintBox = nullptr;
  TCanvas* FCanvas = nullptr;
  std::unique_ptr<TBitmap> FBackBuffer;
  bool FClipping = true;
  Extended FDrawableRange = 10000;
  bool FChangePending = false;
  Integer FUpdateCount = 0;
  TFRect FWorldWindow;
  TFRect FVisibleWindow;
  TFRect FClipRect;
  TFRect FFullWindow;
  TFRect FWorldLimits;
  TVektor FWorldOffset;
  TVektor FCurrentPos;
  Extended FZoomFactor = 1;
  Extended FScale = 1;
  Extended FInvScale = 1;
  bool FMirrorX = false;
  bool FMirrorY = false;
  TRect FScreenRect;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  std::vector<TFRect> FZoomHistory;
  // Tools saved by SetXorMode.
  TPen FSavedPen;
  TBrush FSavedBrush;
  TFont FSavedFont;
  // Tools saved by BeginDimStyle; kept apart from the rubber band's so a
  // label drawn during a rubber band does not lose the normal tools.
  TPen FDimSavedPen;
  TBrush FDimSavedBrush;
  TFont FDimSavedFont;
  bool FXorMode = false;
  TColor FOverrideColor = clNone;
};

}  // namespace kl

// The canvas interface on a QPainter: the system's pens, brushes and fonts
// become Qt's, Windows colour values (0x00BBGGRR) are converted here and
// nowhere else, and a colour of -1 draws nothing. The painter must be active
// for as long as the canvas is drawn on.
#pragma once
#include <QColor>
#include <QImage>
#include <memory>
#include "platform/Canvas.h"

class QPainter;

namespace kl {

// The Qt colour of a Windows colour value; system colours come from the
// application's palette. False for -1 and clNone (nothing is drawn).
bool ToQColor(TColor Color, QColor& Out);

class TPainterCanvas : public TCanvas {
public:
  // Size is the surface's size in pixels (the clip rectangle when nothing
  // is clipped).
  TPainterCanvas(QPainter& Painter, Integer Width, Integer Height);

  QPainter& Painter() const { return FPainter; }

  void MoveTo(Integer X, Integer Y) override;
  void LineTo(Integer X, Integer Y) override;
  void SetPixel(Integer X, Integer Y, TColor Color) override;
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Polygon(std::span<const TPoint> Points) override;
  void Polyline(std::span<const TPoint> Points) override;
  void PolyBezier(std::span<const TPoint> Points) override;
  void TextOut(Integer X, Integer Y, const std::string& Text) override;
  TSize TextExtent(const std::string& Text) override;
  void FillRect(const TRect& R) override;
  TRect ClipRect() const override;
  void IntersectClipRect(const TRect& R) override;
  void RemoveClip() override;

private:
  // Puts the current pen and brush on the painter; false when neither draws.
  bool ApplyPen();
  void ApplyBrush();
  void ApplyFont();
  void ApplyMode();

  QPainter& FPainter;
  Integer FWidth, FHeight;
  TPoint FPos{0, 0};
  TRect FClip;
  bool FClipped = false;
};

// An off-screen picture on a QImage with its own painter canvas: the
// drawing area's backing image, which the viewport draws into at once,
// outside any paint event; the widget then shows the image. The canvas
// stays valid until the next SetSize.
class TImageBitmap : public TBitmap {
public:
  TImageBitmap();
  TImageBitmap(Integer Width, Integer Height);
  ~TImageBitmap() override;
  TImageBitmap(const TImageBitmap&) = delete;
  TImageBitmap& operator=(const TImageBitmap&) = delete;

  // A new picture filled white; a size below 1 gives an empty picture.
  void SetSize(Integer Width, Integer Height) override;
  TCanvas* Canvas() override;
  // The picture as drawn so far; show it, do not copy it while drawing.
  const QImage& Image() const;

private:
  void EndPainting();

  QImage FImage;
  std::unique_ptr<QPainter> FPainter;
  std::unique_ptr<TPainterCanvas> FCanvas;
};

}  // namespace kl

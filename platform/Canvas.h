// The drawing surface everything below the GUI paints on: pen, brush and font
// state plus the handful of pixel primitives the viewport needs. The editor
// supplies a painter-backed canvas; tests use TRecordingCanvas.
#pragma once
#include <span>
#include <string>
#include "platform/Types.h"

namespace kl {

// Windows colour value 0x00BBGGRR, kept as is everywhere; only the GUI
// adapter converts it. Values with the top byte 0xFF are system colours
// (low byte = the system colour index).
using TColor = Integer;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;

// Ordinals as stored by elements and settings (0 = solid).
enum TPenStyle : Byte { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Raster operation of the pen; pmNotXor drawn twice restores the picture.
enum TPenMode : Byte {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle : Byte {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};
// Font style bits.
using TFontStyles = Byte;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  Integer Width = 1;
  TPenMode Mode = pmCopy;
  friend bool operator==(const TPen&, const TPen&) = default;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

struct TFont {
  std::string Name = "MS Sans Serif";
  Integer Size = 8;          // points
  TFontStyles Style = 0;
  TColor Color = clBlack;
  Integer Orientation = 0;   // tenths of a degree, counter-clockwise
  Byte Charset = 1;          // Windows character set number; 1 is the default set
  friend bool operator==(const TFont&, const TFont&) = default;
};

// Every primitive uses the current Pen, Brush and Font at the time of the
// call. Rectangles and ellipse boxes leave their right and bottom edge out,
// and a line leaves its last pixel out, as the Windows graphics system does.
// Texts are Windows-1252 bytes.
class TCanvas {
public:
  TPen Pen;
  TBrush Brush;
  TFont Font;

  virtual ~TCanvas();

  virtual void MoveTo(Integer X, Integer Y) = 0;
  virtual void LineTo(Integer X, Integer Y) = 0;
  // Sets one pixel to the colour, whatever pen mode is current.
  virtual void SetPixel(Integer X, Integer Y, TColor Color) = 0;
  // Outline in the pen, filled with the brush.
  virtual void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) = 0;
  virtual void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) = 0;
  virtual void Polygon(std::span<const TPoint> Points) = 0;
  // Open line through the points; no fill.
  virtual void Polyline(std::span<const TPoint> Points) = 0;
  // Cubic Bézier pieces: start point, then three points per piece.
  virtual void PolyBezier(std::span<const TPoint> Points) = 0;
  // Top-left of the text at (X, Y); the background is filled with the brush
  // unless the brush is clear.
  virtual void TextOut(Integer X, Integer Y, const std::string& Text) = 0;
  virtual TSize TextExtent(const std::string& Text) = 0;
  // Fills with the brush, no outline.
  virtual void FillRect(const TRect& R) = 0;
  // The area drawing currently reaches: the clip rectangle, or the whole
  // surface when nothing is clipped.
  virtual TRect ClipRect() const = 0;
  // Narrows clipping to the intersection with R.
  virtual void IntersectClipRect(const TRect& R) = 0;
  // Drawing reaches the whole surface again.
  virtual void RemoveClip() = 0;

  Integer TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  Integer TextHeight(const std::string& Text) { return TextExtent(Text).cy; }
};

// A control on the screen that shows a canvas (the editor's drawing area).
class TPaintBox {
public:
  virtual ~TPaintBox();
  virtual TCanvas* Canvas() = 0;
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const = 0;
};

// An off-screen picture with its own canvas.
class TBitmap {
public:
  virtual ~TBitmap();
  virtual void SetSize(Integer Width, Integer Height) = 0;
  virtual TCanvas* Canvas() = 0;
};

}  // namespace kl

// A canvas for tests: every drawing call becomes a readable entry together
// with the pen, brush and font in effect; text sizes are fixed per character.
#pragma once
#include <string>
#include <vector>
#include "platform/Canvas.h"

namespace kl {

struct TCanvasCall {
  std::string Op;               // "LineTo", "Polygon", ...
  std::vector<Integer> Args;    // coordinates in call order (and a colour for SetPixel)
  std::vector<TPoint> Points;   // point lists
  std::string Text;             // TextOut
  TPen Pen;
  TBrush Brush;
  TFont Font;
  // "LineTo(3,4)", "Polygon[(1,2),(3,4)]", "TextOut(5,6,'abc')",
  // "SetPixel(1,2,$000000FF)", "RemoveClip".
  std::string Str() const;
};

class TRecordingCanvas : public TCanvas {
public:
  explicit TRecordingCanvas(Integer Width = 800, Integer Height = 600);

  // Queries (TextExtent, ClipRect) are not recorded.
  std::vector<TCanvasCall> Calls;

  void Clear() { Calls.clear(); }
  // One Str() per line.
  std::string Dump() const;
  // The Str() of every call, in order.
  std::vector<std::string> Strings() const;
  // How many calls of the operation were made.
  int Count(const std::string& Op) const;
  // Draws the recorded picture again onto Target, moved by (DX, DY), each
  // call with the pen, brush and font it was recorded with; Target's tools
  // are restored afterwards. Clipping calls are not replayed, so the
  // picture never changes the clipping of the canvas it is drawn on.
  void PlayOn(TCanvas& Target, Integer DX, Integer DY) const;

  void MoveTo(Integer X, Integer Y) override;
  void LineTo(Integer X, Integer Y) override;
  void SetPixel(Integer X, Integer Y, TColor Color) override;
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Polygon(std::span<const TPoint> Points) override;
  void Polyline(std::span<const TPoint> Points) override;
  void PolyBezier(std::span<const TPoint> Points) override;
  void TextOut(Integer X, Integer Y, const std::string& Text) override;
  // Each character is (3/4 · Size) pixels wide, a line (13/8 · Size) pixels
  // high, at least 1 (6 × 13 at 8 points).
  TSize TextExtent(const std::string& Text) override;
  void FillRect(const TRect& R) override;
  TRect ClipRect() const override;
  void IntersectClipRect(const TRect& R) override;
  void RemoveClip() override;

private:
  TCanvasCall& Add(const char* Op);
  TRect FSurface;
  TRect FClip;
};

}  // namespace kl

// Enhanced metafiles: a canvas that records what is drawn on it as an EMF
// picture (the preview beside a saved panel document), and a reader that
// draws such a picture onto any canvas.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include "platform/Canvas.h"

namespace kl {

class TMetafileCanvas : public TCanvas {
public:
  // A picture of Width x Height pixels; the description holds the creator
  // and the picture's own text.
  TMetafileCanvas(Integer Width, Integer Height, const std::string& Creator,
                  const std::string& Description);
  ~TMetafileCanvas() override;

  // Ends the picture; the complete file. Drawing afterwards is ignored.
  const std::string& Finish();
  // Finishes and writes the picture, as WriteFileImage writes a file.
  void SaveToFile(const std::string& HostPath);

  void MoveTo(Integer X, Integer Y) override;
  void LineTo(Integer X, Integer Y) override;
  void SetPixel(Integer X, Integer Y, TColor Color) override;
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void Polygon(std::span<const TPoint> Points) override;
  void Polyline(std::span<const TPoint> Points) override;
  void PolyBezier(std::span<const TPoint> Points) override;
  void TextOut(Integer X, Integer Y, const std::string& Text) override;
  // Estimated from the font size: a metafile has no font to measure.
  TSize TextExtent(const std::string& Text) override;
  void FillRect(const TRect& R) override;
  TRect ClipRect() const override { return FClip; }
  void IntersectClipRect(const TRect& R) override;
  void RemoveClip() override;

private:
  void Record(std::uint32_t Type, const std::string& Body);
  // Creates the object in the free slot of its kind (First or First + 1),
  // selects it and deletes the previous one.
  void NewObject(std::uint32_t Type, std::uint32_t& Slot, std::uint32_t First, bool HadOld,
                 const std::string& Body);
  void UsePen();
  void UseBrush();
  void UseFont();
  void UsePoints(std::uint32_t Type, std::span<const TPoint> Points);

  Integer FWidth, FHeight;
  std::string FCreator, FDescription;
  std::string FRecords;
  std::uint32_t FCount = 0;
  bool FDone = false;
  std::string FFile;
  TRect FClip;
  TRect FBounds{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  // The objects selected into the picture, and their handle slots.
  std::optional<TPen> FPen;
  std::optional<TBrush> FBrush;
  std::optional<TFont> FFont;
  std::optional<TColor> FTextColor;
  std::optional<std::uint32_t> FBkMode, FRop;
  std::optional<TColor> FBkColor;
  std::uint32_t FPenSlot = 2, FBrushSlot = 4, FFontSlot = 6;
};

// What the header of a picture says.
struct TMetafileInfo {
  Integer Width = 0, Height = 0;  // pixels of the picture's frame
  std::string Creator;
  std::string Description;
};

// Draws the picture's records onto the canvas and returns its header; for
// bytes that are no complete picture nothing is drawn and nothing is
// returned (no exception).
std::optional<TMetafileInfo> DrawMetafile(const std::string& Bytes, TCanvas& Canvas);
// The same for a file; an unreadable file gives nothing.
std::optional<TMetafileInfo> DrawMetafileFile(const std::string& HostPath, TCanvas& Canvas);

}  // namespace kl

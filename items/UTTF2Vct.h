// Outline-font characters as straight strokes: the glyph outline at an em
// size of 1024, its splines flattened, grouped by the closed polygon each
// stroke belongs to. The text item scales, turns and places the strokes.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "platform/Canvas.h"
#include "platform/Types.h"

struct FT_Outline_;

namespace kl {

// One straight piece of a glyph outline in font units (em size 1024).
struct TStroke {
  Integer Polygon = 0;  // 0-based closed outline of the glyph
  Integer X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The strokes of one glyph in creation order (a polygon's strokes are
// consecutive, polygon numbers ascend) and the glyph's metrics.
class TStrokeCollection {
public:
  // Black-box left (origin x), bottom, right, top (origin y), cell
  // advance x, cell advance y.
  using TMetrics = std::array<Integer, 6>;

  void Clear() { FStrokes.clear(); }
  void Add(const TStroke& Stroke) { FStrokes.push_back(Stroke); }
  Integer Count() const { return static_cast<Integer>(FStrokes.size()); }
  // Polygon number of the last stroke + 1; 0 when empty.
  Integer PolygonCount() const;
  // -1 outside 0..PolygonCount-1, else the index of the polygon's first
  // stroke (Count when no stroke carries that number).
  Integer FirstStroke(Integer Polygon) const;
  // -1 outside 0..PolygonCount-1; 0 for a number that carries no stroke.
  Integer StrokeCount(Integer Polygon) const;
  // Raises EListError "index out of range" outside 0..Count-1.
  void GetStroke(Integer Index, TStroke& Stroke) const;
  TMetrics& Metrics() { return FMetrics; }
  const TMetrics& Metrics() const { return FMetrics; }

private:
  std::vector<TStroke> FStrokes;
  TMetrics FMetrics{};
};

// Adds the strokes of a glyph outline (font units times Scale) to Strokes:
// lines as they stand, quadratic and cubic splines in Precision steps per
// segment, every closed outline its own polygon.
void OutlineToStrokes(const FT_Outline_& Outline, double Scale, Integer Precision,
                      TStrokeCollection& Strokes);

// Turns characters of a font into strokes. The font is looked up by family
// name and style among the installed fonts; a family that is not installed
// falls back to DejaVu Sans, the stored name stays as given.
class TTTFToVectorConverter {
public:
  // The em size every conversion works at.
  static constexpr Integer EmSize = 1024;

  TTTFToVectorConverter();
  ~TTTFToVectorConverter();
  TTTFToVectorConverter(const TTTFToVectorConverter&) = delete;
  TTTFToVectorConverter& operator=(const TTTFToVectorConverter&) = delete;

  // Starts as "Arial", size 28; after a conversion its size is EmSize.
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& F) { FFont = F; }
  // Flattening steps per spline segment, 1..100 (default 8); other values
  // are ignored.
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer P);
  // True: character codes are Unicode code points; false: bytes of the
  // font character set's code page.
  bool UNICODE() const { return FUnicode; }
  void SetUNICODE(bool U) { FUnicode = U; }

  // The strokes of character C, owned by the caller, or none for a
  // character without outline (a blank), one the font lacks, or when no
  // font file can be found.
  std::unique_ptr<TStrokeCollection> GetCharStrokes(Word C);

  // The font file the current font resolves to; empty when none is found.
  std::string FontFileName();

private:
  struct TFace;
  TFace* CurrentFace();
  Cardinal CodePoint(Word C, bool& Symbol) const;

  TFont FFont;
  Integer FPrecision = 8;
  bool FUnicode = false;
  std::unique_ptr<TFace> FFace;
};

}  // namespace kl

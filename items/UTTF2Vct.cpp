#include "items/UTTF2Vct.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <iconv.h>
#include <cmath>
#include <cstring>
#include "platform/Rounding.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

// ------------------------------------------------------------ stroke collection

Integer TStrokeCollection::PolygonCount() const {
  return FStrokes.empty() ? 0 : FStrokes.back().Polygon + 1;
}

Integer TStrokeCollection::FirstStroke(Integer Polygon) const {
  if (Polygon < 0 || Polygon >= PolygonCount()) return -1;
  for (Integer I = 0; I < Count(); ++I)
    if (FStrokes[I].Polygon == Polygon) return I;
  return Count();
}

Integer TStrokeCollection::StrokeCount(Integer Polygon) const {
  const Integer First = FirstStroke(Polygon);
  if (First < 0) return -1;
  // A number without strokes: its first stroke index is Count, or lies past
  // the next polygon's start when only later numbers carry strokes.
  if (First == Count() || FStrokes[First].Polygon != Polygon) return 0;
  Integer I = First;
  while (I < Count() && FStrokes[I].Polygon == Polygon) ++I;
  return I - First;
}

void TStrokeCollection::GetStroke(Integer Index, TStroke& Stroke) const {
  if (Index < 0 || Index >= Count()) throw EListError("index out of range");
  Stroke = FStrokes[Index];
}

// ------------------------------------------------------------ outline records

namespace {

struct TPt {
  double x = 0, y = 0;
};

// One curve record of a glyph outline:
// 1 lines, 2 quadratic B-spline (off points, last one on the curve),
// 3 cubic Béziers (control, control, end per segment).
struct TCurveRecord {
  int Type = 1;
  std::vector<TPt> Points;
};

struct TPolygonRecord {
  TPt Start;
  std::vector<TCurveRecord> Curves;
};

TPt Mid(const TPt& A, const TPt& B) { return {(A.x + B.x) / 2, (A.y + B.y) / 2}; }

bool Differs(const TPt& A, const TPt& B) {
  return std::fabs(A.x - B.x) >= 0.001 || std::fabs(A.y - B.y) >= 0.001;
}

// The closed contours of an outline (font units scaled by Scale) as
// polygon records: each starts on an on-curve point and ends back there.
std::vector<TPolygonRecord> OutlineRecords(const FT_Outline& O, double Scale) {
  std::vector<TPolygonRecord> Result;
  int First = 0;
  for (int C = 0; C < O.n_contours; ++C) {
    const int Last = O.contours[C];
    if (Last < First || Last >= O.n_points) break;
    auto P = [&](int I) { return TPt{O.points[I].x * Scale, O.points[I].y * Scale}; };
    auto Tag = [&](int I) { return FT_CURVE_TAG(O.tags[I]); };
    TPolygonRecord Poly;
    // The walk: every point after the start in order, then the start again.
    std::vector<std::pair<TPt, int>> Walk;
    if (Tag(First) == FT_CURVE_TAG_ON) {
      Poly.Start = P(First);
      for (int I = First + 1; I <= Last; ++I) Walk.push_back({P(I), Tag(I)});
    } else if (Tag(Last) == FT_CURVE_TAG_ON) {
      Poly.Start = P(Last);
      for (int I = First; I < Last; ++I) Walk.push_back({P(I), Tag(I)});
    } else {
      Poly.Start = Mid(P(First), P(Last));
      for (int I = First; I <= Last; ++I) Walk.push_back({P(I), Tag(I)});
    }
    Walk.push_back({Poly.Start, FT_CURVE_TAG_ON});
    std::size_t I = 0;
    while (I < Walk.size()) {
      const int T = Walk[I].second;
      if (T == FT_CURVE_TAG_ON) {
        if (Poly.Curves.empty() || Poly.Curves.back().Type != 1) Poly.Curves.push_back({1, {}});
        Poly.Curves.back().Points.push_back(Walk[I].first);
        ++I;
      } else {
        // A run of control points of one kind up to the next on-curve point.
        TCurveRecord R{T == FT_CURVE_TAG_CUBIC ? 3 : 2, {}};
        while (I < Walk.size() && Walk[I].second == T) R.Points.push_back(Walk[I++].first);
        if (I < Walk.size()) R.Points.push_back(Walk[I++].first);
        Poly.Curves.push_back(std::move(R));
      }
    }
    Result.push_back(std::move(Poly));
    First = Last + 1;
  }
  return Result;
}

class TStrokeBuilder {
public:
  TStrokeBuilder(TStrokeCollection& S, Integer Precision) : FStrokes(S), FStep(1.0 / Precision) {}

  void Polygon(Integer P, const TPolygonRecord& Poly) {
    FPoly = P;
    FCurrent = Poly.Start;
    for (const TCurveRecord& R : Poly.Curves) {
      const auto& Q = R.Points;
      const std::size_t N = Q.size();
      if (R.Type == 1) {
        for (const TPt& Pt : Q) {
          if (Differs(FCurrent, Pt)) Add(FCurrent, Pt);
          FCurrent = Pt;
        }
      } else if (R.Type == 2) {
        for (std::size_t I = 0; I + 1 < N; ++I) {
          const TPt C = (I == N - 2) ? Q[N - 1] : Mid(Q[I], Q[I + 1]);
          Flatten(FCurrent, Q[I], C, nullptr);
        }
      } else {
        // Cubic outlines would lose their shape if skipped: flattened in the
        // same steps as the quadratic ones.
        for (std::size_t I = 0; I + 2 < N; I += 3) Flatten(FCurrent, Q[I], Q[I + 1], &Q[I + 2]);
      }
    }
    if (Differs(FCurrent, Poly.Start)) Add(FCurrent, Poly.Start);
  }

private:
  // Quadratic A, B, C (D none) or cubic A, B, C, D; the last computed point
  // becomes the current one.
  void Flatten(TPt A, const TPt& B, const TPt& C, const TPt* D) {
    const double S = FStep;
    TPt Prev = A;
    for (double T = S; T <= 1; T += S) {
      if (T - S / 2 > 1 - S) T = 1;
      TPt Pt;
      if (!D) {
        Pt.x = A.x + T * (2 * B.x - 2 * A.x) + T * T * (A.x - 2 * B.x + C.x);
        Pt.y = A.y + T * (2 * B.y - 2 * A.y) + T * T * (A.y - 2 * B.y + C.y);
      } else {
        const double U = 1 - T;
        Pt.x = U * U * U * A.x + 3 * U * U * T * B.x + 3 * U * T * T * C.x + T * T * T * D->x;
        Pt.y = U * U * U * A.y + 3 * U * U * T * B.y + 3 * U * T * T * C.y + T * T * T * D->y;
      }
      if (Differs(Prev, Pt)) Add(Prev, Pt);
      Prev = Pt;
    }
    FCurrent = Prev;
  }

  void Add(const TPt& A, const TPt& B) {
    FStrokes.Add({FPoly, static_cast<Integer>(Round(A.x)), static_cast<Integer>(Round(A.y)),
                  static_cast<Integer>(Round(B.x)), static_cast<Integer>(Round(B.y))});
  }

  TStrokeCollection& FStrokes;
  double FStep;
  Integer FPoly = 0;
  TPt FCurrent;
};

// The iconv name of a Windows character set's code page.
const char* CodePageOf(Byte Charset) {
  switch (Charset) {
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return "CP1252";
  }
}

constexpr Byte SymbolCharset = 2;

// The installed font file for a family and style; empty when fontconfig has
// no font of that family.
std::string MatchFontFile(const std::string& Family, TFontStyles Style, int& Index) {
  std::string File;
  FcPattern* Pat = FcPatternCreate();
  if (!Pat) return File;
  FcPatternAddString(Pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(Pat, FC_WEIGHT, (Style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(Pat, FC_SLANT, (Style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(Pat, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, Pat, FcMatchPattern);
  FcDefaultSubstitute(Pat);
  FcResult Res = FcResultNoMatch;
  FcPattern* Match = FcFontMatch(nullptr, Pat, &Res);
  FcPatternDestroy(Pat);
  if (!Match) return File;
  // fontconfig always answers with some font: only one of the asked family
  // counts.
  bool SameFamily = false;
  FcChar8* Name = nullptr;
  for (int I = 0; FcPatternGetString(Match, FC_FAMILY, I, &Name) == FcResultMatch; ++I)
    if (SameText(reinterpret_cast<const char*>(Name), Family)) SameFamily = true;
  FcChar8* Path = nullptr;
  if (SameFamily && FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch) {
    File = reinterpret_cast<const char*>(Path);
    if (FcPatternGetInteger(Match, FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
  }
  FcPatternDestroy(Match);
  return File;
}

}  // namespace

void OutlineToStrokes(const FT_Outline& Outline, double Scale, Integer Precision,
                      TStrokeCollection& Strokes) {
  TStrokeBuilder Builder(Strokes, Precision);
  const std::vector<TPolygonRecord> Polys = OutlineRecords(Outline, Scale);
  for (std::size_t P = 0; P < Polys.size(); ++P) Builder.Polygon(static_cast<Integer>(P), Polys[P]);
}

// ------------------------------------------------------------ converter

struct TTTFToVectorConverter::TFace {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  std::string Name;  // the font name and style this face was opened for
  TFontStyles Style = 0;
  std::string File;

  ~TFace() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

TTTFToVectorConverter::TTTFToVectorConverter() {
  FFont.Name = "Arial";
  FFont.Size = 28;
}

TTTFToVectorConverter::~TTTFToVectorConverter() = default;

void TTTFToVectorConverter::SetPrecision(Integer P) {
  if (P >= 1 && P <= 100) FPrecision = P;
}

TTTFToVectorConverter::TFace* TTTFToVectorConverter::CurrentFace() {
  const TFontStyles Style = FFont.Style & (fsBold | fsItalic);
  if (FFace && FFace->Name == FFont.Name && FFace->Style == Style) return FFace->Face ? FFace.get() : nullptr;
  FFace = std::make_unique<TFace>();
  FFace->Name = FFont.Name;
  FFace->Style = Style;
  int Index = 0;
  std::string File = MatchFontFile(Win1252ToUtf8(FFont.Name), Style, Index);
  if (File.empty()) File = MatchFontFile("DejaVu Sans", Style, Index);
  if (File.empty()) return nullptr;
  if (FT_Init_FreeType(&FFace->Library) != 0) {
    FFace->Library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(FFace->Library, File.c_str(), Index, &FFace->Face) != 0) {
    FFace->Face = nullptr;
    return nullptr;
  }
  FFace->File = File;
  return FFace.get();
}

std::string TTTFToVectorConverter::FontFileName() {
  TFace* F = CurrentFace();
  return F ? F->File : std::string();
}

Cardinal TTTFToVectorConverter::CodePoint(Word C, bool& Symbol) const {
  Symbol = false;
  if (FUnicode) return C;
  const Byte B = static_cast<Byte>(C & 0xFF);
  if (FFont.Charset == SymbolCharset) {
    Symbol = true;
    return B;
  }
  iconv_t Cd = iconv_open("UTF-32LE", CodePageOf(FFont.Charset));
  if (Cd == reinterpret_cast<iconv_t>(-1)) return B;
  char In[1] = {static_cast<char>(B)};
  unsigned char Out[8] = {};
  char* InP = In;
  char* OutP = reinterpret_cast<char*>(Out);
  std::size_t InLeft = 1, OutLeft = sizeof(Out);
  const std::size_t R = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
  iconv_close(Cd);
  // A byte that the code page leaves undefined (or a lead byte of a
  // two-byte set) has no character.
  if (R == static_cast<std::size_t>(-1) || OutLeft != sizeof(Out) - 4) return 0;
  return Out[0] | (Out[1] << 8) | (Out[2] << 16) | (static_cast<Cardinal>(Out[3]) << 24);
}

std::unique_ptr<TStrokeCollection> TTTFToVectorConverter::GetCharStrokes(Word C) {
  // The font works at the em size from the first conversion on, whatever
  // the character, so that a blank advances by a fixed share of it.
  FFont.Size = EmSize;
  TFace* F = CurrentFace();
  if (!F) return nullptr;
  FT_Face Face = F->Face;
  bool Symbol = false;
  const Cardinal Code = CodePoint(C, Symbol);
  FT_UInt Glyph = 0;
  if (Symbol) {
    // Symbol fonts place their characters at 0xF000 + byte.
    if (FT_Select_Charmap(Face, FT_ENCODING_MS_SYMBOL) == 0) Glyph = FT_Get_Char_Index(Face, 0xF000 + Code);
    if (!Glyph && FT_Select_Charmap(Face, FT_ENCODING_UNICODE) == 0) Glyph = FT_Get_Char_Index(Face, Code);
  } else if (Code != 0) {
    FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
    Glyph = FT_Get_Char_Index(Face, Code);
  }
  if (Glyph == 0) return nullptr;
  if (FT_Load_Glyph(Face, Glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return nullptr;
  FT_GlyphSlot Slot = Face->glyph;
  if (Slot->format != FT_GLYPH_FORMAT_OUTLINE || Slot->outline.n_contours <= 0 || Face->units_per_EM == 0)
    return nullptr;
  const double Scale = static_cast<double>(EmSize) / Face->units_per_EM;

  auto Strokes = std::make_unique<TStrokeCollection>();
  FT_BBox Box;
  FT_Outline_Get_CBox(&Slot->outline, &Box);
  // The black box is the smallest whole-unit box around the outline.
  const Integer Left = static_cast<Integer>(std::floor(Box.xMin * Scale));
  const Integer Bottom = static_cast<Integer>(std::floor(Box.yMin * Scale));
  const Integer Right = static_cast<Integer>(std::ceil(Box.xMax * Scale));
  const Integer Top = static_cast<Integer>(std::ceil(Box.yMax * Scale));
  Strokes->Metrics() = {Left, Bottom, Right, Top, static_cast<Integer>(Round(Slot->advance.x * Scale)),
                        static_cast<Integer>(Round(Slot->advance.y * Scale))};

  OutlineToStrokes(Slot->outline, Scale, FPrecision, *Strokes);
  return Strokes;
}

}  // namespace kl

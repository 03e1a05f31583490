/*
 * Parses DXF text, pairs of code and value lines, into a tree of items, writes such a tree back,
 * and draws it onto a contour, a world canvas or an NC builder. Loaders share the file's one
 * current group: an item takes groups up to the next code 0 and leaves that group standing for its
 * caller. Drawing passes items to a target interface; inserts look up their block by name while
 * the file tracks nesting and work against limits. Pictures described in settings sections are
 * measured first and then built from such contours.
 */
#include "geometry/DxfDatei.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <sstream>
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Pictures nest blocks and settings sections only a few levels deep; far
// deeper nesting is a broken file and would exhaust the stack.
constexpr std::size_t MaxNesting = 256;

// Group codes are plain decimal integers, possibly padded with blanks.
bool ParseCode(std::string_view Line, Integer& Code) {
  // Works on a view and writes Code only on success. The trimming drops control characters such as
  // tabs as well as blanks.
  std::string_view S = Line;
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  // At most ten characters keep the sum far inside an Int64, so the loop needs no overflow test.
  // "9999999999" still passes here and is refused by the 32-bit range check at the end.
  if (S.empty() || S.size() > 10) return false;
  std::size_t I = 0;
  bool Neg = false;
  if (S[0] == '-' || S[0] == '+') {
    Neg = S[0] == '-';
    I = 1;
  }
  // A sign with no digit after it is not a code.
  if (I >= S.size()) return false;
  Int64 V = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9') return false;
    V = V * 10 + (S[I] - '0');
  }
  if (Neg) V = -V;
  if (V < INT32_MIN || V > INT32_MAX) return false;
  Code = static_cast<Integer>(V);
  return true;
}

struct TColorName {
  const char* Name;
  TColor Value;
};

// The colour names the settings use, with the system colours as the
// platform numbers them.
const TColorName ColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clSystemColor | 0},
    {"clBackground", clSystemColor | 1},
    {"clActiveCaption", clSystemColor | 2},
    {"clInactiveCaption", clSystemColor | 3},
    {"clMenu", clSystemColor | 4},
    {"clWindow", clSystemColor | 5},
    {"clWindowFrame", clSystemColor | 6},
    {"clMenuText", clSystemColor | 7},
    {"clWindowText", clSystemColor | 8},
    {"clCaptionText", clSystemColor | 9},
    {"clActiveBorder", clSystemColor | 10},
    {"clInactiveBorder", clSystemColor | 11},
    {"clAppWorkSpace", clSystemColor | 12},
    {"clHighlight", clSystemColor | 13},
    {"clHighlightText", clSystemColor | 14},
    {"clBtnFace", clSystemColor | 15},
    {"clBtnShadow", clSystemColor | 16},
    {"clGrayText", clSystemColor | 17},
    {"clBtnText", clSystemColor | 18},
    {"clInactiveCaptionText", clSystemColor | 19},
    {"clBtnHighlight", clSystemColor | 20},
    {"cl3DDkShadow", clSystemColor | 21},
    {"cl3DLight", clSystemColor | 22},
    {"clInfoText", clSystemColor | 23},
    {"clInfoBk", clSystemColor | 24},
    {"clHotLight", clSystemColor | 26},
    {"clGradientActiveCaption", clSystemColor | 27},
    {"clGradientInactiveCaption", clSystemColor | 28},
    {"clMenuHighlight", clSystemColor | 29},
    {"clMenuBar", clSystemColor | 30},
};

// A colour name ("clRed") or number (decimal or "$hex").
bool TextToColor(const std::string& Text, TColor& Color) {
  // Names are tried before numbers, and Color is written only when one of them matches, so a
  // caller sees from the false result that the text was unusable.
  std::string S = Trim(Text);
  for (const auto& N : ColorNames) {
    if (SameText(S, N.Name)) {
      Color = N.Value;
      return true;
    }
  }
  Integer V = 0;
  if (!TryStrToInt(S, V)) return false;
  Color = V;
  return true;
}

// --------------------------------------------------------------- targets

class TKonturTarget : public TDxfTarget {
public:
  // Keeps references only, so the file and the contour must outlive the target. DrawTo creates one
  // on the stack for a single pass.
  TKonturTarget(TDxfFile& File, TKontur& K) : FFile(File), FKontur(K) {}
  void Line(const TDxfItem& Item, const TVektor& P0, const TVektor& P1) override {
    FKontur.AddElement(TGerade::Init(P0, P1, FFile.ColorOf(Item.Color),
                                     FFile.LineTypeOf(Item.LineType)));
  }
  // The radius stays unnamed because centre, start point and sweep already fix the arc for
  // TBogen::Init.
  void Arc(const TDxfItem& Item, const TVektor& Centre, const TVektor& Start, Extended,
           Extended Sweep) override {
    FKontur.AddElement(TBogen::Init(Centre, Start, Sweep, FFile.ColorOf(Item.Color),
                                    FFile.LineTypeOf(Item.LineType)));
  }
  void Circle(const TDxfItem& Item, const TVektor& Centre, Extended Radius) override {
    // A contour circle is given by its centre and a point on it; the point at angle zero is taken.
    // Centre (10, 5) with radius 3 gives (13, 5).
    TVektor P0{Centre.x + Radius, Centre.y, Centre.z};
    FKontur.AddElement(TKreis::Init(Centre, P0, FFile.ColorOf(Item.Color),
                                    FFile.LineTypeOf(Item.LineType)));
  }

private:
  TDxfFile& FFile;
  TKontur& FKontur;
};

// Draws straight onto the world canvas. The canvas draws with its current pen, so each primitive
// sets the pen from its item first; the pen keeps the last item's colour and style after the pass.
class TWorldTarget : public TDxfTarget {
public:
  TWorldTarget(TDxfFile& File, TRealWorld& World) : FFile(File), FWorld(World) {}
  void Line(const TDxfItem& Item, const TVektor& P0, const TVektor& P1) override {
    SetPen(Item);
    FWorld.Line(P0, P1);
  }
  void Arc(const TDxfItem& Item, const TVektor& Centre, const TVektor& Start, Extended,
           Extended Sweep) override {
    SetPen(Item);
    FWorld.Arc(Centre, Start, Sweep);
  }
  void Circle(const TDxfItem& Item, const TVektor& Centre, Extended Radius) override {
    SetPen(Item);
    FWorld.Circle(Centre, Radius);
  }

private:
  // Colour and style both go through the file, so the configured colour map applies here just as
  // it does for contours.
  void SetPen(const TDxfItem& Item) {
    TPen& Pen = FWorld.GetPen();
    Pen.Color = FFile.ColorOf(Item.Color);
    Pen.Style = FFile.LineTypeOf(Item.LineType);
  }
  TDxfFile& FFile;
  TRealWorld& FWorld;
};

// Turns each primitive into one record for the NC builder. The kind decides what the points mean:
// for 8 (line) P0 and P1 are the two ends, for 9 (arc) P0 is the centre and P1 the start point,
// and for 10 (circle) only the centre P0 and the radius are set.
class TNcTarget : public TDxfTarget {
public:
  explicit TNcTarget(IDxfNcTarget& Builder) : FBuilder(Builder) {}
  void Line(const TDxfItem& Item, const TVektor& P0, const TVektor& P1) override {
    TDxfParRec R = Start(Item, 8);
    R.P0 = P0;
    R.P1 = P1;
    FBuilder.AddRecord(R);
  }
  void Arc(const TDxfItem& Item, const TVektor& Centre, const TVektor& StartP, Extended Radius,
           Extended Sweep) override {
    TDxfParRec R = Start(Item, 9);
    R.P0 = Centre;
    R.P1 = StartP;
    R.Radius = static_cast<Double>(Radius);
    // The sweep arrives in radians, as TDxfArc::Sweep and the polyline code deliver it, and a
    // negative value turns the other way.
    R.Angle = static_cast<Double>(Sweep);
    FBuilder.AddRecord(R);
  }
  void Circle(const TDxfItem& Item, const TVektor& Centre, Extended Radius) override {
    TDxfParRec R = Start(Item, 10);
    R.P0 = Centre;
    R.Radius = static_cast<Double>(Radius);
    // The item's colour number acts as a switch here: number 6 leaves NoOption false, and any
    // other number sets it.
    R.NoOption = Item.Color != 6;
    FBuilder.AddRecord(R);
  }

private:
  // Fills the fields that the three kinds share. It runs before anything else is set, so an item
  // with a negative number throws before a record reaches the builder.
  static TDxfParRec Start(const TDxfItem& Item, Integer Kind) {
    // The builder's item ids are unsigned.
    if (Item.ItemNo < 0) throw ERangeError();
    TDxfParRec R;
    R.Kind = Kind;
    R.ItemId = static_cast<Cardinal>(Item.ItemNo);
    R.SideNormal = Item.Extrusion;
    R.Feed = Item.FeedFromLayer();
    return R;
  }
  IDxfNcTarget& FBuilder;
};

}  // namespace

// ------------------------------------------------------------------ numbers

namespace {

// A plain char may be signed; without the cast, bytes above 127 would compare as negative and be
// trimmed away as blanks.
bool IsBlankChar(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view TrimView(std::string_view S) {
  while (!S.empty() && IsBlankChar(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlankChar(S.back())) S.remove_suffix(1);
  return S;
}

// 10^0 .. 10^27, each exact in an Extended (5^27 fits its 64-bit mantissa).
const Extended* PowersOfTen() {
  // Built once, on the first call, and shared from then on. The last multiplication in the loop
  // yields 10^28, which is no longer exact, but that product is not stored.
  static const auto Table = [] {
    std::array<Extended, 28> T{};
    Extended P = 1;
    for (Extended& V : T) {
      V = P;
      P *= 10;
    }
    return T;
  }();
  return Table.data();
}

// The common form of DXF reals, [-]digits[.digits] with at most 19 digits
// and no exponent, read exactly: the digits as one integer and one division
// by an exact power of ten round once, as the full conversion does. False
// for every other text, which the full conversion then reads.
bool PlainReal(std::string_view S, Extended& V) {
  // "-12.50" gives M = 1250 and Frac = 2, so the result is 1250 / 100 = 12.5, negated at the end.
  // A leading plus is left to the full conversion.
  std::size_t I = 0;
  const bool Neg = !S.empty() && S[0] == '-';
  if (Neg) ++I;
  std::uint64_t M = 0;
  int Digits = 0, Frac = 0;
  bool Point = false;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    if (C >= '0' && C <= '9') {
      // Nineteen digits stay below 2^64, so M cannot wrap. Leading zeros count towards the limit
      // too, which merely sends such a text to the slower reader.
      if (++Digits > 19) return false;
      M = M * 10 + static_cast<unsigned>(C - '0');
      if (Point) ++Frac;
    } else if (C == '.' && !Point) {
      Point = true;
    } else {
      return false;
    }
  }
  // Texts such as "", "-" and "." have no digit and end here. The bound on Frac protects the table
  // index, although the digit limit already holds it to 19.
  if (Digits == 0 || Frac > 27) return false;
  const Extended R = Frac == 0 ? static_cast<Extended>(M) : static_cast<Extended>(M) / PowersOfTen()[Frac];
  V = Neg ? -R : R;
  return true;
}

// "1.#INF", "-1.#IND00", "1.#QNAN": a digit, ".#", the name, digits.
bool WindowsNonFinite(std::string_view T) {
  // Expects the sign to be gone already. For "1.#IND00" the first three characters are dropped,
  // "IND" is taken as the name, and the remaining "00" must be digits only.
  if (T.size() < 3 || T[0] < '0' || T[0] > '9' || T[1] != '.' || T[2] != '#') return false;
  T.remove_prefix(3);
  std::size_t N = 0;
  while (N < T.size() && std::isalpha(static_cast<unsigned char>(T[N]))) ++N;
  const std::string Name(T.substr(0, N));
  if (!SameText(Name, "INF") && !SameText(Name, "IND") && !SameText(Name, "QNAN") && !SameText(Name, "SNAN"))
    return false;
  return T.substr(N).find_first_not_of("0123456789") == std::string_view::npos;
}

// A text that no reader took: does it name a number that is not finite?
bool NonFiniteText(std::string_view T) {
  // The sign goes first because from_chars takes no leading plus and WindowsNonFinite wants a
  // digit in front.
  if (!T.empty() && (T[0] == '+' || T[0] == '-')) T.remove_prefix(1);
  if (T.empty()) return false;
  if (WindowsNonFinite(T)) return true;
  // The library reads a "nan" or "inf" text for a long double up to the NUL
  // that ends its buffer, whatever end it is given: a group value, a view
  // into the whole file, would cost the rest of the file each time. The
  // text is read from a copy of its own.
  const std::string Own(T);
  long double V = 0;
  const auto R = std::from_chars(Own.data(), Own.data() + Own.size(), V);
  // Characters left over mean the text is malformed rather than a number beyond the range: "12abc"
  // stops at the "a" and is reported as not being a non-finite number.
  if (R.ptr != Own.data() + Own.size()) return false;
  // Out of range here is too large: the full reader takes the tiny ones as 0.
  return R.ec == std::errc::result_out_of_range || (R.ec == std::errc() && !std::isfinite(V));
}

}  // namespace

// Returns 0 in two different cases that NotFinite tells apart: false means the text is no number
// at all, true means it names an infinite, undefined or too large one. The fast reader goes first,
// and the full conversion runs only for texts it declines.
Extended DxfToFloat(std::string_view Text, bool& NotFinite) {
  NotFinite = false;
  const std::string_view T = TrimView(Text);
  Extended V = 0;
  if (!PlainReal(T, V) && !TryStrToFloat(std::string(T), V, InvariantFormat())) {
    NotFinite = NonFiniteText(T);
    return 0;
  }
  // The format holds its reals as doubles, and they end up in doubles (the
  // fields of items, the NC builder's records): beyond that range a number
  // would become infinite there, so it counts as not finite here.
  if (!FitsDouble(V)) {
    NotFinite = true;
    return 0;
  }
  return V;
}

// For callers that need no reason: malformed and non-finite texts both come back as 0, so an
// item's field gets a finite value whatever the file holds.
Extended DxfToFloat(std::string_view Text) {
  bool NotFinite = false;
  return DxfToFloat(Text, NotFinite);
}

// Nine digits reach at most 999999999, which fits an Integer, so the short path needs no overflow
// test. Signs, longer numbers and other notations go to TryStrToInt.
bool DxfTryToInt(std::string_view Text, Integer& Value) {
  const std::string_view T = TrimView(Text);
  // Plain short decimals directly; everything else through the full reader.
  if (!T.empty() && T.size() <= 9 && T.find_first_not_of("0123456789") == std::string_view::npos) {
    Integer V = 0;
    for (char C : T) V = V * 10 + (C - '0');
    Value = V;
    return true;
  }
  return TryStrToInt(std::string(T), Value);
}

// A text that is not an integer counts as 0, so a bad colour or flag value does not stop the
// loading of a file.
Integer DxfToInt(std::string_view Text) {
  Integer V = 0;
  return DxfTryToInt(Text, V) ? V : 0;
}

// Writes six decimals, so a saved coordinate is rounded to a millionth: 1.5 becomes "1.500000".
// The invariant format keeps the user's regional settings out of the file.
std::string DxfFloatText(Extended Value) {
  return FormatFloat("0.000000", Value, InvariantFormat());
}

// Returns a view into Data, which must stay alive and unchanged while the line is used. For
// "a\r\nb" the calls give "a" with Pos 3, then "b" with Pos 4, then false. A last line without a
// line break still counts, and a final line break adds no empty line.
bool DxfNextLine(std::string_view Data, std::size_t& Pos, std::string_view& Line) {
  if (Pos >= Data.size()) return false;
  std::size_t E = Data.find('\n', Pos);
  if (E == std::string_view::npos) E = Data.size();
  Line = Data.substr(Pos, E - Pos);
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  Pos = E < Data.size() ? E + 1 : E;
  return true;
}

// The copying form for callers that need the line to outlive Data. At the end of the data Line
// keeps its old content.
bool DxfNextLine(const std::string& Data, std::size_t& Pos, std::string& Line) {
  std::string_view View;
  if (!DxfNextLine(std::string_view(Data), Pos, View)) return false;
  Line.assign(View);
  return true;
}

TDxfFileRead DxfReadWholeFile(const std::string& Path, std::string& Text) {
  // Opening at the end makes tellg the file size. Binary mode matters as well: translated line
  // ends would make the number of characters read differ from that size.
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  if (!In) return TDxfFileRead::CannotOpen;
  const std::streamoff Size = In.tellg();
  if (Size < 0) return TDxfFileRead::CannotRead;
  std::string Buffer(static_cast<std::size_t>(Size), '\0');
  In.seekg(0);
  if (!In.read(Buffer.data(), Size)) return TDxfFileRead::CannotRead;
  // Text is replaced only after the whole file has been read, so the caller's string survives a
  // failure. An empty file counts as done and gives an empty text.
  Text = std::move(Buffer);
  return TDxfFileRead::Done;
}

// Pads to three columns on the left: 0 becomes "  0" and 10 becomes " 10", while 1000 stays as it
// is. ParseCode strips the padding again on reading.
std::string DxfCodeText(Integer Code) {
  std::string C = IntToStr(Code);
  if (C.size() < 3) C.insert(0, 3 - C.size(), ' ');
  return C;
}

// Header variables come as a group 9 with the name, followed by groups holding the value. Var
// carries that name from one call to the next, so the caller must pass the same string for the
// whole header. Groups of variables other than the two extents are ignored.
void DxfHeaderGroup(std::string& Var, Integer Code, const std::string& Value,
                    Extended (*ToFloat)(const std::string&), TVektor& ExtMin, TVektor& ExtMax) {
  if (Code == 9) {
    Var = Value;
    return;
  }
  TVektor* V = Var == "$EXTMIN" ? &ExtMin : Var == "$EXTMAX" ? &ExtMax : nullptr;
  if (!V) return;
  if (Code == 10) V->x = ToFloat(Value);
  if (Code == 20) V->y = ToFloat(Value);
  if (Code == 30) V->z = ToFloat(Value);
}

// ------------------------------------------------------------------- scale

TVektor TScale::Apply(const TVektor& P) const {
  TVektor Q{Base.x + (P.x - Base.x) * FactorX, Base.y + (P.y - Base.y) * FactorY,
            Base.z + (P.z - Base.z) * FactorZ};
  // Angle is in degrees and GradPi turns it into radians. Scaling comes before the rotation; with
  // unequal factors the other order would stretch along different axes and give another shape.
  if (Angle != 0) Q = DrehVektor(Angle * GradPi, Q, Base);
  return AddVektor(Q, Insertion);
}

// ----------------------------------------------------------------- entities

void TDxfItem::SetValue(Integer Code, std::string_view Text) {
  // End of the chain: derived classes handle their own codes and pass the rest down to here. Codes
  // that nobody takes are dropped without an error, so they are missing when the drawing is saved
  // again.
  switch (Code) {
    case 6: LineType.assign(Text); break;
    case 8: Layer.assign(Text); break;
    case 39: Thickness = DxfToFloat(Text); break;
    case 62: Color = DxfToInt(Text); break;
    case 210: Extrusion.x = DxfToFloat(Text); break;
    case 220: Extrusion.y = DxfToFloat(Text); break;
    case 230: Extrusion.z = DxfToFloat(Text); break;
    default:
      // The range test also bounds the index to 0..8; code 73, for example, lands in Flags[3].
      if (Code >= 70 && Code <= 78) Flags[Code - 70] = DxfToInt(Text);
      break;
  }
}

std::string TDxfItem::GetValue(Integer Code) const {
  switch (Code) {
    case 0: return EntityName();
    case 6: return LineType;
    case 8: {
      // Write leaves out groups with an empty value, so an item without a layer gets the name
      // ERROR to keep its layer group in the file.
      std::string L = Trim(Layer);
      return L.empty() ? "ERROR" : L;
    }
    case 39: return DxfFloatText(Thickness);
    case 62: return IntToStr(Color);
    case 210: return DxfFloatText(Extrusion.x);
    case 220: return DxfFloatText(Extrusion.y);
    case 230: return DxfFloatText(Extrusion.z);
    default:
      // A zero flag gives an empty text and is therefore not written.
      if (Code >= 70 && Code <= 78 && Flags[Code - 70] != 0) return IntToStr(Flags[Code - 70]);
      return "";
  }
}

// Reads ahead to the group that starts the next entity and leaves it as the current one. Callers
// must look at the current group before reading on, or they would lose that entity. Derived
// versions run this first and then read what follows.
void TDxfItem::CreateFrom(TDxfFile& File) {
  for (;;) {
    File.ReadGroup();
    if (File.GroupCode() == 0) return;
    SetValue(File.GroupCode(), File.GroupValue());
  }
}

// Default for item types without a picture of their own: they are kept and written but leave no
// mark on a target.
void TDxfItem::Draw(TDxfFile&, TDxfTarget&, const TScale&) const {}

void TDxfItem::Write(TDxfFile& File) const {
  // Ascending codes, except that the Y and Z of a point (20..28, 30..38)
  // follow its X (10..18) at once: DXF readers expect a point's groups
  // together.
  auto Put = [&](Integer Code) {
    // An empty text from GetValue means the item has no such group.
    std::string V = GetValue(Code);
    if (!V.empty()) File.WriteGroup(Code, V);
  };
  // Code 0 comes first, so the entity name opens the item. A line then writes its points as 10,
  // 20, 30, 11, 21, 31, each triple from one pass of the loop, which is why the second and third
  // coordinates are skipped when their own numbers come up.
  for (Integer Code = 0; Code <= 999; ++Code) {
    if ((Code >= 20 && Code <= 28) || (Code >= 30 && Code <= 38)) continue;
    Put(Code);
    if (Code >= 10 && Code <= 18) {
      Put(Code + 10);
      Put(Code + 20);
    }
  }
}

Integer TDxfItem::FeedFromLayer() const {
  // Only the first character counts: "3MILL" gives 3, "12" gives 1, and "MILL", " 3" or an empty
  // layer gives 0.
  if (Layer.empty() || Layer[0] < '0' || Layer[0] > '9') return 0;
  return Layer[0] - '0';
}

void TDxf1Point::SetValue(Integer Code, std::string_view Text) {
  switch (Code) {
    case 10: Point.x = DxfToFloat(Text); break;
    case 20: Point.y = DxfToFloat(Text); break;
    case 30: Point.z = DxfToFloat(Text); break;
    default: TDxfItem::SetValue(Code, Text);
  }
}

std::string TDxf1Point::GetValue(Integer Code) const {
  switch (Code) {
    case 10: return DxfFloatText(Point.x);
    case 20: return DxfFloatText(Point.y);
    case 30: return DxfFloatText(Point.z);
    default: return TDxfItem::GetValue(Code);
  }
}

// The second point uses the first one's codes plus one. Everything else falls through TDxf1Point
// to TDxfItem, so a code handled here hides the same code further down.
void TDxf2Point::SetValue(Integer Code, std::string_view Text) {
  switch (Code) {
    case 11: Point2.x = DxfToFloat(Text); break;
    case 21: Point2.y = DxfToFloat(Text); break;
    case 31: Point2.z = DxfToFloat(Text); break;
    default: TDxf1Point::SetValue(Code, Text);
  }
}

std::string TDxf2Point::GetValue(Integer Code) const {
  switch (Code) {
    case 11: return DxfFloatText(Point2.x);
    case 21: return DxfFloatText(Point2.y);
    case 31: return DxfFloatText(Point2.z);
    default: return TDxf1Point::GetValue(Code);
  }
}

void TDxfLine::Draw(TDxfFile&, TDxfTarget& Target, const TScale& Scale) const {
  Target.Line(*this, Scale.Apply(Point), Scale.Apply(Point2));
}

void TDxfPoint::SetValue(Integer Code, std::string_view Text) {
  if (Code == 50)
    Angle = DxfToFloat(Text);
  else
    TDxf1Point::SetValue(Code, Text);
}

std::string TDxfPoint::GetValue(Integer Code) const {
  return Code == 50 ? DxfFloatText(Angle) : TDxf1Point::GetValue(Code);
}

void TDxfCircle::SetValue(Integer Code, std::string_view Text) {
  if (Code == 40)
    Radius = DxfToFloat(Text);
  else
    TDxf1Point::SetValue(Code, Text);
}

std::string TDxfCircle::GetValue(Integer Code) const {
  return Code == 40 ? DxfFloatText(Radius) : TDxf1Point::GetValue(Code);
}

void TDxfCircle::Draw(TDxfFile&, TDxfTarget& Target, const TScale& Scale) const {
  // FactorX alone sizes the radius, so a circle stays a circle even when the three factors differ.
  Target.Circle(*this, Scale.Apply(Point), Scale.FactorX * Radius);
}

void TDxfArc::SetValue(Integer Code, std::string_view Text) {
  switch (Code) {
    case 50: StartAngle = DxfToFloat(Text); break;
    case 51: EndAngle = DxfToFloat(Text); break;
    default: TDxfCircle::SetValue(Code, Text);
  }
}

std::string TDxfArc::GetValue(Integer Code) const {
  switch (Code) {
    case 50: return DxfFloatText(StartAngle);
    case 51: return DxfFloatText(EndAngle);
    default: return TDxfCircle::GetValue(Code);
  }
}

Extended TDxfArc::Sweep() const {
  // Arcs run counter-clockwise from start to end, so an arc across the zero direction has a
  // smaller end angle: 350 to 10 gives -340, plus 360 makes 20 degrees. Equal angles give a sweep
  // of 0. The result is in radians.
  Extended S = EndAngle - StartAngle;
  if (S < 0) S += 360;
  return S * GradPi;
}

void TDxfArc::Draw(TDxfFile&, TDxfTarget& Target, const TScale& Scale) const {
  // The insertion's rotation moves the centre only; the angles stay as stored.
  TVektor C = Scale.Apply(Point);
  // The same scaled radius goes to the target and places the start point, so centre, start and
  // radius agree with each other.
  Extended R = Scale.FactorX * Radius;
  Target.Arc(*this, C, AddPolar(C, R, StartAngle * GradPi), R, Sweep());
}

void TDxfVertex::SetValue(Integer Code, std::string_view Text) {
  if (Code == 42)
    Bulge = DxfToFloat(Text);
  else
    TDxf1Point::SetValue(Code, Text);
}

std::string TDxfVertex::GetValue(Integer Code) const {
  return Code == 42 ? DxfFloatText(Bulge) : TDxf1Point::GetValue(Code);
}

// The polyline's own groups end at the first code 0, usually a VERTEX. Each vertex again stops on
// the next code 0, so the loop must not read another group after it. SEQEND stays the current
// group for the caller to pass over; if it is missing, ReadGroup fails at the end of the text.
void TDxfPolyline::CreateFrom(TDxfFile& File) {
  TDxfItem::CreateFrom(File);
  while (!File.AtGroup(0, "SEQEND")) {
    if (File.AtGroup(0, "VERTEX")) {
      // Vertices count like entities, so one endless polyline cannot get round the limit on a
      // picture's size.
      File.CountEntity();
      auto V = std::make_unique<TDxfVertex>();
      V->CreateFrom(File);
      Vertices.push_back(std::move(V));
    } else {
      File.ReadGroup();
    }
  }
}

void TDxfPolyline::Draw(TDxfFile&, TDxfTarget& Target, const TScale& Scale) const {
  if (Vertices.empty()) return;
  // A vertex's bulge shapes the segment that leaves it, so drawing carries the previous point
  // together with its bulge. The first call of Segment meets its own starting point, draws nothing
  // and only sets this state.
  Extended PolyBulge = Vertices.front()->Bulge;
  TVektor PolyPoint = Scale.Apply(Vertices.front()->Point);
  auto Segment = [&](const TDxfVertex& V) {
    TVektor Q = Scale.Apply(V.Point);
    // Segments without length in x and y are left out; z is not compared.
    if (std::fabs(PolyPoint.x - Q.x) > 1e-8L || std::fabs(PolyPoint.y - Q.y) > 1e-8L) {
      TVektor M;
      Extended R = 0;
      // The bulge is the tangent of a quarter of the arc's angle: 1 gives 4 * atan(1) = pi, a half
      // circle, and a negative bulge turns clockwise.
      Extended Sweep = 4 * std::atan(PolyBulge);
      // When no arc centre can be found, the segment is drawn as a straight line instead.
      if (PolyBulge != 0 && BogenMittelpunkt(PolyPoint, Q, Sweep, M, R))
        Target.Arc(*this, M, PolyPoint, R, Sweep);
      else
        Target.Line(*this, PolyPoint, Q);
    }
    PolyPoint = Q;
    PolyBulge = V.Bulge;
  };
  for (const auto& V : Vertices) Segment(*V);
  // The closing segment returns to the first vertex and uses the last vertex's bulge.
  if (Closed()) Segment(*Vertices.front());
}

// The vertices follow the polyline's own groups, and the SEQEND is what CreateFrom waits for when
// the file is read again.
void TDxfPolyline::Write(TDxfFile& File) const {
  TDxfItem::Write(File);
  for (const auto& V : Vertices) V->Write(File);
  File.WriteGroup(0, "SEQEND");
}

void TDxfBlock::SetValue(Integer Code, std::string_view Text) {
  if (Code == 2)
    Name.assign(Text);
  else
    TDxf1Point::SetValue(Code, Text);
}

std::string TDxfBlock::GetValue(Integer Code) const {
  return Code == 2 ? Name : TDxf1Point::GetValue(Code);
}

// The block's own groups end at its first entity, and ReadEntities goes on from there. ENDBLK
// remains the current group, and ReadBlocks skips it.
void TDxfBlock::CreateFrom(TDxfFile& File) {
  TDxfItem::CreateFrom(File);
  File.ReadEntities(Items, "ENDBLK");
}

void TDxfBlock::Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const {
  // With bit 64 of group 70 set, the block draws nothing, although its insertion has already been
  // charged by EnterBlock.
  if (Flags[0] & 64) return;
  for (const auto& I : Items) I->Draw(File, Target, Scale);
}

void TDxfBlock::Write(TDxfFile& File) const {
  TDxfItem::Write(File);
  for (const auto& I : Items) I->Write(File);
  File.WriteGroup(0, "ENDBLK");
}

void TDxfInsert::SetValue(Integer Code, std::string_view Text) {
  switch (Code) {
    case 2: BlockName.assign(Text); break;
    case 41: ScaleX = DxfToFloat(Text); break;
    case 42: ScaleY = DxfToFloat(Text); break;
    case 43: ScaleZ = DxfToFloat(Text); break;
    case 44: ColumnSpacing = DxfToFloat(Text); break;
    case 45: RowSpacing = DxfToFloat(Text); break;
    case 50: Rotation = DxfToFloat(Text); break;
    // Codes 70 and 71 mean columns and rows for an insert. They are caught here and do not reach
    // the Flags of the base class; GetValue mirrors this for writing.
    case 70: Columns = DxfToInt(Text); break;
    case 71: Rows = DxfToInt(Text); break;
    default: TDxf1Point::SetValue(Code, Text);
  }
}

std::string TDxfInsert::GetValue(Integer Code) const {
  switch (Code) {
    case 2: return BlockName;
    case 41: return DxfFloatText(ScaleX);
    case 42: return DxfFloatText(ScaleY);
    case 43: return DxfFloatText(ScaleZ);
    case 44: return DxfFloatText(ColumnSpacing);
    case 45: return DxfFloatText(RowSpacing);
    case 50: return DxfFloatText(Rotation);
    case 70: return Columns != 0 ? IntToStr(Columns) : "";
    case 71: return Rows != 0 ? IntToStr(Rows) : "";
    default: return TDxf1Point::GetValue(Code);
  }
}

void TDxfInsert::Draw(TDxfFile& File, TDxfTarget& Target, const TScale&) const {
  // An insert whose block is not defined draws nothing and is no error.
  const TDxfBlock* Block = File.FindBlock(BlockName);
  if (!Block) return;
  // The placement is the insert's own; an outer insertion is not composed
  // with it. Columns and rows are not repeated.
  TScale S;
  S.Base = Block->Point;
  S.Insertion = Point;
  S.FactorX = ScaleX;
  S.FactorY = ScaleY;
  S.FactorZ = ScaleZ;
  S.Angle = Rotation;
  // Stays outside the try: EnterBlock throws before it pushes the block, so there would be nothing
  // to leave. Once it has returned, LeaveBlock must run on both ways out, or a later insert of
  // this block would look like a cycle.
  File.EnterBlock(*Block);
  try {
    Block->Draw(File, Target, S);
  } catch (...) {
    File.LeaveBlock(*Block);
    throw;
  }
  File.LeaveBlock(*Block);
}

// --------------------------------------------------------------------- file

TDxfFile::TDxfFile() = default;
TDxfFile::~TDxfFile() = default;

// The index holds positions in FBlocks, so the two must be emptied together. The contour is
// cleared but not destroyed, which keeps references from GetKontur valid.
void TDxfFile::Clear() {
  FItems.clear();
  FBlocks.clear();
  FBlockIndex.clear();
  ExtMin = NullVektor;
  ExtMax = NullVektor;
  if (FKontur) FKontur->Clear();
}

// An entry in the colour map wins over the built-in table. If the entry exists but cannot be read,
// the colour is black and the table is not consulted; a number without an entry goes to the table.
TColor TDxfFile::ColorOf(Integer Number) const {
  if (DxfColorMap) {
    std::string V = DxfColorMap->Values(IntToStr(Number));
    if (!V.empty()) {
      TColor C = clBlack;
      return TextToColor(V, C) ? C : clBlack;
    }
  }
  switch (Number) {
    case 0: return clWhite;
    case 1: return clRed;
    case 2: return clYellow;
    case 3: return clGreen;
    case 4: return clMaroon;
    case 5: return clBlue;
    case 6: return clPurple;
    case 8: return clGray;
    case 9: return clSilver;
    default: return clBlack;
  }
}

// The position in this list is cast straight to TPenStyle, so its order must match the
// enumeration. Unknown names give a solid line.
TPenStyle TDxfFile::LineTypeOf(const std::string& Name) const {
  static const char* const Names[] = {"CONTINUOUS", "DASH", "DOT", "DASHDOT", "DASHDOTDOT",
                                      "CLEAR"};
  std::string U = UpperCase(Name);
  for (int I = 0; I < 6; ++I)
    if (U == Names[I]) return static_cast<TPenStyle>(I);
  return psSolid;
}

// FLine counts the lines read so far, so the message names the last line taken from the text.
void TDxfFile::Fail(const std::string& What) const {
  throw EDxfFileError("DXF file \"" + NameAsText(FFileName) + "\", line " + IntToStr(FLine) + ": " + What);
}

// Moves to the next code and value pair. FCode and FValue change only once both lines have been
// read, and they stay current until the next call. Running out of text throws, which is what ends
// the search loops of the loaders when a closing group is missing.
void TDxfFile::ReadGroup() {
  // Lines are views into the file's text; nothing is copied per group.
  auto NextLine = [this](std::string_view& Line) {
    if (!DxfNextLine(FData, FPos, Line)) return false;
    ++FLine;
    return true;
  };
  for (;;) {
    std::string_view CodeLine;
    if (!NextLine(CodeLine)) Fail("unexpected end of file (no EOF group)");
    Integer Code = 0;
    if (!ParseCode(CodeLine, Code)) {
      // Shows at most 40 characters, since a file that is not DXF may have very long lines.
      std::string Shown(CodeLine.substr(0, 40));
      if (CodeLine.size() > 40) Shown += "...";
      Fail("group code expected, found \"" + Shown + "\"");
    }
    std::string_view Value;
    if (!NextLine(Value)) Fail("unexpected end of file (value of group " + IntToStr(Code) +
                               " missing)");
    // Group 999 is a comment in DXF, so the loop goes straight on and callers do not see it.
    if (Code == 999) continue;
    FCode = Code;
    FValue = Value;
    return;
  }
}

// One count covers blocks, entities and vertices of the whole load; LoadFromFile sets it back to
// zero.
void TDxfFile::CountEntity() {
  if (++FReadCount > MaxDxfPictureElements)
    Fail("more than " + IntToStr(static_cast<Int64>(MaxDxfPictureElements)) +
         " entities and vertices, more than a picture may have");
}

void TDxfFile::SkipToEntity() {
  // Reads at least one group, so a caller already standing on a code 0 gets past it instead of
  // staying there.
  do ReadGroup();
  while (FCode != 0);
}

// Starts from the group that closed the previous section. Anything but a SECTION followed by its
// name is reported as "EOF" and ends the load.
std::string TDxfFile::NextSection() {
  SkipToEntity();
  if (FValue == "SECTION") {
    ReadGroup();
    if (FCode == 2) return std::string(FValue);
  }
  return "EOF";
}

void TDxfFile::ReadHeader() {
  std::string Var;
  for (;;) {
    ReadGroup();
    // Any code 0 ends the header. The name of the last variable lives in Var across the groups in
    // between.
    if (FCode == 0 || FValue == "ENDSEC") return;
    // The header is read as text groups; the view-taking reader needs the lambda.
    DxfHeaderGroup(Var, FCode, std::string(FValue),
                   [](const std::string& T) { return DxfToFloat(T); }, ExtMin, ExtMax);
  }
}

void TDxfFile::ReadBlocks() {
  // On entry the current group is the section name, so the first pass merely skips to the next
  // code 0. After a block the current group is its ENDBLK, which is skipped in the same way.
  while (!AtGroup(0, "ENDSEC")) {
    if (AtGroup(0, "BLOCK")) {
      CountEntity();
      auto B = std::make_unique<TDxfBlock>();
      B->CreateFrom(*this);
      PutBlock(std::move(B));
    } else {
      SkipToEntity();
    }
  }
}

// Serves both the ENTITIES section and the inside of a block; EndName tells where to stop. It
// looks at the current group before reading, because each item leaves the start of the next one
// there.
void TDxfFile::ReadEntities(std::vector<std::unique_ptr<TDxfItem>>& List, const char* EndName) {
  while (!AtGroup(0, EndName)) {
    if (FCode != 0) {
      SkipToEntity();
      continue;
    }
    std::unique_ptr<TDxfItem> Item;
    if (FValue == "LINE" || FValue == "3DLINE")
      Item = std::make_unique<TDxfLine>();
    else if (FValue == "POINT")
      Item = std::make_unique<TDxfPoint>();
    else if (FValue == "CIRCLE")
      Item = std::make_unique<TDxfCircle>();
    else if (FValue == "ARC")
      Item = std::make_unique<TDxfArc>();
    else if (FValue == "POLYLINE")
      Item = std::make_unique<TDxfPolyline>();
    else if (FValue == "INSERT")
      Item = std::make_unique<TDxfInsert>();
    if (Item) {
      CountEntity();
      Item->CreateFrom(*this);
      List.push_back(std::move(Item));
    } else if (FValue == "ATTRIB") {
      do ReadGroup();
      while (!AtGroup(0, "SEQEND"));
    } else {
      SkipToEntity();
    }
  }
}

bool TDxfFile::LoadFromFile(const std::string& FileName) {
  std::string Name = FileName;
  if (ExtractFileExt(Name).empty()) Name += ".DXF";
  // A missing file is reported by false, with the loaded content untouched. A file that exists but
  // is too large, unreadable or broken throws.
  if (!FileExists(Name)) return false;
  const std::string Path = ResolvePath(Name);
  std::error_code Ec;
  const std::uintmax_t Size = std::filesystem::file_size(Path, Ec);
  // Checked before reading, so an oversized file costs no memory. If the size cannot be
  // determined, the read goes ahead and reports its own failure.
  if (!Ec && Size > MaxDxfPictureBytes)
    throw EDxfFileError("DXF file \"" + NameAsText(Name) + "\" has " + IntToStr(static_cast<Int64>(Size)) +
                        " bytes, more than a picture may have (" +
                        IntToStr(static_cast<Int64>(MaxDxfPictureBytes)) + ")");
  std::string Text;
  switch (DxfReadWholeFile(Path, Text)) {
    case TDxfFileRead::CannotOpen: throw EDxfFileError("DXF file \"" + NameAsText(Name) + "\" cannot be opened");
    case TDxfFileRead::CannotRead: throw EDxfFileError("DXF file \"" + NameAsText(Name) + "\" cannot be read");
    case TDxfFileRead::Done: break;
  }

  // Read into fresh containers; the old content comes back when the file
  // turns out to be broken.
  auto OldItems = std::move(FItems);
  auto OldBlocks = std::move(FBlocks);
  auto OldIndex = std::move(FBlockIndex);
  TVektor OldMin = ExtMin, OldMax = ExtMax;
  FItems.clear();
  FBlocks.clear();
  FBlockIndex.clear();
  ExtMin = ExtMax = NullVektor;
  FFileName = Name;
  FData = std::move(Text);
  FPos = 0;
  FLine = 0;
  // -1 stands for no group yet, so a test for a code 0 group cannot match before the first read.
  FCode = -1;
  FValue = {};
  FReadCount = 0;
  // Entities take about a hundred bytes of text or more each.
  FItems.reserve(FData.size() / 128);
  try {
    // The section readers stop on the ENDSEC, and NextSection goes on from there. Sections of
    // other names are read group by group up to their ENDSEC and dropped.
    for (std::string S = NextSection(); S != "EOF"; S = NextSection()) {
      if (S == "HEADER")
        ReadHeader();
      else if (S == "BLOCKS")
        ReadBlocks();
      else if (S == "ENTITIES")
        ReadEntities(FItems, "ENDSEC");
      else
        do ReadGroup();
        while (!AtGroup(0, "ENDSEC"));
    }
  } catch (...) {
    FItems = std::move(OldItems);
    FBlocks = std::move(OldBlocks);
    FBlockIndex = std::move(OldIndex);
    ExtMin = OldMin;
    ExtMax = OldMax;
    // FValue is a view into FData, so it is reset before the text is released. The same holds
    // after a successful load.
    FValue = {};
    FData.clear();
    throw;
  }
  FValue = {};
  FData.clear();
  FData.shrink_to_fit();
  FItems.shrink_to_fit();
  // GetKontur compares only the element count with the item count, so an old contour of equal size
  // would pass for the new picture if it were not cleared.
  if (FKontur) FKontur->Clear();
  return true;
}

void TDxfFile::WriteGroup(Integer Code, const std::string& Value) {
  // FOut is set only while SaveToFile runs; at other times writing has no effect.
  if (!FOut) return;
  FOut->Add(DxfCodeText(Code));
  // A line break inside a value would split the group and spoil the file.
  std::string V = Value;
  std::replace(V.begin(), V.end(), '\r', ' ');
  std::replace(V.begin(), V.end(), '\n', ' ');
  FOut->Add(V);
}

void TDxfFile::SaveToFile(const std::string& FileName) {
  std::string Name = FileName;
  if (ExtractFileExt(Name).empty()) Name += ".DXF";
  TStringList Lines;
  // Points at a local list, so it must be reset both on an exception and on the normal way out,
  // before the list is destroyed.
  FOut = &Lines;
  try {
    WriteGroup(0, "SECTION");
    WriteGroup(2, "HEADER");
    // The header is written empty: the extents are not saved.
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "SECTION");
    WriteGroup(2, "BLOCKS");
    for (const auto& B : FBlocks) B->Write(*this);
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "SECTION");
    WriteGroup(2, "ENTITIES");
    for (const auto& I : FItems) I->Write(*this);
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "EOF");
  } catch (...) {
    FOut = nullptr;
    throw;
  }
  FOut = nullptr;
  // CR LF lines, the whole file at once, so a failed write keeps the old
  // file.
  Lines.SaveToFile(ResolvePath(Name));
}

void TDxfFile::Draw(TRealWorld& World) {
  TPen& Pen = World.GetPen();
  // Colour and style are starting values that the target sets again for each primitive. The copy
  // mode and the clear brush hold for the whole pass.
  Pen.Color = clBlack;
  Pen.Style = psSolid;
  Pen.Mode = pmCopy;
  World.GetBrush().Style = bsClear;
  TWorldTarget T(*this, World);
  DrawTo(T);
}

namespace {
// What drawing the entities costs before any block is expanded: one per
// entity, a polyline one per vertex as well.
std::size_t DrawWorkOf(const std::vector<std::unique_ptr<TDxfItem>>& Items) {
  // A polyline with five vertices costs 6. An insert costs 1 here; the content of its block is
  // charged by EnterBlock.
  std::size_t Work = Items.size();
  for (const auto& Item : Items)
    if (const auto* P = dynamic_cast<const TDxfPolyline*>(Item.get())) Work += P->Vertices.size();
  return Work;
}
}  // namespace

void TDxfFile::DrawTo(TDxfTarget& Target) {
  // Both start afresh for each pass: FDrawing is the stack of blocks being expanded, and FDrawWork
  // is the running total that EnterBlock adds to.
  FDrawing.clear();
  FDrawWork = DrawWorkOf(FItems);
  if (FDrawWork > MaxDxfPictureElements) {
    const std::string Where =
        FFileName.empty() ? std::string("DXF picture") : "DXF file \"" + NameAsText(FFileName) + "\"";
    throw EDxfFileError(Where + ": more than " +
                        IntToStr(static_cast<Int64>(MaxDxfPictureElements)) + " entities to draw");
  }
  for (const auto& I : FItems) I->Draw(*this, Target, FScale);
}

void TDxfFile::DrawTo(TKontur& Target) {
  TKonturTarget T(*this, Target);
  DrawTo(T);
}

void TDxfFile::DrawTo(IDxfNcTarget& Target) {
  TNcTarget T(Target);
  DrawTo(T);
}

void TDxfFile::AddItem(std::unique_ptr<TDxfItem> Item) {
  if (!Item) return;
  if (auto* B = dynamic_cast<TDxfBlock*>(Item.get())) {
    // Takes over ownership from the general pointer so that the block goes to the block table and
    // not among the drawn items. A null item is ignored earlier.
    Item.release();
    PutBlock(std::unique_ptr<TDxfBlock>(B));
  } else {
    FItems.push_back(std::move(Item));
  }
}

void TDxfFile::PutBlock(std::unique_ptr<TDxfBlock> Block) {
  // Block names compare without case; a later definition replaces an
  // earlier one of the same name.
  std::string Key = UpperCase(Block->Name);
  auto It = FBlockIndex.find(Key);
  if (It != FBlockIndex.end()) {
    // The new block takes the old one's place, so the positions in the index stay right. The old
    // block is destroyed, and pointers to it from FindBlock become invalid.
    FBlocks[It->second] = std::move(Block);
  } else {
    FBlockIndex.emplace(Key, FBlocks.size());
    FBlocks.push_back(std::move(Block));
  }
}

TDxfBlock* TDxfFile::FindBlock(const std::string& Name) const {
  // The file keeps ownership of the result; null means that no block has this name.
  auto It = FBlockIndex.find(UpperCase(Name));
  return It == FBlockIndex.end() ? nullptr : FBlocks[It->second].get();
}

void TDxfFile::EnterBlock(const TDxfBlock& Block) {
  std::string Where = FFileName.empty() ? std::string("DXF picture") : "DXF file \"" + NameAsText(FFileName) + "\"";
  // Compares by address against the blocks now being expanded. The same block inserted twice side
  // by side is allowed, because LeaveBlock has removed it before the second insertion.
  if (std::find(FDrawing.begin(), FDrawing.end(), &Block) != FDrawing.end())
    throw EDxfFileError(Where + ": block \"" + Block.Name + "\" inserts itself");
  if (FDrawing.size() >= MaxNesting)
    throw EDxfFileError(Where + ": blocks nested too deep at block \"" + Block.Name + "\"");
  // Every insertion draws the whole block again, and a polyline draws an
  // element per vertex: a block of one long polyline costs what a block of
  // as many lines does. Charged before the block is drawn, so a picture that
  // expands too far stops before its elements are built.
  FDrawWork += DrawWorkOf(Block.Items);
  if (FDrawWork > MaxDxfPictureElements)
    throw EDxfFileError(Where + ": block insertions expand to more than " +
                        IntToStr(static_cast<Int64>(MaxDxfPictureElements)) + " entities");
  FDrawing.push_back(&Block);
}

void TDxfFile::LeaveBlock(const TDxfBlock& Block) {
  // Takes the block off only when it is on top, so calls must nest in reverse order of EnterBlock.
  if (!FDrawing.empty() && FDrawing.back() == &Block) FDrawing.pop_back();
}

// Swaps and turns the axes for the given face after reversing z. The point (1, 2, 3) becomes (-2,
// -3, -1) on face 1 and (-1, 2, 3) on face 5. For an unknown face the point comes back unchanged,
// with z not reversed.
TVektor TDxfFile::ToFaceCoordinates(Integer Face, const TVektor& P) const {
  const Extended X = P.x, Y = P.y, Z = -P.z;
  switch (Face) {
    case 0: return TVektor{X, Y, Z};
    case 1: return TVektor{-Y, Z, -X};
    case 2: return TVektor{-X, Z, Y};
    case 3: return TVektor{Y, Z, X};
    case 4: return TVektor{X, Z, -Y};
    case 5: return TVektor{-X, Y, -Z};
    default: return P;
  }
}

TKontur& TDxfFile::GetKontur() {
  // Built on first use and drawn again whenever its element count differs from the number of
  // items. The file owns it, so the reference must not outlive the file.
  if (!FKontur) FKontur = std::make_unique<TKontur>();
  if (FKontur->Size() != static_cast<Integer>(FItems.size())) {
    FKontur->Clear();
    DrawTo(*FKontur);
  }
  return *FKontur;
}

// ------------------------------------------------------------ free functions

std::unique_ptr<TKontur> LoadDxfKontur(const std::string& FileName) {
  TDxfFile F;
  if (!F.LoadFromFile(FileName)) return nullptr;
  auto K = std::make_unique<TKontur>();
  // The contour belongs to the local file object, so it is assigned to a new one before that
  // object goes. Null means the file is missing; a broken file throws.
  K->Assign(&F.GetKontur());
  return K;
}

namespace {

// One composition of a picture from the settings: each DXF file is read
// once, and every section's size is known before anything is built.
struct TPictureWork {
  // One object serves measuring and building, so the images read for the first are used again by
  // the second.
  explicit TPictureWork(TCustomIniFile& AIni) : Ini(AIni) {}
  TCustomIniFile& Ini;
  // Picture of each image file by its full name; null when it is missing.
  std::map<std::string, std::unique_ptr<TKontur>> Files;
  struct TSize {
    std::uint64_t Elements = 0;   // in the section's finished picture
    std::uint64_t Expansion = 0;  // sub-pictures and their elements moved up into it, all levels
  };
  std::map<std::string, TSize> Sizes;  // by upper-cased section name
  std::vector<std::string> Open;       // sections being measured, outermost first
};

const TKontur* ImageOf(TPictureWork& W, const std::string& Section) {
  const std::string Image = W.Ini.ReadString(Section, "Image", "");
  if (Image.empty()) return nullptr;
  const std::string Name = MakeAbsolutePath(Image, ConfDXFDir);
  auto It = W.Files.find(Name);
  // A missing file is stored as null, so it is looked for only once. The map keeps ownership, and
  // the pointer returned lives as long as W.
  if (It == W.Files.end()) It = W.Files.emplace(Name, LoadDxfKontur(Name)).first;
  return It->second.get();
}

// The sections named by the numbered keys 1..Count, in number order. Only
// keys that exist can name a picture, so those are walked instead of every
// number up to Count.
std::vector<std::string> PartsOf(TCustomIniFile& Ini, const std::string& Section) {
  const Integer Count = Ini.ReadInteger(Section, "Count", 0);
  std::vector<Integer> Numbers;
  if (Count > 0) {
    TStringList Keys;
    Ini.ReadSection(Section, Keys);
    for (int I = 0; I < Keys.Count(); ++I) {
      Integer N = 0;
      // The last test drops other spellings such as "01", because the value is later fetched under
      // IntToStr(N). With Count 3, the keys "1", "3", "01" and "7" give the numbers 1 and 3.
      if (TryStrToInt(Keys[I], N) && N >= 1 && N <= Count && IntToStr(N) == Keys[I])
        Numbers.push_back(N);
    }
    // Sorting by number puts 10 after 2 whatever the order in the file, and keys that occur twice
    // count once.
    std::sort(Numbers.begin(), Numbers.end());
    Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  }
  std::vector<std::string> Parts;
  Parts.reserve(Numbers.size());
  for (Integer N : Numbers) Parts.push_back(Ini.ReadString(Section, IntToStr(N), ""));
  return Parts;
}

// Sizes a section's picture without building it; refuses cycles, deep
// nesting and a composition that expands beyond MaxDxfPictureElements
// however it gets there (a section naming one part many times over several levels
// multiplies without limit).
TPictureWork::TSize MeasureSection(TPictureWork& W, const std::string& Section) {
  // Sections compare without case, as the settings file does.
  const std::string Key = UpperCase(Section);
  // A section used in several places is measured once. Only finished sections are stored here, so
  // one still being measured falls through to the cycle test.
  if (auto It = W.Sizes.find(Key); It != W.Sizes.end()) return It->second;
  const std::string Where = "Settings file \"" + NameAsText(W.Ini.FileName) + "\": picture section";
  if (std::find(W.Open.begin(), W.Open.end(), Key) != W.Open.end())
    throw EDxfFileError(Where + " \"" + Section + "\" names itself through its numbered keys");
  if (W.Open.size() >= MaxNesting)
    throw EDxfFileError(Where + "s nested too deep at \"" + Section + "\"");
  // Marks the section as being measured until its parts are done. After an exception the mark
  // remains, but W is local to LoadImageKontur and goes with it.
  W.Open.push_back(Key);
  TPictureWork::TSize Size;
  if (const TKontur* Image = ImageOf(W, Section))
    Size.Elements =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(Image->Size()), MaxDxfPictureElements + 1);
  for (const std::string& Part : PartsOf(W.Ini, Section)) {
    const TPictureWork::TSize Sub = MeasureSection(W, Part);
    // Each term stays at most MaxDxfPictureElements + 1, so the sums cannot wrap.
    Size.Elements = std::min<std::uint64_t>(Size.Elements + Sub.Elements, MaxDxfPictureElements + 1);
    // Counts the work of building, not the size of the result. If a section names twice a part
    // that holds an image of 10 elements and nothing else, each use adds 0 + 10 + 1, so Expansion
    // is 22 while Elements is 20.
    Size.Expansion += Sub.Expansion + Sub.Elements + 1;
    if (Size.Expansion > MaxDxfPictureElements)
      throw EDxfFileError(Where + " \"" + Section + "\" expands to more than " +
                          IntToStr(static_cast<Int64>(MaxDxfPictureElements)) + " entities");
  }
  W.Open.pop_back();
  W.Sizes.emplace(Key, Size);
  return Size;
}

// Has no guard of its own against cycles or size, so MeasureSection must have accepted the section
// first. Returns null when there is neither an image nor a positive Count.
std::unique_ptr<TKontur> BuildSection(TPictureWork& W, const std::string& Section) {
  std::unique_ptr<TKontur> Pic;
  if (const TKontur* Image = ImageOf(W, Section)) {
    Pic = std::make_unique<TKontur>();
    Pic->Assign(Image);
  }
  const std::vector<std::string> Parts = PartsOf(W.Ini, Section);
  // A positive Count alone gives a contour, possibly an empty one, even if none of the numbered
  // keys exists.
  if (W.Ini.ReadInteger(Section, "Count", 0) > 0 && !Pic) Pic = std::make_unique<TKontur>();
  for (const std::string& Part : Parts)
    if (auto Sub = BuildSection(W, Part)) Pic->AppendKontur(*Sub);
  if (Pic) {
    // Comes after the parts have been appended, so this section's rotation and shift apply to its
    // image and its parts together; a part has had its own by then. ImageRot is in degrees.
    Pic->SetRot(W.Ini.ReadFloat(Section, "ImageRot", 0) * Pi / 180);
    Pic->MoveDelta(TVektor{W.Ini.ReadFloat(Section, "ImageTransX", 0),
                           W.Ini.ReadFloat(Section, "ImageTransY", 0),
                           W.Ini.ReadFloat(Section, "ImageTransZ", 0)});
  }
  return Pic;
}

}  // namespace

std::unique_ptr<TKontur> LoadImageKontur(TCustomIniFile& Ini, const std::string& Section) {
  TPictureWork W(Ini);
  // Called for its checks and for the images it loads; the size itself is not needed. Cycles and
  // pictures that are too large throw here, before any contour is composed.
  MeasureSection(W, Section);
  return BuildSection(W, Section);
}

}  // namespace kl

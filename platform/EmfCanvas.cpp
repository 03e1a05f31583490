/*
 * Writes and reads enhanced metafile pictures. TMetafileCanvas appends drawing calls to FRecords
 * as little-endian records, and UsePen, UseBrush and UseFont first compare the canvas tools with
 * those last recorded, so that tool records appear only after a change. Finish closes the picture
 * and puts the header in front, because the header holds totals known only at the end.
 * DrawMetafile goes the other way: it checks the whole chain of records before drawing, then
 * replays them on another canvas with a table of objects by handle. Both directions share the
 * record numbers, NullPen and the Rop2 table, so their layouts must change together.
 */
#include "platform/EmfCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Record types of the format.
enum : std::uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_EOF = 14,
  EMR_SETPIXELV = 15, EMR_SETBKMODE = 18, EMR_SETROP2 = 20, EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_INTERSECTCLIPRECT = 30, EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43, EMR_LINETO = 54, EMR_SELECTCLIPRGN = 67, EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84
};
// The high bit marks a stock object, which needs no create record and cannot collide with the
// slots 1 to 6 used here.
constexpr std::uint32_t NullPen = 0x80000008u;
// 88 bytes of basic header, 12 for pixel format and OpenGL, and 8 for the size in micrometres.
// DrawMetafile asks for the first 88 only.
constexpr std::uint32_t HeaderSize = 108;
constexpr std::uint32_t Handles = 7;  // index 0 and two slots each for pen, brush, font
// The reference device: 96 pixels per inch.
constexpr Integer DeviceX = 1024, DeviceY = 768, MmX = 271, MmY = 203;

void Put32(std::string& S, std::uint32_t V) {
  // Low byte first, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) S += static_cast<char>((V >> (8 * i)) & 0xFF);
}
void PutI(std::string& S, Integer V) { Put32(S, static_cast<std::uint32_t>(V)); }
void Put16(std::string& S, std::uint16_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>(V >> 8);
}
void PutRect(std::string& S, Integer L, Integer T, Integer R, Integer B) {
  PutI(S, L);
  PutI(S, T);
  PutI(S, R);
  PutI(S, B);
}
// Record sizes must be multiples of four; DrawMetafile rejects a picture with any other size.
void Pad(std::string& S) {
  while (S.size() % 4) S += '\0';
}

// Windows-1252 text as UTF-16 code units.
std::u16string ToUtf16(const std::string& Win) {
  // Going through UTF-8 leaves at most three bytes per character, as Windows-1252 lies wholly
  // below U+10000. The euro sign 0x80 becomes E2 82 AC and then 0x20AC.
  const std::string U = Win1252ToUtf8(Win);
  std::u16string R;
  for (std::size_t i = 0; i < U.size();) {
    const unsigned char C = static_cast<unsigned char>(U[i]);
    char32_t Cp;
    int N;
    if (C < 0x80) { Cp = C; N = 1; }
    else if ((C >> 5) == 6) { Cp = C & 0x1F; N = 2; }
    else if ((C >> 4) == 14) { Cp = C & 0x0F; N = 3; }
    else { Cp = '?'; N = 1; }
    for (int k = 1; k < N && i + k < U.size(); ++k) Cp = (Cp << 6) | (U[i + k] & 0x3F);
    R += static_cast<char16_t>(Cp);
    i += N;
  }
  return R;
}

std::string FromUtf16(const std::u16string& W) {
  std::string U;
  for (char16_t C : W) {
    if (C < 0x80) {
      U += static_cast<char>(C);
    } else if (C < 0x800) {
      U += static_cast<char>(0xC0 | (C >> 6));
      U += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      U += static_cast<char>(0xE0 | (C >> 12));
      U += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      U += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Utf8ToWin1252(U);
}

void PutText(std::string& S, const std::u16string& W) {
  for (char16_t C : W) Put16(S, static_cast<std::uint16_t>(C));
}

// The raster operation of a pen mode, in the order of TPenMode.
constexpr std::uint32_t Rop2[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};

}  // namespace

// ---------------------------------------------------------------------------
// Writer

TMetafileCanvas::TMetafileCanvas(Integer Width, Integer Height, const std::string& Creator,
                                 const std::string& Description)
    : FWidth(Width), FHeight(Height), FCreator(Creator), FDescription(Description),
      FClip{0, 0, Width, Height} {}

// Nothing is written here: a picture is lost unless Finish or SaveToFile was called and its result
// kept.
TMetafileCanvas::~TMetafileCanvas() = default;

void TMetafileCanvas::Record(std::uint32_t Type, const std::string& Body) {
  // After Finish the records have already gone into FFile, so later ones are dropped.
  if (FDone) return;
  std::string R;
  Put32(R, Type);
  // The size counts the eight bytes of type and size too, which lets a reader step from record to
  // record.
  Put32(R, static_cast<std::uint32_t>(8 + Body.size()));
  R += Body;
  FRecords += R;
  ++FCount;
}

// Pens use slots 1 and 2, and FPenSlot starts at 2: the first pen is made in slot 1, the second in
// slot 2 with slot 1 deleted after it, the third in slot 1 again. The selected object is thus not
// deleted while in use, and seven handles suffice for the whole picture.
void TMetafileCanvas::NewObject(std::uint32_t Type, std::uint32_t& Slot, std::uint32_t First, bool HadOld,
                                const std::string& Body) {
  // Two slots per kind: the new object is made and selected before the old
  // one is deleted.
  const std::uint32_t New = Slot == First ? First + 1 : First;
  std::string B;
  Put32(B, New);
  Record(Type, B + Body);
  std::string S;
  Put32(S, New);
  Record(EMR_SELECTOBJECT, S);
  // The first object of a kind has no predecessor, and its starting slot value names a handle that
  // was not created.
  if (HadOld) {
    std::string D;
    Put32(D, Slot);
    Record(EMR_DELETEOBJECT, D);
  }
  Slot = New;
}

void TMetafileCanvas::UsePen() {
  // The mode is a record of its own and not part of the pen record, so it is compared and written
  // separately. The mask keeps the index inside the table.
  const std::uint32_t Rop = Rop2[Pen.Mode & 15];
  if (FRop != Rop) {
    std::string B;
    Put32(B, Rop);
    Record(EMR_SETROP2, B);
    FRop = Rop;
  }
  // FPen is empty until the first pen is recorded, and an empty optional equals no pen, so the
  // first call always writes one.
  if (FPen == Pen) return;
  std::string B;
  Put32(B, Pen.Style);
  PutI(B, Pen.Width);
  // The format stores the pen width as a point whose y is not used.
  PutI(B, 0);
  PutI(B, Pen.Color);
  NewObject(EMR_CREATEPEN, FPenSlot, 1, FPen.has_value(), B);
  FPen = Pen;
}

void TMetafileCanvas::UseBrush() {
  if (FBrush == Brush) return;
  std::string B;
  const bool Hatched = Brush.Style >= bsHorizontal;
  // The format numbers solid 0, hollow 1 and hatched 2; for a hatched brush the hatch number is
  // its distance from bsHorizontal, so the order of the styles matters.
  Put32(B, Brush.Style == bsSolid ? 0 : Brush.Style == bsClear ? 1 : 2);
  PutI(B, Brush.Color);
  Put32(B, Hatched ? Brush.Style - bsHorizontal : 0);
  NewObject(EMR_CREATEBRUSHINDIRECT, FBrushSlot, 3, FBrush.has_value(), B);
  FBrush = Brush;
}

void TMetafileCanvas::UseFont() {
  // The text background follows the brush: clear gives transparent mode 1, other styles give
  // opaque mode 2 in the brush colour. DrawMetafile passes over the background records, so on
  // replay the brush recorded here is what carries the background.
  UseBrush();
  const std::uint32_t Mode = Brush.Style == bsClear ? 1 : 2;
  if (FBkMode != Mode) {
    std::string B;
    Put32(B, Mode);
    Record(EMR_SETBKMODE, B);
    FBkMode = Mode;
  }
  // In transparent mode the colour has no effect, so a change waits until opaque text needs it.
  if (Mode == 2 && FBkColor != Brush.Color) {
    std::string B;
    PutI(B, Brush.Color);
    Record(EMR_SETBKCOLOR, B);
    FBkColor = Brush.Color;
  }
  if (FTextColor != Font.Color) {
    std::string B;
    PutI(B, Font.Color);
    Record(EMR_SETTEXTCOLOR, B);
    FTextColor = Font.Color;
  }
  if (FFont == Font) return;
  std::string B;
  // A negative height means the height of the characters without the leading. Size 10 gives 13.33
  // and is stored as -13; the reader turns 13 into 9.75 and rounds back to 10.
  PutI(B, -static_cast<Integer>(std::lround(Font.Size * 96.0 / 72.0)));  // character height
  PutI(B, 0);
  PutI(B, Font.Orientation);
  PutI(B, Font.Orientation);
  PutI(B, (Font.Style & fsBold) ? 700 : 400);
  B += static_cast<char>((Font.Style & fsItalic) ? 1 : 0);
  B += static_cast<char>((Font.Style & fsUnderline) ? 1 : 0);
  B += static_cast<char>((Font.Style & fsStrikeOut) ? 1 : 0);
  B += static_cast<char>(Font.Charset);
  B += std::string(4, '\0');  // precisions, quality, pitch
  // The name field is exactly 32 units, and cutting at 31 leaves room for the closing zero. With
  // it the record is 104 bytes long, the length DrawMetafile asks for.
  std::u16string Face = ToUtf16(Font.Name).substr(0, 31);
  Face.resize(32, u'\0');
  PutText(B, Face);
  NewObject(EMR_EXTCREATEFONTINDIRECTW, FFontSlot, 5, FFont.has_value(), B);
  FFont = Font;
}

namespace {
// FBounds starts inside out, with its left far to the right of its right, so the first point sets
// all four sides. Finish recognizes an untouched box by that.
void Extend(TRect& B, Integer X, Integer Y) {
  B.Left = std::min(B.Left, X);
  B.Top = std::min(B.Top, Y);
  B.Right = std::max(B.Right, X);
  B.Bottom = std::max(B.Bottom, Y);
}
}  // namespace

void TMetafileCanvas::MoveTo(Integer X, Integer Y) {
  std::string B;
  PutI(B, X);
  PutI(B, Y);
  Record(EMR_MOVETOEX, B);
  Extend(FBounds, X, Y);
}

void TMetafileCanvas::LineTo(Integer X, Integer Y) {
  // The tools must be recorded before the shape, since records take effect in file order.
  UsePen();
  std::string B;
  PutI(B, X);
  PutI(B, Y);
  Record(EMR_LINETO, B);
  Extend(FBounds, X, Y);
}

// The record carries its own colour, so neither pen nor brush is brought up to date.
void TMetafileCanvas::SetPixel(Integer X, Integer Y, TColor Color) {
  std::string B;
  PutI(B, X);
  PutI(B, Y);
  PutI(B, Color);
  Record(EMR_SETPIXELV, B);
  Extend(FBounds, X, Y);
}

void TMetafileCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  UsePen();
  UseBrush();
  std::string B;
  PutRect(B, X1, Y1, X2, Y2);
  Record(EMR_ELLIPSE, B);
  Extend(FBounds, X1, Y1);
  Extend(FBounds, X2, Y2);
}

void TMetafileCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  UsePen();
  UseBrush();
  std::string B;
  PutRect(B, X1, Y1, X2, Y2);
  Record(EMR_RECTANGLE, B);
  Extend(FBounds, X1, Y1);
  Extend(FBounds, X2, Y2);
}

void TMetafileCanvas::UsePoints(std::uint32_t Type, std::span<const TPoint> Points) {
  // Points[0] is read below, so an empty list must leave here; no record is written for it.
  if (Points.empty()) return;
  UsePen();
  // Lines and curves have no inside to fill, so only a polygon needs the brush.
  if (Type == EMR_POLYGON) UseBrush();
  TRect Bx{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& P : Points) Extend(Bx, P.X, P.Y);
  std::string B;
  // The box lands at byte 8 of the record, the count at 24 and the points from 28, the offsets at
  // which DrawMetafile reads them.
  PutRect(B, Bx.Left, Bx.Top, Bx.Right, Bx.Bottom);
  Put32(B, static_cast<std::uint32_t>(Points.size()));
  for (const TPoint& P : Points) {
    PutI(B, P.X);
    PutI(B, P.Y);
  }
  Record(Type, B);
  // For curves the box spans the control points, and a Bezier curve does not leave the hull of its
  // control points.
  Extend(FBounds, Bx.Left, Bx.Top);
  Extend(FBounds, Bx.Right, Bx.Bottom);
}

void TMetafileCanvas::Polygon(std::span<const TPoint> Points) { UsePoints(EMR_POLYGON, Points); }
void TMetafileCanvas::Polyline(std::span<const TPoint> Points) { UsePoints(EMR_POLYLINE, Points); }
void TMetafileCanvas::PolyBezier(std::span<const TPoint> Points) { UsePoints(EMR_POLYBEZIER, Points); }

TSize TMetafileCanvas::TextExtent(const std::string& Text) {
  // A line is taken as 1.15 times the character height and a character as half a line wide: size
  // 10 gives a height of 15, so four characters are 30 wide.
  const Integer H = static_cast<Integer>(std::lround(Font.Size * 96.0 / 72.0 * 1.15));
  return TSize{static_cast<Integer>(std::lround(Text.size() * H * 0.5)), H};
}

void TMetafileCanvas::TextOut(Integer X, Integer Y, const std::string& Text) {
  UseFont();
  const std::u16string W = ToUtf16(Text);
  const TSize Ext = TextExtent(Text);
  const Integer N = static_cast<Integer>(W.size());
  // Even spacing in whole pixels: 30 pixels over four characters give 7 each and the rest is
  // dropped. Empty text would divide by zero.
  const Integer Dx = N ? Ext.cx / N : 0;
  std::string B;
  PutRect(B, X, Y, X + Ext.cx, Y + Ext.cy);  // bounds
  Put32(B, 1);                                // compatible graphics mode
  Put32(B, 0);                                // scales (unused in that mode)
  Put32(B, 0);
  PutI(B, X);
  PutI(B, Y);
  Put32(B, static_cast<std::uint32_t>(N));
  // The text starts after the 8 bytes of type and size and 68 bytes of fixed fields, counted from
  // the start of the record.
  const std::uint32_t OffString = 76;
  Put32(B, OffString);
  Put32(B, 0);  // options
  PutRect(B, 0, 0, -1, -1);
  // The text is rounded up to four bytes, 3 characters taking 8 instead of 6. This must agree with
  // Pad below, or the offset of the spacing array would point beside it.
  const std::uint32_t StringBytes = static_cast<std::uint32_t>((2 * N + 3) / 4 * 4);
  Put32(B, OffString + StringBytes);
  PutText(B, W);
  Pad(B);
  for (Integer i = 0; i < N; ++i) PutI(B, Dx);
  Record(EMR_EXTTEXTOUTW, B);
  Extend(FBounds, X, Y);
  Extend(FBounds, X + Ext.cx, Y + Ext.cy);
}

void TMetafileCanvas::FillRect(const TRect& R) {
  UseBrush();
  std::string S;
  // The null pen is selected without touching FPen, which still names the pen last recorded.
  Put32(S, NullPen);
  Record(EMR_SELECTOBJECT, S);
  // Without a pen the rectangle shrinks by one pixel each way: the box
  // grows by one so that the fill covers R.
  std::string B;
  PutRect(B, R.Left, R.Top, R.Right + 1, R.Bottom + 1);
  Record(EMR_RECTANGLE, B);
  // Selecting the recorded pen again keeps FPen true, as UsePen writes nothing for an unchanged
  // pen. Without one, the null pen stays until UsePen creates the first.
  if (FPen) {
    std::string P;
    Put32(P, FPenSlot);
    Record(EMR_SELECTOBJECT, P);
  }
  Extend(FBounds, R.Left, R.Top);
  Extend(FBounds, R.Right, R.Bottom);
}

void TMetafileCanvas::IntersectClipRect(const TRect& R) {
  // FClip holds the running intersection for ClipRect, while the record takes R alone because the
  // player intersects for itself.
  FClip = TRect{std::max(FClip.Left, R.Left), std::max(FClip.Top, R.Top),
                std::min(FClip.Right, R.Right), std::min(FClip.Bottom, R.Bottom)};
  std::string B;
  PutRect(B, R.Left, R.Top, R.Right, R.Bottom);
  Record(EMR_INTERSECTCLIPRECT, B);
}

void TMetafileCanvas::RemoveClip() {
  FClip = TRect{0, 0, FWidth, FHeight};
  std::string B;
  Put32(B, 0);
  Put32(B, 5);  // copy the (empty) region: no clipping
  Record(EMR_SELECTCLIPRGN, B);
}

// Further calls return the same bytes. The end record has to be added before FDone is set, since
// Record ignores everything after that.
const std::string& TMetafileCanvas::Finish() {
  if (FDone) return FFile;
  std::string Eof;
  Put32(Eof, 0);
  Put32(Eof, 16);
  // The last field repeats the size of this record: 8 + 12 = 20.
  Put32(Eof, 20);
  Record(EMR_EOF, Eof);
  FDone = true;

  // The format wants creator, zero, description, zero, zero. "A" and "B" make 5 units or 10 bytes,
  // padded to 12, so the header record is 108 + 12 = 120 bytes long.
  std::u16string Desc = ToUtf16(FCreator);
  Desc += u'\0';
  Desc += ToUtf16(FDescription);
  Desc += u'\0';
  Desc += u'\0';
  std::string DescBytes;
  PutText(DescBytes, Desc);
  Pad(DescBytes);

  const std::uint32_t HeadBytes = HeaderSize + static_cast<std::uint32_t>(DescBytes.size());
  std::string H;
  Put32(H, EMR_HEADER);
  Put32(H, HeadBytes);
  // Nothing was drawn, so an empty box is written instead of the starting values.
  if (FBounds.Left > FBounds.Right)
    PutRect(H, 0, 0, -1, -1);
  else
    PutRect(H, FBounds.Left, FBounds.Top, FBounds.Right, FBounds.Bottom);
  // The frame in hundredths of a millimetre on the reference device.
  PutRect(H, 0, 0, static_cast<Integer>(std::lround(FWidth * MmX * 100.0 / DeviceX)) - 1,
          static_cast<Integer>(std::lround(FHeight * MmY * 100.0 / DeviceY)) - 1);
  Put32(H, 0x464D4520u);  // " EMF"
  Put32(H, 0x10000u);
  Put32(H, HeadBytes + static_cast<std::uint32_t>(FRecords.size()));
  // The header counts as a record too, but did not pass through Record.
  Put32(H, FCount + 1);
  Put16(H, Handles);
  Put16(H, 0);
  // The length is in UTF-16 units including the zeros, without the padding.
  Put32(H, static_cast<std::uint32_t>(Desc.size()));
  Put32(H, HeaderSize);
  Put32(H, 0);  // palette entries
  PutI(H, DeviceX);
  PutI(H, DeviceY);
  PutI(H, MmX);
  PutI(H, MmY);
  Put32(H, 0);  // no pixel format
  Put32(H, 0);
  Put32(H, 0);  // no OpenGL
  PutI(H, MmX * 1000);
  PutI(H, MmY * 1000);
  // The description sits between the fixed header and the first record and belongs to the header's
  // size.
  FFile = H + DescBytes + FRecords;
  FRecords.clear();
  return FFile;
}

void TMetafileCanvas::SaveToFile(const std::string& HostPath) {
  TMemoryStream S(Finish());
  S.SaveToFile(HostPath);
}

// ---------------------------------------------------------------------------
// Reader

namespace {

// Reads little-endian numbers at byte offsets. The readers index without a check, so callers must
// first make sure with Has, or through a checked record size, that the bytes exist.
class TEmfBytes {
public:
  explicit TEmfBytes(const std::string& B) : FB(B) {}
  // Comparing with the remaining length instead of adding At and N avoids an overflow for large
  // sizes.
  bool Has(std::size_t At, std::size_t N) const { return At <= FB.size() && N <= FB.size() - At; }
  std::uint32_t U32(std::size_t At) const {
    std::uint32_t V = 0;
    for (int i = 3; i >= 0; --i) V = (V << 8) | static_cast<unsigned char>(FB[At + i]);
    return V;
  }
  Integer I32(std::size_t At) const { return static_cast<Integer>(U32(At)); }
  char16_t U16(std::size_t At) const {
    return static_cast<char16_t>(static_cast<unsigned char>(FB[At]) |
                                 (static_cast<unsigned char>(FB[At + 1]) << 8));
  }

private:
  // A reference, so the string must outlive this object.
  const std::string& FB;
};

// One selectable object of the picture.
struct TEmfObject {
  int Kind = 0;  // 1 pen, 2 brush, 3 font
  TPen Pen;
  TBrush Brush;
  TFont Font;
};

}  // namespace

std::optional<TMetafileInfo> DrawMetafile(const std::string& Bytes, TCanvas& Canvas) {
  const TEmfBytes B(Bytes);
  // Type at 0 and signature at 40 identify the format; the 88 bytes cover every fixed header field
  // read below.
  if (!B.Has(0, 88) || B.U32(0) != EMR_HEADER || B.U32(40) != 0x464D4520u) return std::nullopt;
  const std::uint32_t HeadSize = B.U32(4);
  if (HeadSize < 88 || HeadSize % 4 || !B.Has(0, HeadSize)) return std::nullopt;
  // Every record must lie inside the file, and the picture must end.
  std::vector<std::size_t> Records;
  bool Ended = false;
  // This first pass only collects offsets, so a picture cut short is refused before anything is
  // drawn. The minimum size of 8 makes each step move forward, and bytes after the end record are
  // not looked at.
  for (std::size_t At = HeadSize; !Ended;) {
    if (!B.Has(At, 8)) return std::nullopt;
    const std::uint32_t Size = B.U32(At + 4);
    if (Size < 8 || Size % 4 || !B.Has(At, Size)) return std::nullopt;
    Records.push_back(At);
    Ended = B.U32(At) == EMR_EOF;
    At += Size;
  }
  TMetafileInfo Info;
  // The frame includes its right and bottom edge, hence the + 1.
  const Integer FrameW = B.I32(32) - B.I32(24) + 1, FrameH = B.I32(36) - B.I32(28) + 1;
  const Integer DevX = B.I32(72), DevY = B.I32(76), MmCx = B.I32(80), MmCy = B.I32(84);
  if (MmCx > 0 && MmCy > 0) {
    // Undoes the conversion in Finish: 100 pixels are stored as 0 to 2645, the width is 2646, and
    // 2646 * 1024 / 27100 = 99.98 rounds to 100.
    Info.Width = static_cast<Integer>(std::lround(FrameW * static_cast<double>(DevX) / (MmCx * 100.0)));
    Info.Height = static_cast<Integer>(std::lround(FrameH * static_cast<double>(DevY) / (MmCy * 100.0)));
  }
  const std::uint32_t NDesc = B.U32(60), OffDesc = B.U32(64);
  // The text must lie behind the basic fields and inside the header. The 64-bit products keep a
  // huge count from wrapping past these checks.
  if (NDesc && OffDesc >= 88 && NDesc <= HeadSize / 2 && B.Has(OffDesc, 2ull * NDesc) &&
      OffDesc + 2ull * NDesc <= HeadSize) {
    std::u16string D;
    for (std::uint32_t i = 0; i < NDesc; ++i) D += B.U16(OffDesc + 2 * i);
    // Without a zero the whole text is taken as the creator and the description stays empty.
    const std::size_t Z = D.find(u'\0');
    Info.Creator = FromUtf16(D.substr(0, Z));
    if (Z != std::u16string::npos) {
      const std::u16string Rest = D.substr(Z + 1);
      Info.Description = FromUtf16(Rest.substr(0, Rest.find(u'\0')));
    }
  }

  std::map<std::uint32_t, TEmfObject> Objects;
  TPoint Cur;
  auto Points = [&](std::size_t At, std::uint32_t Size) {
    std::vector<TPoint> P;
    if (Size < 28) return P;
    const std::uint32_t N = B.U32(At + 24);
    // The count must fit the record's own size: 52 bytes hold (52 - 28) / 8 = 3 points. A larger
    // count gives an empty list instead of reading into the next record.
    if (N > (Size - 28) / 8) return P;
    for (std::uint32_t i = 0; i < N; ++i) P.push_back(TPoint{B.I32(At + 28 + 8 * i), B.I32(At + 32 + 8 * i)});
    return P;
  };
  for (const std::size_t At : Records) {
    const std::uint32_t Type = B.U32(At), Size = B.U32(At + 4);
    // A record too short for its fields is skipped, and the replay goes on with the next.
    auto Need = [&](std::uint32_t N) { return Size >= N; };
    switch (Type) {
      case EMR_MOVETOEX:
        if (Need(16)) {
          Cur = TPoint{B.I32(At + 8), B.I32(At + 12)};
          Canvas.MoveTo(Cur.X, Cur.Y);
        }
        break;
      case EMR_LINETO:
        if (Need(16)) Canvas.LineTo(B.I32(At + 8), B.I32(At + 12));
        break;
      case EMR_SETPIXELV:
        if (Need(20)) Canvas.SetPixel(B.I32(At + 8), B.I32(At + 12), B.I32(At + 16));
        break;
      case EMR_ELLIPSE:
      case EMR_RECTANGLE:
        if (Need(24)) {
          // With a clear pen the rectangle comes from FillRect, which made the box one larger: a
          // fill to 10, 10 is stored as 11, 11 and drawn to 10, 10 again.
          const Integer L = B.I32(At + 8), T = B.I32(At + 12), R = B.I32(At + 16), Bo = B.I32(At + 20);
          if (Type == EMR_ELLIPSE)
            Canvas.Ellipse(L, T, R, Bo);
          else if (Canvas.Pen.Style == psClear)
            Canvas.FillRect(TRect{L, T, R - 1, Bo - 1});
          else
            Canvas.Rectangle(L, T, R, Bo);
        }
        break;
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIER: {
        const std::vector<TPoint> P = Points(At, Size);
        if (Type == EMR_POLYGON) Canvas.Polygon(P);
        if (Type == EMR_POLYLINE) Canvas.Polyline(P);
        if (Type == EMR_POLYBEZIER) Canvas.PolyBezier(P);
        break;
      }
      case EMR_SETROP2:
        if (Need(12)) {
          const std::uint32_t R = B.U32(At + 8);
          // A value that is not in the table leaves the mode as it was.
          for (int m = 0; m < 16; ++m)
            if (Rop2[m] == R) Canvas.Pen.Mode = static_cast<TPenMode>(m);
        }
        break;
      case EMR_SETTEXTCOLOR:
        if (Need(12)) Canvas.Font.Color = B.I32(At + 8);
        break;
      case EMR_CREATEPEN:
        if (Need(28)) {
          TEmfObject O;
          O.Kind = 1;
          // Larger style numbers are limited to psInsideFrame so that the cast gives a known
          // style.
          O.Pen.Style = static_cast<TPenStyle>(std::min<std::uint32_t>(B.U32(At + 12), psInsideFrame));
          O.Pen.Width = B.I32(At + 16);
          O.Pen.Color = B.I32(At + 24);
          Objects[B.U32(At + 8)] = O;
        }
        break;
      case EMR_CREATEBRUSHINDIRECT:
        if (Need(24)) {
          TEmfObject O;
          O.Kind = 2;
          const std::uint32_t S = B.U32(At + 12);
          // Hatch numbers above 5 are limited to 5; types other than solid and hatched become a
          // clear brush.
          O.Brush.Style = S == 0 ? bsSolid
                          : S == 2 ? static_cast<TBrushStyle>(bsHorizontal + std::min<std::uint32_t>(B.U32(At + 20), 5))
                                   : bsClear;
          O.Brush.Color = B.I32(At + 16);
          Objects[B.U32(At + 8)] = O;
        }
        break;
      case EMR_EXTCREATEFONTINDIRECTW:
        if (Need(104)) {
          TEmfObject O;
          O.Kind = 3;
          O.Font.Size = static_cast<Integer>(std::lround(std::abs(B.I32(At + 12)) * 72.0 / 96.0));
          O.Font.Orientation = B.I32(At + 24);
          // The format stores a weight, not a flag: 600 and more count as bold, while UseFont
          // writes 400 or 700.
          O.Font.Style = static_cast<TFontStyles>((B.I32(At + 28) >= 600 ? fsBold : 0) |
                                                  (Bytes[At + 32] ? fsItalic : 0) |
                                                  (Bytes[At + 33] ? fsUnderline : 0) |
                                                  (Bytes[At + 34] ? fsStrikeOut : 0));
          O.Font.Charset = static_cast<Byte>(Bytes[At + 35]);
          std::u16string Face;
          // The name may fill all 32 units without a closing zero, so the loop stops at either.
          for (int i = 0; i < 32; ++i) {
            const char16_t C = B.U16(At + 40 + 2 * i);
            if (!C) break;
            Face += C;
          }
          O.Font.Name = FromUtf16(Face);
          O.Font.Color = Canvas.Font.Color;
          Objects[B.U32(At + 8)] = O;
        }
        break;
      case EMR_SELECTOBJECT:
        if (Need(12)) {
          const std::uint32_t H = B.U32(At + 8);
          // Only the style changes; the next pen object selected brings its own style back.
          if (H == NullPen) {
            Canvas.Pen.Style = psClear;
          } else if (auto It = Objects.find(H); It != Objects.end()) {
            const TEmfObject& O = It->second;
            if (O.Kind == 1) {
              // The mode comes from the EMR_SETROP2 records, not from the pen object, so it has to
              // survive the change of pen.
              const TPenMode Mode = Canvas.Pen.Mode;
              Canvas.Pen = O.Pen;
              Canvas.Pen.Mode = Mode;
            }
            if (O.Kind == 2) Canvas.Brush = O.Brush;
            if (O.Kind == 3) {
              // The text colour likewise has its own record and must not fall back to the colour
              // at the time the font was created.
              const TColor C = Canvas.Font.Color;
              Canvas.Font = O.Font;
              Canvas.Font.Color = C;
            }
          }
        }
        break;
      case EMR_DELETEOBJECT:
        if (Need(12)) Objects.erase(B.U32(At + 8));
        break;
      case EMR_INTERSECTCLIPRECT:
        if (Need(24)) Canvas.IntersectClipRect(TRect{B.I32(At + 8), B.I32(At + 12), B.I32(At + 16), B.I32(At + 20)});
        break;
      case EMR_SELECTCLIPRGN:
        Canvas.RemoveClip();
        break;
      case EMR_EXTTEXTOUTW:
        if (Need(76)) {
          const std::uint32_t N = B.U32(At + 44), Off = B.U32(At + 48);
          // The offset counts from the start of the record. Dividing the bytes left by two,
          // instead of doubling N, cannot overflow.
          if (Off <= Size && N <= (Size - Off) / 2) {
            std::u16string W;
            for (std::uint32_t i = 0; i < N; ++i) W += B.U16(At + Off + 2 * i);
            Canvas.TextOut(B.I32(At + 36), B.I32(At + 40), FromUtf16(W));
          }
        }
        break;
      // Other records are passed over, among them the end record and the text background settings.
      default:
        break;
    }
  }
  return Info;
}

std::optional<TMetafileInfo> DrawMetafileFile(const std::string& HostPath, TCanvas& Canvas) {
  std::string Bytes;
  // Only loading is guarded: an exception raised by the canvas while drawing still reaches the
  // caller.
  try {
    TMemoryStream S;
    S.LoadFromFile(HostPath);
    Bytes = S.Bytes();
  } catch (const Exception&) {
    return std::nullopt;
  }
  return DrawMetafile(Bytes, Canvas);
}

}  // namespace kl

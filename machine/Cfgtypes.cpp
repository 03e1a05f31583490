/*
 * Loads, edits and saves a machine definition: heads, places and edges in a .MAS file, tools and
 * tool pages in a .WKZ file, and the tools mounted on the places in a .BSL file. Heads and places
 * name each other by number and ask their TMaschDef for the object on each call, so absolute
 * positions, angles and inherited settings are worked out anew by walking up the parents. Reading
 * goes through TCfgReader, which reports a bad value with file, section and key; new data is built
 * apart and swapped in only when complete. Places hold plain pointers into the tool list, so a
 * list may go only after its places were given other tools. GetPlaceData finally merges a place
 * with its tool into one record.
 */
#include "machine/Cfgtypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "geometry/BaseObjs.h"
#include "geometry/DxfDatei.h"
#include "geometry/GlobUtil.h"
#include "geometry/Konturen.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// An empty name means that no file is set and must stay empty; joined with the folder it would
// name the folder itself. RelativeTo is the counterpart used when saving.
std::string InFolder(const std::string& Name, const std::string& Folder) {
  if (Name.empty() || Folder.empty()) return Name;
  return MakeAbsolutePath(Name, Folder);
}

std::string RelativeTo(const std::string& Name, const std::string& Folder) {
  if (Name.empty() || Folder.empty()) return Name;
  return MakeRelativePath(Name, Folder);
}

std::string Num(Int64 N) { return IntToStr(N); }

// A picture file as it was when its fault was logged.
struct TFileStamp {
  bool Exists = false;
  std::uintmax_t Size = 0;
  std::filesystem::file_time_type Time{};
  bool operator==(const TFileStamp&) const = default;
};

// The error_code overloads keep this from throwing while a fault is being handled. A missing file
// gives the default stamp, so two requests for the same missing file compare equal and the second
// one is not logged.
TFileStamp StampOf(const std::string& HostPath) {
  TFileStamp s;
  std::error_code ec;
  if (!std::filesystem::exists(HostPath, ec)) return s;
  s.Exists = true;
  s.Size = std::filesystem::file_size(HostPath, ec);
  s.Time = std::filesystem::last_write_time(HostPath, ec);
  return s;
}

// The picture files whose fault is in the log, by host path. Pictures are
// asked for by the windows only, on the main thread.
std::map<std::string, TFileStamp>& LoggedPictures() {
  static std::map<std::string, TFileStamp> logged;
  return logged;
}

// A head or table picture that cannot be read is left out: the job table
// paints it and the simulator outlines the heads, neither may fail for a
// picture. The file is read again on the next request, so a mended file
// shows without a restart. The job table asks on every paint: the fault is
// logged once per file, and again only after the file changed.
std::unique_ptr<TKontur> LoadPicture(const std::string& FileName) {
  const std::string host = ResolvePath(FileName);
  try {
    auto picture = LoadDxfKontur(FileName);
    // A successful read forgets the logged fault, so a later fault of the same file is logged
    // again.
    LoggedPictures().erase(host);
    return picture;
  } catch (const EDxfFileError& E) {
    const TFileStamp stamp = StampOf(host);
    // try_emplace leaves an existing entry alone, so it->second still holds the stamp of the last
    // logged fault and can be compared with the new one.
    auto [it, added] = LoggedPictures().try_emplace(host, stamp);
    if (added || it->second != stamp) {
      it->second = stamp;
      LogException(E.what());
    }
    return nullptr;
  }
}

// Geometry of heads and places follows chains of parents; a chain that
// closes on itself in an edited definition must end in an error, not in a
// stack overflow.
class TChainGuard {
public:
  // The depth is counted per thread and shared by all methods that create a guard, so a chain that
  // alternates between heads and places is counted as one. Nested calls up to 200 pass; the next
  // one throws.
  TChainGuard() {
    if (++Depth() > 200) {
      // The destructor does not run for an object whose constructor throws, so the count has to be
      // taken back here. Otherwise each cycle found would leave the depth one too high.
      --Depth();
      throw Exception("The heads and places of the machine form a cycle");
    }
  }
  ~TChainGuard() { --Depth(); }
  TChainGuard(const TChainGuard&) = delete;
  TChainGuard& operator=(const TChainGuard&) = delete;

private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
};

// Angles in the definition are in degrees; GradPi turns them into the radians that RotVektor
// takes.
TVektor Turned(Extended Degrees, const TVektor& V) { return RotVektor(Degrees * GradPi, V); }

}  // namespace

// ---------------------------------------------------------------------------
// TCfgReader

TCfgReader::TCfgReader(TCustomIniFile& File, std::string FileName)
    : FFile(File), FFileName(std::move(FileName)) {}

// Throws in every case, so callers use it as the end of a failed check and need no return after
// it. An empty Key leaves out the key part, for faults that concern a whole section; with a key
// the text reads like "section [HEAD3], key HeadNr: ...".
void TCfgReader::Fail(const std::string& Section, const std::string& Key,
                      const std::string& What) const {
  std::string where = NameAsText(FFileName) + ": section [" + Section + "]";
  if (!Key.empty()) where += ", key " + Key;
  throw EMachineFileError(where + ": " + What);
}

std::string TCfgReader::Str(const std::string& Section, const std::string& Key,
                            const std::string& Default) {
  return FFile.ReadString(Section, Key, Default);
}

// A missing key and an empty value both give Default; only text that is there and cannot be read
// is an error. SavePlaces relies on this: it writes an empty text for a place without a tool,
// which LoadPlaces reads back as -1.
Integer TCfgReader::Int(const std::string& Section, const std::string& Key, Integer Default) {
  const std::string text = Trim(FFile.ReadString(Section, Key, ""));
  if (text.empty()) return Default;
  Integer v = 0;
  if (!TextToInt(text, v)) Fail(Section, Key, "'" + text + "' is not a whole number");
  return v;
}

// Reads with the invariant format, the same one CfgWriteFloat writes with, so a file does not
// depend on the decimal sign of the system's region. Infinite values and NaN are refused too,
// since they would spread through the geometry unnoticed.
Extended TCfgReader::Float(const std::string& Section, const std::string& Key,
                           Extended Default) {
  const std::string text = Trim(FFile.ReadString(Section, Key, ""));
  if (text.empty()) return Default;
  Extended v = 0;
  if (!TryStrToFloat(text, v, InvariantFormat()) || !std::isfinite(v))
    Fail(Section, Key, "'" + text + "' is not a number");
  return v;
}

// Goes through Int, so any number other than 0 counts as true, and text that is no number is an
// error instead of a silent false.
bool TCfgReader::Bool(const std::string& Section, const std::string& Key, bool Default) {
  return Int(Section, Key, Default ? 1 : 0) != 0;
}

// A point is stored as three keys, Name followed by X, Y and Z. Each coordinate falls back on its
// own: a section with only PositionX takes y and z from Default.
TVektor TCfgReader::Point(const std::string& Section, const std::string& Name,
                          const TVektor& Default) {
  return TVektor{Float(Section, Name + "X", Default.x), Float(Section, Name + "Y", Default.y),
                 Float(Section, Name + "Z", Default.z)};
}

// Splits at semicolons and skips empty words, so "3;;7;" gives 3 and 7 and an empty value gives an
// empty list. Order and duplicates are kept.
std::vector<Integer> TCfgReader::List(const std::string& Section, const std::string& Key) {
  std::vector<Integer> result;
  const std::string text = FFile.ReadString(Section, Key, "");
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (word.empty()) continue;
    Integer n = 0;
    if (!TextToInt(word, n)) Fail(Section, Key, "'" + word + "' is not a whole number");
    result.push_back(n);
  }
  return result;
}

// Adds the listed members to Bits without clearing what is already set. Bits grows only as far as
// the largest member: "2;5" on an empty set gives six entries with 2 and 5 true. Users must
// therefore check the size before they index it, as AcceptsTool does.
void TCfgReader::Set(const std::string& Section, const std::string& Key, TIntSet& Bits) {
  // Tool types are small codes; a stray huge number must not allocate.
  constexpr Integer MaxMember = 255;
  for (Integer n : List(Section, Key)) {
    if (n < 0 || n > MaxMember)
      Fail(Section, Key, Num(n) + " is outside 0.." + Num(MaxMember));
    if (static_cast<std::size_t>(n) >= Bits.size()) Bits.resize(static_cast<std::size_t>(n) + 1);
    Bits[static_cast<std::size_t>(n)] = true;
  }
}

bool TCfgReader::HasSection(const std::string& Section) { return FFile.SectionExists(Section); }

Integer TCfgReader::SectionCount() {
  TStringList names;
  FFile.ReadSections(names);
  return names.Count();
}

// Collects the numbers of the sections named Prefix plus digits, sorted and without duplicates:
// for "Tool", the section Tool12 gives 12 and ToolBox is passed over. The prefix is compared
// without regard to case.
std::vector<Integer> TCfgReader::SectionNumbers(const std::string& Prefix) {
  TStringList names;
  FFile.ReadSections(names);
  std::vector<Integer> numbers;
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    // A name equal to the prefix is dropped here, because the digit test below accepts an empty
    // rest. The place file does have a section named just "Place".
    if (name.size() <= Prefix.size() || !SameText(name.substr(0, Prefix.size()), Prefix)) continue;
    const std::string digits = name.substr(Prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    Integer n = 0;
    // Digits that do not fit an Integer are skipped like any other foreign section.
    if (TryStrToInt(digits, n)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

void CfgWriteFloat(TCustomIniFile& File, const std::string& Section, const std::string& Key,
                   Extended Value) {
  File.WriteString(Section, Key, FloatToStr(Value, InvariantFormat()));
}

void CfgWritePoint(TCustomIniFile& File, const std::string& Section, const std::string& Name,
                   const TVektor& V) {
  CfgWriteFloat(File, Section, Name + "X", V.x);
  CfgWriteFloat(File, Section, Name + "Y", V.y);
  CfgWriteFloat(File, Section, Name + "Z", V.z);
}

// ---------------------------------------------------------------------------
// TToolDef

TToolDef::TToolDef(const TToolDef& Other) {
  // AssignTo leaves out the edge values and the OEM modes, so they are copied separately. The link
  // to a place is not taken over; the length that applied at the source's place is.
  Other.AssignTo(*this);
  EdgeAngle = Other.EdgeAngle;
  EdgeOverlap = Other.EdgeOverlap;
  OemMode = Other.OemMode;
}

// A place that does not use the norm length overrides the tool's own length, unless its
// PlaceLength is 0, which means not set. With an own length of 120 and a PlaceLength of 118.5 the
// result is 118.5; with UseNormLength set or PlaceLength 0 it is 120.
Extended TToolDef::GetLength() const {
  if (FPlace && !FPlace->UseNormLength && FPlace->PlaceLength != 0) return FPlace->PlaceLength;
  return FLength;
}

// Writes to the side GetLength prefers: with a place that does not use the norm length, only
// PlaceLength changes and the tool's own length stays. Setting 0 there brings the own length back
// into effect.
void TToolDef::SetLength(Extended Value) {
  if (!FPlace || FPlace->UseNormLength)
    FLength = Value;
  else
    FPlace->PlaceLength = Value;
}

// Copies the Number as well, and that number names the tool's section in the file. The edge values
// and OEM modes are not copied; the copy constructor adds them itself.
void TToolDef::AssignTo(TToolDef& Dest) const {
  Dest.Number = Number;
  Dest.Caption = Caption;
  Dest.Hint = Hint;
  Dest.Glyph = Glyph;
  Dest.Desc = Desc;
  Dest.Tooltype = Tooltype;
  Dest.Identifier = Identifier;
  Dest.Type = Type;
  Dest.TurnLeft = TurnLeft;
  Dest.TurnRight = TurnRight;
  // Reading and writing through the accessors carries the length in effect, so it may come from
  // the source's place and may end up in the destination's place.
  Dest.SetLength(GetLength());
  Dest.UseLength = UseLength;
  Dest.Diameter = Diameter;
  Dest.WearLength = WearLength;
  Dest.WearDiameter = WearDiameter;
  Dest.Correction = Correction;
  Dest.OffsetC = OffsetC;
  Dest.Security = Security;
  Dest.Raeumbreite = Raeumbreite;
  Dest.Zustellung = Zustellung;
  Dest.Schneiden = Schneiden;
  Dest.Schnittspeed = Schnittspeed;
  Dest.Speed = Speed;
  Dest.MinSpeed = MinSpeed;
  Dest.MaxSpeed = MaxSpeed;
  Dest.ZahnFeed = ZahnFeed;
  Dest.Feed = Feed;
  Dest.MinFeed = MinFeed;
  Dest.MaxFeed = MaxFeed;
  Dest.Aufmass = Aufmass;
  Dest.Overlap = Overlap;
  Dest.Schlichten = Schlichten;
  Dest.Feed_Z = Feed_Z;
  Dest.F_Factor2 = F_Factor2;
  Dest.PosDustControl = PosDustControl;
}

// Index runs from 0 to 3, matching the keys OemMode0 to OemMode3.
Integer TToolDef::GetOemMode(Integer Index) const {
  if (Index < 0 || Index > 3) throw ERangeError();
  return OemMode[static_cast<std::size_t>(Index)];
}

void TToolDef::SetOemMode(Integer Index, Integer Value) {
  if (Index < 0 || Index > 3) throw ERangeError();
  OemMode[static_cast<std::size_t>(Index)] = Value;
}

// ---------------------------------------------------------------------------
// TToolList

namespace {

std::string ToolSection(Integer N) { return "Tool" + Num(N); }
std::string PageSection(Integer N) { return "Page" + Num(N); }

// Reads one tool section; keys that are missing take their defaults. The caller checks that the
// number lies within MaxTool.
std::unique_ptr<TToolDef> ReadTool(TCfgReader& R, Integer Number) {
  const std::string s = ToolSection(Number);
  auto t = std::make_unique<TToolDef>();
  t->Number = Number;
  t->Identifier = R.Int(s, "Identifier", -1);
  // A section without an identifier, or with a negative one, holds no tool. Reload skips the null
  // result.
  if (t->Identifier < 0) return nullptr;
  t->Caption = R.Str(s, "Caption", "");
  t->Hint = R.Str(s, "Hint", "");
  t->Glyph = InFolder(R.Str(s, "Glyph", ""), WkzBmpDir);
  t->Desc = R.Str(s, "Desc", "");
  t->Tooltype = R.Int(s, "Tooltype", 0);
  t->Type = R.Int(s, "Type", 0);
  t->TurnLeft = R.Bool(s, "TurnLeft", false);
  t->TurnRight = R.Bool(s, "TurnRight", false);
  t->SetLength(R.Float(s, "Length", 0));
  // Falls back to the length set on the line above, so the two must stay in this order.
  t->UseLength = R.Float(s, "UseLength", t->OwnLength());
  t->Diameter = R.Float(s, "Diameter", 0);
  t->WearLength = R.Float(s, "WearLength", 0);
  t->WearDiameter = R.Float(s, "WearDiameter", 0);
  t->Correction = R.Point(s, "Correction", NullVektor);
  t->OffsetC = R.Float(s, "OffsetC", 0);
  t->Security = R.Point(s, "Security", NullVektor);
  t->Raeumbreite = R.Float(s, "Raeumbreite", 0);
  t->Zustellung = R.Float(s, "Zustellung", 0);
  t->Schneiden = R.Int(s, "Schneiden", 0);
  t->Schnittspeed = R.Float(s, "Schnittspeed", 0);
  t->Speed = R.Float(s, "Speed", 0);
  t->MinSpeed = R.Float(s, "MinSpeed", 0);
  t->MaxSpeed = R.Float(s, "MaxSpeed", 0);
  t->ZahnFeed = R.Float(s, "ZahnFeed", 0);
  t->Feed = R.Float(s, "Feed", 0);
  t->MinFeed = R.Float(s, "MinFeed", 0);
  t->MaxFeed = R.Float(s, "MaxFeed", 0);
  t->Aufmass = R.Float(s, "Aufmass", 0);
  t->Overlap = R.Float(s, "Overlap", 0);
  t->Schlichten = R.Float(s, "Schlichten", 0);
  t->Feed_Z = R.Float(s, "Feed_Z", 0);
  t->F_Factor2 = R.Float(s, "F_Factor2", 0);
  // -2 means that the tool has no setting of its own; GetPlaceData then keeps the value found
  // through the place and its heads.
  t->PosDustControl = R.Int(s, "PosDustControl", -2);
  t->EdgeAngle = R.Float(s, "EdgeAngle", 0);
  t->EdgeOverlap = R.Float(s, "EdgeOverlap", 0);
  for (int i = 0; i < 4; ++i)
    t->OemMode[static_cast<std::size_t>(i)] = R.Int(s, "OemMode" + Num(i), 0);
  return t;
}

}  // namespace

// Without a name the list has no file: Reload leaves it empty, and methods that need the file
// throw through File(). Otherwise the extension is replaced by .WKZ and a relative name is taken
// from ConfDir.
TToolList::TToolList(const std::string& Name) {
  if (!Name.empty()) FFileName = InFolder(ReplaceFileExt(Name, ".WKZ"), ConfDir);
  Reload();
}

TToolList::~TToolList() = default;

// Opens the file on first use and keeps that one object for later reads and writes.
TMyIniFile& TToolList::File() {
  if (!FFile) {
    if (FFileName.empty()) throw Exception("The machine has no tool file");
    FFile = std::make_unique<TMyIniFile>(FFileName);
  }
  return *FFile;
}

// Reads into local lists and replaces the members only at the end, so a fault in the file leaves
// the old list as it was. On success the old tools and pages are destroyed, and pointers to them
// that were handed out before become invalid. TMaschDef therefore builds a new list and moves its
// places over instead of calling this.
void TToolList::Reload() {
  std::vector<std::unique_ptr<TToolDef>> tools;
  std::vector<std::unique_ptr<TPageDef>> pages;
  Integer maxPage = 0, maxTool = 0;
  if (!FFileName.empty()) {
    TMyIniFile& f = File();
    f.Reload();
    TCfgReader r(f, FFileName);
    // A machine whose tools are not written yet has no tool file: it reads
    // as an empty list, so that the machine can be selected and equipped.
    // An empty or cut-short file that exists is no shorter tool list: the
    // machine would lack tools that nobody notices before generation.
    if (FileExists(FFileName) && !r.HasSection("Global"))
      r.Fail("Global", "", "the section is missing");
    maxPage = r.Int("Global", "MaxPage", 0);
    maxTool = r.Int("Global", "MaxTool", 0);
    if (maxPage < 0) r.Fail("Global", "MaxPage", "negative count");
    if (maxTool < 0) r.Fail("Global", "MaxTool", "negative count");
    // Only sections that exist can hold a page or a tool; walking just
    // those keeps a huge count from running for ever.
    for (Integer n : r.SectionNumbers("Page")) {
      // Sections beyond MaxPage do not belong to the list, even when they are still in the file.
      // The same limit holds for tools below.
      if (n < 1 || n > maxPage) continue;
      const std::string s = PageSection(n);
      const std::string caption = r.Str(s, "Caption", "");
      // A page without a caption counts as not defined; its items are not checked either.
      if (caption.empty()) continue;
      auto p = std::make_unique<TPageDef>();
      p->Number = n;
      p->Caption = caption;
      p->Items = r.List(s, "Items");
      // A number without its section is a deleted tool and legal, but a
      // page that still lists one has lost that tool.
      for (Integer item : p->Items)
        if (!r.HasSection(ToolSection(item)))
          r.Fail(s, "Items", "tool " + Num(item) + " has no section [" + ToolSection(item) + "]");
      pages.push_back(std::move(p));
    }
    for (Integer n : r.SectionNumbers("Tool"))
      if (n >= 1 && n <= maxTool)
        if (auto t = ReadTool(r, n)) tools.push_back(std::move(t));
  }
  FTools = std::move(tools);
  FPages = std::move(pages);
  // Kept as the file states it, not lowered to the highest tool found. AddTool counts on from
  // here, so the number of a deleted tool is not given out again.
  FMaxTool = maxTool;
  FPageCounter = maxPage;
}

void TToolList::SavePage(const TPageDef& Page) {
  TMyIniFile& f = File();
  const std::string s = PageSection(Page.Number);
  f.WriteString(s, "Caption", Page.Caption);
  f.WriteList(s, "Items", &Page.Items);
}

// Brackets its writes with its own BeginUpdate and EndUpdate, and Save and AddTool call it inside
// theirs. The catch block keeps the two balanced when a write throws.
void TToolList::SaveTool(TToolDef& t) {
  TMyIniFile& f = File();
  const std::string s = ToolSection(t.Number);
  f.BeginUpdate();
  try {
    f.DeleteKey(s, "TurnTypes");
    f.WriteString(s, "Caption", t.Caption);
    f.WriteString(s, "Hint", t.Hint);
    f.WriteString(s, "Glyph", RelativeTo(t.Glyph, WkzBmpDir));
    f.WriteInteger(s, "Identifier", t.Identifier);
    f.WriteString(s, "Desc", t.Desc);
    f.WriteInteger(s, "Tooltype", t.Tooltype);
    f.WriteInteger(s, "Type", t.Type);
    f.WriteBool(s, "TurnLeft", t.TurnLeft);
    f.WriteBool(s, "TurnRight", t.TurnRight);
    // Stores the length in effect: for a tool linked to a place with a length of its own, that is
    // the place's length.
    CfgWriteFloat(f, s, "Length", t.GetLength());
    CfgWriteFloat(f, s, "UseLength", t.UseLength);
    CfgWriteFloat(f, s, "Diameter", t.Diameter);
    CfgWriteFloat(f, s, "WearLength", t.WearLength);
    CfgWriteFloat(f, s, "WearDiameter", t.WearDiameter);
    CfgWritePoint(f, s, "Correction", t.Correction);
    CfgWriteFloat(f, s, "OffsetC", t.OffsetC);
    CfgWritePoint(f, s, "Security", t.Security);
    CfgWriteFloat(f, s, "Raeumbreite", t.Raeumbreite);
    CfgWriteFloat(f, s, "Zustellung", t.Zustellung);
    f.WriteInteger(s, "Schneiden", t.Schneiden);
    CfgWriteFloat(f, s, "Schnittspeed", t.Schnittspeed);
    CfgWriteFloat(f, s, "Speed", t.Speed);
    CfgWriteFloat(f, s, "MinSpeed", t.MinSpeed);
    CfgWriteFloat(f, s, "MaxSpeed", t.MaxSpeed);
    CfgWriteFloat(f, s, "ZahnFeed", t.ZahnFeed);
    CfgWriteFloat(f, s, "Feed", t.Feed);
    CfgWriteFloat(f, s, "MinFeed", t.MinFeed);
    CfgWriteFloat(f, s, "MaxFeed", t.MaxFeed);
    CfgWriteFloat(f, s, "Aufmass", t.Aufmass);
    CfgWriteFloat(f, s, "Overlap", t.Overlap);
    CfgWriteFloat(f, s, "Schlichten", t.Schlichten);
    CfgWriteFloat(f, s, "Feed_Z", t.Feed_Z);
    CfgWriteFloat(f, s, "F_Factor2", t.F_Factor2);
    f.WriteInteger(s, "PosDustControl", t.PosDustControl);
    CfgWriteFloat(f, s, "EdgeAngle", t.EdgeAngle);
    CfgWriteFloat(f, s, "EdgeOverlap", t.EdgeOverlap);
    for (int i = 0; i < 4; ++i)
      f.WriteInteger(s, "OemMode" + Num(i), t.OemMode[static_cast<std::size_t>(i)]);
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

void TToolList::Save() {
  TMyIniFile& f = File();
  f.BeginUpdate();
  try {
    // Reload ignores pages above MaxPage, so this must be the highest number in use and not the
    // count. With pages 1, 2 and 5 it writes 5.
    Integer highest = 0;
    for (const auto& p : FPages) highest = std::max(highest, p->Number);
    f.WriteInteger("Global", "MaxPage", highest);
    f.WriteInteger("Global", "MaxTool", FMaxTool);
    for (const auto& p : FPages) SavePage(*p);
    for (const auto& t : FTools) SaveTool(*t);
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

// Takes over the tool, gives it the next free number and writes it to the file at once, together
// with the page that lists it. A null tool is ignored, a null Page leaves the tool off all pages.
void TToolList::AddTool(std::unique_ptr<TToolDef> Tool, TPageDef* Page) {
  if (!Tool) return;
  // Fetched before anything changes, so a list without a file throws with its tools and counter
  // untouched.
  TMyIniFile& f = File();
  if (FMaxTool == std::numeric_limits<Integer>::max()) throw EIntOverflow();
  // The reference stays good after the move below, because only the owning pointer moves and not
  // the tool itself.
  TToolDef& t = *Tool;
  t.Number = FMaxTool + 1;
  FMaxTool = t.Number;
  FTools.push_back(std::move(Tool));
  if (Page) Page->Items.push_back(t.Number);
  f.BeginUpdate();
  try {
    f.WriteInteger("Global", "MaxTool", FMaxTool);
    SaveTool(t);
    if (Page) SavePage(*Page);
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

// Removes the tool from its page, the file and the list, and destroys it. A pointer that is not in
// this list is ignored. Whoever still points to the tool must let go first, as
// TMaschDef::DeleteTool does for the places.
void TToolList::DeleteTool(TToolDef* Tool) {
  auto it = std::find_if(FTools.begin(), FTools.end(),
                         [Tool](const auto& t) { return t.get() == Tool; });
  if (it == FTools.end()) return;
  TMyIniFile& f = File();
  for (const auto& p : FPages) {
    auto item = std::find(p->Items.begin(), p->Items.end(), Tool->Number);
    if (item != p->Items.end()) {
      // The page entry has to go along with the section: Reload refuses a page that lists a tool
      // without a section.
      p->Items.erase(item);
      SavePage(*p);
      break;
    }
  }
  f.EraseSection(ToolSection(Tool->Number));
  f.UpdateFile();
  // Destroys Tool, so it must come after the last use of Tool->Number.
  FTools.erase(it);
}

// Returns null for a number without a tool, which happens because deleted tools leave gaps. The
// list keeps the ownership.
TToolDef* TToolList::FindTool(Integer Number) const {
  for (const auto& t : FTools)
    if (t->Number == Number) return t.get();
  return nullptr;
}

// Index counts from 0 and is the position in the list, not the page's Number. Outside the list the
// result is null.
TPageDef* TToolList::GetPage(Integer Index) const {
  if (Index < 0 || Index >= PageCount()) return nullptr;
  return FPages[static_cast<std::size_t>(Index)].get();
}

// Changes memory only; the page reaches the file when it is saved. The counter starts from the
// file's MaxPage, so the new number lies above those already read. The list owns the page that is
// returned.
TPageDef* TToolList::AddPage(const std::string& Caption) {
  if (FPageCounter == std::numeric_limits<Integer>::max()) throw EIntOverflow();
  auto p = std::make_unique<TPageDef>();
  p->Number = ++FPageCounter;
  p->Caption = Caption;
  FPages.push_back(std::move(p));
  return FPages.back().get();
}

// ---------------------------------------------------------------------------
// THeadDef

THeadDef::THeadDef(TMaschDef* O) : Owner(O) {}
THeadDef::~THeadDef() = default;

// With an owner this is not null: GetHead answers 0 or an unknown number with entry 0, the base of
// all heads. That is why the methods below test HeadNr for 0 and the parent for being the head
// itself before they climb further.
THeadDef* THeadDef::GetParentHead() const { return Owner ? Owner->GetHead(HeadNr) : nullptr; }

THeadDef* THeadDef::GetDispParentHead() const {
  return Owner ? Owner->GetHead(DispHeadNr) : nullptr;
}

// ToolPlaceId is the 1-based number of a place that carries this head; 0 means that the head hangs
// on its parent head alone.
TPlaceDef* THeadDef::GetPlace() const {
  return (Owner && ToolPlaceId != 0) ? Owner->GetPlace(ToolPlaceId) : nullptr;
}

// Sums PositionC along the parent heads: 30 on a parent standing at 90 gives 120. The place a head
// may be mounted on does not enter the angle.
Extended THeadDef::GetAbsAngle() const {
  TChainGuard guard;
  Extended a = PositionC;
  if (HeadNr != 0)
    if (THeadDef* p = GetParentHead(); p && p != this) a += p->GetAbsAngle();
  return a;
}

// A head mounted on a place adds its Position unturned to that of the place. Otherwise Position is
// an offset in the parent's turned system: (10, 0) on a parent at (100, 50) that is turned by 180
// degrees gives (90, 50).
TVektor THeadDef::GetAbsPosition() const {
  TChainGuard guard;
  if (TPlaceDef* place = GetPlace()) return AddVektor(place->GetAbsPosition(), Position);
  if (HeadNr != 0)
    if (THeadDef* p = GetParentHead(); p && p != this)
      return AddVektor(Turned(p->GetAbsAngle(), Position), p->GetAbsPosition());
  return Position;
}

Extended THeadDef::GetAbsDispAngle() const {
  TChainGuard guard;
  Extended a = DispPositionC;
  if (HeadNr != 0)
    if (THeadDef* p = GetDispParentHead(); p && p != this) a += p->GetAbsDispAngle();
  return a + GetAbsAngle();
}

TVektor THeadDef::GetAbsDispPosition() const {
  TChainGuard guard;
  if (TPlaceDef* place = GetPlace())
    return AddVektor(place->GetAbsDispPosition(), DispPosition);
  if (HeadNr != 0)
    if (THeadDef* p = GetDispParentHead(); p && p != this)
      return AddVektor(Turned(p->GetAbsDispAngle(), DispPosition), p->GetAbsDispPosition());
  return DispPosition;
}

// A head of type 2 with a parent does not move itself but passes the shift on to the parent. With
// its Position at x = 10, a call with x = 15 moves a parent from x = 100 to 105 while the head's
// own value stays 10. Everything else on that parent moves along, and a parent of type 2 passes
// the shift on in turn.
void THeadDef::SetPosition(const TVektor& V) {
  TChainGuard guard;
  if (HeadType == 2 && HeadNr != 0)
    if (THeadDef* p = GetParentHead(); p && p != this) {
      p->SetPosition(AddVektor(p->Position, SubVektor(V, Position)));
      return;
    }
  Position = V;
}

// Takes an absolute angle and stores the part relative to the parent, so that GetAbsAngle then
// returns A. With the parent at 90, a call with 120 stores 30.
void THeadDef::SetPositionC(Extended A) {
  Extended parent = 0;
  if (HeadNr != 0)
    if (THeadDef* p = GetParentHead(); p && p != this) parent = p->GetAbsAngle();
  PositionC = A - parent;
}

// A disabled head switches off everything below it: the search ends with false at the first
// disabled head on the way up.
bool THeadDef::IsEnabled() const {
  TChainGuard guard;
  if (!Enabled) return false;
  if (HeadNr != 0)
    if (THeadDef* p = GetParentHead(); p && p != this) return p->IsEnabled();
  return true;
}

// -2 hands the question to the parent head; any other value is the answer. The climb ends with -1
// at a head without a parent number, so the base entry 0 is not asked for its value.
Integer THeadDef::GetPosDustControl() const {
  TChainGuard guard;
  if (PosDustControl != -2) return PosDustControl;
  if (HeadNr <= 0) return -1;
  THeadDef* p = GetParentHead();
  return (p && p != this) ? p->GetPosDustControl() : -1;
}

// A head mounted on a place reports that place's number; its own ToolPlaceNr counts only without
// one.
Integer THeadDef::GetToolPlaceNr() const {
  TChainGuard guard;
  if (TPlaceDef* place = GetPlace()) return place->GetToolPlaceNr();
  return ToolPlaceNr;
}

// Loads the picture on first use and keeps it; the head owns what is returned. After a failed load
// FImage stays null, so the next call tries again.
TKontur* THeadDef::GetImage() {
  if (!FImage && !Trim(Image).empty()) {
    FImage = LoadPicture(Image);
    if (FImage) {
      // Turned around the origin first and shifted afterwards; the other way round the shift would
      // be turned too.
      FImage->Rotate(NullVektor, ImageRot * GradPi);
      FImage->MoveDelta(ImageTrans);
    }
  }
  return FImage.get();
}

// ---------------------------------------------------------------------------
// TPlaceDef

TPlaceDef::TPlaceDef(TMaschDef* Owner) : Definition(Owner) {}

// Null only for a place without a definition, since TMaschDef::GetHead falls back to the base head
// for 0 or an unknown number.
THeadDef* TPlaceDef::GetHead() const { return Definition ? Definition->GetHead(HeadNr) : nullptr; }

THeadDef* TPlaceDef::GetDispHead() const {
  return Definition ? Definition->GetHead(DispHeadNr) : nullptr;
}

// A stored 0 means that the number is inherited from the head, which may take it from the place it
// is mounted on.
Integer TPlaceDef::GetToolPlaceNr() const {
  TChainGuard guard;
  if (FToolPlaceNr != 0) return FToolPlaceNr;
  THeadDef* h = GetHead();
  return h ? h->GetToolPlaceNr() : 0;
}

// A value equal to the head's number is stored as 0, so the place follows when the head's number
// changes later. With the head at 5, setting 5 stores 0 and GetToolPlaceNr still returns 5;
// setting 6 stores 6.
void TPlaceDef::SetToolPlaceNr(Integer Value) {
  THeadDef* h = GetHead();
  FToolPlaceNr = (h && h->GetToolPlaceNr() == Value) ? 0 : Value;
}

// Turns Position by the place's own PositionC first, then by the absolute angle of the head, and
// adds the head's position last.
TVektor TPlaceDef::GetAbsPosition() const {
  TChainGuard guard;
  const TVektor own = Turned(PositionC, Position);
  THeadDef* h = GetHead();
  if (!h) return own;
  return AddVektor(Turned(h->GetAbsAngle(), own), h->GetAbsPosition());
}

void TPlaceDef::SetAbsPosition(const TVektor& P) {
  THeadDef* h = GetHead();
  if (!h) {
    Position = P;
    return;
  }
  THeadDef* dh = GetDispHead();
  if (h->HeadType == 0 && dh && (dh->HeadType == 3 || dh->HeadType == 6)) {
    // For this pairing of head types the head is moved and the place keeps its own offset. With P
    // at x = 50 and Position at x = 10 the head gets x = 40, so other places on the same head move
    // along.
    h->SetPosition(SubVektor(P, Position));
    return;
  }
  // Undoes the head's part in reverse order: its position is taken off first, then the turn is
  // reversed.
  Position = Turned(-h->GetAbsAngle(), SubVektor(P, h->GetAbsPosition()));
}

// Goes through the whole absolute point, because on a turned head an absolute x is spread over the
// stored x and y. The setters for the other axes and for the display position work the same way.
void TPlaceDef::SetAbsX(Extended V) {
  TVektor p = GetAbsPosition();
  p.x = V;
  SetAbsPosition(p);
}

void TPlaceDef::SetAbsY(Extended V) {
  TVektor p = GetAbsPosition();
  p.y = V;
  SetAbsPosition(p);
}

void TPlaceDef::SetAbsZ(Extended V) {
  TVektor p = GetAbsPosition();
  p.z = V;
  SetAbsPosition(p);
}

TVektor TPlaceDef::GetAbsDispPosition() const {
  TChainGuard guard;
  THeadDef* dh = GetDispHead();
  if (!dh) return DispPosition;
  return AddVektor(Turned(dh->GetAbsDispAngle(), DispPosition), dh->GetAbsDispPosition());
}

// Exact inverse of GetAbsDispPosition: subtracts the display head's position, then turns back by
// its display angle. Without a definition the point is stored as it is.
void TPlaceDef::SetAbsDispPosition(const TVektor& P) {
  THeadDef* dh = GetDispHead();
  if (!dh) {
    DispPosition = P;
    return;
  }
  DispPosition = Turned(-dh->GetAbsDispAngle(), SubVektor(P, dh->GetAbsDispPosition()));
}

void TPlaceDef::SetAbsDispX(Extended V) {
  TVektor p = GetAbsDispPosition();
  p.x = V;
  SetAbsDispPosition(p);
}

void TPlaceDef::SetAbsDispY(Extended V) {
  TVektor p = GetAbsDispPosition();
  p.y = V;
  SetAbsDispPosition(p);
}

void TPlaceDef::SetAbsDispZ(Extended V) {
  TVektor p = GetAbsDispPosition();
  p.z = V;
  SetAbsDispPosition(p);
}

// Drehung itself is used only without a definition; within a machine the head's absolute angle is
// the place's angle.
Extended TPlaceDef::GetAngleC() const {
  THeadDef* h = GetHead();
  return h ? h->GetAbsAngle() : Drehung;
}

// Keeps the place's value and also turns the head, so that GetAngleC returns V afterwards. Other
// places on the same head turn with it.
void TPlaceDef::SetDrehung(Extended V) {
  Drehung = V;
  if (THeadDef* h = GetHead()) h->SetPositionC(V);
}

// A negative Direction names a face by its absolute value: -3 gives the negated sum of the place's
// angle and the angle of face 3. For 0 and above there is no direction angle.
Extended TPlaceDef::GetDirectionAngle() const {
  if (Direction >= 0) return 0;
  return -(GetAngleC() + GradFromFace(-Direction));
}

// First stage of a chain: -2 at the place asks the head, which asks its parents in turn, and -1 is
// the result when nobody decides. A place with HeadNr 0 or less gets -1 without asking the base
// head.
Integer TPlaceDef::GetPosDustControl() const {
  if (PosDustControl != -2) return PosDustControl;
  if (HeadNr <= 0) return -1;
  THeadDef* h = GetHead();
  return h ? h->GetPosDustControl() : -1;
}

// On a head of type 2 the lift mode belongs to the head and is shared by all its places.
// SetLiftMode writes to the same side, so setting it at one place changes it for the others on
// that head.
Integer TPlaceDef::GetLiftMode() const {
  THeadDef* h = GetHead();
  return (h && h->HeadType == 2) ? h->LiftMode : LiftMode;
}

void TPlaceDef::SetLiftMode(Integer V) {
  THeadDef* h = GetHead();
  if (h && h->HeadType == 2)
    h->LiftMode = V;
  else
    LiftMode = V;
}

// The place has no value of its own for this: reading and writing go to the head. Without a head
// the getter gives -1 and the setter does nothing.
Extended TPlaceDef::GetPosCForLift() const {
  THeadDef* h = GetHead();
  return h ? h->PosCforLift : -1;
}

void TPlaceDef::SetPosCForLift(Extended V) {
  if (THeadDef* h = GetHead()) h->PosCforLift = V;
}

bool TPlaceDef::IsEnabled() const {
  if (!Enabled) return false;
  THeadDef* h = GetHead();
  return !h || h->IsEnabled();
}

// The tool's type must be in ValTools, and tool and place must share at least one turning
// direction. A tool with neither direction set fits no place. The size is checked because ValTools
// reaches only as far as its largest member.
bool TPlaceDef::AcceptsTool(const TToolDef& T) const {
  const bool typeOk = T.Tooltype >= 0 && static_cast<std::size_t>(T.Tooltype) < ValTools.size() &&
                      ValTools[static_cast<std::size_t>(T.Tooltype)];
  return typeOk && ((T.TurnLeft && TurnLeft) || (T.TurnRight && TurnRight));
}

// PlaceLength was measured for the tool before, so it is cleared, which puts the new tool's own
// length into effect. Callers that want to keep or load a length must set it after this call.
void TPlaceDef::SetTool(TToolDef* T) {
  Tool = T;
  PlaceLength = 0;
}

Integer TPlaceDef::GetOemMode(Integer Index) const {
  if (Index < 0 || Index > 3) throw ERangeError();
  return OemMode[static_cast<std::size_t>(Index)];
}

void TPlaceDef::SetOemMode(Integer Index, Integer Value) {
  if (Index < 0 || Index > 3) throw ERangeError();
  OemMode[static_cast<std::size_t>(Index)] = Value;
}

// An unknown mode is an error and is not passed through as the plain value.
Extended ApplyValueMode(Integer Mode, Extended Value) {
  switch (Mode) {
    case 0: return Value;
    case 1: return Value / 2;
    case 2: return -Value;
    default: throw ERangeError("value out of range");
  }
}

// ---------------------------------------------------------------------------
// TMaschDef

TMaschDefData::TMaschDefData() = default;
TMaschDefData::~TMaschDefData() = default;
TMaschDefData::TMaschDefData(TMaschDefData&&) noexcept = default;
TMaschDefData& TMaschDefData::operator=(TMaschDefData&&) noexcept = default;

TMaschDef::TMaschDef(const std::string& DefName, const std::string& ToolListName) {
  if (DefName.empty()) {
    // GetHead needs at least the base head at index 0, so an unnamed definition gets one. It has
    // no file, which makes loading and saving the definition do nothing.
    FHeads.push_back(std::make_unique<THeadDef>(this));
  } else {
    FFileName = InFolder(ReplaceFileExt(DefName, ".MAS"), ConfDir);
    FFile = std::make_unique<TMyIniFile>(FFileName);
    Load();
  }
  FTools = std::make_unique<TToolList>(ToolListName);
}

TMaschDef::~TMaschDef() {
  // Places refer to the tools; they go first.
  FPlaces.clear();
}

namespace {

std::string EdgeSection(Integer N) { return "Edge" + Num(N); }
std::string HeadSection(Integer N) { return "HEAD" + Num(N); }
std::string PlaceSection(Integer N) { return "Place" + Num(N); }

}  // namespace

// Fills D and leaves the definition's own data alone. The new heads and places already name this
// as their owner, but the owner looks up numbers in its current lists. Methods that follow HeadNr
// therefore give sensible answers only after D has been swapped in.
void TMaschDef::ReadInto(TMaschDefData& D) {
  TMyIniFile& f = *FFile;
  if (!FileExists(FFileName))
    throw EMachineFileError(NameAsText(FFileName) + ": the machine definition file does not exist");
  f.Reload();
  TCfgReader r(f, FFileName);
  if (!r.HasSection("Global")) r.Fail("Global", "", "the section is missing");

  const std::string g = "Global";
  D.Version = r.Int(g, "Version", 0);
  D.BackImage = InFolder(r.Str(g, "BackImage", ""), ConfDXFDir);
  D.MaxHNrLeng = r.Int(g, "MaxHNrLeng", 0);
  D.MaxTNrLeng = r.Int(g, "MaxTNrLeng", 3);
  D.MaxDNrLeng = r.Int(g, "MaxDNrLeng", 0);
  D.Traversen = r.Str(g, "Traversen", "Traversen.ini");
  D.ValidStandardTools = r.Str(g, "ValidStandardTools", "");
  // The axis values are factors: GetPlaceData multiplies a place's position by them when Version
  // is 1 or more, so -1 flips an axis and the default 1 changes nothing.
  D.AxisX = r.Int(g, "AxisX", 1);
  D.AxisY = r.Int(g, "AxisY", 1);
  D.AxisZ = r.Int(g, "AxisZ", 1);
  D.SwapXY = r.Int(g, "SwapXY", 0);
  D.EdgeX = r.Int(g, "EdgeX", 1);
  D.EdgeY = r.Int(g, "EdgeY", 1);
  D.EdgeZ = r.Int(g, "EdgeZ", 1);

  D.MinP = r.Point("Range", "MinP", NullVektor);
  D.MaxP = r.Point("Range", "MaxP", NullVektor);
  D.MinX = r.Float("Range", "MinX", 0);
  D.MinY = r.Float("Range", "MinY", 0);
  D.MinC = r.Float("Range", "MinC", 0);
  D.MaxC = r.Float("Range", "MaxC", 0);
  D.OffsetC = r.Float("Range", "OffsetC", 0);

  for (Integer i = 0; i < 4; ++i) {
    const std::string s = "Field" + Num(i + 1);
    TFieldDef& fd = D.FFields[static_cast<std::size_t>(i)];
    // Names are cut to three characters here and in SetField, so both ways in keep the same limit.
    fd.Name = r.Str(s, "Name", "").substr(0, 3);
    fd.Min = r.Point(s, "Min", NullVektor);
    fd.Max = r.Point(s, "Max", NullVektor);
    fd.Visible = r.Bool(s, "Visible", true);
  }

  const Integer edgeCount = r.Int(g, "EdgeCount", 8);
  if (edgeCount < 0) r.Fail(g, "EdgeCount", "negative count");
  // Bounds the count by what the file can hold before the lists are allocated. Up to 8 edges, the
  // default count, are accepted even without sections; a file with 40 sections may have up to 40.
  if (edgeCount > std::max<Integer>(8, r.SectionCount()))
    r.Fail(g, "EdgeCount", Num(edgeCount) + " edges, but the file has far fewer sections");
  D.FEdges.assign(static_cast<std::size_t>(edgeCount), TEdgeRec{});
  // Emptied and resized, because assign would have to copy the owning pointers.
  D.FEdgePictures.clear();
  D.FEdgePictures.resize(static_cast<std::size_t>(edgeCount));
  for (Integer n = 1; n <= edgeCount; ++n) {
    const std::string s = EdgeSection(n);
    TEdgeRec& e = D.FEdges[static_cast<std::size_t>(n - 1)];
    e.Name = r.Str(s, "Name", "").substr(0, 10);
    // Without the key an edge is enabled exactly when it has a name, so the name must be read
    // first. Further down, MirrorX and MirrorY depend on EdgeX and EdgeY in the same way.
    e.Enabled = r.Bool(s, "Enabled", !e.Name.empty());
    e.Fields = r.Str(s, "Fields", "").substr(0, 10);
    e.Pos = r.Point(s, "Pos", NullVektor);
    e.Group = r.Int(s, "Group", 0);
    e.Code = r.Int(s, "Code", n);
    e.EdgeX = r.Int(s, "EdgeX", 0);
    e.EdgeY = r.Int(s, "EdgeY", 0);
    e.MirrorX = r.Bool(s, "MirrorX", e.EdgeX == 2);
    e.MirrorY = r.Bool(s, "MirrorY", e.EdgeY == 2);
    e.StandardZOffset = r.Float(s, "StandardZOffset", -1000);
    e.Mode = r.Int(s, "Mode", 0);
    auto picture = LoadImageKontur(f, s);
    // The picture is shifted to the edge's position once, here at loading.
    if (picture) picture->MoveDelta(e.Pos);
    // The record only points to the picture; FEdgePictures owns it. The object stays where it is
    // when the lists are swapped, so the pointer keeps its target.
    e.Kontur = picture.get();
    D.FEdgePictures[static_cast<std::size_t>(n - 1)] = std::move(picture);
    e.Visible = r.Bool(s, "Visible", true);
    e.Id = n;
  }

  D.Grid.RefEdge = r.Int("Grid", "RefEdge", 0);
  D.Grid.P1 = r.Point("Grid", "P1", NullVektor);
  D.Grid.P2 = r.Point("Grid", "P2", NullVektor);
  D.Grid.DistX = r.Float("Grid", "DistX", 0);
  D.Grid.DistY = r.Float("Grid", "DistY", 0);
  D.Grid.ModX = r.Int("Grid", "ModX", 5);
  D.Grid.ModY = r.Int("Grid", "ModY", 5);

  D.FHeads.clear();
  // Entry 0 is the base head and does not come from the file. With it in front, section HEAD1 lies
  // at index 1 and a HeadNr in the file is directly an index into this list.
  D.FHeads.push_back(std::make_unique<THeadDef>(this));
  const Integer heads = r.Int(g, "Heads", 0);
  if (heads < 0) r.Fail(g, "Heads", "negative count");
  for (Integer n = 1; n <= heads; ++n) {
    const std::string s = HeadSection(n);
    // A gap is an error and is not skipped: the heads after it would move down by one index, and
    // every HeadNr that names them would point to the wrong head.
    if (!r.HasSection(s))
      r.Fail(g, "Heads", Num(heads) + " heads, but section [" + s + "] is missing");
    auto h = std::make_unique<THeadDef>(this);
    h->Enabled = r.Bool(s, "Enabled", true);
    h->HeadNr = r.Int(s, "HeadNr", 0);
    h->DispHeadNr = r.Int(s, "DispHeadNr", 0);
    h->ToolPlaceNr = r.Int(s, "ToolPlaceNr", 0);
    h->ToolPlaceId = r.Int(s, "ToolPlaceId", 0);
    h->ButtonId = r.Int(s, "ButtonId", -1);
    h->ButtonPosX = r.Float(s, "ButtonPosX", 0);
    h->ButtonPosY = r.Float(s, "ButtonPosY", 0);
    h->HeadType = r.Int(s, "HeadType", 0);
    h->PosDustControl = r.Int(s, "PosDustControl", -2);
    // CanLift serves only as the fallback for a missing LiftMode. SaveHeads and SavePlace write
    // LiftMode and delete this key.
    const Integer canLift = r.Int(s, "CanLift", 1);
    h->LiftMode = r.Int(s, "LiftMode", canLift);
    h->PosCforLift = r.Float(s, "PosCforLift", -1);
    h->Image = InFolder(Trim(r.Str(s, "Image", "")), ConfDXFDir);
    h->ImageTrans = r.Point(s, "ImageTrans", NullVektor);
    h->ImageRot = r.Float(s, "ImageRot", 0);
    h->Position = r.Point(s, "Position", NullVektor);
    h->PositionC = r.Float(s, "PositionC", 0);
    // The display position falls back to the real one for each missing coordinate, so Position has
    // to be read before it.
    h->DispPosition = r.Point(s, "DispPosition", h->Position);
    h->DispPositionC = r.Float(s, "DispPositionC", h->PositionC);
    h->RangeMin = r.Point(s, "RangeMin", NullVektor);
    h->RangeMinC = r.Float(s, "RangeMinC", 0);
    h->RangeMax = r.Point(s, "RangeMax", NullVektor);
    h->RangeMaxC = r.Float(s, "RangeMaxC", 0);
    D.FHeads.push_back(std::move(h));
  }

  D.FPlaces.clear();
  const Integer maxPlace = r.Int(g, "MaxPlace", 0);
  if (maxPlace < 0) r.Fail(g, "MaxPlace", "negative count");
  for (Integer n = 1; n <= maxPlace; ++n) {
    const std::string s = PlaceSection(n);
    if (!r.HasSection(s))
      r.Fail(g, "MaxPlace", Num(maxPlace) + " places, but section [" + s + "] is missing");
    const Integer headNr = r.Int(s, "HeadNr", -1);
    // A section without a head number marks an unused place and is passed over, but the section
    // itself must exist.
    if (headNr == -1) continue;
    auto p = std::make_unique<TPlaceDef>(this);
    p->SectionNr = n;
    p->HeadNr = headNr;
    p->Enabled = r.Bool(s, "Enabled", true);
    // Stored directly, because SetToolPlaceNr would compare the number with a head of the
    // definition still in use. LoadAndThen makes that comparison after the swap.
    p->SetStoredToolPlaceNr(r.Int(s, "ToolPlaceNr", 0));
    p->ToolEdgeNr = r.Int(s, "ToolEdgeNr", 1);
    p->SpindleNr = r.Int(s, "SpindleNr", 0);
    p->ButtonId = r.Int(s, "ButtonId", -1);
    p->ButtonPosX = r.Float(s, "ButtonPosX", 0);
    p->ButtonPosY = r.Float(s, "ButtonPosY", 0);
    p->DispHeadNr = r.Int(s, "DispHeadNr", headNr);
    p->UseNormLength = r.Bool(s, "UseNormLength", true);
    p->PosDustControl = r.Int(s, "PosDustControl", -2);
    r.Set(s, "ValTools", p->ValTools);
    p->TurnLeft = r.Bool(s, "TurnLeft", false);
    p->TurnRight = r.Bool(s, "TurnRight", false);
    p->Transmission = r.Float(s, "Transmission", 1);
    p->Direction = r.Int(s, "Direction", 0);
    p->Position = r.Point(s, "Position", NullVektor);
    p->PositionC = r.Float(s, "PositionC", 0);
    p->UseCAxis = r.Bool(s, "UseCAxis", false);
    p->Drehung = r.Float(s, "Drehung", 0);
    p->Neigung = r.Float(s, "Neigung", 0);
    p->DispPosition = r.Point(s, "DispPosition", p->Position);
    p->DispPositionC = r.Float(s, "DispPositionC", 0);
    p->Correction = r.Point(s, "Correction", NullVektor);
    p->Security = r.Point(s, "Security", NullVektor);
    p->MinSpeed = r.Float(s, "MinSpeed", 0);
    p->MaxSpeed = r.Float(s, "MaxSpeed", 0);
    p->MinFeed = r.Float(s, "MinFeed", 0);
    p->MaxFeed = r.Float(s, "MaxFeed", 0);
    const Integer canLift = r.Int(s, "CanLift", 1);
    p->LiftMode = r.Int(s, "LiftMode", canLift);
    for (int i = 0; i < 4; ++i)
      p->OemMode[static_cast<std::size_t>(i)] = r.Int(s, "OemMode" + Num(i), 0);
    // Number is the position in the list without gaps, SectionNr the section in the file. If
    // sections 1, 2 and 4 hold places, their numbers are 1, 2 and 3. GetPlace and the place file
    // go by Number, SavePlace by SectionNr.
    p->Number = static_cast<Integer>(D.FPlaces.size()) + 1;
    D.FPlaces.push_back(std::move(p));
  }

  D.FBackPicture = LoadImageKontur(f, "BackImage");
}

// Calls the methods that follow chains and drops their results, so that a cycle is reported at
// loading with its section and not later in the middle of a calculation. It works on the
// definition's own lists, so the new data must already be swapped in.
void TMaschDef::CheckChains() {
  TCfgReader r(*FFile, FFileName);
  // Entry 0 has no section in the file, so the check starts with HEAD1.
  for (std::size_t i = 1; i < FHeads.size(); ++i) {
    try {
      FHeads[i]->GetAbsPosition();
      FHeads[i]->GetAbsDispPosition();
      FHeads[i]->IsEnabled();
      FHeads[i]->GetPosDustControl();
      FHeads[i]->GetToolPlaceNr();
    } catch (const Exception& e) {
      r.Fail(HeadSection(static_cast<Integer>(i)), "HeadNr", e.what());
    }
  }
  for (const auto& p : FPlaces) {
    try {
      p->GetAbsPosition();
      p->GetAbsDispPosition();
      p->GetToolPlaceNr();
    } catch (const Exception& e) {
      r.Fail(PlaceSection(p->SectionNr), "HeadNr", e.what());
    }
  }
}

void TMaschDef::Load() { LoadAndThen(nullptr); }

// The old definition comes back when reading or Then fails.
void TMaschDef::LoadAndThen(void (TMaschDef::*Then)()) {
  // A definition without a file has nothing to load and keeps what it has.
  if (!FFile) return;
  TMaschDefData fresh;
  ReadInto(fresh);
  TMaschDefData& own = *this;
  // Exchanges only the data part; the file object and the tool list stay. From here fresh holds
  // the old definition, ready to be swapped back, and destroys it when the method ends. Pointers
  // to heads and places from before a successful load are invalid afterwards.
  std::swap(own, fresh);
  try {
    CheckChains();
    // A place that names its head's tool-place number inherits it.
    for (const auto& p : FPlaces)
      if (p->StoredToolPlaceNr() != 0 &&
          p->StoredToolPlaceNr() == GetHead(p->HeadNr)->GetToolPlaceNr())
        p->SetStoredToolPlaceNr(0);
    if (Then) (this->*Then)();
  } catch (...) {
    std::swap(own, fresh);
    throw;
  }
}

// Mounts the tools again as part of the same step, since newly read places have none. A fault in
// the tool or place file therefore brings the old definition back as well.
void TMaschDef::Reload() { LoadAndThen(&TMaschDef::ReloadPlaces); }

// Does not return null: 0, negative and too large numbers all give the base head. In a machine
// with 12 heads, 99 acts like 0.
THeadDef* TMaschDef::GetHead(Integer Index) const {
  if (FHeads.empty()) throw EAssertionFailed("The machine definition has no head list");
  if (Index < 0 || Index >= static_cast<Integer>(FHeads.size())) return FHeads.front().get();
  return FHeads[static_cast<std::size_t>(Index)].get();
}

// Appends the head, so existing head numbers stay valid, and returns the index that others use as
// HeadNr. Takes over the ownership; nothing is written until SaveHeads.
Integer TMaschDef::AddHead(std::unique_ptr<THeadDef> Head) {
  Head->Owner = this;
  FHeads.push_back(std::move(Head));
  return MaxHeadIndex();
}

TFieldDef TMaschDef::GetField(Integer N) const {
  if (N < 1 || N > 4) throw ERangeError();
  return FFields[static_cast<std::size_t>(N - 1)];
}

void TMaschDef::SetField(Integer N, const TFieldDef& Field) {
  if (N < 1 || N > 4) throw ERangeError();
  TFieldDef& f = FFields[static_cast<std::size_t>(N - 1)];
  f = Field;
  f.Name = f.Name.substr(0, 3);
}

TEdgeRec TMaschDef::GetEdge(Integer N) const {
  if (N < 1 || N > EdgeCount()) throw ERangeError();
  return FEdges[static_cast<std::size_t>(N - 1)];
}

void TMaschDef::SetEdge(Integer N, const TEdgeRec& Edge) {
  if (N < 1 || N > EdgeCount()) throw ERangeError();
  TEdgeRec& e = FEdges[static_cast<std::size_t>(N - 1)];
  TKontur* own = e.Kontur;  // the picture stays the definition's
  e = Edge;
  e.Kontur = own;
  e.Name = e.Name.substr(0, 10);
  e.Fields = e.Fields.substr(0, 10);
}

// Tries the file named by BackImage when the definition brought no picture of its own, and again
// on each call while that fails.
TKontur* TMaschDef::GetBackImage() {
  if (!FBackPicture && !Trim(BackImage).empty()) FBackPicture = LoadPicture(BackImage);
  return FBackPicture.get();
}

// N counts from 1 and equals the place's Number. Null for 0, the value that stands for no place,
// and for numbers past the end.
TPlaceDef* TMaschDef::GetPlace(Integer N) const {
  if (N <= 0 || N > PlaceCount()) return nullptr;
  return FPlaces[static_cast<std::size_t>(N - 1)].get();
}

// The new place goes to the end of the list and to a section above the highest one in use, so no
// other section is overwritten. With places in sections 1, 2 and 4 it gets number 4 and section 5.
TPlaceDef* TMaschDef::AddPlace(std::unique_ptr<TPlaceDef> Place) {
  Integer section = 0;
  for (const auto& p : FPlaces) section = std::max(section, p->SectionNr);
  Place->Definition = this;
  Place->Number = PlaceCount() + 1;
  Place->SectionNr = section + 1;
  FPlaces.push_back(std::move(Place));
  return FPlaces.back().get();
}

// Writes the definition without its heads and places. Some values that ReadInto reads, such as
// SwapXY and EdgeCount, are not written here.
void TMaschDef::SaveDefinition() {
  if (!FFile) return;
  TMyIniFile& f = *FFile;
  const std::string g = "Global";
  f.BeginUpdate();
  try {
    // ReadInto walks the sections up to MaxPlace, so this has to be the highest section number and
    // not the number of places: sections 1, 2 and 4 give 4, where a count of 3 would lose the last
    // place.
    Integer maxPlace = 0;
    for (const auto& p : FPlaces) maxPlace = std::max(maxPlace, p->SectionNr);
    f.WriteInteger(g, "Version", Version);
    f.WriteString(g, "BackImage", RelativeTo(BackImage, ConfDXFDir));
    f.WriteInteger(g, "MaxPlace", maxPlace);
    f.WriteInteger(g, "AxisX", AxisX);
    f.WriteInteger(g, "AxisY", AxisY);
    f.WriteInteger(g, "AxisZ", AxisZ);
    f.WriteInteger(g, "EdgeX", EdgeX);
    f.WriteInteger(g, "EdgeY", EdgeY);
    f.WriteInteger(g, "EdgeZ", EdgeZ);
    CfgWritePoint(f, "Range", "MinP", MinP);
    CfgWritePoint(f, "Range", "MaxP", MaxP);
    CfgWriteFloat(f, "Range", "MinX", MinX);
    CfgWriteFloat(f, "Range", "MinY", MinY);
    CfgWriteFloat(f, "Range", "MinC", MinC);
    CfgWriteFloat(f, "Range", "MaxC", MaxC);
    CfgWriteFloat(f, "Range", "OffsetC", OffsetC);
    for (Integer i = 0; i < 4; ++i) {
      const std::string s = "Field" + Num(i + 1);
      const TFieldDef& fd = FFields[static_cast<std::size_t>(i)];
      f.WriteString(s, "Name", fd.Name);
      CfgWritePoint(f, s, "Min", fd.Min);
      CfgWritePoint(f, s, "Max", fd.Max);
    }
    for (Integer n = 1; n <= EdgeCount(); ++n) {
      const std::string s = EdgeSection(n);
      const TEdgeRec& e = FEdges[static_cast<std::size_t>(n - 1)];
      f.WriteBool(s, "Enabled", e.Enabled);
      f.WriteBool(s, "Visible", e.Visible);
      f.WriteString(s, "Name", e.Name);
      f.WriteString(s, "Fields", e.Fields);
      CfgWritePoint(f, s, "Pos", e.Pos);
      CfgWriteFloat(f, s, "StandardZOffset", e.StandardZOffset);
      f.WriteInteger(s, "Group", e.Group);
      f.WriteInteger(s, "Code", e.Code);
      f.WriteInteger(s, "Mode", e.Mode);
      f.WriteInteger(s, "EdgeX", e.EdgeX);
      f.WriteInteger(s, "EdgeY", e.EdgeY);
      f.WriteBool(s, "MirrorX", e.MirrorX);
      f.WriteBool(s, "MirrorY", e.MirrorY);
    }
    f.WriteInteger("Grid", "RefEdge", Grid.RefEdge);
    CfgWritePoint(f, "Grid", "P1", Grid.P1);
    CfgWritePoint(f, "Grid", "P2", Grid.P2);
    CfgWriteFloat(f, "Grid", "DistX", Grid.DistX);
    CfgWriteFloat(f, "Grid", "DistY", Grid.DistY);
    f.WriteInteger("Grid", "ModX", Grid.ModX);
    f.WriteInteger("Grid", "ModY", Grid.ModY);
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

void TMaschDef::SaveHeads() {
  if (!FFile) return;
  TMyIniFile& f = *FFile;
  f.BeginUpdate();
  try {
    // The highest index equals the number of heads without the base head. The base head is not
    // saved, since ReadInto creates it anew.
    f.WriteInteger("Global", "Heads", MaxHeadIndex());
    for (Integer n = 1; n <= MaxHeadIndex(); ++n) {
      const std::string s = HeadSection(n);
      const THeadDef& h = *FHeads[static_cast<std::size_t>(n)];
      f.DeleteKey(s, "CanLift");
      f.WriteBool(s, "Enabled", h.Enabled);
      f.WriteInteger(s, "HeadNr", h.HeadNr);
      f.WriteInteger(s, "DispHeadNr", h.DispHeadNr);
      f.WriteInteger(s, "ToolPlaceNr", h.ToolPlaceNr);
      f.WriteInteger(s, "ToolPlaceId", h.ToolPlaceId);
      f.WriteInteger(s, "HeadType", h.HeadType);
      f.WriteInteger(s, "PosDustControl", h.PosDustControl);
      f.WriteInteger(s, "LiftMode", h.LiftMode);
      CfgWriteFloat(f, s, "PosCforLift", h.PosCforLift);
      f.WriteString(s, "Image", RelativeTo(h.Image, ConfDXFDir));
      CfgWritePoint(f, s, "ImageTrans", h.ImageTrans);
      CfgWriteFloat(f, s, "ImageRot", h.ImageRot);
      CfgWritePoint(f, s, "Position", h.Position);
      CfgWriteFloat(f, s, "PositionC", h.PositionC);
      CfgWritePoint(f, s, "DispPosition", h.DispPosition);
      CfgWriteFloat(f, s, "DispPositionC", h.DispPositionC);
      CfgWritePoint(f, s, "RangeMin", h.RangeMin);
      CfgWriteFloat(f, s, "RangeMinC", h.RangeMinC);
      CfgWritePoint(f, s, "RangeMax", h.RangeMax);
      CfgWriteFloat(f, s, "RangeMaxC", h.RangeMaxC);
    }
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

// Writes one place and opens no update of its own; Save brackets the calls for all places.
void TMaschDef::SavePlace(TPlaceDef& p) {
  if (!FFile) return;
  TMyIniFile& f = *FFile;
  const std::string s = PlaceSection(p.SectionNr);
  f.DeleteKey(s, "ValTurns");
  f.DeleteKey(s, "CanLift");
  f.WriteBool(s, "Enabled", p.Enabled);
  f.WriteInteger(s, "HeadNr", p.HeadNr);
  // Writes the stored number and not the effective one. A 0 stays 0 in the file, so the place goes
  // on inheriting from its head.
  f.WriteInteger(s, "ToolPlaceNr", p.StoredToolPlaceNr());
  f.WriteInteger(s, "ToolEdgeNr", p.ToolEdgeNr);
  if (p.SpindleNr != 0) f.WriteInteger(s, "SpindleNr", p.SpindleNr);
  f.WriteBool(s, "UseNormLength", p.UseNormLength);
  f.WriteInteger(s, "PosDustControl", p.PosDustControl);
  f.WriteSet(s, "ValTools", &p.ValTools);
  f.WriteBool(s, "TurnLeft", p.TurnLeft);
  f.WriteBool(s, "TurnRight", p.TurnRight);
  CfgWriteFloat(f, s, "Transmission", p.Transmission);
  f.WriteInteger(s, "Direction", p.Direction);
  CfgWritePoint(f, s, "Position", p.Position);
  CfgWriteFloat(f, s, "PositionC", p.PositionC);
  f.WriteBool(s, "UseCAxis", p.UseCAxis);
  CfgWriteFloat(f, s, "Drehung", p.Drehung);
  CfgWriteFloat(f, s, "Neigung", p.Neigung);
  CfgWritePoint(f, s, "DispPosition", p.DispPosition);
  CfgWriteFloat(f, s, "DispPositionC", p.DispPositionC);
  CfgWritePoint(f, s, "Correction", p.Correction);
  CfgWritePoint(f, s, "Security", p.Security);
  CfgWriteFloat(f, s, "MinSpeed", p.MinSpeed);
  CfgWriteFloat(f, s, "MaxSpeed", p.MaxSpeed);
  CfgWriteFloat(f, s, "MinFeed", p.MinFeed);
  CfgWriteFloat(f, s, "MaxFeed", p.MaxFeed);
  f.WriteInteger(s, "LiftMode", p.LiftMode);
  for (int i = 0; i < 4; ++i)
    f.WriteInteger(s, "OemMode" + Num(i), p.OemMode[static_cast<std::size_t>(i)]);
}

// Saves the definition with its heads and places. Tools and their mounting lie in files of their
// own and are written by the tool list and SavePlaces.
void TMaschDef::Save() {
  if (!FFile) return;
  TMyIniFile& f = *FFile;
  f.BeginUpdate();
  try {
    SaveDefinition();
    SaveHeads();
    for (const auto& p : FPlaces) SavePlace(*p);
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

namespace {

std::string PlaceFilePath(const std::string& Name) {
  return InFolder(ReplaceFileExt(Name, ".BSL"), ConfDir);
}

}  // namespace

void TMaschDef::LoadPlaces(const std::string& FileName) {
  // The tool list and the file are read completely before anything changes.
  auto tools = std::make_unique<TToolList>(FTools ? FTools->FileName() : std::string());
  const std::string path = PlaceFilePath(FileName);
  TMyIniFile f(path);
  f.Reload();
  TCfgReader r(f, path);
  // Selects the layout. From version 1 on, one section "Place" holds a tool number per place, T1,
  // T2 and so on, each with its length under T1L, T2L. Below that, each place has its own section
  // with the key ToolId and no length.
  const Integer version = r.Int("System", "Version", 0);
  // A file not written yet leaves every place without a tool. One that
  // exists without its place section would do the same unnoticed; a machine
  // without places has nothing to read.
  if (!FPlaces.empty() && FileExists(path)) {
    if (version >= 1) {
      if (!r.HasSection("Place")) r.Fail("Place", "", "the section is missing");
    } else {
      const std::vector<Integer> numbers = r.SectionNumbers("Place");
      // The older layout passes with a single section for an existing place; places without one
      // are left without a tool.
      if (std::none_of(numbers.begin(), numbers.end(), [this](Integer n) {
            return n >= 1 && n <= static_cast<Integer>(FPlaces.size());
          }))
        r.Fail(PlaceSection(1), "", "the section is missing");
    }
  }
  struct TMount {
    TToolDef* Tool = nullptr;
    Extended Length = 0;
  };
  // Collected apart from the places, so that a bad number further down in the file throws before
  // any place has changed.
  std::vector<TMount> mounts(FPlaces.size());
  for (std::size_t i = 0; i < FPlaces.size(); ++i) {
    const Integer n = static_cast<Integer>(i) + 1;
    Integer toolNr;
    std::string section, key;
    if (version >= 1) {
      section = "Place";
      key = "T" + Num(n);
    } else {
      section = PlaceSection(n);
      key = "ToolId";
    }
    toolNr = r.Int(section, key, -1);
    TMount& m = mounts[i];
    // A number whose tool is no longer in the list leaves the place without a tool and is not an
    // error.
    m.Tool = toolNr < 0 ? nullptr : tools->FindTool(toolNr);
    // A missing length takes the tool's own. In the older layout Length stays 0, which has the
    // same effect in GetLength.
    if (version >= 1 && m.Tool) m.Length = r.Float(section, key + "L", m.Tool->OwnLength());
  }
  // This destroys the old list while the places still point into it. The loop below replaces every
  // pointer without looking at the old tool.
  FTools = std::move(tools);
  FPlaceFileName = FileName;
  for (std::size_t i = 0; i < FPlaces.size(); ++i) {
    // SetTool clears PlaceLength, so the length must be set after it.
    FPlaces[i]->SetTool(mounts[i].Tool);
    FPlaces[i]->PlaceLength = mounts[i].Length;
  }
}

// Writes the layout of version 1. Keys follow the place's Number, which is what LoadPlaces counts
// by.
void TMaschDef::SavePlaces(const std::string& FileName) {
  const std::string path = PlaceFilePath(FileName);
  TMyIniFile f(path);
  f.BeginUpdate();
  try {
    f.WriteInteger("System", "Version", 1);
    for (const auto& p : FPlaces) {
      const std::string key = "T" + Num(p->Number);
      if (p->Tool) {
        f.WriteInteger("Place", key, p->Tool->Number);
        CfgWriteFloat(f, "Place", key + "L", p->PlaceLength);
      } else {
        // The empty texts overwrite a tool that was mounted before. LoadPlaces reads them as no
        // tool.
        f.WriteString("Place", key, "");
        f.WriteString("Place", key + "L", "");
      }
    }
  } catch (...) {
    f.EndUpdate();
    throw;
  }
  f.EndUpdate();
}

// Reads the tool list again and mounts the tools anew: from the last loaded place file if there is
// one, else from what the places hold now.
void TMaschDef::ReloadPlaces() {
  if (!FPlaceFileName.empty()) {
    LoadPlaces(FPlaceFileName);
    return;
  }
  // The places keep their tools by number across the new list.
  auto tools = std::make_unique<TToolList>(FTools ? FTools->FileName() : std::string());
  for (const auto& p : FPlaces) {
    // Saved first, because SetTool sets PlaceLength to 0. The old list must live until the loop is
    // done, since the numbers are read from its tools.
    const Extended length = p->PlaceLength;
    p->SetTool(p->Tool ? tools->FindTool(p->Tool->Number) : nullptr);
    if (p->Tool) p->PlaceLength = length;
  }
  FTools = std::move(tools);
}

// Merges place and tool into one record. An unknown place, a place without a tool and a disabled
// place or head give a record in which only PlaceNr is filled in.
TPlaceRecord TMaschDef::GetPlaceData(Integer N) const {
  TPlaceRecord rec;
  rec.PlaceNr = N;
  TPlaceDef* p = GetPlace(N);
  if (!p || !p->Tool || !p->IsEnabled()) return rec;

  rec.TurnLeft = p->TurnLeft;
  rec.Direction = p->Direction;
  rec.HeadNr = p->HeadNr;
  rec.ToolPlaceNr = p->GetToolPlaceNr();
  rec.ToolEdgeNr = p->ToolEdgeNr;
  rec.SpindleNr = p->SpindleNr;
  rec.Position = p->GetAbsPosition();
  if (Version >= 1) {
    rec.Position.x *= AxisX;
    rec.Position.y *= AxisY;
    rec.Position.z *= AxisZ;
  }
  rec.HeadPos = GetHead(p->HeadNr)->GetAbsPosition();
  rec.DispPosition = p->GetAbsDispPosition();
  rec.UseCAxis = p->UseCAxis;
  rec.OffsetC = p->GetDirectionAngle();
  rec.Correction = p->Correction;
  rec.Security = p->Security;
  rec.MinSpeed = p->MinSpeed;
  rec.MaxSpeed = p->MaxSpeed;
  rec.MinFeed = p->MinFeed;
  rec.MaxFeed = p->MaxFeed;
  rec.PosDustControl = p->GetPosDustControl();
  rec.PosCforLift = p->GetPosCForLift();
  rec.LiftMode = p->GetLiftMode();
  rec.AngleC = p->GetAngleC();
  rec.Neigung = p->Neigung;
  rec.Transmission = p->Transmission;
  rec.OemMode = p->OemMode;

  TToolDef& t = *p->Tool;
  // One tool can be mounted on several places, so it is linked to this one only for the
  // calculation, to make GetLength return the length that applies here. The link from before is
  // put back afterwards. Although the method is const, the shared tool changes in between.
  TPlaceDef* before = t.Place();
  t.SetPlace(p);
  rec.Tooltype = t.Tooltype;
  rec.Type = t.Type;
  // True only when both place and tool allow turning left; this replaces the place's value set
  // above.
  rec.TurnLeft = p->TurnLeft && t.TurnLeft;
  rec.OffsetC += t.OffsetC;
  rec.Correction = AddVektor(rec.Correction, t.Correction);
  rec.Desc = t.Desc.substr(0, 80);
  rec.Schneiden = t.Schneiden;
  rec.Identifier = t.Identifier;
  rec.Length = t.GetLength();
  rec.UseLength = t.UseLength;
  rec.Diameter = t.Diameter;
  rec.WearLength = t.WearLength;
  rec.WearDiameter = t.WearDiameter;
  rec.Aufmass = t.Aufmass;
  rec.ToolSecurityX = t.Security.x;
  rec.ToolSecurityZ = t.Security.z;
  rec.Raeumbreite = t.Raeumbreite;
  // The narrower range of place and tool applies: the higher minimum and the lower maximum. A
  // maximum of 0 at the place sets no limit. With 1000 to 0 at the place and 3000 to 18000 at the
  // tool the result is 3000 to 18000; a place maximum of 12000 would cut it to 12000. The feed
  // limits further down follow the same rule.
  rec.MinSpeed = std::max(rec.MinSpeed, t.MinSpeed);
  rec.MaxSpeed = rec.MaxSpeed == 0 ? t.MaxSpeed : std::min(rec.MaxSpeed, t.MaxSpeed);
  rec.Overlap = t.Overlap;
  rec.Schlichten = t.Schlichten;
  rec.Zustellung = t.Zustellung;
  rec.Feed_Z = t.Feed_Z;
  rec.F_Factor2 = t.F_Factor2;
  rec.Speed = t.Speed;
  rec.Feed = t.Feed;
  rec.Schnittspeed = t.Schnittspeed;
  rec.ZahnFeed = t.ZahnFeed;
  rec.MinFeed = std::max(rec.MinFeed, t.MinFeed);
  rec.MaxFeed = rec.MaxFeed == 0 ? t.MaxFeed : std::min(rec.MaxFeed, t.MaxFeed);
  // A setting at the tool goes before the one found through the place and its heads.
  if (t.PosDustControl != -2) rec.PosDustControl = t.PosDustControl;
  rec.EdgeAngle = t.EdgeAngle;
  rec.EdgeOverlap = t.EdgeOverlap;
  // The modes of place and tool are added, so 2 at the place and 1 at the tool give 3.
  for (std::size_t i = 0; i < 4; ++i) rec.OemMode[i] += t.OemMode[i];
  t.SetPlace(before);

  // A tool tilted below 0 needs more height, so the security distance in z grows by the sine of
  // the tilt times the reach. With a merged correction of (3, 4), a length of 95 and a tilt of -30
  // degrees the reach is 5 + 95 = 100, and 50 is added. This must follow the merge, since it uses
  // the combined correction and the length at this place.
  if (rec.Neigung < 0) {
    const Extended reach =
        std::sqrt(rec.Correction.x * rec.Correction.x + rec.Correction.y * rec.Correction.y) +
        rec.Length;
    rec.Security.z += reach * std::sin(std::fabs(rec.Neigung) * GradPi);
  }
  return rec;
}

// Saves the whole definition, whichever place is passed. The 0 is the result for which
// TransmissionErrorText gives no text.
Integer TMaschDef::StorePlace(TPlaceDef*) {
  Save();
  return 0;
}

// The places let go of the tool first, because the list destroys it. The place file is not written
// here; should it still name the tool, LoadPlaces finds no such number and leaves the place empty.
void TMaschDef::DeleteTool(TToolDef* Tool) {
  if (!Tool) return;
  for (const auto& p : FPlaces)
    if (p->Tool == Tool) p->SetTool(nullptr);
  FTools->DeleteTool(Tool);
}

Integer TMaschDef::TransferMachineData() {
  Save();
  return 0;
}

namespace {

// The language file supplies the pattern; a pattern that does not fit its
// numbers shows as it stands.
std::string FormatText(const std::string& Key, std::initializer_list<TVarRec> Args) {
  const std::string pattern = TextLookup(Key);
  try {
    return Format(pattern, Args);
  } catch (const EConvertError&) {
    return pattern;
  }
}

}  // namespace

// Decodes a transfer result: 0 is no error, -1 to -9 stand for axes 1 to 9, -10 for activating the
// edges, lower values for an edge, and positive values are the number of a place.
std::string TMaschDef::TransmissionErrorText(Integer Result) const {
  if (Result == 0) return "";
  if (Result >= -9 && Result <= -1)
    return FormatText("transmission_error_axis%d", {Int64{-Result}});
  if (Result == -10) return TextLookup("transmission_error_edge_activate");
  // Edges start after -10, so -13 is edge 3. The value is widened before the sign changes, because
  // the smallest Integer has no positive counterpart.
  if (Result < -10) return FormatText("transmission_error_edge%d", {-Int64{Result} - 10});
  // For a number without a place the text shows 0 for both the tool place and the edge.
  TPlaceDef* p = GetPlace(Result);
  const Integer toolPlace = p ? p->GetToolPlaceNr() : 0;
  const Integer edge = p ? p->ToolEdgeNr : 0;
  return FormatText("transmission_error_tool%d_edge%d", {Int64{toolPlace}, Int64{edge}});
}

}  // namespace kl

/*
 * Holds the program's settings as variables of the namespace, fills them from an INI file and
 * writes a selected part of them back. InitGeometry registers the stored class names and then runs
 * InitGlobals, which creates the point references and calls ReloadIni. That opens the settings
 * file, follows one redirection to another file, fixes the base folder and only then reads the
 * folders, the language and the remaining values, since later keys are resolved with earlier ones.
 * TMyIniFile adds sets, lists, points and paths to the plain INI reader, and missing keys fall
 * back to defaults given by the caller. At shut-down the write-back must come before the release,
 * because it needs the open file.
 */
#include "geometry/Global.h"

#include <filesystem>
#include <system_error>

#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "geometry/Konturen.h"
#include "geometry/GlobUtil.h"
#include "geometry/LengUnits.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

// ---------------------------------------------------------------------------
// Globals

std::unique_ptr<TMyIniFile> LangTextFile;
std::string ApplicationHelpFile;

TSystemRec SystemRec;
TColorRec ColorRec;
TPanelRec PanelRec;
TMarginRec Margins[2];

Integer DebugMode = 0;
Integer WaitMSec = 0;
Integer WaitMSecEnd = 0;
Boolean UseNcThreads = true;
// ReloadIni passes the current value as the default for this and HasVarek, so a missing key keeps
// what is set here or by InitGlobals.
Boolean ShowSplash = true;
Boolean HasVarek = false;
Boolean SwitchCorr = true;
Integer MaxOptBranch = 16;

std::string BaseDir;
std::string LangDir;
std::string BackupDir;
std::string HelpDir;
std::string WkzBmpDir;
std::string PalBmpDir;
std::string PrgBmpDir;
std::string ConfDir;
std::string ConfDXFDir;
std::string LdfDir;
std::string WDXDir;
std::string GrpDir;
std::string DxfInDir;
std::string DxfOutDir;
std::string OutPath;
std::string TempDir;
std::string TempName = "NoName";

Boolean SwapZ = false;
Boolean NewCAxisHandling = false;
Integer ExtCallThreshold = 50000;

Integer FDxfType = 0;
Extended FDxfFactor = 1;
Extended FDxfMinHeight = 5;
Boolean FSwitchCorrection = false;
Boolean FDxfUseBlocks = false;
Integer FColorPanel = 7;
Integer FColorGroove = 2;
Integer FColorVertical = 5;
Integer FColorHorizontal = 3;
Integer FColorStart = 2;
Integer FColorMilling = 1;
Integer FColorPocket = 6;
Integer FColorRunfield = 7;
std::unique_ptr<TStringList> DxfColorMap;

std::unique_ptr<TPointRef> LastEndPoint;
std::unique_ptr<TPointRef> cDefPointRef;

std::unique_ptr<TMyIniFile> Ini;
std::unique_ptr<TMyIniFile> UserIni;
// Changes only when the program's own INI file redirects to another one; it then decides whether
// WriteBackSettings may write to that file.
Boolean UpdateIni = true;
std::string StoredMachine;

Boolean SwapX = false;
Boolean SwapY = false;
Integer AktPosEdgeX = 0;
Integer AktPosEdgeY = 0;
Integer AktPosEdgeZ = 0;
Boolean AllFacesView = false;
std::string TraversenName;
std::string VersionText;
Integer MaxUserBtn = 10;
Integer BlinkInterval = 500;
Integer MaxToolBtn = 10;
TVektor DefPanelPos;

namespace {

// A set read from a file never grows beyond this many members: the sets of
// the configuration files number places, pages and fields, and a stray huge
// number must not allocate gigabytes.
constexpr Integer MaxSetMember = 65535;

// The whole numbers of a ";"-separated list; empty and malformed words are
// passed over.
std::vector<Integer> ListNumbers(const std::string& Text) {
  // Walks from separator to separator. "3;;x;7" gives the words "3", "", "x" and "7" and returns 3
  // and 7. After the last word pos lies beyond the text, which ends the loop, so a trailing ";"
  // adds nothing.
  std::vector<Integer> numbers;
  std::size_t pos = 0;
  while (pos < Text.size()) {
    std::size_t end = Text.find(';', pos);
    if (end == std::string::npos) end = Text.size();
    const std::string word = Text.substr(pos, end - pos);
    pos = end + 1;
    Integer n;
    if (!word.empty() && TextToInt(word, n)) numbers.push_back(n);
  }
  return numbers;
}

// The folder that contains Folder, without a trailing separator.
std::string ParentFolder(const std::string& Folder) {
  // The trailing separator goes, except where it is the root itself: "C:\Kelmora\Bin" gives
  // "C:\Kelmora", but "C:\Bin" gives "C:\", since "C:" alone would mean the current folder of that
  // drive. A lone "/" stays because of the size test.
  std::string parent = ExtractFilePath(Folder);
  if (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\') &&
      parent[parent.size() - 2] != ':')
    parent.pop_back();
  return parent;
}

// The settings file; the panel defaults need it open.
TMyIniFile& SettingsFile() {
  // After ReleaseSettings the pointer is null, so a late load or store of the panel ends in an
  // exception instead of a null access.
  if (!Ini) throw Exception("The settings file is not open");
  return *Ini;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMyIniFile

std::string TMyIniFile::GetString(const std::string& Key) {
  // The key doubles as the default, so a text without translation shows up as its own key.
  return ReadString("Strings", Key, Key);
}

bool TMyIniFile::SaveAs(const std::string& FileName) {
  namespace fs = std::filesystem;
  // The overloads with an error code report failures of the file system here instead of throwing.
  std::error_code ec;
  // The parameter hides the member of the same name, hence this->. lexically_normal works on the
  // text alone, so "a/../b.ini" and "b.ini" compare equal even when neither file exists.
  const fs::path own = fs::absolute(ResolvePath(this->FileName), ec).lexically_normal();
  const fs::path target = fs::absolute(ResolvePath(FileName), ec).lexically_normal();
  // The same file also when named by another path or spelling (names are
  // case-blind here, as the shared INI content is), even before it exists.
  const bool same = AnsiUpperCase(HostPathAsName(own.string())) == AnsiUpperCase(HostPathAsName(target.string())) ||
                    (fs::equivalent(own, target, ec) && !ec);
  if (same) {
    // Copying the file onto itself is pointless, so here it is enough to have the object write its
    // content.
    UpdateFile();
    return true;
  }
  if (!fs::exists(own, ec)) return false;
  // An existing target keeps its owner, group, mode and links, as every
  // save keeps them; a new one takes the permissions of the file copied.
  const bool existed = fs::exists(target, ec);
  // Only stream errors become a false result; any other exception passes to the caller.
  try {
    TMemoryStream copy;
    copy.LoadFromFile(own.string());
    copy.SaveToFile(target.string());
  } catch (const EStreamError&) {
    return false;
  }
  // Time and permissions are best effort: the copy already exists, so a failure here still returns
  // true.
  auto when = fs::last_write_time(own, ec);
  if (!ec) fs::last_write_time(target, when, ec);
  if (!existed) {
    auto perms = fs::status(own, ec).permissions();
    if (!ec) fs::permissions(target, perms, ec);
  }
  return true;
}

void TMyIniFile::WriteSet(const std::string& Section, const std::string& Ident,
                          const TIntSet* Bits) {
  // A set with members 1 and 4 becomes "1;4;". An empty set gives the same empty text as a null
  // pointer, so the two cannot be told apart on reading.
  std::string text;
  if (Bits) {
    for (std::size_t i = 0; i < Bits->size(); ++i)
      if ((*Bits)[i]) text += IntToStr(static_cast<Int64>(i)) + ";";
  }
  WriteString(Section, Ident, text);
}

void TMyIniFile::ReadSet(const std::string& Section, const std::string& Ident, TIntSet* Bits) {
  if (!Bits) return;
  std::string text = ReadString(Section, Ident, "");
  if (text.size() > 255) text.resize(255);
  for (Integer n : ListNumbers(text)) {
    // The sign must be tested before the cast below, where a negative number would turn into a
    // huge index.
    if (n < 0 || n > MaxSetMember) continue;
    // The set only grows, and just as far as needed: member 9 in a set of size 4 resizes it to 10,
    // with the new places unset.
    if (static_cast<std::size_t>(n) >= Bits->size()) Bits->resize(n + 1, false);
    (*Bits)[n] = true;
  }
}

void TMyIniFile::WriteList(const std::string& Section, const std::string& Ident,
                           const std::vector<Integer>* List) {
  // Unlike a set, a list keeps its order and duplicates: 5, 2, 5 becomes "5;2;5;".
  std::string text;
  if (List)
    for (Integer v : *List) text += IntToStr(v) + ";";
  WriteString(Section, Ident, text);
}

void TMyIniFile::ReadList(const std::string& Section, const std::string& Ident,
                          std::vector<Integer>* List) {
  if (!List) return;
  // No upper limit is needed as in ReadSet, because each element costs its own piece of text and
  // its value sizes nothing.
  for (Integer n : ListNumbers(ReadString(Section, Ident, ""))) List->push_back(n);
}

void TMyIniFile::WritePoint(const std::string& Section, const std::string& Name,
                            const TVektor& V) {
  // The three coordinates are separate keys made from the name and a letter: "Pos" is stored as
  // PosX, PosY and PosZ.
  WriteFloat(Section, Name + "X", V.x);
  WriteFloat(Section, Name + "Y", V.y);
  WriteFloat(Section, Name + "Z", V.z);
}

TVektor TMyIniFile::ReadPoint(const std::string& Section, const std::string& Name,
                              const TVektor& Default) {
  TVektor v;
  // Each coordinate falls back on its own, so a point of which only the X key exists takes Y and Z
  // from Default.
  v.x = ReadFloat(Section, Name + "X", Default.x);
  v.y = ReadFloat(Section, Name + "Y", Default.y);
  v.z = ReadFloat(Section, Name + "Z", Default.z);
  return v;
}

namespace {

// Lists in settings files hold a handful of entries, and a missing entry
// still makes one; a count far beyond that is a broken file, which must
// neither loop for ever nor allocate without bound.
constexpr Integer MaxIniListCount = 65536;

Integer IniListCount(TCustomIniFile& Ini, const std::string& Section, const std::string& Key) {
  // A missing count reads as 0. A negative one passes the test below and is harmless, as the loops
  // of the callers then run zero times.
  const Integer n = Ini.ReadInteger(Section, Key, 0);
  if (n > MaxIniListCount)
    throw Exception("Settings file \"" + NameAsText(Ini.FileName) + "\": [" + Section + "] " + Key + "=" +
                    IntToStr(n) + " is more than the " + IntToStr(MaxIniListCount) +
                    " entries a list may hold");
  return n;
}

}  // namespace

void TMyIniFile::LoadCfgList(const std::string& Section, TStringList& List, std::string& Config) {
  // The count is checked before the list is cleared; that order leaves the caller's list intact
  // when the check throws.
  Integer n = IniListCount(*this, Section, "CfgCount");
  // The names lie in a second section, the section name plus "Cfg", under Cfg0, Cfg1 and so on. A
  // missing name is replaced by its index: with CfgCount=3 and no Cfg1 the second entry is "1".
  List.Clear();
  for (Integer i = 0; i < n; ++i)
    List.Add(ReadString(Section + "Cfg", "Cfg" + IntToStr(i), IntToStr(i)));
  Config = ReadString(Section, "Config", "");
}

void TMyIniFile::SaveCfgList(const std::string& Section, const std::string& Config,
                             const TStringList& List) {
  WriteString(Section, "Config", Config);
  WriteInteger(Section, "CfgCount", List.Count());
  // Without the erase, names from a longer earlier list would stay behind in the file. The count
  // and the current choice survive, since they are in the main section.
  EraseSection(Section + "Cfg");
  for (int i = 0; i < List.Count(); ++i)
    WriteString(Section + "Cfg", "Cfg" + IntToStr(i), List[i]);
}

std::string TMyIniFile::ReadPath(const std::string& Section, const std::string& Ident,
                                 const std::string& Default, const std::string& BaseDir) {
  std::string value = ReadString(Section, Ident, Default);
  // The default is made absolute in the same way as a stored value. An empty value stays empty, so
  // that "no folder" does not turn into the base folder; an empty BaseDir leaves the value as
  // read. The parameter hides the global BaseDir.
  if (!BaseDir.empty() && !value.empty()) value = MakeAbsolutePath(value, BaseDir);
  return value;
}

void TMyIniFile::WritePath(const std::string& Section, const std::string& Ident,
                           const std::string& Path, const std::string& BaseDir) {
  WriteString(Section, Ident, MakeRelativePath(Path, BaseDir));
}

void IniWriteStrings(TCustomIniFile& Ini, const std::string& Section, const TStringList& List) {
  // Erases the whole section, so nothing but this list may be kept in it.
  Ini.EraseSection(Section);
  Ini.WriteInteger(Section, "Count", List.Count());
  for (int i = 0; i < List.Count(); ++i) Ini.WriteString(Section, IntToStr(i + 1), List[i]);
}

void IniReadStrings(TCustomIniFile& Ini, const std::string& Section, TStringList& List) {
  Integer n = IniListCount(Ini, Section, "Count");
  List.Clear();
  // Keys count from 1, unlike the Cfg keys. A missing entry becomes an empty line, so the list has
  // exactly as many lines as the count and later entries keep their positions.
  for (Integer i = 1; i <= n; ++i) List.Add(Ini.ReadString(Section, IntToStr(i), ""));
}

// ---------------------------------------------------------------------------
// Language texts

std::string TextLookup(const std::string& Key) {
  return LangTextFile ? LangTextFile->GetString(Key) : Key;
}

// LangDir and HelpDir must be set before the call, as both paths are built from them. References
// to the previous text file are invalid afterwards.
void ChangeLanguage(const std::string& Language) {
  LangTextFile.reset();
  SystemRec.Language = Language;
  LangTextFile = std::make_unique<TMyIniFile>(
      MakeAbsolutePath(WithDefaultExt(Language, ".TXT"), LangDir));
  // The name of the help file is itself looked up as a text, so a language can name its own help
  // file. The new text file must therefore be open already.
  ApplicationHelpFile = MakeAbsolutePath(TextLookup("KELMORA.HLP"), HelpDir);
}

void EdgeNames(Integer Kind, Integer Index, std::string& Name) {
  static const char* const keys[2][3] = {{"left", "center", "right"},
                                         {"bottom", "center", "top"}};
  // Guards the table access below. Within range, Kind 1 with Index 2 looks up "top", and the
  // lookup on each call makes the name follow the current language.
  if (Kind < 0 || Kind > 1 || Index < 0 || Index > 2) return;
  Name = TextLookup(keys[Kind][Index]);
}

// ---------------------------------------------------------------------------
// Settings

std::string ProgramFileName() {
  std::error_code ec;
  // The link names the running executable on Linux. Where it cannot be read, the fixed name is
  // used. As the settings file takes its name from here, a renamed program looks for a settings
  // file of its own.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string name = ec ? std::string("Kelmora") : self.filename().string();
  return GetExeDir() + "/" + HostPathAsName(name);
}

// InitGlobals installs this as PanelSizeHook. It reads PanelRec at each call, so later changes of
// the panel defaults take effect at once. Axes are numbered from 1.
Extended GetDefaultPanelSize(Integer Axis) {
  switch (Axis) {
    case 1: return PanelRec.DX;
    case 2: return PanelRec.DY;
    case 3: return PanelRec.DZ;
    default: return 0;
  }
}

// A missing key resets its field to the default given here and does not keep the current value.
// GutSeite, Maserung and Side have no keys and are left alone.
void GlobalLoadPanel() {
  TMyIniFile& ini = SettingsFile();
  PanelRec.DX = ini.ReadFloat("Panel", "DX", 600);
  PanelRec.DY = ini.ReadFloat("Panel", "DY", 400);
  PanelRec.DZ = ini.ReadFloat("Panel", "DZ", 19);
  PanelRec.OfsX = ini.ReadFloat("Panel", "OfsX", 0);
  PanelRec.OfsY = ini.ReadFloat("Panel", "OfsY", 0);
  PanelRec.OfsZ = ini.ReadFloat("Panel", "OfsZ", 0);
  PanelRec.DefOfsZ = ini.ReadFloat("Panel", "DefOfsZ", 0);
  PanelRec.FinX = ini.ReadFloat("Panel", "FinX", 0);
  PanelRec.FinY = ini.ReadFloat("Panel", "FinY", 0);
  PanelRec.FinZ = ini.ReadFloat("Panel", "FinZ", 0);
  PanelRec.UseFinX = ini.ReadBool("Panel", "UseFinX", true);
  PanelRec.UseFinY = ini.ReadBool("Panel", "UseFinY", true);
  PanelRec.UseFinZ = ini.ReadBool("Panel", "UseFinZ", true);
  PanelRec.UseStandardZOffset = ini.ReadBool("Panel", "UseStandardZOffset", true);
  for (int i = 0; i < 6; ++i)
    PanelRec.Safe[i] = ini.ReadFloat("Panel", "Safe" + IntToStr(i), 10);
  // Keeps the limit of 8 characters. GlobalStorePanel cuts again, because the field can be changed
  // in between.
  PanelRec.Fields = ini.ReadString("Panel", "Fields", "0").substr(0, 8);
  PanelRec.DefEdge = ini.ReadInteger("Panel", "DefEdge", 1);
}

void GlobalStorePanel() {
  TMyIniFile& ini = SettingsFile();
  // BeginUpdate must be matched by one EndUpdate on every way out, which is why the catch block
  // calls it too before passing the exception on.
  ini.BeginUpdate();
  try {
    ini.WriteFloat("Panel", "DX", PanelRec.DX);
    ini.WriteFloat("Panel", "DY", PanelRec.DY);
    ini.WriteFloat("Panel", "DZ", PanelRec.DZ);
    ini.WriteFloat("Panel", "OfsX", PanelRec.OfsX);
    ini.WriteFloat("Panel", "OfsY", PanelRec.OfsY);
    ini.WriteFloat("Panel", "OfsZ", PanelRec.OfsZ);
    ini.WriteFloat("Panel", "DefOfsZ", PanelRec.DefOfsZ);
    ini.WriteFloat("Panel", "FinX", PanelRec.FinX);
    ini.WriteFloat("Panel", "FinY", PanelRec.FinY);
    ini.WriteFloat("Panel", "FinZ", PanelRec.FinZ);
    ini.WriteBool("Panel", "UseFinX", PanelRec.UseFinX);
    ini.WriteBool("Panel", "UseFinY", PanelRec.UseFinY);
    ini.WriteBool("Panel", "UseFinZ", PanelRec.UseFinZ);
    ini.WriteBool("Panel", "UseStandardZOffset", PanelRec.UseStandardZOffset);
    for (int i = 0; i < 6; ++i) ini.WriteFloat("Panel", "Safe" + IntToStr(i), PanelRec.Safe[i]);
    ini.WriteString("Panel", "Fields", PanelRec.Fields.substr(0, 8));
    ini.WriteInteger("Panel", "DefEdge", PanelRec.DefEdge);
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

namespace {
// Ties a field of TColorRec to its key, so reading by index needs no code per colour. The table
// must keep the order of TColorRec and have ColorCount entries; one left out would be filled with
// a null key. Keys can differ from field names, as Vertikal is stored under "Bohrung". A hex
// escape swallows following hex digits, so a key with a letter from a to f right after one needs a
// split literal.
struct TColorEntry {
  Integer TColorRec::*field;
  const char* key;
};
// "Maßlinie", "Maßzahl", "Fräslinie" are Windows-1252 keys.
constexpr TColorEntry ColorEntries[ColorCount] = {
    {&TColorRec::BackGround, "BackGround"}, {&TColorRec::PanelFrame, "PanelFrame"},
    {&TColorRec::PanelTop, "PanelTop"},     {&TColorRec::PanelSide, "PanelSide"},
    {&TColorRec::MassLinie, "Ma\xDFlinie"}, {&TColorRec::MassZahl, "Ma\xDFzahl"},
    {&TColorRec::FraesLinie, "Fr\xE4slinie"}, {&TColorRec::Gegenlauf, "Gegenlauf"},
    {&TColorRec::Startpunkt, "Startpunkt"}, {&TColorRec::Nuten, "Nuten"},
    {&TColorRec::Vertikal, "Bohrung"},      {&TColorRec::Horizontal, "Horizontal"},
    {&TColorRec::Selected, "Selected"},     {&TColorRec::Pocket, "Pocket"},
    {&TColorRec::VertBottom, "VertBottom"}, {&TColorRec::Origin, "Origin"},
    {&TColorRec::Errors, "Errors"},         {&TColorRec::Disabled, "Disabled"},
    {&TColorRec::Grid1, "Grid1"},           {&TColorRec::Grid2, "Grid2"},
};
}  // namespace

// The index is not checked in any of these three functions; it must lie in 0 to ColorCount - 1.
const char* ColorKey(int Index) { return ColorEntries[Index].key; }
Integer& ColorEntry(TColorRec& Colors, int Index) { return Colors.*ColorEntries[Index].field; }
Integer ColorEntry(const TColorRec& Colors, int Index) { return Colors.*ColorEntries[Index].field; }

namespace {

void ReadColors(TMyIniFile& ini) {
  // The default comes from a fresh TColorRec, so a missing key restores the built-in colour even
  // when ColorRec was changed before. The temporary selects the const overload of ColorEntry.
  for (int i = 0; i < ColorCount; ++i)
    ColorEntry(ColorRec, i) = ini.ReadInteger("Colors", ColorKey(i), ColorEntry(TColorRec(), i));
}

void ReadMargins(TMyIniFile& ini) {
  for (int i = 0; i < 2; ++i) {
    // Sections count from 1 and the array from 0: Margins[0] is kept in [Margin1].
    // WriteBackSettings uses the same names.
    const std::string section = "Margin" + IntToStr(i + 1);
    Margins[i].Left = ini.ReadFloat(section, "Left", 0);
    Margins[i].Right = ini.ReadFloat(section, "Right", 0);
    Margins[i].Top = ini.ReadFloat(section, "Top", 0);
    Margins[i].Bottom = ini.ReadFloat(section, "Bottom", 0);
  }
}

void ReadDxfColorMap(TMyIniFile& ini) {
  // Built aside and moved into place at the end, so an exception while reading leaves the old map
  // untouched.
  auto map = std::make_unique<TStringList>();
  TStringList lines;
  ini.ReadSectionValues("DXFColorMap", lines);
  for (const std::string& line : lines)
    if (!Trim(line).empty()) map->Add(line);
  // The defaults replace an empty section only and are not merged: a section holding just
  // "1=clBlue" gives a map of that one line.
  if (map->Count() == 0) {
    static const char* const defaults[] = {"0=clWhite",  "1=clRed",    "2=clYellow", "3=clGreen",
                                           "4=clMaroon", "5=clBlue",   "6=clPurple", "7=clBlack",
                                           "8=clGray",   "9=clSilver"};
    for (const char* line : defaults) map->Add(line);
  }
  DxfColorMap = std::move(map);
}

}  // namespace

void ReloadIni() {
  // Both files are closed first, so a reference to either object taken before this call is
  // dangling afterwards.
  Ini.reset();
  UserIni.reset();
  const std::string exeDir = GetExeDir();

  Ini = std::make_unique<TMyIniFile>(ChangeFileExt(ProgramFileName(), ".INI"));
  // A relative redirection is taken from the program folder, as BaseDir is not known yet. The
  // section is not looked at again in the second file, so redirections do not chain.
  const std::string foreign = Ini->ReadPath("FOREIGN", "INIFILE", "", exeDir);
  if (!foreign.empty()) {
    // Must be read before the first file is closed, since the permission to write stands beside
    // the redirection and not in the target file.
    UpdateIni = Ini->ReadBool("FOREIGN", "UPDATE", UpdateIni);
    Ini.reset();
    Ini = std::make_unique<TMyIniFile>(foreign);
  }
  // Bound only now, because the redirection above may have replaced the object.
  TMyIniFile& ini = *Ini;

  DebugMode = ini.ReadInteger("System", "DebugMode", 0);
  WaitMSec = ini.ReadInteger("System", "WaitMSec", 0);
  WaitMSecEnd = ini.ReadInteger("System", "WaitMSecEnd", 0);
  UseNcThreads = ini.ReadBool("System", "UseNcThreads", true);
  BlinkInterval = ini.ReadInteger("System", "BlinkInterval", 500);
  MaxToolBtn = ini.ReadInteger("System", "MaxToolBtn", 10);
  ShowSplash = ini.ReadBool("System", "ShowSplash", ShowSplash);
  HasVarek = ini.ReadBool("System", "HasVarek", HasVarek);
  SwitchCorr = ini.ReadBool("System", "SwitchCorrection", true);
  MaxOptBranch = ini.ReadInteger("System", "MaxOptBranch", 16);
  BaseDir = ini.ReadString("System", "BaseDir", "");
  // Every folder below depends on this value. With the program in "/opt/kelmora/bin" the base
  // becomes "/opt/kelmora", and the default "Backup" gives a folder of that name under it.
  if (BaseDir.empty()) BaseDir = ParentFolder(exeDir);

  LangDir = ini.ReadPath("System", "LangDir", exeDir, BaseDir);
  BackupDir = ini.ReadPath("System", "BackupDir", "Backup", BaseDir);
  HelpDir = ini.ReadPath("System", "HelpDir", exeDir, BaseDir);
  WkzBmpDir = ini.ReadPath("System", "WkzBmpDir", "", BaseDir);
  PalBmpDir = ini.ReadPath("System", "PalBmpDir", "", BaseDir);
  PrgBmpDir = ini.ReadPath("System", "PrgBmpDir", "", BaseDir);
  ConfDir = ini.ReadPath("System", "ConfDir", exeDir, BaseDir);
  // Falls back to the folder read one line earlier, so the two lines cannot change places.
  ConfDXFDir = ini.ReadPath("System", "ConfDxfDir", ConfDir, BaseDir);
  LdfDir = ini.ReadPath("System", "LDFDir", exeDir, BaseDir);
  WDXDir = ini.ReadPath("System", "WDXDir", exeDir, BaseDir);
  GrpDir = ini.ReadPath("System", "GrpDir", exeDir, BaseDir);
  DxfInDir = ini.ReadPath("System", "DXFInDir", exeDir, BaseDir);
  DxfOutDir = ini.ReadPath("System", "DXFOutDir", exeDir, BaseDir);
  OutPath = ini.ReadPath("System", "OutputDir", exeDir, BaseDir);
  TempDir = ini.ReadPath("System", "TempDir", exeDir, BaseDir);
  // A missing key already gives the program folder; this covers a key that is present with an
  // empty value.
  if (TempDir.empty()) TempDir = exeDir;

  SystemRec.LangFile = MakeAbsolutePath(
      ini.ReadString("System", "LanguageFile", ChangeFileExt(ProgramFileName(), ".LAN")), LangDir);
  SystemRec.LangEdit = ini.ReadBool("System", "LanguageEditor", false);
  // Comes after the folders, because ChangeLanguage opens its text file in LangDir and builds the
  // help path from HelpDir.
  ChangeLanguage(ini.ReadString("System", "Language", "Deutsch"));

  SystemRec.Scaling = ini.ReadInteger("System", "Scaling", 80);
  SystemRec.Fang = ini.ReadInteger("System", "Capture", 5);
  // This path and those of the globals and the work list are relative to ConfDir, not to BaseDir.
  SystemRec.FuncFile = ini.ReadPath("System", "FunctionsPAS", "KelmFunc.PAS", ConfDir);
  SystemRec.GlobFile = ini.ReadPath("System", "Globals", "KELMORA.GLB", ConfDir);
  SystemRec.User = ini.ReadString("System", "User", "Kelmora");
  SystemRec.WorkList = ini.ReadPath("System", "WorkList", "WORKLIST.DAT", ConfDir);
  SystemRec.LastFilter = ini.ReadInteger("System", "Filter", 1);
  SystemRec.DefPriority = ini.ReadInteger("System", "DefPriority", 0);
  SystemRec.AktPriority = SystemRec.DefPriority;
  SystemRec.IncPriority = 0;
  SystemRec.AutoShowNc = ini.ReadBool("System", "AutoShowNC", true);
  SystemRec.LastKenn = ini.ReadString("NC-MODUL", "LASTKENN", "");
  TempName = ini.ReadString("System", "TempName", "NoName");
  SystemRec.AktMasch = ini.ReadString("NC-MODUL", "MASCHINE", "");
  // Keeps the name as read, so that WriteBackSettings still has it when AktMasch is emptied later.
  StoredMachine = SystemRec.AktMasch;
  SystemRec.AktMAS = ini.ReadString("NC-MODUL", "KENNUNG", "");
  SystemRec.AktTools = ini.ReadString("NC-MODUL", "TOOLS", "");
  SystemRec.AktConfig = ini.ReadString("NC-MODUL", "CONFIG", "");
  SwapZ = ini.ReadBool("System", "SwapZ", false);
  SystemRec.ToolplaceRadius = ini.ReadFloat("System", "ToolplaceRadius", 15);
  SystemRec.FullScreen = ini.ReadBool("System", "FullScreen", false);
  SystemRec.PlaceEdit = ini.ReadBool("System", "PlaceEdit", false);
  SystemRec.DispPlaceNr = ini.ReadBool("System", "DispPlaceNr", false);
  SystemRec.MaxUndoCount = ini.ReadInteger("System", "MaxUndoCount", 100);
  SystemRec.PostOnEdItemChange = ini.ReadBool("System", "PostOnEdItemChange", false);
  SystemRec.AutoCreatePRM = ini.ReadBool("System", "AutoCreatePRM", false);
  SystemRec.AutoCreateEMF = ini.ReadBool("System", "AutoCreateEMF", false);
  // The unit lives in the object and not in a variable here; WriteBackSettings asks the same
  // object for it.
  MainLengUnit().SetUnitId(ini.ReadInteger("System", "UnitId", 0));
  NewCAxisHandling = ini.ReadBool("System", "NewCAxisHandling", NewCAxisHandling);
  ExtCallThreshold = ini.ReadInteger("System", "ExtCallThreshold", ExtCallThreshold);

  ReadColors(ini);
  GlobalLoadPanel();

  FDxfType = ini.ReadInteger("DXF", "Type", 0);
  FDxfFactor = ini.ReadFloat("DXF", "Factor", 1);
  FDxfMinHeight = ini.ReadFloat("DXF", "MinHeight", 5);
  FSwitchCorrection = ini.ReadBool("DXF", "SwitchCorrection", false);
  FDxfUseBlocks = ini.ReadBool("DXF", "UseBlocks", false);
  FColorPanel = ini.ReadInteger("DXF", "ColorPanel", 7);
  FColorGroove = ini.ReadInteger("DXF", "ColorGroove", 2);
  FColorVertical = ini.ReadInteger("DXF", "ColorVertical", 5);
  FColorHorizontal = ini.ReadInteger("DXF", "ColorHorizontal", 3);
  FColorStart = ini.ReadInteger("DXF", "ColorStart", 2);
  FColorMilling = ini.ReadInteger("DXF", "ColorMilling", 1);
  FColorPocket = ini.ReadInteger("DXF", "ColorPocket", 6);
  // Follows the panel colour read above rather than a fixed number: ColorPanel=4 without a
  // ColorRunfield key gives 4 for both.
  FColorRunfield = ini.ReadInteger("DXF", "ColorRunfield", FColorPanel);

  ReadDxfColorMap(ini);
  ReadMargins(ini);
  // The reference exists after InitGlobals but not after ReleaseSettings, hence the test.
  if (LastEndPoint) LastEndPoint->ReadIni(ini, "LastPoint", "");

  // Needs both the user name and ConfDir, so it can only be opened this late.
  UserIni = std::make_unique<TMyIniFile>(
      MakeAbsolutePath(WithDefaultExt(SystemRec.User, ".PAL"), ConfDir));
}

void InitGlobals() {
  PanelSizeHook = GetDefaultPanelSize;
  cDefPointRef = std::make_unique<TPointRef>(nullptr);
  // X 50, Y 50, Z 0, all measured from the low end.
  cDefPointRef->PosX()->SetOffset(50);
  cDefPointRef->PosY()->SetOffset(50);
  // Created before ReloadIni, which reads the stored last point into it only if it exists.
  LastEndPoint = std::make_unique<TPointRef>(nullptr);
  // ReloadIni uses the current values of these two as defaults, so they are set back here to make
  // a repeated start independent of the previous one.
  ShowSplash = true;
  HasVarek = false;
  ReloadIni();
}

void WriteBackSettings() {
  // Does nothing once the settings are released. Only the values listed below are written; the
  // panel defaults have their own GlobalStorePanel.
  if (UpdateIni && Ini) {
    TMyIniFile& ini = *Ini;
    // The outer try turns any standard exception into a log entry, so that shut-down can go on to
    // free the objects. The inner one only closes the update.
    try {
      ini.BeginUpdate();
      try {
        ini.WriteInteger("System", "Scaling", SystemRec.Scaling);
        ini.WriteInteger("System", "Capture", SystemRec.Fang);
        ini.WriteInteger("System", "Filter", SystemRec.LastFilter);
        ini.WriteString("System", "User", SystemRec.User);
        ini.WriteBool("System", "FullScreen", SystemRec.FullScreen);
        ini.WriteBool("System", "DispPlaceNr", SystemRec.DispPlaceNr);
        ini.WriteInteger("System", "MaxUndoCount", SystemRec.MaxUndoCount);
        ini.WriteInteger("System", "UnitId", MainLengUnit().UnitId());
        // The published name, as scripts may set it; without one the choice
        // that a failed selection cleared from it.
        ini.WriteString("NC-MODUL", "MASCHINE",
                        SystemRec.AktMasch.empty() ? StoredMachine : SystemRec.AktMasch);
        for (int i = 0; i < 2; ++i) {
          const std::string section = "Margin" + IntToStr(i + 1);
          ini.WriteFloat(section, "Left", Margins[i].Left);
          ini.WriteFloat(section, "Right", Margins[i].Right);
          ini.WriteFloat(section, "Top", Margins[i].Top);
          ini.WriteFloat(section, "Bottom", Margins[i].Bottom);
        }
      } catch (...) {
        ini.EndUpdate();
        throw;
      }
      // Stands inside the outer try, so an error raised while ending the update is logged as well.
      ini.EndUpdate();
    } catch (const std::exception& e) {
      LogException(std::string("Saving the settings failed: ") + e.what());
    }
  }
}

void ReleaseSettings() {
  // Resetting an empty pointer is harmless, so a second call does no damage. Afterwards TextLookup
  // returns the bare keys and SettingsFile throws.
  UserIni.reset();
  LangTextFile.reset();
  Ini.reset();
  cDefPointRef.reset();
  LastEndPoint.reset();
  DxfColorMap.reset();
}

void InitGeometry() {
  InitObjectIdMap();
  // Stored class names must be known before any file is read.
  RegisterGeobaseClasses();
  RegisterKonturClasses();
  InitGlobals();
  // Reads the variable at each call, so a value changed by ReloadIni is seen without installing
  // the hook again.
  DebugModeHook = [] { return DebugMode; };
}

void SaveSettings() {
  // The order matters: once released, Ini is null and the write-back would silently skip
  // everything.
  WriteBackSettings();
  ReleaseSettings();
}

void DoneGeometry() { SaveSettings(); }

}  // namespace kl

#include "migration/convunit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

class EMigrationError : public Exception {
public:
  using Exception::Exception;
};

// The variables in the order of their expansion.
struct TVariable {
  const char* Name;
  std::string TConverter::*Field;
};
const TVariable Variables[] = {
    {"SourcePath", &TConverter::SourcePath},     {"SourceRoot", &TConverter::SourceRoot},
    {"SourceDrive", &TConverter::SourceDrive},   {"SourceLdf", &TConverter::SourceLdf},
    {"SourceGrp", &TConverter::SourceGrp},       {"SourceBmp", &TConverter::SourceBmp},
    {"SourceTemp", &TConverter::SourceTemp},     {"SourceDxfIn", &TConverter::SourceDxfIn},
    {"SourceDxfOut", &TConverter::SourceDxfOut}, {"SourceWdx", &TConverter::SourceWdx},
    {"TargetPath", &TConverter::TargetPath},     {"TargetRoot", &TConverter::TargetRoot},
    {"TargetDrive", &TConverter::TargetDrive},   {"TargetBin", &TConverter::TargetBin},
    {"TargetLdf", &TConverter::TargetLdf},       {"TargetGrp", &TConverter::TargetGrp},
    {"TargetConf", &TConverter::TargetConf},     {"TargetPalBmp", &TConverter::TargetPalBmp},
    {"TargetWkzBmp", &TConverter::TargetWkzBmp}, {"TargetHelp", &TConverter::TargetHelp},
    {"TargetLanguage", &TConverter::TargetLanguage}, {"TargetTemp", &TConverter::TargetTemp},
    {"TargetDxfIn", &TConverter::TargetDxfIn},   {"TargetDxfOut", &TConverter::TargetDxfOut},
    {"TargetWdx", &TConverter::TargetWdx},       {"ExeName", &TConverter::ExeName},
};

// The [Variables] keys, read in this order.
const TVariable TargetFolders[] = {
    {"TargetBin", &TConverter::TargetBin},       {"TargetLdf", &TConverter::TargetLdf},
    {"TargetGrp", &TConverter::TargetGrp},       {"TargetConf", &TConverter::TargetConf},
    {"TargetPalBmp", &TConverter::TargetPalBmp}, {"TargetWkzBmp", &TConverter::TargetWkzBmp},
    {"TargetHelp", &TConverter::TargetHelp},     {"TargetLanguage", &TConverter::TargetLanguage},
    {"TargetTemp", &TConverter::TargetTemp},     {"TargetDxfIn", &TConverter::TargetDxfIn},
    {"TargetDxfOut", &TConverter::TargetDxfOut}, {"TargetWdx", &TConverter::TargetWdx},
};

std::string WithBackslash(const std::string& Path) {
  if (!Path.empty() && (Path.back() == '\\' || Path.back() == '/')) return Path;
  return Path + "\\";
}

// The numbers n of 1 .. Count for which Prefix + n is one of Names (without
// regard to case), ascending. Counts come from the rules file: looking only
// at the names present keeps a huge count from running for ever.
std::vector<Integer> PresentNumbers(const TStringList& Names, const std::string& Prefix,
                                    Integer Count) {
  std::vector<Integer> Numbers;
  for (int i = 0; i < Names.Count(); ++i) {
    const std::string& Name = Names[i];
    if (Name.size() <= Prefix.size() || !SameText(Name.substr(0, Prefix.size()), Prefix)) continue;
    const std::string Digits = Name.substr(Prefix.size());
    Integer N = 0;
    if (!TryStrToInt(Digits, N) || IntToStr(N) != Digits) continue;
    if (N >= 1 && N <= Count) Numbers.push_back(N);
  }
  std::sort(Numbers.begin(), Numbers.end());
  Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  return Numbers;
}

// The keys 1 .. Count of a section that are present, in order, with their values.
struct TEntry {
  std::string Key;
  std::string Value;
};
std::vector<TEntry> NumberedEntries(TCustomIniFile& Ini, const std::string& Section) {
  TStringList Keys;
  Ini.ReadSection(Section, Keys);
  std::vector<TEntry> Entries;
  for (Integer N : PresentNumbers(Keys, "", Ini.ReadInteger(Section, "Count", 0)))
    Entries.push_back({IntToStr(N), Ini.ReadString(Section, IntToStr(N), "")});
  return Entries;
}

// The first occurrence of every "%Name%" (without regard to case) becomes
// the variable's value; Used hears of each variable before it is put in.
template <class F>
std::string Expand(const TConverter& C, const std::string& Text, F&& Used) {
  std::string R = Text;
  for (const TVariable& V : Variables) {
    const std::string Key = std::string("%") + V.Name + "%";
    const int P = Pos(AnsiUpperCase(Key), AnsiUpperCase(R));
    if (P <= 0) continue;
    Used(V);
    R = R.substr(0, P - 1) + C.*V.Field + R.substr(P - 1 + Key.size());
  }
  return R;
}

// Where a stored path leads on this system, links resolved.
std::string RealPlace(const std::string& Path, bool Through) {
  return RealHostPath(ResolvePath(Path), Through);
}

// Why the run may not write at Place; empty when it may. The place and
// both installations are given in one form: by name or with links resolved.
std::string WhyNotWritable(const TConverter& C, const std::string& Place, const std::string& NewFolder,
                           const std::string& OldFolder) {
  // An empty form is a place whose links go round in a circle.
  if (Place.empty() || NewFolder.empty() || !PathWithin(Place, NewFolder))
    return "liegt nicht im Zielverzeichnis \"" + NameAsText(C.TargetPath) + "\"";
  if (C.Copy && (OldFolder.empty() || PathWithin(Place, OldFolder)))
    return "liegt im Quellverzeichnis \"" + NameAsText(C.SourcePath) + "\"";
  return {};
}

// Said of a place that only its links lead elsewhere; Real is a host path.
std::string LinkNote(const std::string& Real) {
  if (Real.empty()) return " (seine Verkn\xFCpfungen lassen sich nicht aufl\xF6sen)";
  return " (\xFC" "ber Verkn\xFCpfungen: \"" + Utf8ToWin1252(Real) + "\")";
}

[[noreturn]] void Refuse(const std::string& RulesName, const std::string& Where, const std::string& Path,
                         const std::string& Why) {
  throw EMigrationError("Die Regeldatei \"" + NameAsText(RulesName) + "\", " + Where + ": \"" + NameAsText(Path) + "\" " + Why + ".");
}

void PatchIniKey(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                 const std::string& OldPart, const std::string& NewPart) {
  if (!Ini.ValueExists(Section, Key)) return;
  const std::string Value = Ini.ReadString(Section, Key, "");
  Ini.WriteString(Section, Key, TConverter::ReplacePathPart(Value, OldPart, NewPart));
}

// Writes a settings file of the new installation. A link at its name, one
// that the copy brought along, is replaced by the file rather than written
// through, as the checks of the write places take it: the settings the run
// rewrites are the new installation's own, and the file the link leads to
// (perhaps the old installation's) stays as it was.
void WriteOwnFile(TMemIniFile& Ini) {
  const std::string Host = ResolvePath(Ini.FileName);
  std::error_code Ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(Host, Ec)) &&
      !std::filesystem::remove(Host, Ec))
    throw EMigrationError("Cannot replace the link \"" + NameAsText(Ini.FileName) + "\": " + SystemErrorText(Ec.value()));
  Ini.UpdateFile();
}

}  // namespace

bool QtMoveToTrash(const std::string& HostPath, std::string& Error) {
  // Qt makes the trash only inside an existing data folder; without one it
  // would put the file below the current folder.
  const QString DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (DataHome.isEmpty() || !QDir().mkpath(DataHome)) {
    Error = "There is no folder for the trash";
    return false;
  }
  QFile F(QString::fromStdString(HostPath));
  if (F.moveToTrash()) return true;
  Error = Utf8ToWin1252(F.errorString().toStdString());
  return false;
}

TConverter::TConverter() {
  FFileOp.OnError = [this](const std::string& Msg) { ReportError(Msg); };
  FFileOp.MoveToTrash = QtMoveToTrash;
}

void TConverter::SetSourcePath(const std::string& Value) {
  SourcePath = Value;
  SourceDrive = DrivePart(Value);
  SourceRoot = SourceDrive + "\\";
}

void TConverter::SetTargetPath(const std::string& Value) {
  TargetPath = Value;
  TargetDrive = DrivePart(Value);
  TargetRoot = TargetDrive + "\\";
}

void TConverter::SetProgressText(const std::string& Value) {
  if (Value == FProgressText) return;
  FProgressText = Value;
  if (OnProgress) OnProgress(*this);
}

std::string TConverter::RulesFileName() { return HostPathAsName(ExePath()) + "Relocor.ini"; }

std::string TConverter::DrivePart(const std::string& Path) {
  if (Path.size() >= 2 && Path[1] == ':' &&
      ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z')))
    return UpperCase(Path.substr(0, 2));
  // Linux has no current drive.
  return {};
}

std::string TConverter::ReplacePathPart(const std::string& Value, const std::string& OldPart,
                                        const std::string& NewPart) {
  const int P = OldPart.empty() ? 0 : Pos(AnsiUpperCase(OldPart), AnsiUpperCase(Value));
  if (P > 0) return Value.substr(0, P - 1) + NewPart + Value.substr(P - 1 + OldPart.size());
  if (ExtractFilePath(Value).empty()) return NewPart + "\\" + Value;
  return Value;
}

std::string TConverter::ExpandVariables(const std::string& Text) const {
  return Expand(*this, Text, [](const TVariable&) {});
}

void TConverter::ReportError(const std::string& Msg) {
  // A silent run may have no display and nobody to click a box away.
  if (Silent || !Ui.ErrorBox)
    std::cerr << Win1252ToUtf8(Msg) << std::endl;
  else
    Ui.ErrorBox(Msg);
}

bool TConverter::Execute() {
  if (!Silent && Ui.Hourglass) Ui.Hourglass(true);
  bool Ok = false;
  try {
    const std::string RulesName = RulesFileName();
    if (!FileExists(RulesName))
      throw EMigrationError("Die Regeldatei \"" + NameAsText(RulesName) + "\" existiert nicht.");
    // Without the old installation nothing is to be moved; a run would
    // still write the new layout's files.
    if (!DirectoryExists(SourcePath))
      throw EMigrationError("Das Quellverzeichnis \"" + NameAsText(SourcePath) + "\" existiert nicht.");
    TMemIniFile Rules(RulesName);
    Ok = RunSteps(Rules);
  } catch (const std::exception& E) {
    ReportError(E.what());
    Ok = false;
  }
  if (!Silent && Ui.Hourglass) Ui.Hourglass(false);
  if (Ok && !Silent && Ui.InfoBox) Ui.InfoBox("Operation erfolgreich abgeschlossen!");
  return Ok;
}

bool TConverter::RunSteps(TCustomIniFile& Rules) {
  // The old installation's folders.
  ExeName = ExpandVariables(Rules.ReadString("Global", "ExeName", "Kelmora"));
  const std::string S = WithBackslash(SourcePath);
  {
    TMemIniFile Old(S + ExeName + ".ini");
    SourceLdf = Old.ReadString("System", "LdfDir", S + "ldf");
    SourceGrp = Old.ReadString("System", "GrpDir", S + "group");
    SourceBmp = Old.ReadString("System", "BmpDir", S + "bitmaps\\wkz");
    SourceTemp = Old.ReadString("System", "TempDir", SourcePath);
    SourceDxfIn = Old.ReadString("System", "DxfInDir", S + "ldf");
    SourceDxfOut = Old.ReadString("System", "DxfOutDir", S + "ldf");
    SourceWdx = Old.ReadString("System", "WdxDir", S + "ldf");
  }

  // The new folders; a later one may use an earlier one. A folder built on
  // itself or on one not yet set would start at the file system's root.
  for (const TVariable& V : TargetFolders)
    this->*V.Field = Expand(*this, Rules.ReadString("Variables", V.Name, this->*V.Field),
                            [&](const TVariable& Used) {
                              if (Used.Field == V.Field || (this->*Used.Field).empty())
                                throw EMigrationError(
                                    "Die Regeldatei \"" + NameAsText(Rules.FileName) +
                                    "\", [Variables] " + V.Name + ": %" + Used.Name +
                                    "% ist hier noch nicht gesetzt.");
                            });
  // Without it the backup description would land in the file system's root.
  if (TargetBin.empty())
    throw EMigrationError("The rules file \"" + NameAsText(Rules.FileName) + "\" gives no [Variables] TargetBin");

  CheckWritePlaces(Rules);

  TStringList Sections;
  Rules.ReadSections(Sections);
  for (Integer I : PresentNumbers(Sections, "Move", Rules.ReadInteger("Global", "MoveCount", 0)))
    if (!ExecuteMoveSection(Rules, "Move" + IntToStr(I))) return false;
  if (Copy && !ExecuteDeleteSection(Rules, "Delete")) return false;

  // A settings file that is not there keeps pointing into the old
  // installation: the run goes on, but does not end as a success.
  bool Ok = true;
  for (const TEntry& Entry : NumberedEntries(Rules, "ChgIni"))
    Ok = ConvertProgramIni(Rules, "[ChgIni] " + Entry.Key, ExpandVariables(Entry.Value)) && Ok;
  for (Integer J : PresentNumbers(Sections, "Change", Rules.ReadInteger("Global", "ChangeCount", 0)))
    ExecuteChangeSection(Rules, "Change" + IntToStr(J));

  WriteBackupCfg(Rules);
  return Ok;
}

void TConverter::CheckWritePlaces(TCustomIniFile& Rules) {
  TStringList Sections;
  Rules.ReadSections(Sections);
  for (Integer I : PresentNumbers(Sections, "Move", Rules.ReadInteger("Global", "MoveCount", 0)))
    CheckMoveSection(Rules, "Move" + IntToStr(I));
  if (Copy) CheckDeleteSection(Rules, "Delete");
  for (const TEntry& Entry : NumberedEntries(Rules, "ChgIni"))
    CheckWritePlace(Rules, "[ChgIni] " + Entry.Key, WithDefaultExt(ExpandVariables(Entry.Value), ".ini"), false);
  for (Integer J : PresentNumbers(Sections, "Change", Rules.ReadInteger("Global", "ChangeCount", 0))) {
    const std::string Name = "Change" + IntToStr(J);
    const std::string Dir = ChangeDir(Rules, Name);
    if (!Dir.empty()) CheckWritePlace(Rules, "[" + Name + "] Dir", Dir, true);
  }
  // backup.cfg goes there.
  CheckWritePlace(Rules, "[Variables] TargetBin", TargetBin, true);
}

void TConverter::CheckWritePlace(TCustomIniFile& Rules, const std::string& Where, const std::string& Path,
                                 bool Through) const {
  const std::string Why =
      WhyNotWritable(*this, FullHostPath(Path), FullHostPath(TargetPath), FullHostPath(SourcePath));
  if (!Why.empty()) Refuse(Rules.FileName, Where, Path, Why);
  CheckRealPlace(Rules.FileName, Where, Path, RealPlace(Path, Through));
}

void TConverter::CheckRealPlace(const std::string& RulesName, const std::string& Where,
                                const std::string& Place, const std::string& RealPlace) const {
  const std::string Why =
      WhyNotWritable(*this, RealPlace, kl::RealPlace(TargetPath, true), kl::RealPlace(SourcePath, true));
  if (!Why.empty())
    Refuse(RulesName, Where, Place, Why + (RealPlace != FullHostPath(Place) ? LinkNote(RealPlace) : ""));
}

void TConverter::CheckMoveSection(TCustomIniFile& Rules, const std::string& Name) const {
  // The default names no folder: a section with entries fails at its step.
  const std::string Destination = ExpandVariables(Rules.ReadString(Name, "Destination", "*"));
  if (Destination != "*" && !Destination.empty())
    CheckWritePlace(Rules, "[" + Name + "] Destination", Destination, true);
  if (Copy) return;
  // A move takes the files away where they are: only from the old
  // installation, its folder and the folders its settings file names.
  const std::string* const Folders[] = {&SourcePath, &SourceLdf,   &SourceGrp,    &SourceBmp,
                                        &SourceTemp, &SourceDxfIn, &SourceDxfOut, &SourceWdx};
  for (const TEntry& Entry : NumberedEntries(Rules, Name)) {
    const std::string Path = ExpandVariables(Entry.Value);
    const std::string ByName = FullHostPath(Path);
    // A link named as an entry goes along itself.
    const std::string Real = RealPlace(Path, false);
    bool InByName = false;
    bool InReal = false;
    for (const std::string* Folder : Folders) {
      if (Folder->empty()) continue;
      InByName = InByName || PathWithin(ByName, FullHostPath(*Folder));
      const std::string RealFolder = RealPlace(*Folder, true);
      InReal = InReal || (!Real.empty() && !RealFolder.empty() && PathWithin(Real, RealFolder));
    }
    if (!InByName || !InReal)
      Refuse(Rules.FileName, "[" + Name + "] " + Entry.Key, Path,
             "liegt weder im Quellverzeichnis \"" + NameAsText(SourcePath) + "\" noch in einem Ordner aus dessen Einstellungsdatei" +
                 (InByName ? LinkNote(Real) : ""));
  }
}

void TConverter::CheckDeleteSection(TCustomIniFile& Rules, const std::string& Name) const {
  for (const TEntry& Entry : NumberedEntries(Rules, Name))
    CheckWritePlace(Rules, "[" + Name + "] " + Entry.Key, ExpandVariables(Entry.Value), false);
}

std::string TConverter::ChangeDir(TCustomIniFile& Rules, const std::string& Name) const {
  // A section that lacks one of these changes nothing.
  if (Rules.ReadString(Name, "Mask", "").empty() || Rules.ReadString(Name, "Item", "").empty() ||
      Rules.ReadString(Name, "Source", "").empty())
    return {};
  return ExpandVariables(Rules.ReadString(Name, "Dir", ""));
}

std::vector<std::string> TConverter::SourceList(TCustomIniFile& Rules, const std::string& Name) {
  std::vector<std::string> List;
  for (const TEntry& Entry : NumberedEntries(Rules, Name)) {
    const std::string E = ExpandVariables(Entry.Value);
    if (DirectoryExists(ExtractFilePath(E)) && (Pos("*.*", E) > 0 || FileExists(E)))
      List.push_back(E);
  }
  return List;
}

bool TConverter::RunFileOperation(const std::string& RulesName, const std::string& Where) {
  FFileOp.OnProgress = nullptr;
  if (!Silent) FFileOp.OnProgress = Ui.FileProgress;
  // Links met on the way, made by the steps before or there already, must
  // not lead the writes out of the new installation.
  FFileOp.CheckPlace = [this, RulesName, Where](const std::string& HostPlace, const std::string& RealPlace) {
    CheckRealPlace(RulesName, Where, HostPathAsName(HostPlace), RealPlace);
  };
  return FFileOp.Execute();
}

bool TConverter::ExecuteMoveSection(TCustomIniFile& Rules, const std::string& Name) {
  CheckMoveSection(Rules, Name);
  FFileOp.Operation = Copy ? TFileOp::foCopy : TFileOp::foMove;
  FFileOp.FilesOnly = Rules.ReadInteger(Name, "SubDirs", 0) == 0;
  FFileOp.AllowUndo = false;
  const std::string Destination = ExpandVariables(Rules.ReadString(Name, "Destination", "*"));
  FFileOp.SourceFiles = SourceList(Rules, Name);
  SetProgressText(Destination);
  if (FFileOp.SourceFiles.empty()) return true;
  if (Destination == "*" || Destination.empty()) {
    ReportError("The section [" + Name + "] of \"" + NameAsText(Rules.FileName) + "\" gives no Destination");
    return false;
  }
  FFileOp.Destination = Destination;
  return RunFileOperation(Rules.FileName, "[" + Name + "] Destination");
}

bool TConverter::ExecuteDeleteSection(TCustomIniFile& Rules, const std::string& Name) {
  CheckDeleteSection(Rules, Name);
  FFileOp.Operation = TFileOp::foDelete;
  FFileOp.FilesOnly = true;
  FFileOp.AllowUndo = true;
  FFileOp.SourceFiles = SourceList(Rules, Name);
  SetProgressText("deleting...");
  if (FFileOp.SourceFiles.empty()) return true;
  return RunFileOperation(Rules.FileName, "[" + Name + "]");
}

bool TConverter::ConvertProgramIni(TCustomIniFile& Rules, const std::string& Where, const std::string& FileName) {
  SetProgressText(FileName);
  const std::string Name = WithDefaultExt(FileName, ".ini");
  CheckWritePlace(Rules, Where, Name, false);
  if (!FileExists(Name)) {
    ReportError("Die Einstellungsdatei \"" + NameAsText(Name) + "\" aus [ChgIni] existiert nicht.");
    return false;
  }
  TMemIniFile Ini(Name);
  Ini.DeleteKey("System", "BmpDir");
  Ini.WriteString("System", "ConfDir", TargetConf);
  Ini.WriteString("System", "TempDir", TargetTemp);
  Ini.WriteString("System", "WkzBmpDir", TargetWkzBmp);
  Ini.WriteString("System", "PalBmpDir", TargetPalBmp);
  Ini.WriteString("System", "LdfDir", TargetLdf);
  Ini.WriteString("System", "GrpDir", TargetGrp);
  Ini.WriteString("System", "HelpDir", TargetHelp);
  Ini.WriteString("System", "LangDir", TargetLanguage);
  Ini.WriteString("System", "DxfInDir", TargetDxfIn);
  Ini.WriteString("System", "DxfOutDir", TargetDxfOut);
  Ini.WriteString("System", "WDXDir", TargetWdx);

  PatchIniKey(Ini, "NC-Modul", "Config", SourcePath, TargetConf);
  PatchIniKey(Ini, "NC-Modul", "Tools", SourcePath, TargetConf);

  TStringList Keys;
  Ini.ReadSection("Machines", Keys);
  for (Integer N : PresentNumbers(Keys, "M", Ini.ReadInteger("Machines", "Count", 0))) {
    const std::string Section = Ini.ReadString("Machines", "M" + IntToStr(N), "");
    if (Section.empty()) continue;
    PatchIniKey(Ini, Section, "Tools", SourcePath, TargetConf);
    PatchIniKey(Ini, Section, "Config", SourcePath, TargetConf);
    PatchIniKey(Ini, Section, "Ini", SourcePath, TargetConf);
    PatchIniKey(Ini, Section, "NC-Path", SourcePath, TargetPath);
    const std::string NcPath = Ini.ReadString(Section, "NC-Path", "");
    if (!NcPath.empty()) ForceDirectories(NcPath);
  }
  WriteOwnFile(Ini);
  return true;
}

void TConverter::ExecuteChangeSection(TCustomIniFile& Rules, const std::string& Name) {
  const std::string Dir = ChangeDir(Rules, Name);
  if (Dir.empty()) return;
  const std::string Where = "[" + Name + "] Dir";
  CheckWritePlace(Rules, Where, Dir, true);
  FChgItem = Rules.ReadString(Name, "Item", "");
  FChgSource = ExpandVariables(Rules.ReadString(Name, "Source", ""));
  FChgTarget = ExpandVariables(Rules.ReadString(Name, "Target", ""));
  for (const std::string& Found : FindMatchingFiles(Dir, Rules.ReadString(Name, "Mask", ""))) {
    const std::string File = Dir + "\\" + HostPathAsName(Found);
    CheckWritePlace(Rules, Where, File, false);
    PatchIniFile(File);
  }
}

void TConverter::PatchIniFile(const std::string& FileName) {
  SetProgressText(FileName);
  TMemIniFile Ini(FileName);
  TStringList Sections;
  Ini.ReadSections(Sections);
  for (int I = 0; I < Sections.Count(); ++I)
    PatchIniKey(Ini, Sections[I], FChgItem, FChgSource, FChgTarget);
  WriteOwnFile(Ini);
}

void TConverter::WriteBackupCfg(TCustomIniFile& Rules) {
  CheckWritePlace(Rules, "[Variables] TargetBin", TargetBin, true);
  if (!ForceDirectories(TargetBin))
    throw EMigrationError("Cannot create the folder \"" + NameAsText(TargetBin) + "\"");
  TMemIniFile Cfg(TargetBin + "\\backup.cfg");
  const std::string ConfigName = Cfg.ReadString("Config", "FileName", "A:\\CONFIG.ZIP");
  const std::string UserDataName = Cfg.ReadString("UserData", "FileName", "A:\\USERDATA.ZIP");
  Cfg.Clear();

  Cfg.WriteString("Config", "FileName", ConfigName);
  Cfg.WriteString("Config", "BaseDir", TargetConf);
  Cfg.WriteString("Config", "RestDir", TargetRoot);
  Cfg.WriteString("Config", "Count", "8");
  Cfg.WriteString("Config", "Mask1", "*.ini");
  Cfg.WriteString("Config", "Mask2", "*.mas");
  Cfg.WriteString("Config", "Mask3", "*.wkz");
  Cfg.WriteString("Config", "Mask4", "*.bsl");
  Cfg.WriteString("Config", "Mask5", "*.dat");
  Cfg.WriteString("Config", "Mask6", "*.dxf");
  Cfg.WriteString("Config", "Mask7", TargetBin + "\\*.ini");
  Cfg.WriteString("Config", "Mask8", TargetWkzBmp + "\\*.bmp");
  if (!FindMatchingFiles(TargetPath + "\\bin", "KL32_*.exe").empty()) {
    Cfg.WriteString("Config", "Count", "11");
    Cfg.WriteString("Config", "Mask9", TargetBin + "\\*.dde");
    Cfg.WriteString("Config", "Mask10", "c:\\oem\\varek.ini");
    Cfg.WriteString("Config", "Mask11", "c:\\oem\\language\\va_??.ini");
  }

  Cfg.WriteString("UserData", "FileName", UserDataName);
  Cfg.WriteString("UserData", "BaseDir", TargetLdf);
  Cfg.WriteString("UserData", "RestDir", TargetRoot);
  Cfg.WriteString("UserData", "Count", "6");
  Cfg.WriteString("UserData", "Mask1", "*.*");
  Cfg.WriteString("UserData", "Mask2", TargetConf + "\\*.pal");
  Cfg.WriteString("UserData", "Mask3", TargetConf + "\\Kelmora.fnk");
  Cfg.WriteString("UserData", "Mask4", TargetConf + "\\Kelmora.glb");
  Cfg.WriteString("UserData", "Mask5", TargetConf + "\\*.pas");
  Cfg.WriteString("UserData", "Mask6", TargetPalBmp + "\\*.bmp");
  WriteOwnFile(Cfg);
}

}  // namespace kl

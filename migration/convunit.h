// One migration run of an old installation into the new folder layout, by
// the rules file "Relocor.ini" beside the program.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/FileOperation.h"

namespace kl {

class TCustomIniFile;

// What a run shows the user; every hook may be left empty. A silent run
// uses none of them: it opens no window and writes its errors to standard
// error.
struct TConverterUi {
  std::function<void(bool On)> Hourglass;
  std::function<void(const std::string& Msg)> ErrorBox;
  std::function<void(const std::string& Msg)> InfoBox;
  // A file operation's progress: Done of Total, Done == Total at its end.
  std::function<void(const std::string& FileName, int Done, int Total)> FileProgress;
};

// Moves a host path into the trash with Qt; the converter's delete step uses it.
bool QtMoveToTrash(const std::string& HostPath, std::string& Error);

class TConverter {
public:
  TConverter();
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool Copy = true;
  bool Silent = false;
  TConverterUi Ui;

  // The folder variables of the rules file. SourcePath and TargetPath are set
  // through their setters, which also set the drive and the root.
  std::string SourcePath, SourceRoot, SourceDrive, SourceLdf, SourceGrp, SourceBmp, SourceTemp,
      SourceDxfIn, SourceDxfOut, SourceWdx;
  std::string TargetPath, TargetRoot, TargetDrive, TargetBin, TargetLdf, TargetGrp, TargetConf,
      TargetPalBmp, TargetWkzBmp, TargetHelp, TargetLanguage, TargetTemp, TargetDxfIn,
      TargetDxfOut, TargetWdx;
  std::string ExeName;

  void SetSourcePath(const std::string& Value);
  void SetTargetPath(const std::string& Value);

  const std::string& ProgressText() const { return FProgressText; }
  void SetProgressText(const std::string& Value);
  std::function<void(TConverter& Sender)> OnProgress;

  // One migration run; false when it failed (the failure has been shown).
  bool Execute();

  // The first occurrence of every "%Name%" (without regard to case) becomes
  // the variable's value.
  std::string ExpandVariables(const std::string& Text) const;

  // The rules file: "Relocor.ini" in the program's folder.
  static std::string RulesFileName();

  // The upper-cased "X:" drive of a folder text; empty without one.
  static std::string DrivePart(const std::string& Path);
  // The first occurrence of OldPart (without regard to case) becomes
  // NewPart; a value without folder part is put into NewPart instead.
  static std::string ReplacePathPart(const std::string& Value, const std::string& OldPart,
                                     const std::string& NewPart);

private:
  void ReportError(const std::string& Msg);
  bool RunSteps(TCustomIniFile& Rules);
  // Refuses a rules file that would write outside the new installation or,
  // in a copy run, into the old one (every destination, deleted entry,
  // rewritten settings file and changed folder), or that in a move run
  // would take files from outside the old one. Each step checks its places
  // again when it writes, since the steps before may have made links.
  void CheckWritePlaces(TCustomIniFile& Rules);
  // Refuses writing at Path, a stored path that names a file (Through
  // false: a link there is replaced) or a folder written into (true),
  // unless it lies in the new installation and, in a copy run, outside the
  // old one: by name with ".." taken out, and where the system reaches it
  // with links resolved. Where names the section and key.
  void CheckWritePlace(TCustomIniFile& Rules, const std::string& Where, const std::string& Path,
                       bool Through) const;
  // The second half of CheckWritePlace: Place as the program keeps names,
  // RealPlace the host path where the system reaches it. File operations
  // ask it for each place.
  void CheckRealPlace(const std::string& RulesName, const std::string& Where, const std::string& Place,
                      const std::string& RealPlace) const;
  // The destination and, in a move run, the source entries of a section.
  void CheckMoveSection(TCustomIniFile& Rules, const std::string& Name) const;
  void CheckDeleteSection(TCustomIniFile& Rules, const std::string& Name) const;
  // The folder a [Change] section rewrites files in; empty when it
  // changes nothing.
  std::string ChangeDir(TCustomIniFile& Rules, const std::string& Name) const;
  bool ExecuteMoveSection(TCustomIniFile& Rules, const std::string& Name);
  bool ExecuteDeleteSection(TCustomIniFile& Rules, const std::string& Name);
  bool RunFileOperation(const std::string& RulesName, const std::string& Where);
  std::vector<std::string> SourceList(TCustomIniFile& Rules, const std::string& Name);
  // False when the file does not exist (the failure has been shown).
  bool ConvertProgramIni(TCustomIniFile& Rules, const std::string& Where, const std::string& FileName);
  void ExecuteChangeSection(TCustomIniFile& Rules, const std::string& Name);
  void PatchIniFile(const std::string& FileName);
  void WriteBackupCfg(TCustomIniFile& Rules);

  std::string FProgressText;
  TFileOperation FFileOp;
  // The current Change entry.
  std::string FChgItem, FChgSource, FChgTarget;
};

}  // namespace kl

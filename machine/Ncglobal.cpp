#include "machine/Ncglobal.h"

#include "geometry/Global.h"

namespace kl {

std::string NcFlaPath;
std::string NcCfgPath;
std::string NcDefKenn;
std::string NcDefFile;
std::string NcDefExt;
std::string NcGeoFile;
std::string NcParams;
Boolean NcBeep = true;
Extended Eps = 0.001L;

namespace {

std::string WithBackslash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '\\' || Folder.back() == '/') return Folder;
  return Folder + "\\";
}

}  // namespace

void InitNcModul() {
  Eps = 0.001L;
  NcFlaPath.clear();
  NcCfgPath.clear();
  NcDefKenn = "#";
  NcDefFile = "FLAECHE.PAR";
  NcDefExt = "FLA";
  NcGeoFile.clear();
  NcParams.clear();
  NcBeep = true;
  if (!Ini) return;
  TMyIniFile& ini = *Ini;
  const std::string s = "NC-MODUL";
  NcFlaPath = WithBackslash(ini.ReadString(s, "FLA-PATH", ""));
  NcCfgPath = WithBackslash(ini.ReadString(s, "CFG-PATH", ""));
  NcDefKenn = ini.ReadString(s, "DEF-KENN", "#");
  NcDefFile = ini.ReadString(s, "DEF-FILE", "FLAECHE.PAR");
  NcDefExt = ini.ReadString(s, "DEF-EXT", "FLA");
  NcGeoFile = ini.ReadString(s, "GEOFILE", "");
  NcParams = ini.ReadString(s, "PARAMS", "");
  NcBeep = ini.ReadBool(s, "BEEP", true);
  Eps = ini.ReadFloat(s, "Eps", 0.001L);
}

void DoneNcModul() {
  NcFlaPath.clear();
  NcCfgPath.clear();
  NcDefKenn.clear();
  NcDefFile.clear();
  NcDefExt.clear();
  NcGeoFile.clear();
  NcParams.clear();
}

}  // namespace kl

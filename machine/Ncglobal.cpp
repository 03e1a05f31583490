#include "machine/Ncglobal.h"

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "platform/SysUtils.h"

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
  // Read as the machine files read their numbers. An arc's extent splits
  // it where it crosses its centre's horizontal unless an end lies within
  // the tolerance of it: a tolerance not above 0 splits the parts without end.
  TCfgReader r(ini, ini.FileName);
  const Extended eps = r.Float(s, "Eps", 0.001L);
  if (!(eps > 0)) r.Fail(s, "Eps", "'" + Trim(r.Str(s, "Eps", "")) + "' is not a positive number");
  Eps = eps;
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

#include "machine/MultiTool.h"

#include <algorithm>

#include "machine/Cfgtypes.h"
#include "platform/SysUtils.h"

namespace kl {

std::unique_ptr<TMyIniFile> MultiToolFile;

void InitMultiTools() {
  const std::string name = SystemRec.WorkList.empty() ? std::string("WORKLIST.DAT")
                                                      : SystemRec.WorkList;
  MultiToolFile = std::make_unique<TMyIniFile>(name);
}

void DoneMultiTools() { MultiToolFile.reset(); }

std::unique_ptr<TMultiToolList> ReadMultiTools(Integer Number) {
  if (!MultiToolFile) return nullptr;
  TMyIniFile& f = *MultiToolFile;
  TCfgReader r(f, f.FileName);
  const std::string list = IntToStr(Number);
  const Integer count = r.Int(list, "Count", 0);
  if (count <= 0) return nullptr;
  // Keys beyond the highest one in the section read as empty names; stopping
  // there keeps a huge count from running for ever.
  TStringList keys;
  f.ReadSection(list, keys);
  Integer highest = 0;
  for (int i = 0; i < keys.Count(); ++i) {
    Integer n = 0;
    if (TryStrToInt(Trim(keys[i]), n)) highest = std::max(highest, n);
  }
  auto result = std::make_unique<TMultiToolList>();
  const Integer last = std::min(count, highest);
  for (Integer n = 1; n <= last; ++n) {
    const std::string s = r.Str(list, IntToStr(n), "");
    if (s.empty()) continue;
    auto m = std::make_unique<TMultiTool>();
    m->Tooltype = r.Int(s, "Tooltype", -1);
    m->Priority = r.Int(s, "Priority", n - 1);
    m->ZOverride = r.Int(s, "ZOverride", -1);
    m->Feed = r.Int(s, "Feed", -1);
    m->Diameter = r.Float(s, "Diameter", -1);
    m->OffsetXY = r.Float(s, "OffsetXY", 0);
    m->OffsetZ = r.Float(s, "OffsetZ", 0);
    m->FixedZ = r.Float(s, "FixedZ", 0);
    m->Stop0 = r.Int(s, "Stop0", -1);
    m->Stop1 = r.Int(s, "Stop1", -1);
    m->Kante = r.Int(s, "Kante", 0);
    m->Reverse = r.Bool(s, "Reverse", false);
    m->Correction = r.Int(s, "Correction", -1);
    if (m->Tooltype >= 0) result->push_back(std::move(m));
  }
  return result;
}

void ReloadMultiTools() {
  if (MultiToolFile) MultiToolFile->Reload();
}

}  // namespace kl

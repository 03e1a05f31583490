#include "machine/MultiTool.h"

#include <algorithm>

#include "geometry/GlobUtil.h"
#include "machine/Cfgtypes.h"
#include "machine/NcGenThr.h"
#include "platform/SysUtils.h"

namespace kl {

std::unique_ptr<TMyIniFile> MultiToolFile;

void InitMultiTools() {
  std::string name = SystemRec.WorkList;
  if (name.empty())
    name = ConfDir.empty() ? std::string("WORKLIST.DAT") : MakeAbsolutePath("WORKLIST.DAT", ConfDir);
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
  // Only keys that exist can name an entry; walking just those keeps a huge
  // count from running for ever.
  TStringList keys;
  f.ReadSection(list, keys);
  std::vector<Integer> numbers;
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = Trim(keys[i]);
    Integer n = 0;
    const bool digits =
        !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && TryStrToInt(key, n) && n >= 1 && n <= count)
      numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  auto result = std::make_unique<TMultiToolList>();
  for (Integer n : numbers) {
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
  // The running generation reads the work list: the file is read again
  // only after it, and no other generation starts meanwhile.
  TNcStartHold hold;
  WaitForNcJob();
  if (MultiToolFile) MultiToolFile->Reload();
}

}  // namespace kl

// Multi-tool lists: for one number, the tools that work together in one
// step (a drilling gang or a set of aggregates), each with its type, order
// and overrides. They live in the work-list file.
#pragma once
#include <memory>
#include <vector>
#include "geometry/Global.h"
#include "platform/Types.h"

namespace kl {

class TMultiTool {
public:
  Integer Tooltype = -1;
  Integer Priority = 0;
  Integer ZOverride = -1;
  Integer Feed = -1;
  Extended Diameter = -1;
  Extended OffsetXY = 0;
  Extended OffsetZ = 0;
  Extended FixedZ = 0;
  Integer Stop0 = -1;
  Integer Stop1 = -1;
  Integer Kante = 0;
  bool Reverse = false;
  Integer Correction = -1;
};

using TMultiToolList = std::vector<std::unique_ptr<TMultiTool>>;

// The work list, opened at start-up.
extern std::unique_ptr<TMyIniFile> MultiToolFile;

// Start-up: opens the work list named by the settings ([System] WorkList).
void InitMultiTools();
// Shut-down: closes it.
void DoneMultiTools();

// The list of Number, or none when its section has no entries. Entries
// whose section gives no tool type are left out. A value that is not a
// number raises EMachineFileError.
std::unique_ptr<TMultiToolList> ReadMultiTools(Integer Number);
// Writes pending changes and reads the file again from disk.
void ReloadMultiTools();

}  // namespace kl

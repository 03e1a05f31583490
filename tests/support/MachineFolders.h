// The program-wide folders a machine reads its files from, pointed at a
// test's own installation and put back afterwards.
#pragma once
#include <array>
#include <filesystem>
#include <string>

#include "geometry/Global.h"
#include "machine/Ncglobal.h"

namespace kl {

class TMachineFolders {
public:
  // Keeps the current folders, then points the base folder at Base, the
  // configuration and drawing folders at Conf, and clears the tool-place
  // folder.
  void PointAt(const std::filesystem::path& Base, const std::filesystem::path& Conf) {
    FSaved = {BaseDir, ConfDir, ConfDXFDir, NcCfgPath};
    BaseDir = Base.string();
    ConfDir = Conf.string();
    ConfDXFDir = Conf.string();
    NcCfgPath.clear();
  }
  // The folders as PointAt found them.
  void Restore() const {
    BaseDir = FSaved[0];
    ConfDir = FSaved[1];
    ConfDXFDir = FSaved[2];
    NcCfgPath = FSaved[3];
  }

private:
  std::array<std::string, 4> FSaved;
};

}  // namespace kl

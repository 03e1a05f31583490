#include "machine/MachineStartup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "machine/Loadbase.h"
#include "machine/MachineLink.h"
#include "platform/Paths.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The whole start-up and shut-down sequence of the lower subsystems runs on
// the shipped default installation and leaves its files as they were.
TEST(MachineStartup, DefaultInstallationStartsAndStopsInOrder) {
  const fs::path dir = MakeTempDir("startup");
  fs::create_directories(dir / "bin");
  fs::copy(DemoDataDir(), dir / "bin", fs::copy_options::recursive);
  // The settings file is named after the running program.
  const fs::path ini = dir / "bin" / (fs::path(ProgramFileName()).stem().string() + ".INI");
  fs::copy_file(dir / "bin" / "KELMORA.INI", ini, fs::copy_options::overwrite_existing);
  const std::string before = ReadBytes(ini);
  SetExePath((dir / "bin").string() + "/");

  InitGeometry();
  InitMachineSubsystem();
  InitGenerationWorker();
  InitModules();

  ASSERT_NE(MachineLink, nullptr);
  for (int k = 0; k < NcKindCount; ++k)
    EXPECT_TRUE(NcKindRegistered(static_cast<TNcKind>(k))) << "kind " << k;

  DoneModules();
  DoneMachineSubsystem();
  DoneGeometry();
  EXPECT_EQ(MachineLink, nullptr);
  EXPECT_FALSE(NcKindRegistered(TNcKind::Line));
  EXPECT_EQ(ReadBytes(ini), before);

  SetExePath("");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kl

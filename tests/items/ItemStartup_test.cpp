/*
 * Starts and stops the geometry, machine, item, worker and module layers on a temporary copy of
 * the demo data, so the tests can alter settings freely. The executable path is pointed at that
 * copy before the first Init call, and the Done calls run from the top layer down. The second test
 * edits the settings copy to show how the salt travels from there to the cipher.
 */
#include "items/ItemStartup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/DocCipher.h"
#include "items/TypeBase.h"
#include "machine/Loadbase.h"
#include "machine/MachineLink.h"
#include "machine/MachineStartup.h"
#include "platform/Paths.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The whole start-up and shut-down sequence of the lower subsystems runs on
// the shipped default installation and leaves its files as they were.
TEST(ItemStartup, DefaultInstallationStartsAndStopsInOrder) {
  const fs::path dir = MakeTempDir("startup");
  fs::create_directories(dir / "bin");
  fs::copy(DemoDataDir(), dir / "bin", fs::copy_options::recursive);
  // The settings file is named after the running program.
  const fs::path ini = dir / "bin" / (fs::path(ProgramFileName()).stem().string() + ".INI");
  fs::copy_file(dir / "bin" / "KELMORA.INI", ini, fs::copy_options::overwrite_existing);
  // Kept to show after the shut-down that neither starting nor stopping rewrote the settings.
  const std::string before = ReadBytes(ini);
  SetExePath((dir / "bin").string() + "/");

  InitGeometry();
  InitMachineSubsystem();
  InitItemSubsystem();
  InitGenerationWorker();
  InitModules();

  ASSERT_NE(MachineLink, nullptr);
  ASSERT_NE(ItemRegistry, nullptr);
  EXPECT_EQ(CipherSalt(), DefaultCipherSalt);
  for (int k = 0; k < NcKindCount; ++k)
    EXPECT_TRUE(NcKindRegistered(static_cast<TNcKind>(k))) << "kind " << k;

  // Modules go first and geometry last, the reverse of the start-up, so no layer loses one that
  // was started before it.
  DoneModules();
  DoneItemSubsystem();
  DoneMachineSubsystem();
  DoneGeometry();
  EXPECT_EQ(MachineLink, nullptr);
  EXPECT_EQ(ItemRegistry, nullptr);
  EXPECT_FALSE(NcKindRegistered(TNcKind::Line));
  EXPECT_EQ(ReadBytes(ini), before);

  SetExePath("");
  fs::remove_all(dir);
}

// A malformed salt stops the start-up naming the settings file and the key;
// a valid one is used by the cipher.
TEST(ItemStartup, DocumentSaltComesFromTheSettings) {
  auto Install = [](const std::string& stem, const std::string& salt) {
    const fs::path dir = MakeTempDir(stem);
    fs::create_directories(dir / "bin");
    fs::copy(DemoDataDir(), dir / "bin", fs::copy_options::recursive);
    const fs::path ini = dir / "bin" / (fs::path(ProgramFileName()).stem().string() + ".INI");
    std::string text = ReadBytes(dir / "bin" / "KELMORA.INI");
    const std::size_t at = text.find("[System]\r\n");
    EXPECT_NE(at, std::string::npos);
    // The header "[System]" and its line end are 8 + 2 = 10 characters, so the key lands on the
    // first line of that section.
    text.insert(at + 10, "DocumentSalt=" + salt + "\r\n");
    WriteBytes(ini, text);
    SetExePath((dir / "bin").string() + "/");
    return dir;
  };

  fs::path dir = Install("salt_bad", "1, 2, 3, zz");
  InitGeometry();
  try {
    InitItemSubsystem();
    ADD_FAILURE();
  } catch (const Exception& E) {
    const std::string m = E.what();
    EXPECT_NE(m.find(fs::path(ProgramFileName()).stem().string() + ".INI"), std::string::npos) << m;
    EXPECT_NE(m.find("DocumentSalt"), std::string::npos) << m;
  }
  // The shut-down also runs after the failed start, so that the second installation begins from a
  // stopped state.
  DoneItemSubsystem();
  DoneGeometry();
  fs::remove_all(dir);

  dir = Install("salt_good", "1, 2, 3, 4");
  InitGeometry();
  InitItemSubsystem();
  EXPECT_EQ(CipherSalt(), (TCipherSalt{1, 2, 3, 4}));
  DoneItemSubsystem();
  // The salt is process-wide, so stopping the item subsystem has to put the default back or it
  // would carry over to the next start.
  EXPECT_EQ(CipherSalt(), DefaultCipherSalt);
  DoneGeometry();

  SetExePath("");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kl

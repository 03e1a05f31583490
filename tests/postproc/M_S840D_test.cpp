#include "postproc/M_S840D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "machine/MachineStartup.h"
#include "machine/Maschine.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "postproc/PostStartup.h"
#include "tests/postproc/ShippedInstallation.h"
#include "tests/support/DrillPanels.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The demo installation as it stands in tests/data/demo840d, started inline
// in a folder of its own. The shipped demo machine may change; this copy
// keeps the machine that the pinned programs below were written for.
class FrozenDemoInstallation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("s840d");
    savedThreads_ = UseNcThreads;
    StartInstallation(fs::path(KL_TEST_DATA) / "demo840d", dir_ / "bin");
    UseNcThreads = false;
  }

  void TearDown() override {
    StopInstallation();
    UseNcThreads = savedThreads_;
    SetExePath("");
    fs::remove_all(dir_);
  }

  // SHA-256 of the program text that the document writes, in hexadecimal.
  static std::string ProgramDigest(TKelmDoc& Doc, const std::string& Name) {
    Doc.SetNCFileName(Name);
    Doc.GenerateProgram();
    PumpMainThreadQueue();
    const std::string file = ResolvePath(Doc.LastNcTextName());
    if (file.empty() || !fs::exists(file)) return "no program";
    int status = -1;
    const std::string out = RunAndRead("sha256sum '" + file + "'", status);
    if (status != 0) return "sha256sum failed";
    return out.substr(0, out.find(' '));
  }

  fs::path dir_;
  Boolean savedThreads_ = true;
};

// The step ordering and the point ordering decide which drillings one head
// stroke takes and in which order the strokes run; these programs pin their
// results down byte for byte on large panels.
TEST_F(FrozenDemoInstallation, LargePanelsKeepTheirPrograms) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TKelmDoc>()> Make;
    const char* Digest;
  };
  const TCase cases[] = {
      {"DRILL1000", [] { return DrillGridPanel(1000); },
       "aef5dd810d1130bde5b31ef340b23210666eabbd3e9d6f1706e2343f256cee6e"},
      {"DRILL4000", [] { return DrillGridPanel(4000); },
       "bbe95d07004b26be385e5bbaf24d6eea6c4f3e48a0559185eede696d87bcb0d0"},
      {"CONTOURS", [] { return DrillContourPanel(); },
       "95a092fecc562e1f260fef42d7f5ad90b93858bb714b43e7a75b98af7e5bd734"},
      {"DRILL15000", [] { return DrillGridPanel(15000); },
       "08fd08f35c04391842a5efec796e31fb9367b94d742e9a991d16bf025cc89e21"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TKelmDoc> doc = c.Make();
    EXPECT_EQ(ProgramDigest(*doc, c.Name), c.Digest);
  }
}

}  // namespace
}  // namespace kl

// Writes the sample panels of the default installation: each document with
// the document's own save, and the drawing with the DXF exporter.
//
//   kl_make_samples <installation folder> <output folder>
//
// The installation folder (data/ of the source tree) gives the settings: the
// panel defaults, the DXF dialect and the document salt of the shipped
// installation, so that the files open there.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "machine/MachineStartup.h"
#include "platform/Paths.h"
#include "postproc/PostStartup.h"
#include "tests/support/SamplePanels.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kl_make_samples <installation folder> <output folder>\n";
    return 2;
  }
  const fs::path Installation = fs::absolute(argv[1]), Out = fs::absolute(argv[2]);
  // A scratch copy of the installation whose settings file carries this
  // program's name, as every program reads the file named after itself.
  const fs::path Scratch = kl::MakeTempDir("make_samples");
  int Status = 0;
  try {
    fs::copy(Installation, Scratch, fs::copy_options::recursive);
    fs::copy_file(Scratch / "KELMORA.INI",
                  Scratch / (fs::path(kl::ProgramFileName()).stem().string() + ".INI"),
                  fs::copy_options::overwrite_existing);
    kl::SetExePath(Scratch.string() + "/");
    kl::InitGeometry();
    kl::InitMachineSubsystem();
    kl::InitItemSubsystem();
    kl::InitModules();
    kl::InitPostProcessors();
    kl::InitKelmDocs();
    fs::create_directories(Out);
    for (const auto& S : kl::samples::Documents()) {
      kl::samples::Build(S)->SaveToFile((Out / S.FileName).string());
      std::cout << (Out / S.FileName).string() << "\n";
    }
    const auto& D = kl::samples::Drawing();
    kl::samples::Build(D)->SaveToFile((Out / D.FileName).string());
    std::cout << (Out / D.FileName).string() << "\n";
    kl::DoneKelmDocs();
    kl::DoneModules();
    kl::DoneItemSubsystem();
    kl::DoneMachineSubsystem();
    kl::DoneGeometry();
  } catch (const std::exception& E) {
    std::cerr << "kl_make_samples: " << E.what() << "\n";
    Status = 1;
  }
  kl::SetExePath("");
  fs::remove_all(Scratch);
  return Status;
}

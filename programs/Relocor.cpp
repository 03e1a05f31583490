// Relocor: moves or copies an old installation into the new folder layout.
// With parameters it runs silently, as an installer calls it; without, it
// asks for the folders in its dialog.
#include <string>
#include <vector>
#include "migration/MainForm.h"
#include "programs/Application.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::vector<std::string> Params(argv + 1, argv + argc);
    return kl::RunSilent(kl::ParseCommandLine(Params));
  }
  kl::TApplication App(argc, argv);
  kl::TForm1 Form;
  Form.exec();
  return Form.ExitCode();
}

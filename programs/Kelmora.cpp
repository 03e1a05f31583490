// The program body of both editions; KL_Pro is built from this source with
// KL_PRO defined and links the script bindings.
#include "programs/AppMain.h"
#ifdef KL_PRO
#include "script_bindings/KelmDocs_imp.h"
#include "script_bindings/ScriptBindings.h"
#endif

int main(int argc, char** argv) {
  kl::TEdition edition;
#ifdef KL_PRO
  edition.ProgramName = "KL_Pro";
  edition.Mark = "Pro";
  // Scripts read and replace the start-up document through KelmDoc.
  edition.RegisterExtras = [] {
    kl::SetKelmDocReference(kl::StartupKelmDoc);
    kl::RegisterScriptBindings();
  };
#else
  edition.ProgramName = "Kelmora";
#endif
  return kl::RunApplication(argc, argv, edition);
}

/*
 * Binds the post-processor numbers 16 and 18 to the same dialect class.
 */
#include "postproc/PostStartup.h"

#include "machine/Maschine.h"
#include "postproc/M_S840D.h"

namespace kl {

void InitPostProcessors() {
  RegisterMachine(16, MachineClassOf<TS840D>());
  RegisterMachine(18, MachineClassOf<TS840D>());
}

}  // namespace kl

#include "postproc/PostStartup.h"

#include "machine/Maschine.h"
#include "postproc/M_Morbi.h"
#include "postproc/M_Num.h"
#include "postproc/M_Pelkor.h"
#include "postproc/M_S840D.h"
#include "postproc/M_Sorvig.h"

namespace kl {

void InitPostProcessors() {
  RegisterMachine(TMorbi::Number, MachineClassOf<TMorbi>());
  RegisterMachine(TNum::Number, MachineClassOf<TNum>());
  RegisterMachine(14, MachineClassOf<TSorvig>());
  RegisterMachine(15, MachineClassOf<TPelkor>());
  RegisterMachine(16, MachineClassOf<TS840D>());
  RegisterMachine(18, MachineClassOf<TS840D>());
}

}  // namespace kl

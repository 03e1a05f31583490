#include "machine/MachineStartup.h"

#include "machine/Loadbase.h"
#include "machine/MachineLink.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kante.h"
#include "machine/NC_Kontur.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "machine/NcGenThr.h"
#include "machine/Ncglobal.h"

namespace kl {

void InitMachineSubsystem() {
  InitNcModul();
  InstallDummyMachineLink();
  InitMaschine();
  InitMultiTools();
  RegisterNcElementKinds();
  RegisterNcDrillKinds();
  RegisterNcSpecialKinds();
  RegisterNcPocketKinds();
  RegisterNcContourKinds();
  RegisterNcEdgeKinds();
}

void InitGenerationWorker() { InitNcGenThr(); }

void StopGenerationWorker() { DoneNcGenThr(); }

void DoneMachineSubsystem() {
  DoneNcGenThr();
  ClearNcKinds();
  DoneMultiTools();
  DoneMaschine();
  ReleaseMachineLink();
  DoneNcModul();
}

}  // namespace kl

// Start-up and shut-down of the item model, called explicitly by the program
// body after InitMachineSubsystem and before InitGenerationWorker.
#pragma once

namespace kl {

// Creates the item registry, reads [System] DocumentSalt of the settings
// file (a malformed value is refused naming the file and key) and registers
// the item classes of every item unit, in the order of the units.
void InitItemSubsystem();
// Frees the registry and returns to the default document salt.
void DoneItemSubsystem();

}  // namespace kl

// Start-up and shut-down of the machine subsystem, called explicitly by the
// program body in the order of the units (no static initialisers).
#pragma once

namespace kl {

// NC-module settings, the do-nothing machine link, the machine registries,
// the multi-tool work list and the NC object kinds of the builder. Needs the
// settings (InitGeometry) first.
void InitMachineSubsystem();
// The worker thread of the generation jobs; called after the item registry.
void InitGenerationWorker();
// Stops the worker alone, for a program whose windows outlive it; a second
// stop does nothing.
void StopGenerationWorker();
// Stops the worker, then frees what InitMachineSubsystem made, in reverse.
void DoneMachineSubsystem();

}  // namespace kl

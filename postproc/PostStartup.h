// Start-up and shut-down of the post-processors: every dialect class is
// registered under its post-processor numbers. Called by the program body
// after the module defaults and before the machine list is read.
#pragma once

namespace kl {

void InitPostProcessors();

}  // namespace kl

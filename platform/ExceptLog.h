// The exception log EXCEPT.TXT in the program folder, which every program
// of the installation writes, the migration tool included.
#pragma once
#include <string>

namespace kl {

// Appends "<date> <time>/<Text>" to EXCEPT.TXT in the program folder; never
// raises.
void LogException(const std::string& Text);

}  // namespace kl

// Starting outside programs.
#pragma once
#include <string>
#include <vector>

namespace kl {

// Starts program with its arguments (no shell); returns false when it could
// not be started. With wait, waits for it and stores its exit code.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, bool wait,
                  int* exitCode = nullptr);

}  // namespace kl

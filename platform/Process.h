// Starting outside programs.
#pragma once
#include <string>
#include <vector>

namespace kl {

// Starts program with its arguments (no shell; program is a host path or a
// name looked up in PATH); returns false when it could not be started. With
// wait, waits for it and stores its exit code (128 + signal number when a
// signal ended it). A program not waited for is not left as a zombie.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, bool wait,
                  int* exitCode = nullptr);

}  // namespace kl

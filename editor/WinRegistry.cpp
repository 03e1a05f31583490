/*
 * Holds the program's one window registry, created on first use.
 */
#include "editor/WinRegistry.h"

namespace kl {

TWindowRegistry& Windows() {
  static TWindowRegistry Registry;
  return Registry;
}

}  // namespace kl

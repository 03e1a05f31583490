// The subsystems a benchmark of documents and their items needs, started
// once per benchmark program.
#pragma once
#include "document/KelmDocs.h"
#include "items/ItemStartup.h"

namespace kl {

inline void StartDocuments() {
  static const bool started = [] {
    InitObjectIdMap();
    InitItemSubsystem();
    InitKelmDocs();
    return true;
  }();
  (void)started;
}

}  // namespace kl

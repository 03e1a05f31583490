// Where an engine last found an expression text it keeps: a host that
// evaluates the same texts again and again (a document's lines at every
// recalculation) hands it back to skip the search.
#pragma once

namespace kl {

struct TScriptExprHint {
  const void* Entry = nullptr;
  unsigned Epoch = 0;
};

}  // namespace kl

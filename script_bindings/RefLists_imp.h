// Script bindings of the unit RefLists: registers its public names with the
// script registry (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterRefLists_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

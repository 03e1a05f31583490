// Script bindings of the item classes: drillings and rows of drillings (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeBohr_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

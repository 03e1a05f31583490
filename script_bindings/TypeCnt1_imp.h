// Script bindings of the item classes: arcs and their definitions (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeCnt1_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

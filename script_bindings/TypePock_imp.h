// Script bindings of the item classes: pockets and grooves (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypePock_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

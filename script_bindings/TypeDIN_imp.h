// Script bindings of the item classes: machine-code items (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeDIN_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

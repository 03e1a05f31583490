// Script bindings of the item classes: contour elements, lines and points (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeCnt0_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

// Script bindings of the item classes: cornice, ellipse and polyline (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeCnt2_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

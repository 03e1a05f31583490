// Script bindings of the item classes: groups, contours, the panel and the panel program (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTYPEITEM_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

// Script bindings of the display objects through which items draw and are
// picked (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTYPEDISP_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

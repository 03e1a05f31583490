// Script bindings of the unit BaseObjs: registers its public names with the
// script registry (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterBaseObjs_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

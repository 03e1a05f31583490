// Script bindings of the settings unit: the settings-file class, the global
// settings routines and variables, the settings records and the system's
// numeric and textual constants (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterGLOBAL_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

// Script bindings of the unit Konturen: registers its public names with the
// script registry (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterKonturen_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

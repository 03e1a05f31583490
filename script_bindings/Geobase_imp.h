// Script bindings of the unit Geobase: registers its public names with the
// script registry (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterGeobase_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

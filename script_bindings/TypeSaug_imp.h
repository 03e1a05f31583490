// Script bindings of the item classes: vacuum cups, beams and consoles (start-up of the
// professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

TBindingCounts RegisterTypeSaug_imp(TScriptRegistry& Reg = ScriptRegistry());

}  // namespace kl

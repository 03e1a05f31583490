// Script bindings of the document unit: the document class, its variable
// store, the stop placement, the two global drawing routines, the
// document's event types and the variables KelmDoc (the start-up document)
// and KnownUnits (start-up of the professional edition).
#pragma once
#include "script_bindings/ScriptBindings.h"

namespace kl {

class TKelmDoc;

TBindingCounts RegisterKelmDocs_imp(TScriptRegistry& Reg = ScriptRegistry());

// The program's reference to its start-up document, which the variable
// KelmDoc reads and replaces. Until a program sets it, KelmDoc refers to a
// reference of its own that holds none.
void SetKelmDocReference(TKelmDoc*& Ref);

// Part of the destruction hook: when the document KelmDoc was pointed to
// by a script goes away, the reference returns to the start-up document.
void KelmDocDestroyed(const void* Obj);

}  // namespace kl

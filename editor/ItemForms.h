// The start-up step that registers the property form of every item class
// in the item-form registry.
#pragma once

namespace kl {

// Call after InitItemFormRegistry; raises when a form is registered twice.
void RegisterItemForms();

}  // namespace kl

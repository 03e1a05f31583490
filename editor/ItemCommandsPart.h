// The item tree, item commands and user buttons installed into the editor
// window as one part of it.
#pragma once

namespace kl {

class TKelmoraForm;
class TItemCommands;

// Builds the tree, the item menus and pop-up entries, binds the property
// panel, the user buttons and the page tabs of Form, and sets its handlers.
void InstallItemCommands(TKelmoraForm& Form);
// The commands installed into Form, none before.
TItemCommands* FindItemCommands(TKelmoraForm& Form);
// Start-up: registers the part with the editor window.
void InitItemCommandsPart();

}  // namespace kl

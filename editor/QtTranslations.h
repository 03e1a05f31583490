// Qt's own texts (the buttons of message boxes, the file dialogs) in the
// program's language, from Qt's translation catalogues that Debian's
// qt6-translations-l10n installs.
#pragma once
#include <string>

namespace kl {

// Replaces the catalogue loaded before by the one of Language (a language
// name of the settings: "Deutsch", "English", ...), and Qt's default locale
// with the language's. English needs none.
// False when there is no application object, the language has no catalogue
// or the catalogue is not installed; Qt's texts are then English and the
// default locale the one the program started with.
bool LoadQtTranslations(const std::string& Language);

}  // namespace kl

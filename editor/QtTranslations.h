// Qt's own texts (the buttons of message boxes, the file dialogs) in the
// program's language, from Qt's translation catalogues that Debian's
// qt6-translations-l10n installs.
#pragma once
#include <QFileSystemModel>
#include <string>

class QFileDialog;

namespace kl {

// Replaces the catalogue loaded before by the one of Language (a language
// name of the settings: "Deutsch", "English", ...), and Qt's default locale
// with the language's. English needs none.
// False when there is no application object, the language has no catalogue
// or the catalogue is not installed; Qt's texts are then English and the
// default locale the one the program started with.
bool LoadQtTranslations(const std::string& Language);

// Qt's file model writes the date and size of a file by the system's
// locale, which the program's language does not change. This model and the
// dialogs given to FollowProgramLocale write them by Qt's default locale,
// which LoadQtTranslations sets to the program's language.
class TLocaleFileSystemModel : public QFileSystemModel {
public:
  using QFileSystemModel::QFileSystemModel;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
};

// Puts a model between Qt's own file dialog and its file model that writes
// dates and sizes as TLocaleFileSystemModel does. A dialog of the desktop
// (native) has no such model and keeps the desktop's formats.
void FollowProgramLocale(QFileDialog& Dialog);

}  // namespace kl

#include "editor/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "platform/SysUtils.h"

namespace kl {

namespace {

// The program's languages and the codes of Qt's catalogues.
struct TQtLanguage {
  const char* Name;
  const char* Code;
};
const TQtLanguage Languages[] = {{"Deutsch", "de"},  {"Espanol", "es"},   {"Fran\xE7" "ais", "fr"},
                                 {"Francais", "fr"}, {"Ceska", "cs"},     {"Italiano", "it"}};

QTranslator*& Installed() {
  static QTranslator* T = nullptr;
  return T;
}

// The default locale before the program's language set one; the languages
// without a catalogue go back to it.
const QLocale& StartLocale() {
  static const QLocale L;
  return L;
}

}  // namespace

bool LoadQtTranslations(const std::string& Language) {
  QCoreApplication* App = QCoreApplication::instance();
  if (!App) return false;
  if (QTranslator* Old = Installed()) {
    QCoreApplication::removeTranslator(Old);
    delete Old;
    Installed() = nullptr;
  }
  QLocale::setDefault(StartLocale());
  const char* Code = nullptr;
  for (const TQtLanguage& L : Languages)
    if (SameText(L.Name, Language)) Code = L.Code;
  if (!Code) return false;
  auto T = std::make_unique<QTranslator>();
  if (!T->load(QStringLiteral("qtbase_") + QLatin1String(Code),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(T.get());
  Installed() = T.release();
  // The texts that Qt takes from the system by the locale (the type names
  // of the file dialog) follow the catalogue.
  QLocale::setDefault(QLocale(QLatin1String(Code)));
  return true;
}

}  // namespace kl

#include "editor/QtTranslations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QIdentityProxyModel>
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

// The columns of Qt's file model that it formats by the system's locale.
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

// The text of a size or date cell by the default locale; a null text for
// every other cell (and for a folder's empty size).
QString LocaleText(const QFileSystemModel& Model, const QModelIndex& Index, int Role) {
  if (Role != Qt::DisplayRole || !Index.isValid()) return {};
  if (Index.column() == DateColumn) return QLocale().toString(Model.lastModified(Index), QLocale::ShortFormat);
  if (Index.column() == SizeColumn && !Model.isDir(Index)) return QLocale().formattedDataSize(Model.size(Index));
  return {};
}

class TLocaleProxy : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (auto* Files = qobject_cast<QFileSystemModel*>(sourceModel())) {
      const QString Text = LocaleText(*Files, mapToSource(Index), Role);
      if (!Text.isNull()) return Text;
    }
    return QIdentityProxyModel::data(Index, Role);
  }
};

}  // namespace

QVariant TLocaleFileSystemModel::data(const QModelIndex& Index, int Role) const {
  const QString Text = LocaleText(*this, Index, Role);
  return Text.isNull() ? QFileSystemModel::data(Index, Role) : QVariant(Text);
}

void FollowProgramLocale(QFileDialog& Dialog) {
  if (!dynamic_cast<TLocaleProxy*>(Dialog.proxyModel())) Dialog.setProxyModel(new TLocaleProxy(&Dialog));
}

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

// Qt's own dialogs in the program's language.
#include "editor/QtTranslations.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "editor/MultLang.h"

namespace kl::test {
namespace {

struct QtLanguageTest : QtFixture {
  ~QtLanguageTest() override { LoadQtTranslations("English"); }
};

QString YesOf() {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  return box.button(QMessageBox::Yes)->text();
}

TEST_F(QtLanguageTest, AMessageBoxSpeaksTheProgramsLanguage) {
  ASSERT_TRUE(LoadQtTranslations("Deutsch"));
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
  QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Open);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), "Speichern");
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QString::fromUtf8("\u00d6ffnen"));
}

TEST_F(QtLanguageTest, AChangeOfLanguageReplacesTheCatalogue) {
  // The switch of the forms' language (settings dialog) takes Qt's along.
  struct {
    const char* Language;
    const char* Yes;
    bool Loaded;
  } const Cases[] = {
      {"Deutsch", "&Ja", true},
      {"English", "&Yes", false},       // Qt's own language
      {"Fran\xE7" "ais", "&Oui", true},  // as the settings file spells it
      {"Klingonisch", "&Yes", false},   // no catalogue: English, not the last one
      {"DEUTSCH", "&Ja", true},
  };
  for (const auto& C : Cases) {
    ChangeFormLanguage(C.Language);
    EXPECT_EQ(YesOf(), QString::fromUtf8(C.Yes)) << C.Language;
    EXPECT_EQ(LoadQtTranslations(C.Language), C.Loaded) << C.Language;
  }
}

TEST_F(QtLanguageTest, TheDefaultLocaleFollowsTheCatalogue) {
  // The file dialogs name a file's type by the default locale.
  const QLocale Start;
  auto typeOf = [](const char* Mime) { return QMimeDatabase().mimeTypeForName(Mime).comment(); };
  struct {
    const char* Language;
    QLocale::Language Locale;  // AnyLanguage: the one the program started with
    const char* Dxf;
    const char* Unknown;
  } const Cases[] = {
      {"Deutsch", QLocale::German, "DXF-Vektorbild", "unbekannt"},
      {"English", QLocale::AnyLanguage, "DXF vector image", "unknown"},
      {"Fran\xE7" "ais", QLocale::French, nullptr, nullptr},
      {"Klingonisch", QLocale::AnyLanguage, "DXF vector image", "unknown"},
      {"Deutsch", QLocale::German, "DXF-Vektorbild", "unbekannt"},
      {"English", QLocale::AnyLanguage, "DXF vector image", "unknown"},
  };
  // The English names where the tests run in an English or the C locale.
  const bool English = Start.language() == QLocale::C || Start.language() == QLocale::English;
  for (const auto& C : Cases) {
    LoadQtTranslations(C.Language);
    const bool Back = C.Locale == QLocale::AnyLanguage;
    EXPECT_EQ(QLocale().language(), Back ? Start.language() : C.Locale) << C.Language;
    if (!C.Dxf || (Back && !English)) continue;
    EXPECT_EQ(typeOf("image/vnd.dxf"), QString::fromUtf8(C.Dxf)) << C.Language;
    EXPECT_EQ(typeOf("application/octet-stream"), QString::fromUtf8(C.Unknown)) << C.Language;
  }
}

}  // namespace
}  // namespace kl::test

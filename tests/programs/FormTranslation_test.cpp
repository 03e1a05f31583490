// The forms' menus, pop-up menus, tab titles and table headings follow the
// program's language with their widgets, from the shipped translation file.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>
#include "config_editor/Feditcfg.h"
#include "config_editor/Ftooled.h"
#include "editor/Fncini.h"
#include "editor/Main.h"
#include "editor/PanelParams.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "joblist/JobLists.h"
#include "tests/programs/Installation.h"

namespace kl::test {
namespace {

// Reads captions from living forms in German, switches the language, and reads the same captions
// again in English and then once more in German. The fixture's readers find an object by its name
// and return a placeholder such as "<no MFile>" when it is missing, so a renamed object turns up
// as a wrong caption in the comparison. The captions are fetched through stored lambdas, so each
// pass over the table asks the forms anew; the forms have to stay alive across both switches.
class FormTranslation : public Installation {
protected:
  // Switches the language as the settings dialog does.
  void Switch(const std::string& Language) {
    // Made for this one call, so the language has to outlast the object. A failed assertion below
    // leaves only this helper; the calling test runs on.
    TConfiguration settings;
    ASSERT_TRUE(settings.ChangeLanguageTo(Language));
  }
  template <class T>
  static std::string Text(QObject* Form, const char* Name) {
    T* o = Form->findChild<T*>(Name);
    if (!o) return "<no " + std::string(Name) + ">";
    // QAction has text() and QMenu has title(); the branch not taken is dropped at compile time,
    // so T needs only one of them.
    if constexpr (std::is_same_v<T, QAction>) return FromQ(o->text());
    else return FromQ(o->title());
  }
  static std::string Tab(QWidget* Form, const char* Page) {
    QWidget* page = Form->findChild<QWidget*>(Page);
    // QTabWidget keeps its pages in an inner stacked widget, so it is the page's grandparent, not
    // its parent.
    auto* tabs = page ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
    return tabs ? FromQ(tabs->tabText(tabs->indexOf(page))) : "<no " + std::string(Page) + ">";
  }
  static std::string Heading(QWidget* Form, const char* Table, int Col) {
    auto* t = Form->findChild<QTableWidget*>(Table);
    // The heading item is null for a column that has none.
    return t && t->horizontalHeaderItem(Col) ? FromQ(t->horizontalHeaderItem(Col)->text()) : "<none>";
  }
};

struct Expected {
  std::string German;
  std::string English;
};

TEST_F(FormTranslation, MenusPopUpsTabsAndHeadingsGoEnglishAndBack) {
  TKelmoraForm* editor = KelmoraForm();
  QWidget* jobs = Windows().JobListForm;
  TPanelParams params;
  TToolEdit tool;
  // What each form shows in German, and in English after the switch.
  const std::vector<std::pair<std::function<std::string()>, Expected>> cases = {
      {[&] { return Text<QMenu>(editor, "MFile"); }, {"&Datei", "&File"}},
      {[&] { return Text<QAction>(editor, "MFileSaveAs"); }, {"Speichern &als", "Save &as"}},
      {[&] { return Text<QAction>(editor, "PMZoomAll"); }, {"Zoom Alles", "Zoom all"}},
      {[&] { return Text<QAction>(editor, "VollbildModus1"); }, {"Vollbild-Modus", "Full screen"}},
      {[&] { return Text<QMenu>(jobs, "Ansicht1"); }, {"Ansicht", "View"}},
      {[&] { return Text<QAction>(jobs, "MShowFileSelect"); }, {"Dateiauswahl", "File selection"}},
      {[&] { return Tab(&params, "TabVariablen"); }, {"Variablen", "Variables"}},
      {[&] { return Tab(&params, "TabGlobale"); }, {"Globale Variablen", "Global variables"}},
      {[&] { return Heading(&params, "GridVars", 1); }, {"Wert", "Value"}},
      {[&] { return Tab(&tool, "TabSchnittdaten"); }, {"Schnittdaten", "Cutting data"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text(), expected.German);
  Switch("English");
  for (const auto& [text, expected] : cases) EXPECT_EQ(text(), expected.English);
  // A form made while English is the language starts in English.
  {
    TPanelParams later;
    EXPECT_EQ(Tab(&later, "TabKommentar"), "Comment");
    EXPECT_EQ(Heading(&later, "GridVars", 0), "Variable");
  }
  // The way back shows that German captions also replace English ones.
  Switch("Deutsch");
  for (const auto& [text, expected] : cases) EXPECT_EQ(text(), expected.German);
}

}  // namespace
}  // namespace kl::test

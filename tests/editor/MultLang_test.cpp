/*
 * Checks how windows take their texts from a translation file, where a section such as
 * [Aktuell.English] holds keys such as LblAktZ.Caption. Languages are switched for several open
 * windows by ChangeFormLanguage, for one by its own SetLanguage, and for new ones by
 * SystemRec.Language. The built-in German texts serve wherever the file has no key, and they
 * return on a switch to Deutsch. The path and language live in the global SystemRec, which the
 * fixture saves and restores around each test.
 */
#include "editor/MultLang.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <filesystem>
#include "../support/TestFiles.h"
#include "EditorTest.h"
#include "editor/Aktuell.h"
#include "editor/BaseForm.h"
#include "editor/Koordinaten.h"
#include "editor/RadioGroup.h"
#include "geometry/Global.h"

using namespace kl;
using namespace kl::test;

namespace {

// Points the program at a translation file and puts everything back.
struct LangFixture : QtFixture {
  TSystemRec Saved = SystemRec;
  std::filesystem::path Dir = MakeTempDir("multlang");
  ~LangFixture() override {
    // The order matters: the settings are put back before ReloadFormTexts, so the reload works
    // with the saved path and not the test's file, and the directory is deleted last.
    ChangeFormLanguage("Deutsch");
    SystemRec = Saved;
    ReloadFormTexts();
    std::filesystem::remove_all(Dir);
  }
  void UseFile(const std::filesystem::path& File) {
    SystemRec.LangFile = File.string();
    ReloadFormTexts();
  }
  // Label is the object name of a QLabel below Form, and it has to exist there.
  static std::string Caption(QWidget& Form, const char* Label) {
    return FromQ(Form.findChild<QLabel*>(Label)->text());
  }
  static std::string FromQ(const QString& S) { return Utf8ToWin1252(S.toStdString()); }
};

}  // namespace

TEST_F(LangFixture, ShippedFileTurnsTheFormsEnglish) {
  UseFile(DemoDataDir() / "KELMORA.LAN");
  // The windows are built before the switch, so the new language has to reach forms that are
  // already open. Two share a class but differ in kind, which lets the same label LblAktD read
  // Diam. in one and Distance in the other.
  TAktuell full;
  TAktuell parallel(TAktuellKind::Abstand);
  TKoordinatenPol polar;
  ChangeFormLanguage("English");
  EXPECT_EQ(full.windowTitle(), "Current");
  EXPECT_EQ(Caption(full, "LblAktD"), "Diam.:");
  // The entries of a choice field are translated along with the captions.
  EXPECT_EQ(full.FldAktK()->Items(), (std::vector<std::string>{"none", "left", "right"}));
  EXPECT_EQ(Caption(parallel, "LblAktD"), "Distance:");  // its own section
  EXPECT_EQ(Caption(parallel, "LblAktF"), "Feed:");      // the base window's
  EXPECT_EQ(parallel.windowTitle(), "Current");
  EXPECT_EQ(polar.windowTitle(), "Coordinates");
  EXPECT_EQ(FromQ(polar.LbKind()->text()), "Polar:");
  EXPECT_EQ(FromQ(polar.Lb2()->text()), "<\xB0:");  // no key: the German text
  ChangeFormLanguage("Deutsch");
  EXPECT_EQ(Caption(full, "LblAktD"), "Durchm.:");
  EXPECT_EQ(full.windowTitle(), "Aktuell");
  EXPECT_EQ(full.FldAktK()->Items(), (std::vector<std::string>{"keine", "links", "rechts"}));
}

TEST_F(LangFixture, MissingKeysKeepTheGermanTextAndUnitLabelsStayTheProgramsOwn) {
  // The file supplies two keys to tell three cases apart: LblAktZ is taken over, LblAktD is absent
  // and stays German, and LblUnitZ is present with xx but must be ignored in favour of mm.
  WriteBytes(Dir / "TEST.LAN", "[Aktuell.English]\r\nLblAktZ.Caption=Height:\r\nLblUnitZ.Caption=xx\r\n");
  UseFile(Dir / "TEST.LAN");
  TAktuell w;
  w.MultLang1().SetLanguage("English");
  EXPECT_EQ(Caption(w, "LblAktZ"), "Height:");
  EXPECT_EQ(Caption(w, "LblAktD"), "Durchm.:");
  EXPECT_EQ(Caption(w, "LblUnitZ"), "mm");
  // A form created while English is the language starts in English.
  SystemRec.Language = "English";
  TAktuell later;
  EXPECT_EQ(Caption(later, "LblAktZ"), "Height:");
}

TEST_F(LangFixture, NoFileOrNoSectionLeavesTheForm) {
  // Nothing writes NONE.LAN, so the path points into an empty directory, and the language asked
  // for is found nowhere either.
  UseFile(Dir / "NONE.LAN");
  TKoordinatenAbs w;
  w.MultLang1().SetLanguage("Espanol");
  EXPECT_EQ(FromQ(w.LbKind()->text()), "Absolut:");
}

TEST_F(LangFixture, EditorListsTheTextsAndWritesTheFile) {
  // The file does not exist yet; the dialog's Save creates it further down.
  UseFile(Dir / "EDIT.LAN");
  TKoordinatenRel w;
  w.MultLang1().SetLanguage("English");
  // With LangEdit off EditTexts refuses and returns false, so the dialog is built directly below.
  SystemRec.LangEdit = false;
  EXPECT_FALSE(w.MultLang1().EditTexts(&w));

  TLangEditorDlg dlg(w.MultLang1());
  QTableWidget* t = dlg.Table();
  int row = -1;
  // Columns are component name, property, German text and translation. The row is searched by the
  // first two, so the test does not depend on the order in which the texts are listed.
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->text() == "LbKind" && t->item(r, 1)->text() == "Caption") row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(t->item(row, 2)->text(), "Relativ:");
  EXPECT_EQ(t->item(row, 3)->text(), "");
  // Only the translation is meant to be typed in; the German text is there for reference.
  EXPECT_FALSE(t->item(row, 2)->flags() & Qt::ItemIsEditable);
  t->item(row, 3)->setText("Relative:");
  // Save has two effects, checked in turn: the open window shows the new text at once, and the
  // file gains the section and key with CRLF line ends.
  dlg.Save();
  EXPECT_EQ(FromQ(w.LbKind()->text()), "Relative:");
  const std::string file = ReadBytes(Dir / "EDIT.LAN");
  EXPECT_NE(file.find("[KoordinatenRel.English]\r\n"), std::string::npos);
  EXPECT_NE(file.find("LbKind.Caption=Relative:\r\n"), std::string::npos);

  // Another window of the same kind reads the written text.
  TKoordinatenRel second;
  second.MultLang1().SetLanguage("English");
  EXPECT_EQ(FromQ(second.LbKind()->text()), "Relative:");
}

TEST_F(LangFixture, ItemFormsShareTheBaseFormsTexts) {
  UseFile(DemoDataDir() / "KELMORA.LAN");
  // Language and object name are both set before FormCreate, and SetLanguage is never called, so
  // the English label has to come from the form's creation under a name of its own.
  SystemRec.Language = "English";
  TBaseForm form;
  form.setObjectName("SomeItemForm");
  form.FormCreate();
  EXPECT_EQ(Caption(form, "LblCondition"), "Condition:");
}

TEST_F(LangFixture, MenusTabsAndHeadingsAreTranslatedWithTheWidgetsAndComeBack) {
  // Headings are joined by bars, one for each column. Grid2 has two columns but gets a single
  // heading, and its first column is expected to keep A instead of taking that text.
  WriteBytes(Dir / "TEST.LAN",
             "[Form.English]\r\nMFile.Caption=&File\r\nMOpen.Caption=&Open\r\nTabVars.Caption=Variables\r\n"
             "Grid.Headings=Variable|Value\r\nTree.Headings=Item\r\nBtnRef.Hint=Reference\r\n"
             "Grid2.Headings=Only one\r\n");
  UseFile(Dir / "TEST.LAN");
  QWidget form;
  form.setObjectName("Form");
  auto* menu = new QMenu("&Datei", &form);
  menu->setObjectName("MFile");
  QAction* open = menu->addAction(QString::fromUtf8("&Öffnen"));
  open->setObjectName("MOpen");
  QAction* unnamed = menu->addAction("Zuletzt");  // no name: not translated
  auto* tabs = new QTabWidget(&form);
  auto* page = new QWidget;
  // A tab is looked up by the object name of its page, since the tab itself has none.
  page->setObjectName("TabVars");
  tabs->addTab(page, "Variablen");
  auto* grid = new QTableWidget(0, 2, &form);
  grid->setObjectName("Grid");
  grid->setHorizontalHeaderLabels({"Variable", "Wert"});
  auto* grid2 = new QTableWidget(0, 2, &form);
  grid2->setObjectName("Grid2");
  grid2->setHorizontalHeaderLabels({"A", "B"});
  auto* tree = new QTreeWidget(&form);
  tree->setObjectName("Tree");
  tree->setHeaderLabels({"Objekt"});
  // A picture Windows-1252 cannot hold stays what the form set.
  auto* ref = new QToolButton(&form);
  ref->setObjectName("BtnRef");
  ref->setText(QString::fromUtf8("⇥"));
  TMultLang lang(&form);
  // One reader serves all three checks, so the lists line up position by position: entry 2 is the
  // unnamed action, entry 5 the grid with the mismatched headings.
  auto texts = [&] {
    return std::vector<QString>{menu->title(), open->text(), unnamed->text(), tabs->tabText(0),
                                grid->horizontalHeaderItem(1)->text(), grid2->horizontalHeaderItem(0)->text(),
                                tree->headerItem()->text(0), ref->text(), ref->toolTip()};
  };
  const std::vector<QString> german = texts();
  lang.SetLanguage("English");
  EXPECT_EQ(texts(), (std::vector<QString>{"&File", "&Open", "Zuletzt", "Variables", "Value", "A", "Item",
                                           QString::fromUtf8("⇥"), "Reference"}));
  lang.SetLanguage("Deutsch");
  EXPECT_EQ(texts(), german);
}

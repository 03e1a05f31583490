#include "editor/MultLang.h"
#include <QLabel>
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
    ChangeFormLanguage("Deutsch");
    SystemRec = Saved;
    ReloadFormTexts();
    std::filesystem::remove_all(Dir);
  }
  void UseFile(const std::filesystem::path& File) {
    SystemRec.LangFile = File.string();
    ReloadFormTexts();
  }
  static std::string Caption(QWidget& Form, const char* Label) {
    return FromQ(Form.findChild<QLabel*>(Label)->text());
  }
  static std::string FromQ(const QString& S) { return Utf8ToWin1252(S.toStdString()); }
};

}  // namespace

TEST_F(LangFixture, ShippedFileTurnsTheFormsEnglish) {
  UseFile(DemoDataDir() / "KELMORA.LAN");
  TAktuell full;
  TAktuell parallel(TAktuellKind::Abstand);
  TKoordinatenPol polar;
  ChangeFormLanguage("English");
  EXPECT_EQ(full.windowTitle(), "Current");
  EXPECT_EQ(Caption(full, "LblAktD"), "Diam.:");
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
  UseFile(Dir / "NONE.LAN");
  TKoordinatenAbs w;
  w.MultLang1().SetLanguage("Espanol");
  EXPECT_EQ(FromQ(w.LbKind()->text()), "Absolut:");
}

TEST_F(LangFixture, EditorListsTheTextsAndWritesTheFile) {
  UseFile(Dir / "EDIT.LAN");
  TKoordinatenRel w;
  w.MultLang1().SetLanguage("English");
  SystemRec.LangEdit = false;
  EXPECT_FALSE(w.MultLang1().EditTexts(&w));

  TLangEditorDlg dlg(w.MultLang1());
  QTableWidget* t = dlg.Table();
  int row = -1;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->text() == "LbKind" && t->item(r, 1)->text() == "Caption") row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(t->item(row, 2)->text(), "Relativ:");
  EXPECT_EQ(t->item(row, 3)->text(), "");
  EXPECT_FALSE(t->item(row, 2)->flags() & Qt::ItemIsEditable);
  t->item(row, 3)->setText("Relative:");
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
  SystemRec.Language = "English";
  TBaseForm form;
  form.setObjectName("SomeItemForm");
  form.FormCreate();
  EXPECT_EQ(Caption(form, "LblCondition"), "Condition:");
}

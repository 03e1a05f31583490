// The dialogs and boxes the editor adds to the lower layers: the WDX panel
// choice and the DXF load reports.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "document/KlDxfImport.h"
#include "editor/QtStrings.h"
#include "document/NvDXFUtils.h"
#include "document/Wdximp.h"
#include "editor/DxfReports.h"
#include "editor/MultLang.h"
#include "editor/UiServices.h"
#include "editor/WDXImportDlg.h"
#include "geometry/Global.h"
#include "items/ItemStartup.h"
#include "items/Typeitem.h"
#include "tests/support/DxfDrawings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

// Records the text of each box and answers OK at once. A real box would be modal and would stop
// the test until someone closed it.
class TBoxes : public TQtUiServices {
public:
  explicit TBoxes(std::vector<std::string>& Log) : FLog(Log) {}
  Integer ShowBox(const QString& Text, TMsgDlgType, TMsgDlgButtons) override {
    FLog.push_back(FromQ(Text));
    return mrOk;
  }

private:
  // Only a reference: the vector has to outlive this object.
  std::vector<std::string>& FLog;
};

// Puts TBoxes in the place of the program's UI services for each test, so that the tests can read
// the shown boxes from Shown.
class ShellDialogs : public QtFixture {
protected:
  void SetUp() override {
    InitObjectIdMap();
    InitItemSubsystem();
    // SetUiServices hands back the services it replaces; they are kept here and returned in
    // TearDown.
    Saved = SetUiServices(std::make_unique<TBoxes>(Shown));
  }
  void TearDown() override {
    // This takes TBoxes out of use while Shown, which it refers to, still exists.
    SetUiServices(std::move(Saved));
    DoneItemSubsystem();
  }
  std::vector<std::string> Shown;
  std::unique_ptr<IUiServices> Saved;
};

TEST_F(ShellDialogs, TheReportsOfOneLoadAppearTogetherInOneBox) {
  InstallDxfReportBox();
  // The hook only collects the reports. The box follows from the event loop, so all reports made
  // before control returns to it share one box.
  nvdxf::DxfReportHook("TDxfLine", "zero length");
  nvdxf::DxfReportHook("TDxfArc", "no radius");
  EXPECT_EQ(PendingDxfReports().size(), 2u);
  EXPECT_TRUE(Shown.empty());  // not while the load runs
  ASSERT_TRUE(WaitUntil([&] { return !Shown.empty(); }));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "TDxfLine: zero length\nTDxfArc: no radius");
  EXPECT_TRUE(PendingDxfReports().empty());
  // A later load has a box of its own.
  nvdxf::DxfReportHook("TDxfText", "empty");
  // The wait ends at two boxes or more, and the next check then rules out a third.
  EXPECT_TRUE(WaitUntil([&] { return Shown.size() >= 2; }));
  EXPECT_EQ(Shown.size(), 2u);
  RemoveDxfReportBox();
  nvdxf::DxfReportHook("TDxfText", "logged only");
  // Several rounds of events give a box that was still queued the chance to appear; after the
  // removal none may come.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Shown.size(), 2u);
}

// An import of a drawing with 2,000 different faults gives one box of the
// first 50 reports and a last line, without an item class, that counts the
// others.
TEST_F(ShellDialogs, AnImportOfManyFaultsShowsFiftyReportsAndACount) {
  const std::filesystem::path dir = MakeTempDir("dxfreports");
  WriteBytes(dir / "scaled.DXF", ScaledInsertsDxf(2000));
  // The scale factor is a global, so it is set to a known value for the load and put back
  // afterwards.
  const Extended factor = FDxfFactor;
  FDxfFactor = 1;
  InstallDxfReportBox();
  auto panel = nvdxf::TDxfPanelLoader1().Load((dir / "scaled.DXF").string());
  EXPECT_TRUE(WaitUntil([&] { return !Shown.empty(); }));
  // The clean-up stands before the first ASSERT, since a failed ASSERT leaves the test at once and
  // would carry the report box and the factor into later tests.
  RemoveDxfReportBox();
  FDxfFactor = factor;
  std::filesystem::remove_all(dir);
  ASSERT_EQ(Shown.size(), 1u);
  std::vector<std::string> lines;
  // Splits the text at the line feeds. For "a\nb" the rounds take 0 to 1 and 2 to 3, then from is
  // 4, beyond the size of 3, and the loop ends. The min turns the npos of the last line into the
  // end of the text.
  for (std::size_t from = 0, to; from <= Shown[0].size(); from = to + 1) {
    to = std::min(Shown[0].find('\n', from), Shown[0].size());
    lines.push_back(Shown[0].substr(from, to - from));
  }
  // 50 reports and the line that counts the remaining 2000 - 50 = 1950.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "TDxfInsert: INSERT of block \"B0\" ignored: only the scale 1 is supported");
  EXPECT_EQ(lines[49], "TDxfInsert: INSERT of block \"B49\" ignored: only the scale 1 is supported");
  EXPECT_EQ(lines[50], "\x85 und 1950 weitere Meldungen");
}

// Two panels of different length, 720 and 564, so that a change of the selection can be seen in
// the panel shown and in its size text.
std::vector<TWdxPanel> TwoPanels() {
  std::vector<TWdxPanel> panels;
  for (const auto& [line, x] : {std::pair<const char*, Double>{"1 Seite links", 720}, {"2 Boden", 564}}) {
    TWdxPanel p;
    p.Line = line;
    p.Panel = NewItem<TItemPlatte>(nullptr);
    p.Panel->SetSize(x, 560, 19);
    // Panel owns its item, so the entry is moved; the item stays at the same address, which the
    // tests compare with Shown.
    panels.push_back(std::move(p));
  }
  return panels;
}

TEST_F(ShellDialogs, TheWdxChoiceListsThePanelsAndAnswersTheChosenLine) {
  TWDXImport import;
  std::vector<TWdxPanel> panels = TwoPanels();
  {
    TWDXImportDlg dlg(import, panels);
    ASSERT_EQ(dlg.ListPanels()->count(), 2);
    EXPECT_EQ(dlg.ListPanels()->item(1)->text(), "2 Boden");
    // The first panel is shown as soon as the dialog is built, with no click needed.
    EXPECT_EQ(import.Shown(), panels[0].Panel.get());
    dlg.ListPanels()->setCurrentRow(1);
    EXPECT_EQ(import.Shown(), panels[1].Panel.get());
    EXPECT_EQ(dlg.LbSize()->text().toStdString(), import.DispSize());
    EXPECT_FALSE(import.DispSize().empty());
    dlg.BtnOK()->click();
    EXPECT_EQ(dlg.Chosen(), 1);
  }
  {
    TWDXImportDlg dlg(import, panels);
    dlg.BtnCancel()->click();
    // Cancel answers -1 even though a panel was on show.
    EXPECT_EQ(dlg.Chosen(), -1);
  }
  // The picker runs the dialog modally.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  EXPECT_EQ(PickWdxPanel(import, panels), -1);
}

// The dialog a user meets on opening a WDX file: the file's header, the
// panels in a fixed-width font so that the padded numbers line up, the
// preview; German first, English from the shipped translation file.
TEST_F(ShellDialogs, TheWdxChoiceShowsTheHeaderAndTranslatesItsTexts) {
  // The test changes the global language settings, so a copy is kept to restore at the end.
  const TSystemRec savedRec = SystemRec;
  const std::filesystem::path dir = MakeTempDir("wdxdlg");
  const std::string file = (dir / "SCHRANK.WDX").string();
  WriteBytes(file,
             "[HEADER]\r\nVersion=1.01\r\nDrawing=Schrank 3\r\nCount=2\r\n"
             "Com1=Kunde Meier\r\nCom2=Eiche natur\r\n"
             "[PANEL_3]\r\nName=Seite links\r\nType=S\r\nSize=X=720 Y=560 Z=19\r\n"
             "H=R=4 XS=100 YS=37 ZS=0 XE=100 YE=37 ZE=-12\r\n"
             "[PANEL_12]\r\nName=Boden\r\nType=B\r\nSize=X=564 Y=560 Z=19\r\n");
  TWDXImport import;
  // Most checks sit inside the picker. If Import never called it they would all be skipped
  // silently, and this flag reveals that.
  bool asked = false;
  import.Picker = [&](TWDXImport& I, const std::vector<TWdxPanel>& Panels) -> Integer {
    asked = true;
    SystemRec.LangEdit = false;
    {
      TWDXImportDlg dlg(I, Panels);
      EXPECT_EQ(dlg.windowTitle().toStdString(), "Wendrik-3D Import");
      EXPECT_EQ(dlg.size(), QSize(546, 413));
      for (const auto& [name, text] : {std::pair<const char*, const char*>{"LbVersion", "Version"},
                                       {"LbDrawing", "Zeichnung"},
                                       {"LbCount", "Anzahl"}})
        EXPECT_EQ(dlg.findChild<QLabel*>(name)->text().toStdString(), text) << name;
      EXPECT_EQ(dlg.EdVersion()->text().toStdString(), "1.01");
      EXPECT_TRUE(dlg.EdVersion()->isReadOnly());
      EXPECT_EQ(dlg.EdDrawing()->text().toStdString(), "Schrank 3");
      EXPECT_TRUE(dlg.EdDrawing()->isReadOnly());
      EXPECT_EQ(dlg.EdCount()->text().toStdString(), "2");
      EXPECT_EQ(dlg.EdCom()->toPlainText().toStdString(), "Kunde Meier\nEiche natur");
      EXPECT_EQ(dlg.ListPanels()->count(), 2);
      // ASSERT cannot be used in a lambda that returns a value, so the count is tested by hand
      // before item(0) and item(1) are used.
      if (dlg.ListPanels()->count() != 2) return -1;
      EXPECT_EQ(dlg.ListPanels()->objectName().toStdString(), "EdPanels");
      // The number comes from the section name, PANEL_3, and is padded to three places; type and
      // name follow.
      EXPECT_EQ(dlg.ListPanels()->item(0)->text().toStdString(), "  3 S Seite links");
      EXPECT_EQ(dlg.ListPanels()->item(1)->text().toStdString(), " 12 B Boden");
      // The system's fixed font, in which the numbers line up whatever
      // font the machine gives it: every character of one width.
      EXPECT_EQ(dlg.ListPanels()->font().family(),
                QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
      const QFontMetrics list(dlg.ListPanels()->font());
      // The characters mix narrow and wide ones; in a proportional font their widths would differ
      // from that of 0.
      for (const QChar c : QString("iWm1 .|_"))
        EXPECT_EQ(list.horizontalAdvance(c), list.horizontalAdvance(QChar('0'))) << QString(c).toStdString();
      EXPECT_EQ(list.horizontalAdvance("  3 S "), list.horizontalAdvance(" 12 B "));
      EXPECT_EQ(dlg.BtnCancel()->objectName().toStdString(), "BtnEsc");
      EXPECT_EQ(dlg.BtnTranslate()->objectName().toStdString(), "BtnTranslate");
      // The dialog is not shown yet, so isVisible would be false for every button; isHidden tells
      // whether this one was hidden on purpose.
      EXPECT_TRUE(dlg.BtnTranslate()->isHidden());
      EXPECT_EQ(dlg.LbSize()->text().toStdString(), "720.0 x 560.0 x 19.0");
      // The preview shows the panel.
      dlg.show();
      const QImage preview = PictureOf(*dlg.PaintBox());
      bool drawn = false;
      // One pixel that is not white is enough; both loops stop at the first.
      for (int y = 0; y < preview.height() && !drawn; ++y)
        for (int x = 0; x < preview.width() && !drawn; ++x)
          drawn = preview.pixelColor(x, y) != QColor(Qt::white);
      EXPECT_TRUE(drawn);
      EXPECT_EQ(dlg.size(), QSize(546, 413));
    }
    // In English from the shipped file; the file's values stay.
    SystemRec.LangEdit = true;
    SystemRec.LangFile = (DemoDataDir() / "KELMORA.LAN").string();
    SystemRec.Language = "English";
    // The texts are loaded again after the settings change and before the next dialog is built, as
    // that dialog must come up in English.
    ReloadFormTexts();
    {
      TWDXImportDlg dlg(I, Panels);
      EXPECT_EQ(dlg.windowTitle().toStdString(), "Wendrik 3D import");
      EXPECT_EQ(dlg.findChild<QLabel*>("LbDrawing")->text().toStdString(), "Drawing");
      EXPECT_EQ(dlg.findChild<QLabel*>("LbCount")->text().toStdString(), "Count");
      EXPECT_EQ(dlg.BtnCancel()->text().toStdString(), "Cancel");
      EXPECT_EQ(dlg.BtnTranslate()->toolTip().toStdString(), "Translate texts");
      EXPECT_FALSE(dlg.BtnTranslate()->isHidden());
      // Switching the language of an open dialog changes the captions but must leave alone the
      // values read from the file.
      dlg.MultLang1().SetLanguage("Deutsch");
      EXPECT_EQ(dlg.BtnCancel()->text().toStdString(), "Abbrechen");
      EXPECT_EQ(dlg.EdVersion()->text().toStdString(), "1.01");
      EXPECT_EQ(dlg.EdCom()->toPlainText().toStdString(), "Kunde Meier\nEiche natur");
      EXPECT_EQ(dlg.LbSize()->text().toStdString(), "720.0 x 560.0 x 19.0");
    }
    // The index of the panel to import: 1 is "Boden", which the check after Import expects.
    return 1;
  };
  std::string name = file;
  std::unique_ptr<TPersistent> chosen = import.Import(name);
  EXPECT_TRUE(asked);
  ASSERT_NE(dynamic_cast<TItemPlatte*>(chosen.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TItemPlatte*>(chosen.get())->Name, "Boden");
  SystemRec = savedRec;
  // The form texts have to follow the restored settings, or later tests would see the English
  // ones.
  ReloadFormTexts();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kl::test

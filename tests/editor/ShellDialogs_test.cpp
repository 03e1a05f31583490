// The dialogs and boxes the editor adds to the lower layers: the WDX panel
// choice and the DXF load reports.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "document/NvDXFUtils.h"
#include "document/Wdximp.h"
#include "editor/DxfReports.h"
#include "editor/UiServices.h"
#include "editor/WDXImportDlg.h"
#include "geometry/Global.h"
#include "items/ItemStartup.h"
#include "items/Typeitem.h"

namespace kl::test {
namespace {

class TBoxes : public TQtUiServices {
public:
  explicit TBoxes(std::vector<std::string>& Log) : FLog(Log) {}
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    FLog.push_back(Msg);
    return mrOk;
  }

private:
  std::vector<std::string>& FLog;
};

class ShellDialogs : public QtFixture {
protected:
  void SetUp() override {
    InitObjectIdMap();
    InitItemSubsystem();
    Saved = SetUiServices(std::make_unique<TBoxes>(Shown));
  }
  void TearDown() override {
    SetUiServices(std::move(Saved));
    DoneItemSubsystem();
  }
  std::vector<std::string> Shown;
  std::unique_ptr<IUiServices> Saved;
};

TEST_F(ShellDialogs, TheReportsOfOneLoadAppearTogetherInOneBox) {
  InstallDxfReportBox();
  nvdxf::DxfReportHook("TDxfLine", "zero length");
  nvdxf::DxfReportHook("TDxfArc", "no radius");
  EXPECT_EQ(PendingDxfReports().size(), 2u);
  EXPECT_TRUE(Shown.empty());  // not while the load runs
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "TDxfLine: zero length\nTDxfArc: no radius");
  EXPECT_TRUE(PendingDxfReports().empty());
  // A later load has a box of its own.
  nvdxf::DxfReportHook("TDxfText", "empty");
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Shown.size(), 2u);
  RemoveDxfReportBox();
  nvdxf::DxfReportHook("TDxfText", "logged only");
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Shown.size(), 2u);
}

std::vector<TWdxPanel> TwoPanels() {
  std::vector<TWdxPanel> panels;
  for (const auto& [line, x] : {std::pair<const char*, Double>{"1 Seite links", 720}, {"2 Boden", 564}}) {
    TWdxPanel p;
    p.Line = line;
    p.Panel = NewItem<TItemPlatte>(nullptr);
    p.Panel->SetSize(x, 560, 19);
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
    EXPECT_EQ(dlg.Chosen(), -1);
  }
  // The picker runs the dialog modally.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  EXPECT_EQ(PickWdxPanel(import, panels), -1);
}

}  // namespace
}  // namespace kl::test

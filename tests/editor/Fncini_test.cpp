/*
 * Runs the configuration dialog against a temporary ini file and work list, with the global
 * settings, colours and machine list put in a known state for each test. A scripted UI service
 * answers the colour dialog, so PickColor runs without a window. The tests follow an edit from the
 * dialog's own working copy, through the OK or save button, into the globals and then into the
 * files, which are read back. The fixture saves the globals before it points them at the temporary
 * folder and restores them afterwards.
 */
#include "editor/Fncini.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include "EditorTest.h"
#include "editor/UiServices.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "platform/IniFiles.h"
#include "platform/StringList.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// The colour dialog answers from a queue: a colour, or -2 for Cancel.
class TColorUi : public TQtUiServices {
public:
  std::deque<Integer> Colors;
  // The colour passed in at each call, noted before it is overwritten, so a test can see what the
  // dialog started from.
  std::vector<Integer> Offered;
  bool ColorDialog(Integer& Color, std::vector<Integer>* Custom) override {
    Offered.push_back(Color);
    // An empty queue answers like Cancel, so a call no test planned changes nothing. This reserves
    // -2, which cannot be queued as a colour.
    const Integer next = Colors.empty() ? -2 : Colors.front();
    if (!Colors.empty()) Colors.pop_front();
    if (next == -2) return false;
    Color = next;
    // The added entry is what raises the custom colour count from 3 to 4 in the save test. Custom
    // may be null.
    if (Custom) Custom->push_back(next);
    return true;
  }
};

class ConfigurationFixture : public QtFixture {
protected:
  void SetUp() override {
    Dir = MakeTempDir("Fncini");
    SavedSystem = SystemRec;
    SavedColors = ColorRec;
    WriteBytes(Dir / "KELMORA.INI",
               "[System]\r\nScaling=80\r\n[CustomColors]\r\nCount=3\r\n0=ColorA=0000FF\r\n1=ColorB=00FF00\r\n"
               "2=ColorC=FF0000\r\n");
    WriteBytes(Dir / "WORKLIST.DAT", "[1]\r\nTool=5\r\n");
    Ini = std::make_unique<TMyIniFile>((Dir / "KELMORA.INI").string());
    SystemRec.WorkList = (Dir / "WORKLIST.DAT").string();
    SystemRec.Language = "Deutsch";
    MachineList().Clear();
    auto ui = std::make_unique<TColorUi>();
    // The raw pointer is taken before ownership moves to the UI services; it may be used only
    // until TearDown replaces them.
    Ui = ui.get();
    SetUiServices(std::move(ui));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    // Both ini objects are released before the folder with their files is removed.
    MultiToolFile.reset();
    Ini.reset();
    MachineList().Clear();
    SystemRec = SavedSystem;
    ColorRec = SavedColors;
    fs::remove_all(Dir);
  }
  fs::path Dir;
  TSystemRec SavedSystem;
  TColorRec SavedColors;
  TColorUi* Ui = nullptr;
};

TEST_F(ConfigurationFixture, MachinePageShowsFromTwoMachinesAndTakesColumnsBySix) {
  struct Case {
    int Machines;
    bool Visible;
    int Columns;
    const char* FirstPage;  // the page the dialog opens on
  };
  // The expected columns fit Machines / 6 + 1 in integer division: 2 machines give 1, 6 and 7 give
  // 2, 12 give 3. So the sixth machine already opens a new column, and the second makes the
  // general page appear.
  for (const Case c : {Case{0, false, 1, "TabFarben"}, Case{1, false, 1, "TabFarben"},
                       Case{2, true, 1, "TabAllgemein"}, Case{6, true, 2, "TabAllgemein"},
                       Case{7, true, 2, "TabAllgemein"}, Case{12, true, 3, "TabAllgemein"}}) {
    MachineList().Clear();
    for (int i = 0; i < c.Machines; ++i) MachineList().Add("M" + std::to_string(i));
    TConfiguration dlg;
    EXPECT_EQ(dlg.GeneralPageVisible(), c.Visible) << c.Machines;
    EXPECT_EQ(dlg.MachineColumns(), c.Columns) << c.Machines;
    EXPECT_EQ(dlg.MachineIndex(), -1);  // no current machine
    EXPECT_FALSE(dlg.PageControl->isTabVisible(1));
    // The start page must be one whose tab is visible, which is why 0 and 1 machines open on the
    // colours.
    EXPECT_TRUE(dlg.PageControl->isTabVisible(dlg.PageControl->currentIndex())) << c.Machines;
    ASSERT_NE(dlg.PageControl->currentWidget(), nullptr) << c.Machines;
    EXPECT_EQ(dlg.PageControl->currentWidget()->objectName().toStdString(), c.FirstPage) << c.Machines;
  }
}

TEST_F(ConfigurationFixture, ColourDialogCancelKeepsAndOkTakesTheColour) {
  ColorRec.PanelTop = 111;
  TConfiguration dlg;
  ASSERT_NE(dlg.ColorBox(2), nullptr);
  EXPECT_EQ(dlg.ColorBox(7), nullptr);  // entry 7 has no box
  // Each ini value is itself a name and a hex number, as in "ColorA=0000FF"; the part behind the
  // second equals sign is the colour.
  EXPECT_EQ(dlg.CustomColors(), (std::vector<Integer>{0x0000FF, 0x00FF00, 0xFF0000}));
  Ui->Colors = {-2};
  dlg.PickColor(2);
  EXPECT_EQ(Ui->Offered.back(), 111);
  EXPECT_EQ(dlg.WorkingColors().PanelTop, 111);
  EXPECT_EQ(dlg.ColorBox(2)->Color(), 111);
  Ui->Colors = {0x123456};
  dlg.PickColor(2);
  EXPECT_EQ(dlg.WorkingColors().PanelTop, 0x123456);
  EXPECT_EQ(dlg.ColorBox(2)->Color(), 0x123456);
  EXPECT_EQ(ColorRec.PanelTop, 111);  // the program's colours change with OK only
  dlg.BtnOk->click();
  EXPECT_EQ(ColorRec.PanelTop, 0x123456);
}

TEST_F(ConfigurationFixture, SaveWritesTheSettingsAndAbortAfterwardsKeepsThem) {
  // 70 differs from the 80 in the prepared file, so finding 70 later proves that the value was
  // written.
  SystemRec.Scaling = 70;
  SystemRec.Fang = 7;
  SystemRec.LastFilter = 3;
  TConfiguration dlg;
  Ui->Colors = {0x0A0B0C};
  dlg.PickColor(0);  // BackGround, and one more custom colour
  ASSERT_TRUE(dlg.ChangeLanguageTo("English"));
  EXPECT_FALSE(dlg.ChangeLanguageTo("Klingon"));
  dlg.BtnSave->click();
  // Abort after a save must not roll the saved values back.
  dlg.BtnAbort->click();
  EXPECT_EQ(ColorRec.BackGround, 0x0A0B0C);
  EXPECT_EQ(SystemRec.Language, "English");

  // A separate ini object reads the file from disk, independent of what Ini holds.
  TMemIniFile file((Dir / "KELMORA.INI").string());
  EXPECT_EQ(file.ReadInteger("System", "Scaling", 0), 70);
  EXPECT_EQ(file.ReadInteger("System", "Capture", 0), 7);
  EXPECT_EQ(file.ReadInteger("System", "Filter", 0), 3);
  EXPECT_EQ(file.ReadString("System", "Language", ""), "English");
  TStringList keys;
  file.ReadSection("Colors", keys);
  int named = 0;
  for (int i = 0; i < keys.Count(); ++i) named += keys[i].empty() ? 0 : 1;
  EXPECT_EQ(named, 19) << keys.Text();
  EXPECT_EQ(keys.IndexOf("Gegenlauf"), -1);
  EXPECT_EQ(file.ReadInteger("Colors", "BackGround", 0), 0x0A0B0C);
  // The key is spelled with the single Windows-1252 byte for the umlaut, not with UTF-8. The
  // escape ends at the "s", which is no hex digit.
  EXPECT_EQ(file.ReadInteger("Colors", "Fr\xE4slinie", 0), ColorRec.FraesLinie);
  EXPECT_EQ(file.ReadInteger("CustomColors", "Count", 0), 4);
  // Entries 0 to 2 were there before, so the picked colour takes index 3 and the fourth letter.
  EXPECT_EQ(file.ReadString("CustomColors", "3", ""), "ColorD=0A0B0C");
  EXPECT_EQ(CustomColorValue(file.ReadString("CustomColors", "0", "")), 0x0000FF);
}

TEST_F(ConfigurationFixture, ChangedWorkListIsSavedAndReloaded) {
  // Opened before the dialog runs, so the 6 read from this same global at the end shows that OK
  // reloaded the list.
  MultiToolFile = std::make_unique<TMyIniFile>(SystemRec.WorkList);
  EXPECT_EQ(MultiToolFile->ReadInteger("1", "Tool", 0), 5);
  {
    TConfiguration dlg;
    // The file has CRLF line ends and the editor shows LF; saving has to turn them back into CRLF.
    EXPECT_EQ(dlg.WorkListEdit->toPlainText().toStdString(), "[1]\nTool=5\n");
    dlg.WorkListEdit->setPlainText("[1]\nTool=6\n");
    dlg.BtnOk->click();
  }
  EXPECT_EQ(ReadBytes(Dir / "WORKLIST.DAT"), "[1]\r\nTool=6\r\n");
  EXPECT_EQ(MultiToolFile->ReadInteger("1", "Tool", 0), 6);
  // An unchanged list is not written.
  fs::remove(Dir / "WORKLIST.DAT");
  {
    TConfiguration dlg;
    dlg.BtnOk->click();
  }
  // The file was removed beforehand, so a write of any kind would have brought it back.
  EXPECT_FALSE(fs::exists(Dir / "WORKLIST.DAT"));
}

}  // namespace
}  // namespace kl::test

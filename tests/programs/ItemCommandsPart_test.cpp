/*
 * Starts the whole program on a temporary folder that holds only a small settings file, and checks
 * that the editor window comes up with its item menus, cloned user buttons and item tree tied to
 * its document. The fixture sets the folder and program path first, because the window reads its
 * settings as it is created. The test then works through the window's handlers and document and
 * reads the outcome back from the Qt widgets.
 */
#include "editor/ItemCommandsPart.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <filesystem>
#include "document/KelmDocs.h"
#include "editor/ItemCommands.h"
#include "editor/Konstruktor.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "items/TypeCnt0.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "programs/AppMain.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class ItemPartShell : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Dir = MakeTempDir("ItemPart");
    SetExePath(Dir.string());
    // The settings file is named after the program.
    WriteBytes(Dir / "programs_tests.INI", "[System]\r\nMaxUserBtn=12\r\n");
  }
  // The test's shell is a local variable and is gone by now, so the process-wide path and records
  // can be reset for the next test.
  void TearDown() override {
    SetExePath("");
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Dir);
  }
  fs::path Dir;
};

// The texts of a menu's actions in order.
std::vector<std::string> Texts(const QList<QAction*>& Actions) {
  std::vector<std::string> R;
  for (QAction* A : Actions) R.push_back(FromQ(A->text()));
  return R;
}

TEST_F(ItemPartShell, TheWindowTakesTheTreeMenusAndUserButtons) {
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_TRUE(Form);
  TItemCommands* C = FindItemCommands(*Form);
  ASSERT_TRUE(C);
  EXPECT_EQ(C->Document(), Form->GetDocument());
  // [System] MaxUserBtn read at the window's creation; buttons cloned.
  EXPECT_EQ(MaxUserBtn, 12);
  auto* B12 = Form->findChild<QToolButton*>("UserBtn12");
  ASSERT_TRUE(B12);
  // Neighbouring buttons overlap by one pixel: with a width of 25, the twelfth stands 11 * 24 =
  // 264 to the right of the first.
  EXPECT_EQ(B12->x() - Form->UserBtn(1)->x(), 11 * (Form->UserBtn(1)->width() - 1));
  // The item menus stand before "Extras"; the pop-up entries before "Zoom Alles".
  const std::vector<std::string> Menus = Texts(Form->MainMenu()->actions());
  // Iterators into one vector compare by position, so a smaller one means further left in the menu
  // bar.
  const auto Bohren = std::find(Menus.begin(), Menus.end(), "&Bohren");
  const auto Extras = std::find(Menus.begin(), Menus.end(), FromQ(Form->MExtras()->title()));
  ASSERT_NE(Bohren, Menus.end());
  EXPECT_LT(Bohren, Extras);
  // Each entry once, "Parameter" last.
  EXPECT_EQ(Texts(Form->PopupMenu()->actions()),
            (std::vector<std::string>{"Bearbeiten", "L\xF6schen", "Umdrehen", "aktivieren", "sperren",
                                      "Gruppieren", "Gruppe aufl\xF6sen", "Zoom Alles", "Vollbild-Modus",
                                      "Parameter"}));
  // The tree shows the document's items.
  auto* Tree = Form->findChild<QTreeWidget*>("TreeView1");
  ASSERT_TRUE(Tree);
  Form->Handlers.SetTreeMode(true);
  EXPECT_TRUE(Form->TreeMode);
  // isHidden() reads the widget's own flag, whereas isVisible() would also depend on its parents
  // being shown.
  EXPECT_FALSE(Tree->isHidden());
  auto* L = new TItemLine();
  L->P1()->SetRef({10, 0, 0});
  Form->GetDocument()->AddItem(L);
  // Asserted, since topLevelItem(0) returns null on an empty tree.
  ASSERT_EQ(Tree->topLevelItemCount(), 1);
  EXPECT_EQ(Tree->topLevelItem(0)->childCount(), 1);
  Form->GetDocument()->SelectItem(L);
  // No events are processed after the selection, so the button must follow it at once.
  EXPECT_TRUE(Form->Button("BtnDelete")->isEnabled());
  Form->Handlers.SetTreeMode(false);
  EXPECT_TRUE(Tree->isHidden());
  EXPECT_TRUE(Form->PanelRight()->isHidden());
  Shell.Stop();
}

}  // namespace
}  // namespace kl::test

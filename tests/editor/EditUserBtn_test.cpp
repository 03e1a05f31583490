/*
 * Checks the dialog that edits one button section of the palette file. Palette puts the starting
 * text in place, Load fills the fields from a section, Apply writes them back, and the tests then
 * look at the file through OnDisk. The position in the kind list stands for the Itemtype and
 * decides which fields are shown. Paths are absolute in the dialog and relative to their folders
 * in the file.
 */
#include "editor/EditUserBtn.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include "PaletteFixture.h"
#include "geometry/GlobUtil.h"
#include "platform/SysUtils.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"

namespace kl::test {
namespace {

class EditUserBtnTest : public PaletteFixture {};

// The item types have gaps, so the list position can't be computed from them: 6 is at 3 and 30 at
// 19. Values that are no kind, such as 0 and 5, give -1.
TEST_F(EditUserBtnTest, KindTableMapsEveryItemtypeBothWays) {
  EXPECT_EQ(UserBtnKindIndex(-2), 0);
  EXPECT_EQ(UserBtnKindIndex(-1), 1);
  EXPECT_EQ(UserBtnKindIndex(6), 3);
  EXPECT_EQ(UserBtnKindIndex(29), 18);
  EXPECT_EQ(UserBtnKindIndex(30), 19);
  EXPECT_EQ(UserBtnKindIndex(5), -1);
  EXPECT_EQ(UserBtnKindIndex(0), -1);
  TEditUserBtn Dlg;
  ASSERT_EQ(Dlg.TypeSelect()->count(), UserBtnKindCount);
  // What the user sees, not just a round trip of the bytes.
  EXPECT_EQ(Dlg.TypeSelect()->itemText(8), QString::fromUtf8("Fräskontur"));
}

TEST_F(EditUserBtnTest, UnknownItemtypeAnswersFalseWithoutShowing) {
  Palette("[Page0-1]\r\nItemtype=5\r\nCaption=X\r\n");
  TEditUserBtn Dlg;
  // The answer has to come before the dialog opens, or the test would wait for a user.
  EXPECT_FALSE(Dlg.Execute("Page0-1"));
  EXPECT_FALSE(Dlg.isVisible());
}

TEST_F(EditUserBtnTest, ReadsAGroupWithPathsInTheirFolders) {
  // The key is spelled ItemType here and Itemtype elsewhere; both are read, as case doesn't
  // matter.
  Palette("[Page0-2]\r\nItemType=-1\r\nCaption=Griff\r\nHint=Griff setzen\r\n"
          "Glyph=griff.bmp\r\nFileName=sub\\griff.ldf\r\nGroup=1\r\nAutoOK=1\r\n");
  TEditUserBtn Dlg;
  ASSERT_TRUE(Dlg.Load("Page0-2"));
  EXPECT_EQ(Dlg.TypeSelect()->currentIndex(), 1);
  EXPECT_EQ(FromQ(Dlg.EdCaption()->text()), "Griff");
  EXPECT_EQ(FromQ(Dlg.EdHint()->text()), "Griff setzen");
  // Each path has its own base: pictures belong to PalBmpDir, group files to GrpDir.
  EXPECT_EQ(FromQ(Dlg.EdGlyph()->text()), MakeAbsolutePath("griff.bmp", PalBmpDir));
  EXPECT_EQ(FromQ(Dlg.EdFileName()->text()), MakeAbsolutePath("sub\\griff.ldf", GrpDir));
  EXPECT_TRUE(Dlg.EdGroup()->isChecked());
  EXPECT_TRUE(Dlg.EdAutoOK()->isChecked());
  EXPECT_FALSE(Dlg.PanelFile()->isHidden());
  EXPECT_FALSE(Dlg.BtnFileName()->isHidden());
  // AutoOK was read and is ticked, but a group has no use for it, so the box is hidden.
  EXPECT_TRUE(Dlg.EdAutoOK()->isHidden());

  // Written back relative to the folders again.
  Dlg.EdCaption()->setText("Griff 2");
  Dlg.Apply();
  auto Disk = OnDisk();
  EXPECT_EQ(Disk->ReadString("Page0-2", "Itemtype", ""), "-1");
  EXPECT_EQ(Disk->ReadString("Page0-2", "Caption", ""), "Griff 2");
  EXPECT_EQ(Disk->ReadString("Page0-2", "Glyph", ""), "griff.bmp");
  EXPECT_EQ(Disk->ReadString("Page0-2", "FileName", ""), "sub\\griff.ldf");
  EXPECT_EQ(Disk->ReadString("Page0-2", "Group", ""), "1");
}

TEST_F(EditUserBtnTest, VisibilityFollowsTheKind) {
  Palette("");
  TEditUserBtn Dlg;
  // A missing section is a new button and loads without a kind, unlike an unknown Itemtype, which
  // is refused.
  ASSERT_TRUE(Dlg.Load("Page0-1"));  // empty section: no kind
  EXPECT_EQ(Dlg.TypeSelect()->currentIndex(), -1);
  struct Case {
    int Index;
    bool File, Browse, AutoOK;
  } Cases[] = {{-1, false, false, false}, {0, true, false, false}, {1, true, true, false},
               {2, false, false, true},   {19, false, false, true}};
  // Changing the list position alone must switch the fields, without a new Load. A macro (0) has a
  // name but nothing to browse, a group (1) has both, and the drawing kinds tried here (2 and 19)
  // show only AutoOK.
  for (const Case& C : Cases) {
    Dlg.TypeSelect()->setCurrentIndex(C.Index);
    EXPECT_EQ(!Dlg.PanelFile()->isHidden(), C.File) << C.Index;
    EXPECT_EQ(!Dlg.BtnFileName()->isHidden(), C.Browse) << C.Index;
    EXPECT_EQ(!Dlg.EdGroup()->isHidden(), C.Browse) << C.Index;
    EXPECT_EQ(!Dlg.EdAutoOK()->isHidden(), C.AutoOK) << C.Index;
  }
}

TEST_F(EditUserBtnTest, DeleteThenOkErasesTheSection) {
  Palette("[Page0-1]\r\nItemtype=2\r\nCaption=Bohrung\r\n[Page0-2]\r\nItemtype=8\r\n");
  TEditUserBtn Dlg;
  ASSERT_TRUE(Dlg.Load("Page0-1"));
  // The click leaves the dialog without a kind, and Apply with no kind removes the section. Its
  // neighbour must keep its entries.
  Dlg.BtnDeleteClick();
  EXPECT_EQ(Dlg.TypeSelect()->currentIndex(), -1);
  Dlg.Apply();
  auto Disk = OnDisk();
  EXPECT_FALSE(Disk->SectionExists("Page0-1"));
  EXPECT_EQ(Disk->ReadString("Page0-2", "Itemtype", ""), "8");
}

TEST_F(EditUserBtnTest, MacroSwitchedToDrillingKeepsTheStaleMacroName) {
  Palette("[Page1-3]\r\nItemtype=-2\r\nMakroName=Beschlag\r\n");
  TEditUserBtn Dlg;
  ASSERT_TRUE(Dlg.Load("Page1-3"));
  EXPECT_EQ(FromQ(Dlg.EdFileName()->text()), "Beschlag");
  EXPECT_FALSE(Dlg.EdGroup()->isChecked());
  // Position 2 is Itemtype 2. Apply writes the new kind and AutoOK but leaves MakroName alone, so
  // a name in the file doesn't prove that the button is a macro.
  Dlg.TypeSelect()->setCurrentIndex(2);
  EXPECT_TRUE(Dlg.PanelFile()->isHidden());
  EXPECT_FALSE(Dlg.EdAutoOK()->isHidden());
  Dlg.EdAutoOK()->setChecked(true);
  Dlg.Apply();
  auto Disk = OnDisk();
  EXPECT_EQ(Disk->ReadString("Page1-3", "Itemtype", ""), "2");
  EXPECT_EQ(Disk->ReadString("Page1-3", "AutoOK", ""), "1");
  EXPECT_EQ(Disk->ReadString("Page1-3", "MakroName", ""), "Beschlag");
}

// The open dialog answers with a file and remembers where it started.
class TPickingUi : public TQtUiServices {
public:
  // Returning true stands for a user who picked Answer; the folder is noted for the checks.
  bool OpenFileDialog(TFileDialogParams& P) override {
    Dirs.push_back(P.InitialDir);
    P.FileName = Answer;
    return true;
  }
  std::vector<std::string> Dirs;
  std::string Answer;
};

TEST_F(EditUserBtnTest, BrowseStartsAtTheEntryOrInItsFolder) {
  Palette("[Page0-1]\r\nItemtype=-1\r\nGlyph=sub\\a.bmp\r\n");
  auto Ui = std::make_unique<TPickingUi>();
  // Ownership moves into the services on the next line; this pointer is kept to set the answer and
  // read the folders.
  TPickingUi* U = Ui.get();
  auto Saved = SetUiServices(std::move(Ui));
  TEditUserBtn Dlg;
  ASSERT_TRUE(Dlg.Load("Page0-1"));
  U->Answer = "C:\\grp\\b.ldf";
  Dlg.BtnGlyphClick();
  Dlg.BtnFileNameClick();
  // The former services go back before the checks, since a failing ASSERT leaves the test early.
  // Mine keeps the fake alive so that U can still be read.
  auto Mine = SetUiServices(std::move(Saved));
  ASSERT_EQ(U->Dirs.size(), 2u);
  EXPECT_EQ(U->Dirs[0], ExtractFilePath(MakeAbsolutePath("sub\\a.bmp", PalBmpDir)));
  EXPECT_EQ(U->Dirs[1], GrpDir);  // no file yet: the group folder
  EXPECT_EQ(FromQ(Dlg.EdFileName()->text()), "C:\\grp\\b.ldf");
}

}  // namespace
}  // namespace kl::test

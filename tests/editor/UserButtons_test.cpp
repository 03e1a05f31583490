/*
 * Checks the user button palette, which keeps pages of buttons in an INI file. Each test writes a
 * palette with Palette, lets TUserButtons load it and compares the button records; what the model
 * saves is read back through OnDisk. MaxUserBtn is a global limit, so a test that needs another
 * value sets it before CreateButtons and LoadPages. The last test puts a TUserButtonBar on the
 * model and checks that the widgets follow it and that clicks come back to it.
 */
#include "editor/UserButtons.h"
#include <QTabBar>
#include <QToolButton>
#include <stdexcept>
#include "PaletteFixture.h"
#include "geometry/GlobUtil.h"

namespace kl::test {
namespace {

// Restores MaxUserBtn after each test, because the tests change this global.
class UserButtonsTest : public PaletteFixture {
protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    SavedMax = MaxUserBtn;
  }
  void TearDown() override {
    MaxUserBtn = SavedMax;
    PaletteFixture::TearDown();
  }
  Integer SavedMax = 10;
};

TEST_F(UserButtonsTest, FreeBarShowsTheNextButtonAndRaisesThePageCount) {
  MaxUserBtn = 15;
  // Button 13 has a section although Count is 12. It stays hidden until the free bar is clicked,
  // and then shows its own caption.
  Palette("[Pages]\r\nCount=1\r\n[Page0]\r\nCount=12\r\n[Page0-3]\r\nItemType=2\r\nCaption=VB\r\n"
          "Hint=Bohren\r\n[Page0-13]\r\nItemType=8\r\nCaption=Linie\r\n");
  TUserButtons B;
  B.CreateButtons();
  ASSERT_EQ(B.ButtonCount(), 15);
  B.LoadPages();
  for (Integer N = 1; N <= 15; ++N) EXPECT_EQ(B.Button(N).Visible, N <= 12) << N;
  EXPECT_EQ(B.Button(3).Caption, "VB");
  EXPECT_EQ(B.Button(3).Hint, "Bohren");
  EXPECT_EQ(B.Button(4).Caption, "");
  B.PanelUserBtnsClick();
  EXPECT_TRUE(B.Button(13).Visible);
  EXPECT_EQ(B.Button(13).Caption, "Linie");
  EXPECT_FALSE(B.Button(14).Visible);
  // The raised count is saved at once, not only held in memory.
  EXPECT_EQ(OnDisk()->ReadString("Page0", "Count", ""), "13");
  // Once every button shows, the free bar does nothing.
  B.PanelUserBtnsClick();
  // The clicks go from 13 to 14 and 15, and the last one finds nothing left to show.
  B.PanelUserBtnsClick();
  B.PanelUserBtnsClick();
  EXPECT_EQ(OnDisk()->ReadString("Page0", "Count", ""), "15");
}

TEST_F(UserButtonsTest, FewerButtonsThanDesignedLeaveTheRestAlone) {
  MaxUserBtn = 5;
  Palette("[Page0]\r\nCount=8\r\n");
  TUserButtons B;
  B.CreateButtons();
  // The ten designed buttons remain when the limit is lower; the limit of 5 only decides which of
  // them the palette controls.
  EXPECT_EQ(B.ButtonCount(), 10);
  B.Button(7).Caption = "design";
  B.LoadPages();
  for (Integer N = 1; N <= 5; ++N) EXPECT_TRUE(B.Button(N).Visible);
  // GetUserButton answers null outside 1 to MaxUserBtn, while Button still reaches the designed
  // ones.
  EXPECT_EQ(B.GetUserButton(6), nullptr);
  EXPECT_EQ(B.GetUserButton(0), nullptr);
  for (Integer N = 6; N <= 10; ++N) EXPECT_TRUE(B.Button(N).Visible) << N;
  EXPECT_EQ(B.Button(7).Caption, "design");
  // A page with fewer buttons hides only up to MaxUserBtn.
  Palette("[Page0]\r\nCount=2\r\n");
  B.LoadPages();
  // With Count=2 the buttons 3 to 5 are hidden; 6 lies above the limit and is not touched.
  EXPECT_FALSE(B.Button(3).Visible);
  EXPECT_FALSE(B.Button(5).Visible);
  EXPECT_TRUE(B.Button(6).Visible);
}

TEST_F(UserButtonsTest, PagesAndGlyphsComeFromThePalette) {
  WriteBytes(Dir / "bmp" / "vb.bmp", "BM");
  Palette("[Pages]\r\nCount=3\r\nLast=1\r\n[Page1]\r\nCaption=Beschläge\r\nCount=2\r\n"
          "[Page1-1]\r\nItemType=2\r\nGlyph=vb.bmp\r\n[Page1-2]\r\nItemType=2\r\nGlyph=fehlt.bmp\r\n");
  TUserButtons B;
  B.LoadPages();
  // A page without a caption is named after its index, counted from 0.
  EXPECT_EQ(B.Pages(), (std::vector<std::string>{"Seite 0", "Beschläge", "Seite 2"}));
  // The page to open comes from the Last entry.
  EXPECT_EQ(B.SelectedPage(), 1);
  EXPECT_EQ(B.Button(1).Glyph, MakeAbsolutePath("vb.bmp", PalBmpDir));
  EXPECT_EQ(B.Button(2).Glyph, "");  // missing file: no glyph, no message
  // An empty section clears what the button showed.
  B.SelectPageChange(0);
  EXPECT_EQ(B.SelectedPage(), 0);
  EXPECT_FALSE(B.Button(1).Visible);
  // Loading a button on its own makes it visible even though the page has no count, and drops the
  // glyph left over from page 1.
  B.LoadUserButton(0, 1);
  EXPECT_EQ(B.Button(1).Glyph, "");
  EXPECT_TRUE(B.Button(1).Visible);
}

TEST_F(UserButtonsTest, RunUserButtonIsGuardedAndReleasedOnFailure) {
  Palette("[Page0]\r\nCount=3\r\n");
  TUserButtons B;
  B.LoadPages();
  std::vector<std::string> Runs;
  bool Editing = true;
  B.OnIsEditing = [&] { return Editing; };
  // Starts with a pair that no check expects, so a hook that was never called would show up.
  std::pair<bool, bool> Shown{true, true};
  B.OnShowEditButtons = [&](bool S, bool A) { Shown = {S, A}; };
  B.OnCreateUserItem = [&](const std::string& S) {
    Runs.push_back(S);
    // The model is still inside the first run here, so this call must return without creating an
    // item; otherwise Runs would hold a second entry.
    B.RunUserButton(0, 3);  // a second run while the first runs does nothing
  };
  B.RunUserButton(0, 2);
  // The item is named by its palette section, page and button number.
  EXPECT_EQ(Runs, (std::vector<std::string>{"Page0-2"}));
  EXPECT_EQ(B.ActiveUserButton(), 2);
  EXPECT_TRUE(B.Button(2).Down);
  EXPECT_EQ(Shown, std::make_pair(true, false));
  EXPECT_FALSE(B.RunningUserButton());
  // Nothing edited afterwards: both hidden, no button down.
  Editing = false;
  B.OnCreateUserItem = [&](const std::string& S) { Runs.push_back(S); };
  B.RunUserButton(0, 1);
  EXPECT_EQ(Shown, std::make_pair(false, false));
  EXPECT_EQ(B.ActiveUserButton(), 0);
  EXPECT_FALSE(B.Button(1).Down);
  // The document raises: the guard goes, no button stays down.
  B.OnCreateUserItem = [](const std::string&) { throw std::runtime_error("macro failed"); };
  // The exception must reach the caller, but the running flag has to be released on the way out,
  // or no button could be run again.
  EXPECT_THROW(B.RunUserButton(0, 3), std::runtime_error);
  EXPECT_FALSE(B.RunningUserButton());
  EXPECT_EQ(B.ActiveUserButton(), 0);
  EXPECT_FALSE(B.Button(3).Down);
}

TEST_F(UserButtonsTest, PageNameEditAddsAndRenamesTabs) {
  Palette("[Pages]\r\nCount=1\r\n");
  TUserButtons B;
  B.LoadPages();
  // An index of -1 opens an empty edit for a page that does not exist yet; it is only added on
  // commit.
  B.PageTabsRightClick(-1);  // no tab hit: a new page
  ASSERT_TRUE(B.PageEditOpen());
  EXPECT_EQ(B.PageEditText(), "");
  B.SetPageEditText("Fräsen");
  // While the edit is open, a right click commits it and does not start a new one for the tab that
  // was hit.
  B.PageTabsRightClick(0);  // open: commits and closes
  EXPECT_FALSE(B.PageEditOpen());
  EXPECT_EQ(B.Pages(), (std::vector<std::string>{"Seite 0", "Fräsen"}));
  EXPECT_EQ(B.PageEditIndex(), 1);
  auto Disk = OnDisk();
  // The new page is saved as a higher page count and a caption in its own section.
  EXPECT_EQ(Disk->ReadString("Pages", "Count", ""), "2");
  EXPECT_EQ(Disk->ReadString("Page1", "Caption", ""), "Fräsen");
  // Renaming; an emptied text changes nothing.
  B.OpenPageEdit(0);
  EXPECT_EQ(B.PageEditText(), "Seite 0");
  B.SetPageEditText("Bohren");
  B.CommitPageEdit();
  B.OpenPageEdit(1);
  B.SetPageEditText("");
  B.CommitPageEdit();
  EXPECT_EQ(B.Pages(), (std::vector<std::string>{"Bohren", "Fräsen"}));
  EXPECT_EQ(OnDisk()->ReadString("Page0", "Caption", ""), "Bohren");
}

TEST_F(UserButtonsTest, BarShowsButtonsAndTabs) {
  MaxUserBtn = 12;
  Palette("[Pages]\r\nCount=2\r\n[Page0]\r\nCount=11\r\n[Page0-1]\r\nItemType=2\r\nCaption=VB\r\n");
  TUserButtons B;
  B.CreateButtons();
  QWidget Host;
  // The bar is attached before the pages are loaded, so the checks below show that it follows
  // later changes of the model.
  TUserButtonBar Bar(&B, &Host);
  B.LoadPages();
  EXPECT_EQ(Bar.SelectPage()->count(), 2);
  ASSERT_TRUE(Bar.UserBtn(12));
  EXPECT_EQ(Bar.UserBtn(12)->objectName(), "UserBtn12");
  EXPECT_EQ(Bar.UserBtn(1)->text(), "VB");
  EXPECT_FALSE(Bar.UserBtn(11)->isHidden());
  // Twelve widgets exist but the page has 11 buttons, so the last one is there and hidden.
  EXPECT_TRUE(Bar.UserBtn(12)->isHidden());
  // Neighbouring buttons overlap by one pixel, so that their borders fall together.
  EXPECT_EQ(Bar.UserBtn(2)->x() - Bar.UserBtn(1)->x(), Bar.UserBtn(1)->width() - 1);
  std::vector<std::string> Runs;
  B.OnCreateUserItem = [&](const std::string& S) { Runs.push_back(S); };
  // A click on the widget goes through the model and ends in the same callback as RunUserButton.
  Bar.UserBtn(1)->click();
  EXPECT_EQ(Runs, (std::vector<std::string>{"Page0-1"}));
}

}  // namespace
}  // namespace kl::test

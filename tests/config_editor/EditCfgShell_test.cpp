// What the program shell gives the configuration editor: the Extras menu of
// EXTRAS.MNU in its menu bar and its recent-file list in the state store.
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <fstream>
#include "config_editor/Feditcfg.h"
#include "editor/GlobalStore.h"
#include "editor/MultLang.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "platform/SysUtils.h"
#include "tests/config_editor/ConfigTest.h"

namespace kl::test {
namespace {

// Gives each test a TGlobalStore of its own, published through Windows(), on top of the temporary
// machine of ConfigFixture. Set-up runs the base first; tear-down undoes the steps in reverse.
struct EditCfgShell : ConfigFixture {
  void SetUp() override {
    ConfigFixture::SetUp();
    // TempDir outlives the fixture, so its value is kept here and put back for the tests that
    // follow.
    savedTemp_ = TempDir;
    TempDir.clear();
    store_ = std::make_unique<TGlobalStore>();
    Windows().GlobalStore = store_.get();
  }
  void TearDown() override {
    // The shared pointer is cleared first, since it does not own the store and would dangle after
    // the reset.
    Windows().GlobalStore = nullptr;
    store_.reset();
    TempDir = savedTemp_;
    ConfigFixture::TearDown();
  }
  std::unique_ptr<TGlobalStore> store_;
  std::string savedTemp_;
};

TEST_F(EditCfgShell, TheCommandButtonsShowPicturesWithTheirHints) {
  TEditCfg e;
  e.SetMachineDef(&Demo());
  for (const char* name : {"BtnNew", "BtnOpen", "BtnSave", "BtnExit", "BtnZoomIn", "BtnZoomOut",
                           "BtnPlaceNr", "BtnGlobalParams", "BtnTranslate"}) {
    auto* b = e.findChild<QToolButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->icon().pixmap(QSize(24, 24)).isNull()) << name;
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    EXPECT_FALSE(b->toolTip().isEmpty()) << name;
  }
  EXPECT_EQ(e.findChild<QToolButton*>("BtnPlaceNr")->toolTip().toStdString(),
            "Werkzeugplatznummern anzeigen");
}

TEST_F(EditCfgShell, TheExtrasMenuAndTheRecentListComeFromTheShell) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // editor is built.
  std::ofstream(IncludeTrailingPathDelimiter(ConfDir) + "EXTRAS.MNU")
      << "[Items]\r\nCount=3\r\nCommand1=true\r\nCaption1=Eins\r\nCommand3=true\r\n";
  {
    TEditCfg e;
    e.SetMachineDef(&Demo());
    EXPECT_EQ(Windows().EditCfg, &e);
    // Count=3 yields two actions, because item 2 has no Command entry. Item 3 has a Command but no
    // Caption and shows its number as text.
    ASSERT_EQ(e.MExtras()->actions().size(), 2);
    EXPECT_EQ(e.MExtras()->actions()[0]->text(), "Eins");
    EXPECT_EQ(e.MExtras()->actions()[1]->text(), "3");
    // Translating the window builds the menu again.
    std::ofstream(IncludeTrailingPathDelimiter(ConfDir) + "EXTRAS.MNU")
        << "[Items]\r\nCount=1\r\nCommand1=true\r\n";
    ChangeFormLanguage("Deutsch");
    EXPECT_EQ(e.MExtras()->actions().size(), 1);
    ASSERT_TRUE(e.SaveConfig("Werk2"));
  }
  // The end of the block has destroyed the editor, so its pointer must be gone from Windows() by
  // now.
  EXPECT_EQ(Windows().EditCfg, nullptr);
  const std::string saved = IncludeTrailingPathDelimiter(ConfDir) + "Werk2.BSL";  // as written
  EXPECT_EQ(store_->StateStore().ReadString("TEditCfg.MnuRecent", "Item1", ""), saved);
  // The next editor lists it.
  TEditCfg again;
  // The list comes from the store, which both editors share. Only the end of the text is compared,
  // so something may stand before the path.
  ASSERT_EQ(again.RecentMenu()->actions().size(), 1);
  EXPECT_TRUE(again.RecentMenu()->actions()[0]->text().endsWith(QString::fromStdString(saved)));
}

}  // namespace
}  // namespace kl::test

/*
 * Tests the commands that connect the document with the item forms, the tree, the side panel, the
 * user buttons and the menus. A command starts or ends an edit in the document; the document
 * raises its events, the fixture passes them on to the commands, and these update the panel and
 * the tree. Saved defaults travel through the user palette file into the next new item. The
 * document has to be bound before a command is used and unbound while it still exists.
 */
#include "editor/ItemCommands.h"
#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>
#include "ToolFixture.h"
#include "editor/BaseForm.h"
#include "items/Typedisp.h"
#include "platform/IniFiles.h"

namespace kl::test {
namespace {

// A narrow form for lines: the panel widens it.
class TNarrowForm : public TBaseForm {
public:
  TNarrowForm() { Container()->resize(150, 80); }
};

class ItemCommandsTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    InitItemFormRegistry();
    // Only lines get a form here, so the tests that edit start from lines. The registry must have
    // been initialised before.
    RegisterItemForm(ItemClassOf<TItemLine>(), {"TNarrowForm", [] { return new TNarrowForm; }});
    PalFile = (Dir / "USER.PAL").string();
    // An empty palette file, so no saved defaults reach the first new item.
    WriteBytes(PalFile, "");
    UserIni = std::make_unique<TMyIniFile>(PalFile);
    Bind();
    // The commands embed a form's container frame into Box.
    Cmd.OnGetContainer = [this] { return &Box; };
  }
  void TearDown() override {
    // Undoes SetUp in reverse. Unbind writes to the document, so it has to run before the base
    // class ends the test.
    Unbind();
    UserIni.reset();
    DoneItemFormRegistry();
    ToolTest::TearDown();
  }

  // The document's events reach the commands, as the editor binds them.
  void Bind() {
    Cmd.SetDocument(Doc.get());
    Doc->OnEdItemChanged = [this](TPersistent*) { Cmd.EdItemChanged(); };
    Doc->OnAktItemChanged = [this](TPersistent*) { Cmd.AktItemChanged(); };
    Doc->OnStructureChanged = [this](TPersistent*) { Cmd.StructureChanged(); };
  }
  void Unbind() {
    Doc->OnEdItemChanged = nullptr;
    Doc->OnAktItemChanged = nullptr;
    Doc->OnStructureChanged = nullptr;
    Cmd.SetDocument(nullptr);
  }
  // The form that edits Item, or none.
  static TBaseForm* FormOf(TItemBase* Item) {
    // The form stays a top-level widget while only its container frame sits in Box, so the search
    // goes through the application's top-level widgets.
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* F = dynamic_cast<TBaseForm*>(W); F && F->Item() == Item) return F;
    return nullptr;
  }

  TItemCommands Cmd;
  QWidget Box;
  std::string PalFile;
};

TEST_F(ItemCommandsTest, EditingEmbedsTheFormAndDisablesTheTree) {
  Cmd.SetTreeMode(true);
  // Item type 8 is the line.
  Cmd.NewItem(8);
  ASSERT_TRUE(Doc->EdItem());
  EXPECT_TRUE(Cmd.PanelRightVisible());
  // The container is only 150 wide, yet the panel takes 192; the height of 80 is taken over
  // unchanged.
  EXPECT_EQ(Cmd.PanelRightWidth(), 192);
  EXPECT_EQ(Cmd.ContainerHeight(), 80);
  EXPECT_FALSE(Cmd.TreeEnabled());
  EXPECT_TRUE(Cmd.SaveVisible());
  EXPECT_FALSE(Cmd.AddVisible());
  // Posting ends the edit: panel hidden, tree back.
  Cmd.OkClick();
  EXPECT_FALSE(Doc->EdItem());
  EXPECT_FALSE(Cmd.PanelRightVisible());
  EXPECT_TRUE(Cmd.TreeEnabled());
  // The new line is in the tree (the structure event built it again).
  ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), 1);
  EXPECT_TRUE(Cmd.Tree().NodeOf(Doc->ItemPlatte()->Elements().First()));
}

TEST_F(ItemCommandsTest, EditIsRefusedWhileThePanelShows) {
  AddLine({0, 0, 0}, {10, 0, 0});
  Doc->SetAktItem(Doc->ItemPlatte()->Elements().First());
  Cmd.PMObjEditClick();
  ASSERT_TRUE(Doc->EdItem());
  // The reverse of a new item: an element already in the tree offers Add and not Save.
  EXPECT_FALSE(Cmd.SaveVisible());
  EXPECT_TRUE(Cmd.AddVisible());
  TItemBase* Edited = Doc->EdItem();
  Cmd.PMObjEditClick();  // the panel shows: nothing
  EXPECT_EQ(Doc->EdItem(), Edited);
  Cmd.CancelEdit();
  EXPECT_FALSE(Doc->EdItem());
  EXPECT_FALSE(Cmd.PanelRightVisible());
}

TEST_F(ItemCommandsTest, SaveWithoutUserButtonWritesTheClassDefaults) {
  Cmd.NewItem(8);
  auto* L = dynamic_cast<TItemLine*>(Doc->EdItem());
  ASSERT_TRUE(L);
  L->SetSide(3);
  Cmd.SaveClick();
  // A separate ini object reads the palette from disk, under the class name as section.
  EXPECT_EQ(TMemIniFile(PalFile).ReadString(L->ClassName(), "Side", ""), "3");
  // Cancelling discards the line, but the defaults saved from it stay.
  Cmd.CancelEdit();
  // The next new line starts from them.
  Cmd.NewItem(8);
  ASSERT_TRUE(Doc->EdItem());
  EXPECT_EQ(Doc->EdItem()->Side(), 3);
  Cmd.CancelEdit();
}

TEST_F(ItemCommandsTest, SaveWithAUserButtonDownWritesItsSection) {
  UserIni->WriteInteger("Page0", "Count", 4);
  // The section name is made of page and button: button 4 on page 0. LoadPages has to run after
  // these writes to pick them up.
  UserIni->WriteInteger("Page0-4", "Itemtype", 8);
  Cmd.UserButtons().LoadPages();
  Cmd.UserButtons().RunUserButton(0, 4);
  ASSERT_TRUE(Doc->EdItem());
  EXPECT_EQ(Cmd.UserButtons().ActiveUserButton(), 4);
  EXPECT_TRUE(Cmd.SaveVisible());
  EXPECT_FALSE(Cmd.AddVisible());
  Doc->EdItem()->SetSide(2);
  Cmd.SaveClick();
  EXPECT_EQ(TMemIniFile(PalFile).ReadString("Page0-4", "Side", ""), "2");
  // Abbrechen forgets the running page and releases the button.
  Cmd.CancelEdit();
  // Page 0 is a real page, so no running page is -1, whereas button 0 stands for no button.
  EXPECT_EQ(Cmd.UserButtons().ActiveUserButton(), 0);
  EXPECT_EQ(Cmd.UserButtons().RunningPage(), -1);
}

TEST_F(ItemCommandsTest, ParameterReloadsGlobalsAndFunctionsAfterOk) {
  SystemRec.GlobFile = (Dir / "KELMORA.GLB").string();
  SystemRec.FuncFile = (Dir / "FUNCS.PAS").string();
  WriteBytes(SystemRec.GlobFile, "Rand = 12\r\n");
  WriteBytes(SystemRec.FuncFile, "function Zwei: Integer;\r\nbegin\r\n  Result := 2;\r\nend;\r\n");
  // The document's value and the global differ, so the 2 found at the end proves that an accepted
  // dialog copies it.
  Doc->SetPosEdgeX(2);
  AktPosEdgeX = 0;
  // Locked starts as true so that the false passed by the first call is noticed.
  bool Answer = false, Locked = true;
  int Runs = 0;
  Cmd.OnPanelParams = [&](TKelmDoc* D, bool L) {
    ++Runs;
    Locked = L;
    // The globals are emptied even on cancel. A count of 0 afterwards therefore shows that nothing
    // was reloaded, and a count of 1 that the file was read again.
    D->Globals().Clear();
    return Answer;
  };
  Cmd.ParameterClick();
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(Locked);
  EXPECT_EQ(Doc->Globals().Count(), 0);  // cancelled: nothing reloaded
  Answer = true;
  Cmd.OnEditingJobDocument = [] { return true; };
  Cmd.ParameterClick();
  EXPECT_TRUE(Locked);
  ASSERT_EQ(Doc->Globals().Count(), 1);
  EXPECT_EQ(Doc->Globals()[0], "Rand = 12");
  // The function text has four lines, and each is one entry.
  EXPECT_EQ(Doc->Functions().Count(), 4);
  EXPECT_EQ(AktPosEdgeX, 2);
  AktPosEdgeX = 0;
}

TEST_F(ItemCommandsTest, SelectionAndCurrentItemEnableTheEntries) {
  TItemMenus Menus(&Cmd, &Box);
  // The menus do not watch the commands themselves; Sync copies the enabled states after each
  // change.
  Cmd.OnChanged = [&] { Menus.Sync(); };
  Doc->OnSelectedCountChanged = [this](TSelectList*) { Cmd.SelectionCountChanged(); };
  EXPECT_FALSE(Menus.Delete()->isEnabled());
  EXPECT_FALSE(Menus.Group()->isEnabled());
  TItemLine* L = AddLine({0, 0, 0}, {10, 0, 0});
  AddLine({0, 10, 0}, {10, 10, 0});
  Doc->SelectItem(L);
  EXPECT_TRUE(Cmd.SelectionActions());
  EXPECT_TRUE(Menus.Delete()->isEnabled());
  EXPECT_TRUE(Menus.Group()->isEnabled());
  EXPECT_FALSE(Menus.Ungroup()->isEnabled());
  Doc->SelectItem(Doc->ItemPlatte()->Elements().Last());
  // Both lines are selected by now, so the group becomes the first element of the root and can be
  // made current for ungrouping.
  Cmd.GroupClick();
  Doc->SetAktItem(Doc->ItemPlatte()->Elements().First());
  EXPECT_TRUE(Cmd.UngroupEnabled());
  EXPECT_TRUE(Menus.Ungroup()->isEnabled());
  EXPECT_EQ(Menus.NewItemAction(29)->text(), "Traverse");
  Menus.NewItemAction(8)->trigger();
  EXPECT_TRUE(Doc->EdItem());
  Cmd.CancelEdit();
  Doc->OnSelectedCountChanged = nullptr;
  // Menus is local and captured by reference, while Cmd lives on into TearDown, so the callback
  // has to go first.
  Cmd.OnChanged = nullptr;
}

// A form never outlives its item: closing the document, or giving it a new
// root while an item of the tree is edited, ends the edit and the form goes
// with it (the AddressSanitizer build checks that nothing reaches the freed
// item). A new item, outside the tree, survives a new root and keeps its form.
TEST_F(ItemCommandsTest, AnItemFormGoesWhenTheDocumentEndsTheEdit) {
  enum TEnd { CloseDocument, ReplaceRoot };
  const struct {
    bool InTree;
    TEnd End;
  } Rows[] = {{false, CloseDocument}, {true, CloseDocument}, {true, ReplaceRoot}, {false, ReplaceRoot}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(std::string(R.InTree ? "item of the tree, " : "new item, ") +
                 (R.End == CloseDocument ? "document closed" : "root replaced"));
    if (R.InTree) {
      AddLine({0, 0, 0}, {10, 0, 0});
      Doc->SetAktItem(Doc->ItemPlatte()->Elements().Last());
      Doc->EditAktItem();
    } else {
      Cmd.NewItem(8);
    }
    TItemBase* Ed = Doc->EdItem();
    ASSERT_TRUE(Ed);
    // A QPointer turns null when the widget is deleted, which is how the test sees the form go.
    QPointer<TBaseForm> Form = FormOf(Ed);
    ASSERT_TRUE(Form);
    ASSERT_TRUE(Box.findChild<QFrame*>("Container"));
    if (R.End == CloseDocument) {
      // The commands let go of the old document before it is destroyed, and are bound to its
      // successor for the next row.
      Unbind();
      Doc.reset();
      Doc = std::make_unique<TKelmDoc>();
      Doc->SetUseUndo(true);
      Bind();
    } else {
      Doc->SetItemPlatte(NewItem<TItemPlatte>(nullptr));
    }
    // Forms released with deleteLater are freed only when their deferred delete event is
    // delivered, and no event loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Of the four rows only the new item under a replaced root keeps its edit and form.
    const bool Stays = !R.InTree && R.End == ReplaceRoot;
    EXPECT_EQ(!Form.isNull(), Stays);
    EXPECT_EQ(Box.findChild<QFrame*>("Container") != nullptr, Stays);
    EXPECT_EQ(Doc->EdItem(), Stays ? Ed : nullptr);
    if (R.End == ReplaceRoot) {
      EXPECT_EQ(Cmd.PanelRightVisible(), Stays);
    }
    if (Stays) {
      // Ends the surviving edit, so that its form too is seen to go.
      Cmd.CancelEdit();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(Form.isNull());
    }
    // A form left behind lets its item go when it is freed.
    delete Form.data();
  }
}

}  // namespace
}  // namespace kl::test

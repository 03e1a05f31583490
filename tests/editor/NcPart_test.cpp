/*
 * Checks the NC part of the main window: lending the window to a job document and taking it back,
 * the generate and view buttons, the splitter, and the configuration editor. Each test gets a
 * fresh form and job document, with the part found through NcPartOf. While a job document is lent,
 * saving, generating and configuring are locked, until EndJobDocumentEdit or closing the window
 * gives the form its own document again.
 */
#include "editor/NcPart.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <gtest/gtest.h>
#include "ToolFixture.h"
#include "editor/Main.h"
#include "editor/NcView.h"
#include "editor/WinRegistry.h"

namespace kl::test {
namespace {

class NcPartTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    // The part has to be registered before the form is constructed, as nothing adds it later.
    // Clearing the list afterwards keeps it out of forms built by other tests.
    AddEditorPart(InstallNcPart);
    Form = std::make_unique<TKelmoraForm>(Doc.get());
    ClearEditorParts();
    Part = NcPartOf(*Form);
    JobDoc = std::make_unique<TKelmDoc>();
  }
  void TearDown() override {
    // The form holds plain pointers to both documents, so it is destroyed while they still exist.
    Form.reset();
    JobDoc.reset();
    ToolTest::TearDown();
  }
  // Yields the menu bar's action, not the menu, because the enabled state is checked there. Only
  // top-level menus are searched, and an unknown name gives null, hence the assertions before use.
  QAction* Menu(const char* Name) const {
    for (QAction* a : Form->MainMenu()->actions())
      if (a->menu() && a->menu()->objectName() == Name) return a;
    return nullptr;
  }
  std::unique_ptr<TKelmoraForm> Form;
  TNcPart* Part = nullptr;
  std::unique_ptr<TKelmDoc> JobDoc;
};

TEST_F(NcPartTest, TheJobDocumentLocksTheWindowUntilItIsHandedBack) {
  ASSERT_NE(Part, nullptr);
  ASSERT_NE(Menu("MArea"), nullptr);
  ASSERT_NE(Menu("MOptions"), nullptr);
  ASSERT_NE(Menu("MHelp"), nullptr);
  QAction* save = Form->MFile()->findChild<QAction*>("MFileSave");
  ASSERT_NE(save, nullptr);
  TKelmDoc* own = Form->GetDocument();
  int calls = 0;
  EditJobDocumentInEditor(JobDoc.get(), [&](QWidget* W, TKelmDoc* D) {
    ++calls;
    EXPECT_EQ(W, Form.get());
    EXPECT_EQ(D, JobDoc.get());
  });
  EXPECT_EQ(Form->GetDocument(), JobDoc.get());
  EXPECT_FALSE(JobDoc->CanCopyToNc());
  for (const char* b : {"BtnNcStart", "BtnView", "BtnEditConfig", "BtnSave"})
    EXPECT_FALSE(Form->Button(b)->isEnabled()) << b;
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(Menu("MArea")->isEnabled());
  // The form has not been shown yet, so isVisible would be false for every child; isHidden reads
  // the button's own setting.
  EXPECT_TRUE(Form->Button("BtnExit")->isHidden());
  EXPECT_FALSE(Form->Button("BtnClose")->isHidden());

  Part->EndJobDocumentEdit(JobDoc.get());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Form->GetDocument(), own);
  for (const char* b : {"BtnNcStart", "BtnView", "BtnEditConfig", "BtnSave"})
    EXPECT_TRUE(Form->Button(b)->isEnabled()) << b;
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(Menu("MArea")->isEnabled());
  EXPECT_FALSE(Form->Button("BtnExit")->isHidden());
  EXPECT_TRUE(Form->Button("BtnClose")->isHidden());

  // Closing the window while a job document is edited hands it back first.
  EditJobDocumentInEditor(JobDoc.get(), [&](QWidget*, TKelmDoc*) { ++calls; });
  Form->show();
  Form->close();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Form->GetDocument(), own);
}

TEST_F(NcPartTest, ButtonsGenerateAndShowTheProgramAndTheSplitterTurns) {
  QToolButton* ncStart = Form->Button("BtnNcStart");
  ASSERT_TRUE(ncStart->isCheckable());
  Doc->SetNCFileName("OLD.MPF");
  // The button is checkable: the first click switches automatic generation on, the second off.
  ncStart->click();
  EXPECT_TRUE(Doc->AutoGenerate());
  ncStart->click();
  EXPECT_FALSE(Doc->AutoGenerate());

  Form->resize(800, 600);
  // The splitter can only count as visible when the window around it is shown.
  Form->show();
  Form->Button("BtnView")->click();
  QSplitter* s = Form->Splitter();
  EXPECT_TRUE(s->isVisible());
  const Qt::Orientation before = s->orientation();
  Part->ToggleSplitterOrientation();
  EXPECT_NE(s->orientation(), before);
  Form->Button("BtnView")->click();
  EXPECT_FALSE(s->isVisible());
  // A hidden splitter does not turn.
  const Qt::Orientation hidden = s->orientation();
  Part->ToggleSplitterOrientation();
  EXPECT_EQ(s->orientation(), hidden);
  // While a job document is edited the configuration editor stays shut.
  int edits = 0;
  // The hook stands in for the editor and counts its openings. The count reaches 1 and must remain
  // there while the job document is lent.
  MachineEditHook = [&](TMachine*) { ++edits; };
  Part->EditConfig();
  EXPECT_EQ(edits, 1);
  Part->EditJobDocument(JobDoc.get(), {});
  Part->EditConfig();
  EXPECT_EQ(edits, 1);
  Part->EndJobDocumentEdit(JobDoc.get());
  // The hook refers to the local counter, so it is removed before the counter goes out of scope.
  MachineEditHook = nullptr;
}

}  // namespace
}  // namespace kl::test

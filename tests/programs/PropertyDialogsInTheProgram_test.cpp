// The item property forms and the panel's parameters dialog in the editor
// window of the shipped installation, used by mouse and keyboard as a user
// meets them.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/FormelField.h"
#include "editor/ItemCommands.h"
#include "editor/ItemFormRules.h"
#include "editor/Main.h"
#include "editor/PanelParams.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "items/TypeCnt1.h"
#include "tests/programs/Installation.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

class PropertyDialogsInTheProgram : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Form = KelmoraForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1200, 900);
    Form->show();
    Form->activateWindow();
    QApplication::setActiveWindow(Form);
    Settle();
    Doc = Form->GetDocument();
    ASSERT_NE(Doc, nullptr);
  }
  void TearDown() override {
    if (Form && Form->GetDocument()) Form->GetDocument()->SetModified(false);
    Installation::TearDown();
  }

  // A control of the embedded item form.
  template <class T>
  T* Control(const char* Name) const {
    return Form->PanelRight()->findChild<T*>(Name);
  }

  TKelmoraForm* Form = nullptr;
  TKelmDoc* Doc = nullptr;
};

// The header of the arc form names the arc's definition type and the form
// shows that type's boxes, whichever way the header is used: a click on a
// type the arc cannot take (a full circle has no end point), the arrow
// keys, the mouse wheel.
TEST_F(PropertyDialogsInTheProgram, TheArcsHeaderNamesTheTypeWhoseBoxesItShows) {
  // Fräsen > Bogen.
  Form->findChild<QAction*>("MBogen")->trigger();
  Settle();
  auto* Arc = dynamic_cast<TItemArc*>(Doc->EdItem());
  ASSERT_NE(Arc, nullptr);
  auto* Header = Control<QTabBar>("Header");
  ASSERT_NE(Header, nullptr);
  auto Shows = [&](Integer Type) {
    SCOPED_TRACE("type " + std::to_string(Type));
    EXPECT_EQ(Arc->DefType(), Type);
    EXPECT_EQ(Header->currentIndex(), Type) << FromQ(Header->tabText(Header->currentIndex()));
    std::vector<std::string> Visible;
    for (const std::string& Box : AllArcBoxes())
      if (Control<QWidget>(Box.c_str())->isVisible()) Visible.push_back(Box);
    std::vector<std::string> Expected = ArcBoxesForType(Type);
    std::sort(Expected.begin(), Expected.end());
    std::sort(Visible.begin(), Visible.end());
    EXPECT_EQ(Visible, Expected);
  };
  auto Click = [&](int Tab) {
    QTest::mouseClick(Header, Qt::LeftButton, Qt::NoModifier, Header->tabRect(Tab).center());
    Settle();
  };
  auto TypePhi = [&](const char* Text) {
    auto* Phi = Control<TFormelField>("FieldPhi");
    ASSERT_NE(Phi, nullptr);
    Phi->setFocus(Qt::TabFocusReason);
    Phi->selectAll();
    QTest::keyClicks(Phi, Text);
    QTest::keyClick(Phi, Qt::Key_Tab);
    Settle();
  };
  Click(1);
  Shows(1);

  // "P0/PM/Phi" at 360 degrees is a full circle, which "P0/P1/R" cannot
  // describe: the click leaves the arc as it is.
  ASSERT_NO_FATAL_FAILURE(TypePhi("360"));
  ASSERT_TRUE(Arc->ArcDef()->GetIsVollKreis());
  Click(0);
  Shows(1);

  // The arrow keys of the focused header.
  ASSERT_NO_FATAL_FAILURE(TypePhi("90"));
  Header->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Header, Qt::Key_Right);
  Settle();
  Shows(2);
  QTest::keyClick(Header, Qt::Key_Right);
  Settle();
  Shows(3);
  QTest::keyClick(Header, Qt::Key_Left);
  QTest::keyClick(Header, Qt::Key_Left);
  QTest::keyClick(Header, Qt::Key_Left);
  Settle();
  Shows(0);

  // The mouse wheel over the header turns to the form, not to another type.
  const QPoint Over = Header->tabRect(1).center();
  for (int Delta : {-120, 120}) {
    QWheelEvent Wheel(Over, Header->mapToGlobal(Over), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Header, &Wheel);
    Settle();
    Shows(0);
  }

  Form->Button("BtnEsc")->click();
  Settle();
}

// In a window too short for a form, the form's scroll box scrolls far
// enough to show the form's last control whole: the condition line above
// the form's fields takes room too.
TEST_F(PropertyDialogsInTheProgram, AShortWindowScrollsToTheLastControlOfEveryForm) {
  Form->resize(1024, 500);
  Settle();
  auto* Box = Form->findChild<QScrollArea*>("Container");
  ASSERT_NE(Box, nullptr);
  for (const TNewItemEntry& Entry : NewItemEntries) {
    SCOPED_TRACE(Entry.Name);
    Form->findChild<QAction*>(Entry.Name)->trigger();
    Settle();
    ASSERT_NE(Doc->EdItem(), nullptr);
    ASSERT_TRUE(Form->PanelRight()->isVisible());
    // The form's fields and their container.
    QWidget* Fields = Box->widget()->findChild<QWidget*>("Container", Qt::FindDirectChildrenOnly);
    ASSERT_NE(Fields, nullptr);
    // The lowest control of the form.
    int Bottom = 0;
    for (QWidget* W : Fields->findChildren<QWidget*>())
      if (W->isVisible()) Bottom = std::max(Bottom, W->mapTo(Fields, QPoint(0, W->height())).y());
    Box->verticalScrollBar()->setValue(Box->verticalScrollBar()->maximum());
    Settle();
    EXPECT_LE(Fields->mapTo(Box->viewport(), QPoint(0, Bottom)).y(), Box->viewport()->height());
    Form->Button("BtnEsc")->click();
    Settle();
  }
}

// Variables typed into the table of the parameters dialog as a user enters
// them, a name, Enter or Tab, its value, Enter or Tab, are the document's
// after OK.
TEST_F(PropertyDialogsInTheProgram, VariablesTypedIntoTheParametersTableReachTheDocument) {
  bool Opened = false;
  QTimer::singleShot(0, Form, [&] {
    TPanelParams* Dlg = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* P = dynamic_cast<TPanelParams*>(W); P && P->isVisible()) Dlg = P;
    ASSERT_NE(Dlg, nullptr);
    Opened = true;
    Dlg->activateWindow();
    QApplication::setActiveWindow(Dlg);
    Settle();
    // The table has the focus on its first row.
    EXPECT_EQ(FromQ(QApplication::focusWidget()->objectName()), "GridVars");
    Keys({'B', 'r', 'e', 'i', 't', 'e', Qt::Key_Return});
    Settle();
    Keys({'6', '0', '0', Qt::Key_Return});
    Settle();
    Keys({'H', 'o', 'e', 'h', 'e', Qt::Key_Tab});
    Settle();
    Keys({'4', '0', '0', Qt::Key_Tab});
    Settle();
    QTest::mouseClick(Dlg->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
  });
  // The drawing's pop-up menu: Parameter.
  Form->findChild<QAction*>("PMParameter")->trigger();
  Settle();
  ASSERT_TRUE(Opened);
  ASSERT_NE(Doc->Params(), nullptr);
  std::vector<std::string> Lines;
  for (Integer I = 0; I < Doc->Params()->Count(); ++I) Lines.push_back(Doc->Params()->Strings(I));
  // Enter or Tab in the last cell appends an empty line for the next
  // variable.
  EXPECT_EQ(Lines, (std::vector<std::string>{"Breite=600", "Hoehe=400", ""}));
}

}  // namespace
}  // namespace kl::test

/*
 * Drives the soft key form from both sides: key presses and clicks as from an operator, messages
 * and PLC bytes as from the machine. The cases compare the widgets with the state behind them and
 * with the calls the test link has recorded. A form registers itself in the form list and attaches
 * to the link when it is created, so the link has to exist first and outlast it. The message
 * window and the language file setting are shared, and the cases that use them put them back.
 */
#include "joblist/FSoftkey.h"
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <filesystem>
#include "editor/MultLang.h"
#include "geometry/Global.h"
#include "joblist/FMessageWnd.h"
#include "joblist/PwdDialog.h"
#include "tests/editor/EditorTest.h"
#include "tests/joblist/JoblistTest.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

struct SoftKeyForm : test::QtFixture, test::LinkFixture {
  std::unique_ptr<TSoftKeyForm> F{CreateSoftKeyForm<TSoftKeyForm>(nullptr, Clock.Func())};
  ~SoftKeyForm() override { F.reset(); }
  void Key(int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    // Press and release go to the form itself, so the result does not depend on which child has
    // the focus.
    QTest::keyPress(F.get(), static_cast<Qt::Key>(QtKey), Mods);
    QTest::keyRelease(F.get(), static_cast<Qt::Key>(QtKey), Mods);
  }
};

TEST_F(SoftKeyForm, CreationHidesTheKeyPanelsAndRegisters) {
  EXPECT_FALSE(F->ShowSoftKeysBottom());
  EXPECT_FALSE(F->PnlSoftKeysBottom()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->PnlSoftKeysRight()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->MShowSoftKeysBottom()->isChecked());
  EXPECT_EQ(F->LbMessage()->text(), QString());
  EXPECT_EQ(SoftkeyFormList().Count(), 1);
  EXPECT_EQ(Link->Count("AttachListener"), 1u);
  EXPECT_EQ(F->SoftKeyButton(0, 2)->text(), QString("A aktiv"));
  EXPECT_EQ(F->SoftKeyButton(0, 7)->text(), QString("//"));
  // The first index names the panel, 0 for the bottom and 1 for the right one; another index gives
  // null.
  EXPECT_EQ(F->SoftKeyButton(2, 1), nullptr);
  F->MShowSoftKeysBottom()->trigger();
  EXPECT_TRUE(F->PnlSoftKeysBottom()->isVisibleTo(F.get()));
}

TEST_F(SoftKeyForm, FunctionKeysPressSoftKeysEvenWhenTheirPanelIsHidden) {
  int right2 = 0;
  QObject::connect(F->SoftKeyButton(1, 2), &QToolButton::clicked, [&] { ++right2; });
  // Control or Alt alone must not trigger anything. Plain F2 presses the second bottom key, and
  // only Shift and Control together reach the second key on the right.
  Key(Qt::Key_F2, Qt::ControlModifier);
  Key(Qt::Key_F2, Qt::AltModifier);
  EXPECT_FALSE(F->TableActive(1));
  EXPECT_EQ(right2, 0);

  Key(Qt::Key_F2);
  // Bottom key 2 switches table 1 and key 3 switches table 2, so the key number is one above the
  // table.
  EXPECT_TRUE(F->TableActive(1));
  EXPECT_TRUE(F->SoftKeyButton(0, 2)->isChecked());
  EXPECT_EQ(MachineLink->GetTableActive(1), 1);

  Key(Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(right2, 1);

  // A disabled key takes nothing.
  F->GetSoftKey(0, 3)->Enabled = false;
  F->SetShowMessages(true);
  Key(Qt::Key_F3);
  EXPECT_FALSE(F->TableActive(2));
}

TEST_F(SoftKeyForm, WidgetsMirrorThePanel) {
  // The parts are separated by #. The first and the third form the message line; the fifth, 0
  // here, selects the line as the place of display.
  F->MachineMessage(1, "12#a#Text#b#0#c#d#1");
  EXPECT_EQ(F->LbMessage()->text(), QString("12 Text"));
  EXPECT_EQ(F->LbMessage()->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Starting from all zero bytes makes each bit set below a change from a known state.
  F->SetPLCInputs(std::vector<Byte>(36, 0));
  F->GetPLCByte(134).SetValue(0x02);
  EXPECT_TRUE(F->LED(1)->Lit());
  F->GetPLCByte(100).SetValue(0x08);
  EXPECT_TRUE(F->LED(2)->HasGlyph());
  EXPECT_EQ(F->SoftKeyButton(0, 3)->text(), QString("Laser"));
  F->SetAccessLevel(1);
  EXPECT_EQ(F->ServiceImageIndex(), 4);
  EXPECT_EQ(F->BtnService()->toolTip(), QString("accesslevel: access1"));
  // A width of 640 gives eight keys of 80 each. Key 8 starts at 7 * 80 + 1 = 561, and its height
  // is 31 - 2 = 29.
  F->SetBottomPanelSize(640, 31);
  EXPECT_EQ(F->LED(1)->geometry(), QRect(89, 8, 12, 12));
  EXPECT_EQ(F->SoftKeyButton(0, 8)->geometry(), QRect(561, 1, 80, 29));
}

TEST_F(SoftKeyForm, AlarmWithDisplayKindOnePopsTheWindowUp) {
  DoneMessageWindow();
  // Only the fifth part differs from the message in the case above. With 1 the text goes to the
  // window, without its number, and the message line stays empty.
  F->MachineMessage(1, "12#a#Text#b#1#c#d#1");
  ASSERT_NE(MessageWindow(), nullptr);
  EXPECT_TRUE(MessageWindow()->isVisible());
  EXPECT_EQ(MessageWindow()->Label1()->text(), QString("Text"));
  EXPECT_EQ(F->LbMessage()->text(), QString());
  DoneMessageWindow();
}

TEST_F(SoftKeyForm, CancelledPasswordDialogSendsNothing) {
  QTimer::singleShot(0, [] {
    auto* dlg = dynamic_cast<TPasswordDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    // Text is typed before Cancel, so the case shows that even a filled entry is discarded.
    dlg->Password()->setText("typed");
    dlg->CancelBtn()->click();
  });
  // The click returns only after the dialog has closed, so the timer that answers it is queued
  // beforehand.
  F->BtnService()->click();
  EXPECT_EQ(Link->Count("SendServicePassword"), 0u);

  QTimer::singleShot(0, [] {
    auto* dlg = dynamic_cast<TPasswordDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->Password()->setText("typed");
    dlg->OKBtn()->click();
  });
  F->BtnService()->click();
  EXPECT_EQ(Link->Passwords, (std::vector<std::string>{"typed"}));
}

TEST(SoftKeyFormLanguage, TranslatedCaptionsStayWithTheKeys) {
  // Widgets need the application object, so it is created before all else. This case does without
  // the form fixture because that would create the form before the language file is in place.
  test::App();
  test::LinkFixture env;
  const auto dir = MakeTempDir("softkeylan");
  WriteBytes(dir / "KELMORA.LAN",
             "[SoftKeyForm.English]\r\nSoftKeyBottom1.Caption=Edit\r\nSoftKeyBottom2.Caption=Wrong\r\n");
  const std::string saved = SystemRec.LangFile;
  SystemRec.LangFile = (dir / "KELMORA.LAN").string();
  // The texts are loaded again after the path has changed and before the form is created.
  ReloadFormTexts();
  {
    std::unique_ptr<TSoftKeyForm> f{CreateSoftKeyForm<TSoftKeyForm>()};
    // The link translates the code ENG into English, the name that completes the section
    // [SoftKeyForm.English].
    env.Link->Queries = {{"ENG", "English"}};
    f->MachineMessage(-6, "ENG");
    EXPECT_EQ(f->SoftKeyButton(0, 1)->text(), QString("Edit"));
    EXPECT_EQ(f->GetSoftKey(0, 1)->Caption, "Edit");
    // Key 2 keeps its own caption although the file offers another one; only key 1 takes over the
    // translation.
    EXPECT_EQ(f->SoftKeyButton(0, 2)->text(), QString("A aktiv"));
    // Showing the panel must not bring back the caption from before the translation.
    f->SetShowSoftKeysBottom(true);
    EXPECT_EQ(f->SoftKeyButton(0, 1)->text(), QString("Edit"));
  }
  // The form went with the block above, so the old path and its texts return with no form left
  // that uses the temporary file.
  SystemRec.LangFile = saved;
  ReloadFormTexts();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kl

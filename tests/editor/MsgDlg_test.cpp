/*
 * Exercises message boxes at two levels: the functions that turn a box type or button into a
 * caption, label and result code, and the dialogs themselves. Dialogs are answered either by a
 * scripted service object, which returns at once, or by a real Qt box, whose modal loop is ended
 * by a zero-delay timer queued before the call. Language-dependent tests hold a guard that selects
 * a language for a scope and resets the global language state when the scope ends.
 */
#include "editor/MsgDlg.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include "../support/TestFiles.h"
#include "EditorTest.h"
#include "geometry/Global.h"

using namespace kl;
using namespace kl::test;

namespace {

// The two saved members are initialised before the constructor body runs, so they hold the state
// from before ChangeLanguage. The destructor drops the loaded text file instead of restoring one,
// so after the scope no language texts are loaded.
struct LanguageGuard {
  std::string SavedDir = LangDir;
  TSystemRec Saved = SystemRec;
  explicit LanguageGuard(const std::string& Language) {
    LangDir = DemoDataDir().string();
    ChangeLanguage(Language);
  }
  ~LanguageGuard() {
    LangTextFile.reset();
    LangDir = SavedDir;
    SystemRec = Saved;
  }
};

// Answers every box with a fixed result and keeps what it was asked.
class TScriptedUi : public IUiServices {
public:
  Integer Answer = mrYes;
  std::vector<std::string> Messages;
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    Messages.push_back(Msg);
    return Answer;
  }
  bool OpenFileDialog(TFileDialogParams&) override { return false; }
  bool SaveFileDialog(TFileDialogParams&) override { return false; }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }
};

}  // namespace

TEST(MsgDlg, CaptionsAndButtonsComeFromTheLanguageTexts) {
  {
    LanguageGuard lang("Deutsch");
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtWarning), "Warnung");
    // Expected texts are Windows-1252 bytes, 0xE4 here and 0xFC below. A hex escape runs on until
    // the first character that is not a hex digit; t and r end these, so the literals need no
    // splitting.
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtConfirmation), "Best\xE4tigung");
    EXPECT_EQ(MsgDlgButtonText(mbYes), "&Ja");
    EXPECT_EQ(MsgDlgButtonText(mbNoToAll), "N&ein f\xFCr alle");
  }
  {
    LanguageGuard lang("English");
    EXPECT_EQ(MsgDlgButtonText(mbYesToAll), "Yes to &All");
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtError), "Error");
  }
  // Without a language file the run-time's own texts.
  LangTextFile.reset();
  EXPECT_EQ(MsgDlgButtonText(mbCancel), "Cancel");
  EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtInformation), "Information");
  EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtCustom), "");
  EXPECT_EQ(MsgDlgButtonResult(mbNo), mrNo);
  EXPECT_EQ(MsgDlgButtonResult(mbAll), mrAll);
}

TEST(MsgDlg, InstalledServicesAnswerWithoutAModalLoop) {
  // Ownership passes to SetUiServices in the next statement. The raw pointer stays usable only
  // until the old services are put back, so the messages are compared before that.
  auto* ui = new TScriptedUi;
  auto old = SetUiServices(std::unique_ptr<IUiServices>(ui));
  ui->Answer = mrNo;
  EXPECT_EQ(MessageDlg("Speichern?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
  // ShowMessage takes the same route through MessageDlg, which is why its text lands in the list
  // behind the question.
  ShowMessage("Fertig");
  EXPECT_EQ(ui->Messages, (std::vector<std::string>{"Speichern?", "Fertig"}));
  SetUiServices(std::move(old));
}

TEST(MsgDlg, QtBoxShowsTheTranslatedButtons) {
  App();
  LanguageGuard lang("Deutsch");
  TQtUiServices qt;
  std::vector<std::string> seen;
  std::string title;
  // MessageDlg blocks in its own event loop, so the answer has to be queued beforehand. The timer
  // fires once that loop runs, when the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Qt hands out Unicode; converting to Windows-1252 makes the title comparable with the byte
    // literal below.
    title = Utf8ToWin1252(box->windowTitle().toStdString());
    QAbstractButton* no = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seen.push_back(b->text().toStdString());
      if (b->text() == "&Nein") no = b;
    }
    ASSERT_NE(no, nullptr);
    no->click();
  });
  EXPECT_EQ(qt.MessageDlg("Speichern?", TMsgDlgType::mtConfirmation, mbYesNoCancel, 0), mrNo);
  EXPECT_EQ(title, "Best\xE4tigung");
  // Button order depends on the platform's style, so the texts are sorted first. The ampersand
  // sorts before letters, which puts Abbrechen last.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"&Ja", "&Nein", "Abbrechen"}));
}

TEST(UiServices, FiltersBecomeQtFilters) {
  // Input is a list of description and pattern pairs split by bars. Platten already names its
  // pattern in brackets and is not given a second one; DXF gains both patterns, with the semicolon
  // turned into a space. A text without a bar comes back unchanged.
  EXPECT_EQ(QtFileFilter("Platten (*.ldf)|*.ldf|DXF|*.dxf;*.DXF|Alle|*.*"),
            "Platten (*.ldf);;DXF (*.dxf *.DXF);;Alle (*.*)");
  EXPECT_EQ(QtFileFilter(""), "");
  EXPECT_EQ(QtFileFilter("Nur Text"), "Nur Text");
}

// Esc and the title bar's close answer a box that has a cancel button as
// that button, whatever else the box offers; the boxes without one keep
// their own answer to Esc.
TEST(MsgDlg, EscAndCloseAnswerABoxWithACancelButtonAsCancel) {
  App();
  LanguageGuard lang("Deutsch");
  TQtUiServices qt;
  struct Case {
    const char* Buttons;
    TMsgDlgButtons Set;
    bool Close;  // the title bar's close instead of Esc
    Integer Answer;
  };
  const Case cases[] = {
      {"Yes No Cancel", mbYesNoCancel, false, mrCancel},
      {"Yes No Cancel", mbYesNoCancel, true, mrCancel},
      {"Yes No Cancel All", mbYesNoCancel | mbAll, false, mrCancel},
      {"OK Cancel", mbOKCancel, false, mrCancel},
      {"Abort Retry Ignore Cancel", mbAbort | mbRetry | mbIgnore | mbCancel, false, mrCancel},
      {"Yes No", mbYesNo, false, mrNo},
      {"OK", mbOK, false, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Buttons) + (c.Close ? ", closed" : ", Esc"));
    bool stayed = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      if (c.Close)
        box->close();
      else
        QTest::keyClick(box, Qt::Key_Escape);
      // A box that accepted the key or the close is already hidden here, so visibility tells at
      // once whether it was answered.
      if (!box->isVisible()) return;
      // Still asking: answered with its first button so the test goes on.
      stayed = true;
      box->buttons().front()->click();
    });
    const Integer answer = qt.MessageDlg("Speichern?", TMsgDlgType::mtConfirmation, c.Set, 0);
    EXPECT_FALSE(stayed) << "the box stayed open";
    // After the fallback click the result belongs to the first button, not to Esc, so comparing it
    // would only add a misleading second failure.
    if (!stayed) {
      EXPECT_EQ(answer, c.Answer);
    }
  }
}

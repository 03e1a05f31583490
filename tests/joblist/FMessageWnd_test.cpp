/*
 * Checks how escape sequences in message texts are decoded, how the single message window is
 * created, reused and released, and what the password dialog returns. The window receives its text
 * with the sequences still spelled out and shows them decoded. It stays in place until
 * DoneMessageWindow, so its case releases it at both ends.
 */
#include "joblist/FMessageWnd.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include "joblist/PwdDialog.h"
#include "tests/editor/EditorTest.h"

namespace kl {
namespace {

TEST(DecodeEscapes, Sequences) {
  struct Row {
    std::string In, Out;
  };
  // Hex takes at most two digits and octal at most three, so the 4 left over in \x414 and \1014
  // stays as text. Unknown or incomplete sequences keep their backslash. Octal 777 is 511 and
  // wraps to 511 - 256 = 255.
  const std::vector<Row> rows = {
      {"plain", "plain"},
      {"one\\ntwo", "one\ntwo"},
      {"\\x41", "A"},
      {"\\101", "A"},
      {"\\q", "\\q"},
      {"end\\", "end\\"},
      {"\\x4G", std::string("\x04") + "G"},
      {"\\x", "\\x"},
      {"\\xZ1", "\\xZ1"},
      {"\\x414", "A4"},
      {"\\1014", "A4"},
      {"\\0", std::string(1, '\0')},
      {"\\777", std::string(1, static_cast<char>(0777 % 256))},
      {"\\\"\\'\\?\\\\", "\"'?\\"},
      {"\\a\\b\\f\\r\\t\\v", "\a\b\f\r\t\v"},
  };
  for (const Row& r : rows) EXPECT_EQ(DecodeEscapes(r.In), r.Out) << r.In;
}

struct MessageWindow : test::QtFixture {};

TEST_F(MessageWindow, EmptyFirstTextMakesTheWindowHidden) {
  DoneMessageWindow();
  // The kl:: prefix selects the function; the bare name would mean the fixture here.
  ASSERT_EQ(kl::MessageWindow(), nullptr);
  ShowMessageWindow("");
  ASSERT_NE(kl::MessageWindow(), nullptr);
  EXPECT_FALSE(kl::MessageWindow()->isVisible());

  ShowMessageWindow("Tisch\\nfrei");
  TMessageWindow* w = kl::MessageWindow();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Label1()->text(), QString("Tisch\nfrei"));
  EXPECT_GE(w->width(), 100);
  EXPECT_GE(w->height(), 50);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ShowMessageWindow("");
  EXPECT_EQ(kl::MessageWindow(), w);  // kept
  EXPECT_FALSE(w->isVisible());
  DoneMessageWindow();
}

struct PasswordDialog : test::QtFixture {};

// Ends the next modal dialog by typing Text and pressing OK, or by Cancel
// when Text is null.
void AnswerDialog(const char* Text) {
  // A zero timer fires only once an event loop runs, here the dialog's own. It must therefore be
  // queued before the call that opens the dialog and blocks.
  QTimer::singleShot(0, [Text] {
    auto* dlg = dynamic_cast<TPasswordDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    if (Text) {
      dlg->Password()->setText(Text);
      dlg->OKBtn()->click();
    } else {
      dlg->CancelBtn()->click();
    }
  });
}

TEST_F(PasswordDialog, EntryOrStarWhenCancelled) {
  AnswerDialog("s3cret");
  EXPECT_EQ(ShowPasswordDialog(), "s3cret");
  AnswerDialog(nullptr);
  // The star tells a cancelled dialog from one confirmed with an empty entry.
  EXPECT_EQ(ShowPasswordDialog(), "*");

  TPasswordDlg dlg;
  EXPECT_EQ(dlg.Password()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dlg.OKBtn()->isDefault());
  EXPECT_EQ(dlg.size(), QSize(233, 93));
}

}  // namespace
}  // namespace kl

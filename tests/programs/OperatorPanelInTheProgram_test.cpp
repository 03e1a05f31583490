// The job list's operator-panel parts as the machine and the operator meet
// them in the whole program on the shipped installation.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>
#include <string>
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "joblist/FMessageWnd.h"
#include "joblist/JobLists.h"
#include "tests/programs/Installation.h"

namespace kl::test {
namespace {

class OperatorPanel : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
    ASSERT_NE(Jobs, nullptr);
    Jobs->SetAutoGenerate(false);
    Jobs->show();
    QApplication::processEvents();
  }
  // An alarm of the machine that pops up in the message window: number,
  // text and display mode 1 in their '#' fields.
  void PopUp(const std::string& Text) {
    Jobs->MachineMessage(1, "700001##" + Text + "##1###0");
    QApplication::processEvents();
  }
  TJobListForm* Jobs = nullptr;
};

// The message window takes the size of each message, a shorter one after a
// longer one as well, never less than 100 x 50 pixels, and stays centred.
TEST_F(OperatorPanel, TheMessageWindowFitsEachMessage) {
  DoneMessageWindow();
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  struct Step {
    const char* Text;
    const char* Shown;
  };
  QSize Long;
  for (const Step& S : {Step{"A", "A"}, Step{"Tisch 1 frei\\nTisch 2 belegt", "Tisch 1 frei\nTisch 2 belegt"},
                        Step{"\\x41", "A"}}) {
    SCOPED_TRACE(S.Text);
    PopUp(S.Text);
    TMessageWindow* W = MessageWindow();
    ASSERT_NE(W, nullptr);
    ASSERT_TRUE(W->isVisible());
    QLabel* Label = W->Label1();
    EXPECT_EQ(FromQ(Label->text()), S.Shown);
    EXPECT_GE(W->width(), 100);
    EXPECT_GE(W->height(), 50);
    // The whole text shows, and not much more than it.
    EXPECT_GE(Label->width(), Label->sizeHint().width());
    EXPECT_GE(Label->height(), Label->sizeHint().height());
    EXPECT_LE(W->width(), std::max(100, Label->sizeHint().width() + 40));
    EXPECT_LE(W->height(), std::max(50, Label->sizeHint().height() + 40));
    EXPECT_EQ(W->x(), (Screen.width() - W->width()) / 2);
    EXPECT_EQ(W->y(), (Screen.height() - W->height()) / 2);
    if (std::string(S.Text).find("\\n") != std::string::npos) Long = W->size();
  }
  EXPECT_LT(MessageWindow()->width(), Long.width());
  EXPECT_LT(MessageWindow()->height(), Long.height());
  PopUp("");
  EXPECT_FALSE(MessageWindow()->isVisible());
}

}  // namespace
}  // namespace kl::test

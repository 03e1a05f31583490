// The coordinate windows on the shipped installation, used as a user uses
// them: opened by the snap keys in the drawing while a construction tool is
// active, answered by typing.
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/FormelField.h"
#include "editor/Koordinaten.h"
#include "editor/Konstruktor.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "items/TypeBohr.h"
#include "items/Typeitem.h"
#include "tests/programs/Installation.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

// The window system makes a window active when it is shown or when the
// window above it closes; the offscreen platform leaves that to the test.
void MakeActive(QWidget& W) {
  W.activateWindow();
  QApplication::setActiveWindow(&W);
  Settle();
}

class CoordinateWindows : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Form = KelmoraForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1024, 700);
    Form->show();
    MakeActive(*Form);
  }
  void TearDown() override {
    if (Form && Form->GetDocument()) Form->GetDocument()->SetModified(false);
    Installation::TearDown();
  }

  // The drillings of the panel, in the order they were built.
  std::vector<TItemBohrung*> Drillings() const {
    std::vector<TItemBohrung*> R;
    for (const auto& N : Form->GetDocument()->ItemPlatte()->Elements().Nodes())
      if (auto* I = dynamic_cast<TItemBohrung*>(N.get())) R.push_back(I);
    return R;
  }

  // Presses the snap key Key in the drawing; Answer is done in the
  // coordinate window of Kind (0 absolute, 1 relative, 2 polar) that opens.
  void SnapKey(Qt::Key Key, int Kind, const std::function<void(TKoordinatenBase&)>& Answer) {
    bool Opened = false;
    QTimer::singleShot(0, [&] {
      TKoordinatenBase* W = Windows().Koordinaten[std::size_t(Kind)];
      if (!W || QApplication::activeModalWidget() != W) return;
      Opened = true;
      MakeActive(*W);
      Answer(*W);
      if (W->isVisible()) W->reject();
    });
    QTest::keyClick(Form->ScrollBox(), Key);
    Settle();
    MakeActive(*Form);
    EXPECT_TRUE(Opened) << "no coordinate window " << Kind;
  }

  // The vertical drilling tool, started by its button.
  void StartDrillingTool() {
    QToolButton* Tool = Form->ToolButton(conVB);
    ASSERT_NE(Tool, nullptr);
    Tool->click();
    Settle();
    ASSERT_NE(Form->Constructor(), nullptr);
  }

  // Types the two numbers into the window, each followed by Enter.
  static void TypeAndEnter(TKoordinatenBase& W, const char* First, const char* Second) {
    QTest::keyClicks(W.Fld1(), First);
    QTest::keyClick(W.Fld1(), Qt::Key_Return);
    QTest::keyClicks(W.Fld2(), Second);
    QTest::keyClick(W.Fld2(), Qt::Key_Return);
  }

  TKelmoraForm* Form = nullptr;
};

// The numbers typed into a coordinate window replace the values it shows
// when it opens, in both fields: the drilling tool builds its holes where
// the user typed them; formulas are evaluated on the panel.
TEST_F(CoordinateWindows, NumbersTypedIntoACoordinateWindowReplaceItsValues) {
  ASSERT_NO_FATAL_FAILURE(StartDrillingTool());
  MakeActive(*Form);
  const double DX = Form->GetDocument()->ItemPanel()->DX(), DY = Form->GetDocument()->ItemPanel()->DY();

  const struct {
    Qt::Key Key;
    int Kind;
    const char *First, *Second;
    double X, Y;  // the hole built
  } Steps[] = {
      {Qt::Key_A, 0, "100", "50", 100, 50},
      {Qt::Key_R, 1, "20", "30", 120, 80},
      {Qt::Key_P, 2, "10", "90", 120, 90},
      {Qt::Key_A, 0, "DX/2", "DY/2+10", DX / 2, DY / 2 + 10},
  };
  for (const auto& S : Steps) {
    SnapKey(S.Key, S.Kind, [&](TKoordinatenBase& W) {
      TypeAndEnter(W, S.First, S.Second);
      EXPECT_FALSE(W.isVisible()) << S.Kind << ": " << FromQ(W.Fld1()->text()) << " / "
                                  << FromQ(W.Fld2()->text());
    });
    const auto Holes = Drillings();
    ASSERT_FALSE(Holes.empty()) << S.Kind;
    const TVektor P = Holes.back()->Pos()->Ref();
    EXPECT_NEAR(double(P.x), S.X, 1e-9) << S.Kind;
    EXPECT_NEAR(double(P.y), S.Y, 1e-9) << S.Kind;
  }
  EXPECT_EQ(Drillings().size(), 4u);
}

// The program closed while a construction tool is active: the tool ends
// with the editor window, after the tool windows have gone, and touches
// none of them (AddressSanitizer reports it otherwise).
TEST_F(CoordinateWindows, TheProgramEndsWhileAToolIsActive) {
  ASSERT_NO_FATAL_FAILURE(StartDrillingTool());
  ASSERT_TRUE(Form->close());
  Shell->Stop();
  Form = nullptr;  // freed with the program
}

}  // namespace
}  // namespace kl::test

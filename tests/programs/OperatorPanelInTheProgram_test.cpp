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
#include "tests/programs/JobDocumentInTheEditor.h"
#include "tests/support/WidgetPicture.h"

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

// The file that the editor edits from the file browser, dragged onto a stop:
// the editor's question about its changes comes first, as when the browser
// shows another file. Answered, the row holds the file as it now is, drawn
// at its stop in the table picture, and the editor its own panel again;
// cancelled, nothing moves and the edit goes on.
TEST_F(JobDocumentInTheEditor, AFileTheEditorEditsGoesIntoARowOnceTheEditorHandsItBack) {
  ShowJobList();
  const Integer row = RowNamed("A links");
  const fs::path door = Dir / "Tuer.LDF";
  const std::string question = TextLookup("save_changes");
  TKelmDoc* own = Editor->GetDocument();
  for (const Integer answer : {mrCancel, mrNo}) {
    SCOPED_TRACE(answer == mrNo ? "Nein" : "Abbrechen");
    Jobs->NewJobList();
    EditFromBrowser("Tuer.LDF");
    TKelmDoc* preview = &Jobs->PreviewDocument();
    ASSERT_EQ(Editor->GetDocument(), preview);
    DeleteThePocket(*preview);

    Shown.clear();
    Ui->Answers = {answer};
    DragFileToRow("Tuer.LDF", row);
    EXPECT_EQ(Shown, std::vector<std::string>{question});
    TKelmDoc* doc = Jobs->GetRowDocument(row);
    if (answer == mrCancel) {
      EXPECT_EQ(doc, nullptr);
      EXPECT_EQ(Editor->GetDocument(), preview);
      // Ended without keeping the change.
      Ui->Answers = {mrNo};
      Editor->Button("BtnClose")->click();
      QApplication::processEvents();
      ASSERT_EQ(Editor->GetDocument(), own);
      continue;
    }
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
    EXPECT_EQ(Editor->GetDocument(), own);
    EXPECT_EQ(Pockets(door), 1) << "the file changed";
    EXPECT_NE(ThePocket(*doc), nullptr) << "the row's panel is not the file";
    // The row's panel at its stop, 716 x 396 from the table's corner, and
    // again at the width typed into its row.
    for (const int Width : {716, 1000}) {
      if (Width != 716) Jobs->ApplyCellEdit(TJobListRows::colDX, row, std::to_string(Width));
      QApplication::processEvents();
      const QImage shot = PictureOf(*Jobs->PbMain());
      Keep(shot, "joblist_edited_file_in_row_" + std::to_string(Width));
      const TRealWorld& table = Jobs->Table().View();
      EXPECT_TRUE(DarkNear(shot, table, Vektor(Width, 198, 0))) << "no right edge at " << Width;
      EXPECT_TRUE(DarkNear(shot, table, Vektor(Width / 2.0, 396, 0))) << "no top edge at " << Width;
    }
    // It is the row's: a click on it selects it, and its row takes the
    // drag out of the table.
    DragOutOfTheTable(doc);
    QApplication::processEvents();
    EXPECT_EQ(Jobs->GetRowDocument(row), nullptr);
  }
}

}  // namespace
}  // namespace kl::test

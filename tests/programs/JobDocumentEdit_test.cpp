// A job-list document edited in the editor window, on the shipped
// installation: what the job list does to that row meanwhile leaves the
// document to the editor or ends the edit before the document goes.
#include <QAction>
#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include "document/KelmDocs.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/WinRegistry.h"
#include "geometry/Realwrld.h"
#include "joblist/JobLists.h"
#include "joblist/JobTableView.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// The open dialog gives the queued names (Cancel when none is left).
class OpeningUi : public RecordingUi {
public:
  using RecordingUi::RecordingUi;
  std::deque<std::string> Files;
  bool OpenFileDialog(TFileDialogParams& P) override {
    if (Files.empty()) return false;
    P.FileName = Files.front();
    Files.pop_front();
    return true;
  }
};

class JobDocumentInTheEditor : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    auto ui = std::make_unique<OpeningUi>(Shown);
    Ui = ui.get();
    SetUiServices(std::move(ui));
    Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
    Editor = KelmoraForm();
    ASSERT_TRUE(Jobs && Editor);
    Part = NcPartOf(*Editor);
    ASSERT_NE(Part, nullptr);
  }

  QAction* JobAction(const char* Name) { return Jobs->findChild<QAction*>(Name); }

  // Presses the mouse on Doc's panel in the table picture and drops it
  // outside the table, as a drag of the panel out of the table does.
  void DragOutOfTheTable(TKelmDoc* Doc) {
    QWidget* box = Jobs->PbMain();
    (void)box->grab();  // the picture takes its size when it paints
    TJobTableView& table = Jobs->Table();
    QPoint on(-1, -1), outside(-1, -1);
    for (int y = 0; y < box->height(); y += 3)
      for (int x = 0; x < box->width(); x += 3) {
        if (on.x() < 0 && table.DocumentAt(x, y) == Doc) on = QPoint(x, y);
        if (outside.x() < 0 && table.StopAtPoint(table.View().ScreenToWorld({x, y})) == 0)
          outside = QPoint(x, y);
      }
    ASSERT_GE(on.x(), 0) << "the panel is not in the picture";
    ASSERT_GE(outside.x(), 0) << "the picture shows nothing outside the table";
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, on);
    // What the picture's drop does at that point (Qt takes a drop only
    // inside a drag of its own).
    table.DropDocument(table.StopAtPoint(table.View().ScreenToWorld({outside.x(), outside.y()})));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, on);
  }

  OpeningUi* Ui = nullptr;
  TJobListForm* Jobs = nullptr;
  TKelmoraForm* Editor = nullptr;
  TNcPart* Part = nullptr;
};

TEST_F(JobDocumentInTheEditor, TheJobListLeavesItOrEndsTheEditBeforeFreeingIt) {
  Jobs->SetAutoGenerate(false);
  Jobs->resize(800, 600);
  Jobs->show();
  QApplication::processEvents();
  TKelmDoc* own = Editor->GetDocument();
  const std::string panel = (Dir / "Boden.LDF").string();
  const fs::path other = Dir / "other.klj";
  WriteBytes(other, "1," + (Dir / "Schild.LDF").string() + ",,,,,,,0,0,1,\r\n");

  struct Case {
    const char* Action;
    std::function<void(TKelmDoc* Doc)> Do;
    // The row keeps the document and the editor goes on editing it.
    bool Keeps;
  };
  const Case cases[] = {
      {"Ctrl+Delete on its row",
       [&](TKelmDoc*) {
         Jobs->Grid()->setCurrentCell(0, 1);
         QTest::keyClick(Jobs->Grid(), Qt::Key_Delete, Qt::ControlModifier);
       },
       true},
      {"dragging its panel out of the table", [&](TKelmDoc* Doc) { DragOutOfTheTable(Doc); }, true},
      {"Neu", [&](TKelmDoc*) { JobAction("MNew")->trigger(); }, false},
      {"\xD6""ffnen",
       [&](TKelmDoc*) {
         Ui->Files = {other.string()};
         JobAction("MOpen")->trigger();
       },
       false},
      {"Einrichten",
       [&](TKelmDoc*) {
         // The configuration editor closes unchanged; the machine is set up
         // again all the same.
         QTimer::singleShot(0, [] {
           if (QWidget* w = QApplication::activeModalWidget()) w->close();
         });
         Jobs->SoftKeyButton(0, 8)->click();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    Jobs->NewJobList();
    Jobs->ApplyCellEdit(1, 1, panel);
    TKelmDoc* doc = Jobs->GetRowDocument(1);
    ASSERT_NE(doc, nullptr);
    Jobs->EditRowDocument(doc);
    ASSERT_EQ(Editor->GetDocument(), doc);
    EXPECT_FALSE(Jobs->RowEditable(1));
    EXPECT_TRUE(Jobs->RowEditable(2));

    c.Do(doc);
    QApplication::processEvents();
    if (c.Keeps) {
      EXPECT_EQ(Jobs->GetRowDocument(1), doc);
      EXPECT_EQ(Editor->GetDocument(), doc);
      EXPECT_EQ(Part->JobEdit().JobDocument(), doc);
    } else {
      EXPECT_EQ(Editor->GetDocument(), own);
      EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
      EXPECT_TRUE(Editor->Button("BtnSave")->isEnabled());
    }
    // The editor paints what it holds and hands back what it still edits.
    (void)Editor->grab();
    Part->EndJobDocumentEdit(Part->JobEdit().JobDocument());
    EXPECT_EQ(Editor->GetDocument(), own);
    EXPECT_TRUE(Jobs->RowEditable(1));
  }
  // "Öffnen" read the other list.
  Jobs->NewJobList();
  Ui->Files = {other.string()};
  JobAction("MOpen")->trigger();
  ASSERT_NE(Jobs->GetRowDocument(1), nullptr);
  EXPECT_EQ(fs::path(Jobs->GetRowDocument(1)->AktFile()).filename(), "Schild.LDF");
}

}  // namespace
}  // namespace kl::test

// A panel placed in a job-list row keeps the formulas of its size and
// offset when the rows go through a job list that holds the same numbers,
// on the shipped installation: the temporary job list of a machine set-up
// and a job list saved and opened again. What the user then saves from the
// row's editor still holds the formulas, and they follow the panel.
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include "document/KelmDocs.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "items/Typeitem.h"
#include "joblist/FSoftkey.h"
#include "tests/programs/JobListWindow.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class JobRowFormulas : public JobListWindow {
protected:
  // Types Text over the cell (Col, Row) of the grid, as a grid takes it:
  // the cell chosen, its first key opens it, Enter ends it. The grid is
  // shown first ("Belegung").
  void TypeIntoCell(Integer Row, Integer Col, const std::string& Text) {
    QTableWidget* grid = Jobs->Grid();
    if (!grid->isVisible()) Jobs->SoftKeyButton(0, 5)->click();
    ASSERT_TRUE(grid->isVisible());
    grid->setCurrentCell(Row - 1, Col);
    QTest::keyClick(grid, Text.at(0));
    auto* edit = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr) << "no cell editor";
    QTest::keyClicks(edit, QString::fromStdString(Text.substr(1)));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    // The closed editor goes now, so that the next cell gets its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The configuration editor closes unchanged; the machine is set up again
  // all the same, its rows through the temporary job list.
  void Einrichten() {
    QTimer::singleShot(0, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    Jobs->SoftKeyButton(0, 8)->click();
    QApplication::processEvents();
  }
};

// The expression texts of a panel's size and offset.
struct PanelFormulas {
  std::string DX, DY, DZ, OX, OY, OZ;
  bool operator==(const PanelFormulas&) const = default;
};
std::ostream& operator<<(std::ostream& S, const PanelFormulas& F) {
  return S << "DX '" << F.DX << "' DY '" << F.DY << "' DZ '" << F.DZ << "' OX '" << F.OX << "' OY '" << F.OY
           << "' OZ '" << F.OZ << "'";
}
PanelFormulas FormulasOf(TItemPanel& P) {
  return {P.Dim()->X()->Expression(), P.Dim()->Y()->Expression(), P.Dim()->Z()->Expression(),
          P.Ofs()->X()->Expression(), P.Ofs()->Y()->Expression(), P.Ofs()->Z()->Expression()};
}

// A blank name typed over a row's Name cell changes nothing: the cell shows
// the row's file again, and the row keeps its panel through a new set-up.
TEST_F(JobRowFormulas, ABlankNameLeavesTheRowItsPanel) {
  ShowJobList();
  const Integer row = RowNamed("A links");
  DragFileToRow("Tuer.LDF", row);
  TKelmDoc* doc = Jobs->GetRowDocument(row);
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeIntoCell(row, 1, "   "));
  EXPECT_EQ(Jobs->GetRowDocument(row), doc);
  EXPECT_EQ(FromQ(Jobs->Grid()->item(row - 1, 1)->text()), "Tuer");
  Keep(PictureOf(*Jobs), "job_list_blank_name");
  Einrichten();
  ASSERT_NE(Jobs->GetRowDocument(row), nullptr);
  EXPECT_EQ(FromQ(Jobs->Grid()->item(row - 1, 1)->text()), "Tuer");
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// A name typed into a row's Name cell is looked for in the folder the file
// browser shows, whatever the program's current folder and wherever the
// editor last opened a file. The row keeps the file's full path, so that
// the row comes back at the next start, started from yet another folder.
TEST_F(JobRowFormulas, ATypedNameIsFoundWhereTheBrowserShowsItAndComesBackAtTheNextStart) {
  ShowJobList();
  const fs::path Elsewhere = Root / "Anderswo";
  fs::create_directory(Elsewhere);
  fs::copy_file(Dir / "Schild.LDF", Elsewhere / "Schild.LDF");
  Ui->Files = {(Elsewhere / "Schild.LDF").string()};
  Editor->findChild<QAction*>("MFileOpen")->trigger();
  ASSERT_EQ(Editor->GetDocument()->AktFile(), (Elsewhere / "Schild.LDF").string());
  fs::current_path(Elsewhere);
  auto* Browser = dynamic_cast<TJobFileBrowser*>(FileList()->parentWidget());
  ASSERT_NE(Browser, nullptr);
  ASSERT_EQ(Browser->Folder(), Dir.string());

  const Integer row = RowNamed("A links");
  ASSERT_NO_FATAL_FAILURE(TypeIntoCell(row, 1, "Tuer"));
  ASSERT_NE(Jobs->GetRowDocument(row), nullptr) << (Shown.empty() ? "" : Shown.front());
  // The name as typed, with the extension a row gives a name without one;
  // the case of letters is looked up whenever the file is opened.
  const std::string Full = (Dir / "Tuer.ldf").string();
  EXPECT_EQ(Jobs->GetRowDocument(row)->AktFile(), Full);
  EXPECT_EQ(FromQ(Jobs->Grid()->item(row - 1, 1)->text()), "Tuer");
  EXPECT_TRUE(Shown.empty()) << Shown.front();

  // The program ended and started again from the root folder.
  Shell->Stop();
  Shell.reset();
  SystemRec = TSystemRec();
  PanelRec = TPanelRec();
  fs::current_path("/");
  Shell = std::make_unique<TApplicationShell>(TEdition{"Kelmora", "", nullptr});
  Shell->Start();
  Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  Editor = KelmoraForm();
  ASSERT_TRUE(Jobs && Editor);
  ASSERT_NE(Jobs->GetRowDocument(row), nullptr);
  EXPECT_EQ(Jobs->GetRowDocument(row)->AktFile(), Full);
  EXPECT_EQ(Jobs->Rows().Cell(1, row), "Tuer");
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

TEST_F(JobRowFormulas, ARowsPanelKeepsItsFormulasThroughAJobListOfTheSameNumbers) {
  // The shipped door with offsets that follow its size (716 x 396).
  const fs::path door = Dir / "Tuer.LDF";
  {
    TKelmDoc doc;
    doc.LoadFromFile(door.string());
    doc.ItemPanel()->Ofs()->X()->SetExpression("DX/100");
    doc.ItemPanel()->Ofs()->Y()->SetExpression("DY/10");
    doc.SaveToFile(door.string());
  }
  const PanelFormulas kept{"", "", "", "DX/100", "DY/10", ""};
  ShowJobList();
  const Integer row = RowNamed("A links");
  auto Panel = [&]() -> TItemPanel& {
    TKelmDoc* doc = Jobs->GetRowDocument(row);
    EXPECT_NE(doc, nullptr);
    return *doc->ItemPanel();
  };
  const fs::path list = Dir / "door.klj";
  auto Open = [&](const fs::path& File) {
    Ui->Files = {File.string()};
    JobAction("MOpen")->trigger();
    QApplication::processEvents();
  };

  struct Way {
    const char* How;
    std::function<void()> Do;
  };
  const Way ways[] = {
      {"Einrichten", [&] { Einrichten(); }},
      {"Speichern als, then \xD6""ffnen",
       [&] {
         Ui->SaveFiles = {list.string()};
         JobAction("MSaveAs")->trigger();
         Open(list);
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.How);
    Jobs->NewJobList();
    DragFileToRow("Tuer.LDF", row);
    ASSERT_NE(Jobs->GetRowDocument(row), nullptr);
    ASSERT_EQ(FormulasOf(Panel()), kept);
    w.Do();
    ASSERT_NE(Jobs->GetRowDocument(row), nullptr);
    EXPECT_EQ(FormulasOf(Panel()), kept);
    EXPECT_EQ(Jobs->Rows().Cell(5, row), "7.160");
    EXPECT_EQ(Jobs->Rows().Cell(6, row), "39.600");
  }

  // A job list whose numbers differ sets them; a number that is what the
  // formula gives for the list's size leaves the formula.
  const std::string saved = ReadBytes(list);
  struct Edit {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Replace;
    PanelFormulas Formulas;
    double DX, OX, OY;
  };
  const Edit edits[] = {
      {"OY differs", {{"39.600", "41.000"}}, {"", "", "", "DX/100", "", ""}, 716, 7.16, 41},
      {"DX differs, OX as before", {{"716.000", "800.000"}}, {"", "", "", "", "DY/10", ""}, 800, 7.16, 39.6},
      {"DX differs, OX as its formula gives", {{"716.000", "800.000"}, {"7.160", "8.000"}}, kept, 800, 8, 39.6},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.What);
    std::string text = saved;
    for (const auto& [from, to] : e.Replace) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from << " in " << saved;
      text.replace(at, from.size(), to);
    }
    WriteBytes(list, text);
    Open(list);
    ASSERT_NE(Jobs->GetRowDocument(row), nullptr);
    EXPECT_EQ(FormulasOf(Panel()), e.Formulas);
    EXPECT_DOUBLE_EQ(double(Panel().DX()), e.DX);
    EXPECT_DOUBLE_EQ(double(Panel().OX()), e.OX);
    EXPECT_DOUBLE_EQ(double(Panel().OY()), e.OY);
  }

  // Through the temporary job list into the row's editor: a change there
  // saved with "Ja" keeps the formulas in the user's file.
  Jobs->NewJobList();
  DragFileToRow("Tuer.LDF", row);
  Einrichten();
  TKelmDoc* doc = Jobs->GetRowDocument(row);
  ASSERT_NE(doc, nullptr);
  TKelmDoc* own = Editor->GetDocument();
  Jobs->EditRowDocument(doc);
  ASSERT_EQ(Editor->GetDocument(), doc);
  doc->SelectItem(doc->ItemPlatte()->First());
  Editor->Button("BtnDelete")->click();
  ASSERT_TRUE(doc->Modified());
  Shown.clear();
  Ui->Answers = {mrYes};
  Editor->Button("BtnClose")->click();
  QApplication::processEvents();
  EXPECT_EQ(Shown, std::vector<std::string>{TextLookup("save_changes")});
  ASSERT_EQ(Editor->GetDocument(), own);
  {
    TKelmDoc again;
    again.LoadFromFile(door.string());
    EXPECT_EQ(FormulasOf(*again.ItemPanel()), kept);
  }

  // A width typed into the row moves the offset; a number typed into the
  // offset cell replaces its formula.
  TypeIntoCell(row, 2, "900");
  EXPECT_DOUBLE_EQ(double(Panel().DX()), 900);
  EXPECT_EQ(Panel().Ofs()->X()->Expression(), "DX/100");
  EXPECT_DOUBLE_EQ(double(Panel().OX()), 9);
  EXPECT_EQ(Jobs->Rows().Cell(5, row), "9.000");
  TypeIntoCell(row, 5, "12");
  EXPECT_EQ(Panel().Ofs()->X()->Expression(), "");
  EXPECT_DOUBLE_EQ(double(Panel().OX()), 12);
  EXPECT_EQ(Jobs->Rows().Cell(5, row), "12.000");
}

}  // namespace
}  // namespace kl::test

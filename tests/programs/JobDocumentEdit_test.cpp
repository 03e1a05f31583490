// A job-list document edited in the editor window, on the shipped
// installation: what the job list does to that row meanwhile leaves the
// document to the editor or ends the edit before the document goes.
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include "tests/programs/JobDocumentInTheEditor.h"

namespace kl::test {
namespace {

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


// A panel dragged from the file browser into a row and double-clicked in the
// table picture reaches the editor as the user left it: nothing on it drawn
// as selected, and what the user then selects and unselects there shows so.
TEST_F(JobDocumentInTheEditor, ARowsPanelOpensInTheEditorUnselected) {
  ShowJobList();
  const Integer row = RowNamed("A links");
  DragFileToRow("Tuer.LDF", row);
  TKelmDoc* doc = Jobs->GetRowDocument(row);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(fs::path(doc->AktFile()).filename(), "Tuer.LDF");

  const QPoint on = PointOnPanel(doc);
  Keep(Jobs->grab().toImage(), "joblist_door_in_row");
  DoubleClick(Jobs->PbMain(), on);
  QApplication::processEvents();
  ASSERT_EQ(Editor->GetDocument(), doc);
  ASSERT_EQ(Part->JobEdit().JobDocument(), doc);
  Editor->resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(SelectedPixels("joblist_door_opened"), 0);

  // The pocket picked: it alone shows selected; a click beside the panel
  // takes that back.
  const QPoint pocket = PixelOfColour(ColorRec.Pocket);
  QTest::mouseClick(Editor->PaintBox1(), Qt::LeftButton, Qt::NoModifier, pocket);
  QApplication::processEvents();
  EXPECT_GT(SelectedPixels("joblist_door_pocket"), 0);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(Editor->PaintBox1(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QApplication::processEvents();
  EXPECT_EQ(SelectedPixels("joblist_door_unselected"), 0);

  // Handed back, the row's panel is the one the table picture selected.
  Part->EndJobDocumentEdit(doc);
  EXPECT_EQ(Jobs->GetRowDocument(row), doc);
}

// A row's panel holding a circle (as a script leaves it) tells it once as
// it is dropped into the row, naming the file; the editor that gets it
// then tells it no more.
TEST_F(JobDocumentInTheEditor, ACircleOfARowsPanelIsToldOnceAsItComesIntoTheRow) {
  {
    TKelmDoc File;
    File.LoadFromFile((Dir / "Tuer.LDF").string());
    File.Params()->Add("ZZ=YY+1");
    File.Params()->Add("YY=ZZ*2");
    File.SaveToFile((Dir / "Kreis.LDF").string());
  }
  ShowJobList();
  const Integer row = RowNamed("A links");
  DragFileToRow("Kreis.LDF", row);
  TKelmDoc* doc = Jobs->GetRowDocument(row);
  ASSERT_NE(doc, nullptr);
  QApplication::processEvents();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "A links: " + doc->AktFile() + "\n" + TextLookup("circular_definition") +
                          ": ZZ -> YY -> ZZ\n" + TextLookup("circular_values_held"));
  EXPECT_EQ(fs::path(doc->AktFile()).filename(), "Kreis.LDF");
  DoubleClick(Jobs->PbMain(), PointOnPanel(doc));
  QApplication::processEvents();
  ASSERT_EQ(Editor->GetDocument(), doc);
  doc->PanelChanged();
  QApplication::processEvents();
  EXPECT_EQ(Shown.size(), 1u);
  Part->EndJobDocumentEdit(doc);
}

TEST_F(JobDocumentInTheEditor, ClosingAnEditedBrowserFileSavesItOnlyWhenTheUserSaysSo) {
  ShowJobList();
  const fs::path door = Dir / "Tuer.LDF";
  const std::string shipped = ReadBytes(door);
  WriteCounter counter(Dir);
  ASSERT_TRUE(counter.Ok());
  const std::string question = TextLookup("save_changes");

  struct Case {
    const char* Answer;
    Integer Result;
    // The edit goes on after the question.
    bool Open;
    int Writes;
  };
  for (const Case& c : {Case{"Nein", mrNo, false, 0}, Case{"Abbrechen", mrCancel, true, 0},
                        Case{"Ja", mrYes, false, 1}}) {
    SCOPED_TRACE(c.Answer);
    WriteBytes(door, shipped);
    counter.Writes("Tuer.LDF");
    EditFromBrowser("Tuer.LDF");
    TKelmDoc& preview = Jobs->PreviewDocument();
    ASSERT_EQ(Editor->GetDocument(), &preview);
    ASSERT_FALSE(Editor->Button("BtnClose")->isHidden());
    DeleteThePocket(preview);

    Shown.clear();
    Ui->Answers = {c.Result};
    Editor->Button("BtnClose")->click();
    QApplication::processEvents();
    EXPECT_EQ(Shown, std::vector<std::string>{question});
    EXPECT_EQ(counter.Writes("Tuer.LDF"), c.Writes);
    if (c.Open) {
      EXPECT_EQ(Editor->GetDocument(), &preview);
      EXPECT_EQ(Part->JobEdit().JobDocument(), &preview);
      EXPECT_FALSE(Editor->Button("BtnClose")->isHidden());
      EXPECT_EQ(ReadBytes(door), shipped);
      // Ended without keeping the change.
      Ui->Answers = {mrNo};
      Editor->Button("BtnClose")->click();
      QApplication::processEvents();
    }
    EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
    if (c.Result == mrYes) {
      EXPECT_EQ(Pockets(door), 0);
    } else {
      EXPECT_EQ(ReadBytes(door), shipped) << "the file was written";
    }
  }
}

TEST_F(JobDocumentInTheEditor, AnotherFileInTheBrowserEndsTheEditOfThePreviewFirst) {
  ShowJobList();
  const fs::path door = Dir / "Tuer.LDF";
  const std::string shipped = ReadBytes(door);
  const std::string question = TextLookup("save_changes");
  struct Case {
    const char* Answer;
    Integer Result;
  };
  for (const Case& c : {Case{"Abbrechen", mrCancel}, Case{"Nein", mrNo}, Case{"Ja", mrYes}}) {
    SCOPED_TRACE(c.Answer);
    WriteBytes(door, shipped);
    EditFromBrowser("Tuer.LDF");
    TKelmDoc& preview = Jobs->PreviewDocument();
    ASSERT_EQ(Editor->GetDocument(), &preview);
    DeleteThePocket(preview);

    Shown.clear();
    Ui->Answers = {c.Result};
    QTest::mouseClick(FileList()->viewport(), Qt::LeftButton, Qt::NoModifier, FileAt("Schild.LDF"));
    QApplication::processEvents();
    EXPECT_EQ(Shown, std::vector<std::string>{question});
    if (c.Result == mrCancel) {
      // The edit, the browser's selection and the preview stay.
      EXPECT_EQ(Part->JobEdit().JobDocument(), &preview);
      EXPECT_EQ(Editor->GetDocument(), &preview);
      EXPECT_EQ(SelectedFile(), "Tuer.LDF");
      EXPECT_EQ(fs::path(preview.AktFile()).filename(), "Tuer.LDF");
      EXPECT_TRUE(preview.Modified());
      // The keys ask the same.
      Shown.clear();
      Ui->Answers = {mrCancel};
      QTest::keyClick(FileList(), Qt::Key_Up);
      QApplication::processEvents();
      EXPECT_EQ(Shown, std::vector<std::string>{question});
      EXPECT_EQ(SelectedFile(), "Tuer.LDF");
      EXPECT_EQ(Part->JobEdit().JobDocument(), &preview);
      EXPECT_EQ(ReadBytes(door), shipped);
      Ui->Answers = {mrNo};
      Editor->Button("BtnClose")->click();
      QApplication::processEvents();
      continue;
    }
    EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
    EXPECT_NE(Editor->GetDocument(), &Jobs->PreviewDocument());
    EXPECT_EQ(SelectedFile(), "Schild.LDF");
    EXPECT_EQ(fs::path(Jobs->PreviewDocument().AktFile()).filename(), "Schild.LDF");
    if (c.Result == mrYes)
      EXPECT_EQ(Pockets(door), 0);
    else
      EXPECT_EQ(ReadBytes(door), shipped) << "the file was written";
    // Schild was not written over with the door.
    EXPECT_EQ(Pockets(Dir / "Schild.LDF"), 0);
  }
}

// The editor hands the preview back with its undo off, the browser loads
// the next file into it, and the editor takes it again with undo on: what
// the user deleted in the first file is nothing to undo in the next.
TEST_F(JobDocumentInTheEditor, AFileOpenedAgainFromTheBrowserOffersNothingToUndo) {
  ShowJobList();
  const fs::path door = Dir / "Tuer.LDF";
  const std::string shipped = ReadBytes(door);
  struct Case {
    const char* Answer;
    Integer Result;
    const char* Next;
  };
  for (const Case& c : {Case{"Nein", mrNo, "Schild.LDF"}, Case{"Ja", mrYes, "Schild.LDF"},
                        Case{"Nein", mrNo, "Tuer.LDF"}, Case{"Ja", mrYes, "Tuer.LDF"}}) {
    SCOPED_TRACE(std::string(c.Answer) + ", then " + c.Next);
    WriteBytes(door, shipped);
    EditFromBrowser("Tuer.LDF");
    TKelmDoc& preview = Jobs->PreviewDocument();
    ASSERT_EQ(Editor->GetDocument(), &preview);
    DeleteThePocket(preview);
    QToolButton* undo = Editor->Button("BtnUndo");
    EXPECT_TRUE(undo->isEnabled());

    Ui->Answers = {c.Result};
    QTest::mouseClick(FileList()->viewport(), Qt::LeftButton, Qt::NoModifier, FileAt("Schild.LDF"));
    QApplication::processEvents();
    ASSERT_EQ(Part->JobEdit().JobDocument(), nullptr);

    EditFromBrowser(c.Next);
    ASSERT_EQ(Editor->GetDocument(), &preview);
    EXPECT_EQ(fs::path(preview.AktFile()).filename(), c.Next);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(preview.UndoList().IsEmpty());
    // Clicked all the same: the panel stays as its file has it.
    const int items = preview.ItemPlatte()->Elements().Count();
    Shown.clear();
    QTest::mouseClick(undo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Shown, std::vector<std::string>{});
    EXPECT_EQ(preview.ItemPlatte()->Elements().Count(), items);

    // What is done in this file is undone as before.
    ASSERT_GT(items, 0);
    preview.SelectItem(preview.ItemPlatte()->First());
    Editor->Button("BtnDelete")->click();
    EXPECT_EQ(preview.ItemPlatte()->Elements().Count(), items - 1);
    ASSERT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(preview.ItemPlatte()->Elements().Count(), items);
    EXPECT_EQ(Shown, std::vector<std::string>{});

    Ui->Answers = {mrNo};
    Editor->Button("BtnClose")->click();
    QApplication::processEvents();
    EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
  }
}

// The form of an item edited in the editor goes with the edit, and the
// edit ends before its item or the document goes: nothing is left bound to
// an item that is freed or to a document the editor no longer shows.
TEST_F(JobDocumentInTheEditor, AnItemFormEndsBeforeItsItemOrItsDocumentGoes) {
  ShowJobList();
  Editor->resize(1000, 700);
  Editor->show();
  QApplication::processEvents();
  TKelmDoc* own = Editor->GetDocument();
  const std::string panel = (Dir / "Boden.LDF").string();
  // The item forms once their deferred deletions have run (a form lends its
  // panels to the window and stays a window of its own).
  auto Forms = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
      if (dynamic_cast<TBaseForm*>(w)) ++n;
    return n;
  };
  struct Case {
    const char* Action;
    std::function<void()> Do;
  };
  const Case cases[] = {
      {"Objekt l\xF6schen", [&] { Editor->Button("BtnDelete")->click(); }},
      {"Neu", [&] { Editor->findChild<QAction*>("MFileNew")->trigger(); }},
      {"\xD6""ffnen",
       [&] {
         Ui->Files = {(Dir / "Schild.LDF").string()};
         Editor->Button("BtnOpen")->click();
       }},
      {"a job-list row edited", [&] { Jobs->EditRowDocument(Jobs->GetRowDocument(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    Jobs->NewJobList();
    Jobs->ApplyCellEdit(1, 1, panel);
    ASSERT_NE(Jobs->GetRowDocument(1), nullptr);
    own->SetModified(false);
    Ui->Files = {(Dir / "Tuer.LDF").string()};
    Editor->Button("BtnOpen")->click();
    TItemBase* pocket = ThePocket(*own);
    ASSERT_NE(pocket, nullptr);
    own->SelectItem(pocket);
    Editor->findChild<QAction*>("PMObjEdit")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(own->EdItem(), pocket);
    ASSERT_FALSE(Editor->PanelRight()->isHidden());
    ASSERT_EQ(Forms(), 1);

    c.Do();
    QApplication::processEvents();
    EXPECT_EQ(own->EdItem(), nullptr);
    EXPECT_EQ(Forms(), 0);
    EXPECT_TRUE(Editor->PanelRight()->isHidden());
    (void)Editor->grab();
    // Back to the window's own document, no form comes back.
    Part->EndJobDocumentEdit(Part->JobEdit().JobDocument());
    QApplication::processEvents();
    EXPECT_EQ(Editor->GetDocument(), own);
    EXPECT_EQ(own->EdItem(), nullptr);
    EXPECT_EQ(Forms(), 0);
    EXPECT_TRUE(Editor->PanelRight()->isHidden());
  }
}

// The panel bar (Maße and Offset) works on the panel the editor shows,
// however the panel came: each sample opened, opened again and replaced by
// Neu, a file inserted, an undo, a job-list row's panel and back, a load as
// a script does it. Each time the six fields get the focus first (a field
// calling a binding freed with the panel before would be reported by
// AddressSanitizer), then width, length and an offset formula typed reach
// the panel, mark the document changed and show in the drawing.
TEST_F(JobDocumentInTheEditor, ThePanelBarChangesThePanelShownHoweverItCame) {
  ShowJobList();
  Editor->resize(1200, 900);
  Editor->show();
  QApplication::processEvents();
  TKelmDoc* own = Editor->GetDocument();
  const char* const Names[] = {"FldDX", "FldDY", "FldDZ", "FldOfsX", "FldOfsY", "FldOfsZ"};
  auto Field = [&](const char* Name) {
    auto* F = Editor->findChild<TFormelField*>(Name);
    EXPECT_NE(F, nullptr) << Name;
    return F;
  };
  // Buttons as the mouse delivers them: what they raise reaches the last
  // handler, which shows it.
  auto Click = [&](const char* Name) {
    QToolButton* B = Editor->Button(Name);
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, B->rect().center());
    QApplication::processEvents();
  };
  // A changed panel is not saved.
  auto Answer = [&](const std::function<void()>& Do) {
    Ui->Answers = {mrNo};
    Do();
    Ui->Answers.clear();
    std::erase(Shown, TextLookup("save_changes"));
  };
  auto Open = [&](const std::string& Name) {
    Answer([&] {
      Ui->Files = {(Dir / Name).string()};
      Click("BtnOpen");
    });
  };
  auto Neu = [&] { Answer([&] { Click("BtnNew"); }); };
  auto Type = [&](const char* Name, const std::string& Text) {
    TFormelField* F = Field(Name);
    ASSERT_NE(F, nullptr);
    F->setText(ToQ(Text));
    F->SetModified(true);
    ASSERT_TRUE(F->LeaveField()) << Name << ": " << F->LastError();
  };
  int Typed = 0;
  auto TheBarWorks = [&](const std::string& Step) {
    SCOPED_TRACE(Step);
    TKelmDoc* Doc = Editor->GetDocument();
    ASSERT_NE(Doc, nullptr);
    for (const char* Name : Names) {
      QFocusEvent In(QEvent::FocusIn);
      QApplication::sendEvent(Field(Name), &In);
      QFocusEvent Out(QEvent::FocusOut);
      QApplication::sendEvent(Field(Name), &Out);
    }
    Doc->SetModified(false);
    // A new size each time, so that a field still bound to an earlier panel
    // cannot pass for this one.
    const int Width = 500 + 10 * ++Typed, Length = 300 + Typed;
    ASSERT_NO_FATAL_FAILURE(Type("FldDX", std::to_string(Width)));
    ASSERT_NO_FATAL_FAILURE(Type("FldDY", std::to_string(Length)));
    ASSERT_NO_FATAL_FAILURE(Type("FldOfsX", "DX/100"));
    TItemPanel* Panel = Doc->ItemPanel();
    ASSERT_NE(Panel, nullptr);
    EXPECT_DOUBLE_EQ(double(Panel->DX()), Width);
    EXPECT_DOUBLE_EQ(double(Panel->DY()), Length);
    EXPECT_EQ(Panel->Ofs()->X()->Expression(), "DX/100");
    EXPECT_DOUBLE_EQ(double(Panel->Ofs()->X()->Value()), Width / 100.0);
    EXPECT_TRUE(Doc->Modified());
    EXPECT_EQ(Field("FldDX")->Text().rfind(std::to_string(Width) + ".", 0), 0u) << Field("FldDX")->Text();
    // The drawing shows the panel's new right and top edges.
    QApplication::processEvents();
    const QImage Shot = PictureOf(*Editor->PaintBox1());
    Keep(Shot, "panel_bar_" + std::to_string(Typed));
    const TRealWorld& World = Doc->RealWorld();
    EXPECT_TRUE(DarkNear(Shot, World, Vektor(Width, Length / 2.0))) << "right edge";
    EXPECT_TRUE(DarkNear(Shot, World, Vektor(Width / 2.0, Length))) << "top edge";
    EXPECT_TRUE(Shown.empty()) << Shown.front();
  };

  for (const char* Sample : {"Boden.LDF", "Schild.LDF", "Seitenwand.LDF", "Tuer.LDF", "Fachboden.DXF"}) {
    SCOPED_TRACE(Sample);
    Open(Sample);
    ASSERT_EQ(fs::path(own->AktFile()).filename(), Sample);
    TheBarWorks("opened");
    Open(Sample);
    TheBarWorks("opened again");
    Neu();
    TheBarWorks("Neu");
  }
  Open("Tuer.LDF");
  const Integer DoorItems = own->ItemPlatte()->Elements().Count();
  Answer([&] {
    Ui->Files = {(Dir / "Schild.LDF").string()};
    Editor->findChild<QAction*>("MFileInsert")->trigger();
    QApplication::processEvents();
  });
  ASSERT_GT(own->ItemPlatte()->Elements().Count(), DoorItems);
  TheBarWorks("Datei einf\xFCgen");
  // The undo takes the inserted file back.
  ASSERT_TRUE(Editor->Button("BtnUndo")->isEnabled());
  Click("BtnUndo");
  ASSERT_EQ(own->ItemPlatte()->Elements().Count(), DoorItems);
  TheBarWorks("undone");

  Jobs->NewJobList();
  Jobs->ApplyCellEdit(1, 1, (Dir / "Boden.LDF").string());
  TKelmDoc* row = Jobs->GetRowDocument(1);
  ASSERT_NE(row, nullptr);
  Jobs->EditRowDocument(row);
  QApplication::processEvents();
  ASSERT_EQ(Editor->GetDocument(), row);
  TheBarWorks("a job-list row's panel");
  row->SetModified(false);
  Part->EndJobDocumentEdit(row);
  QApplication::processEvents();
  ASSERT_EQ(Editor->GetDocument(), own);
  TheBarWorks("the own panel back");

  // What a script's Document.LoadFromFile does, here while the item tree is
  // shown (a script's load does not switch it off as the file commands do).
  ASSERT_TRUE(Editor->Handlers.SetTreeMode);
  Editor->Handlers.SetTreeMode(true);
  QApplication::processEvents();
  own->SetModified(false);
  own->LoadFromFile((Dir / "Seitenwand.LDF").string());
  QApplication::processEvents();
  (void)Editor->grab();
  TheBarWorks("loaded by a script");
  Editor->Handlers.SetTreeMode(false);
  own->SetModified(false);
}

// A construction tool holds what it picked in the document it works on: it
// ends when the editor hands that document over.
TEST_F(JobDocumentInTheEditor, AConstructionToolEndsWhenTheEditorShowsAnotherDocument) {
  ShowJobList();
  Jobs->NewJobList();
  Jobs->ApplyCellEdit(1, 1, (Dir / "Boden.LDF").string());
  TKelmDoc* doc = Jobs->GetRowDocument(1);
  ASSERT_NE(doc, nullptr);
  for (bool Back : {false, true}) {
    SCOPED_TRACE(Back ? "handing the job document back" : "taking a job document");
    if (Back) Jobs->EditRowDocument(doc);
    QToolButton* line = Editor->ToolButton(1);
    ASSERT_NE(line, nullptr);
    line->click();
    ASSERT_NE(Editor->Constructor(), nullptr);
    if (Back)
      Part->EndJobDocumentEdit(doc);
    else
      Jobs->EditRowDocument(doc);
    EXPECT_EQ(Editor->Constructor(), nullptr);
    EXPECT_FALSE(line->isChecked());
    Part->EndJobDocumentEdit(Part->JobEdit().JobDocument());
  }
}

// The replay draws on the viewport of the document the editor shows, never
// on that of a document it handed back, which the job list may free.
TEST_F(JobDocumentInTheEditor, TheReplayFollowsTheDocumentTheEditorShows) {
  ShowJobList();
  Jobs->SetAutoGenerate(true);
  TKelmDoc* own = Editor->GetDocument();
  ASSERT_FALSE(Part->View().HasSimulator());
  Jobs->NewJobList();
  Jobs->ApplyCellEdit(1, 1, (Dir / "Boden.LDF").string());
  TKelmDoc* doc = Jobs->GetRowDocument(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !doc->Generating() && !doc->LastNcTextName().empty(); }))
      << "no program";

  // The row's program is shown, and the replay made for it.
  Jobs->EditRowDocument(doc);
  ASSERT_TRUE(Part->View().HasSimulator());
  TSimulator& sim = Part->View().GetSimulator();
  EXPECT_EQ(sim.RealWorld(), &doc->RealWorld());
  Part->EndJobDocumentEdit(doc);
  EXPECT_EQ(sim.RealWorld(), &own->RealWorld());

  // The row's document goes; the editor's commands reset the replay.
  Jobs->Grid()->setCurrentCell(0, 1);
  QTest::keyClick(Jobs->Grid(), Qt::Key_Delete, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_EQ(Jobs->GetRowDocument(1), nullptr);
  Editor->findChild<QAction*>("MFileNew")->trigger();
  (void)Editor->grab();
  EXPECT_EQ(sim.RealWorld(), &own->RealWorld());
}

TEST_F(JobDocumentInTheEditor, OneDoubleClickOpensAFileAndOnlyAMoveWithTheButtonHeldDrags) {
  ShowJobList();
  // Qt lets go of every drag once it has run; the drags are counted there.
  struct DragSpy : QObject {
    int Count = 0;
    bool eventFilter(QObject* O, QEvent* E) override {
      if (E->type() == QEvent::DeferredDelete && qobject_cast<QDrag*>(O)) ++Count;
      return false;
    }
    int Drags() {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return Count;
    }
  } spy;
  qApp->installEventFilter(&spy);
  const std::string ownTitle = Editor->windowTitle().toStdString();
  ASSERT_EQ(ownTitle.find("Tuer"), std::string::npos);

  // In the file list.
  EditFromBrowser("Tuer.LDF");
  EXPECT_EQ(spy.Drags(), 0);
  EXPECT_EQ(Editor->GetDocument(), &Jobs->PreviewDocument());
  EXPECT_NE(Editor->windowTitle().toStdString().find("Tuer"), std::string::npos) << Editor->windowTitle().toStdString();
  Part->EndJobDocumentEdit(Part->JobEdit().JobDocument());
  EXPECT_EQ(Editor->windowTitle().toStdString(), ownTitle);

  // On the preview.
  QWidget* box = PreviewBox();
  DoubleClick(box, box->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(spy.Drags(), 0);
  EXPECT_EQ(Editor->GetDocument(), &Jobs->PreviewDocument());
  EXPECT_NE(Editor->windowTitle().toStdString().find("Tuer"), std::string::npos);
  Part->EndJobDocumentEdit(Part->JobEdit().JobDocument());

  // A click selects Schild; pressed and moved less than the drag distance
  // nothing drags; further, the drag starts.
  const QPoint schild = FileAt("Schild.LDF");
  QTest::mouseClick(FileList()->viewport(), Qt::LeftButton, Qt::NoModifier, schild);
  EXPECT_EQ(SelectedFile(), "Schild.LDF");
  EXPECT_EQ(fs::path(Jobs->PreviewDocument().AktFile()).filename(), "Schild.LDF");
  const int far = QApplication::startDragDistance() + 2;
  for (QWidget* w : {FileList()->viewport(), box}) {
    const QPoint p = w == box ? box->rect().center() : schild;
    const int before = spy.Drags();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(w, p + QPoint(1, 0));
    EXPECT_EQ(spy.Drags(), before);
    QTest::mouseMove(w, p + QPoint(far, 0));
    EXPECT_EQ(spy.Drags(), before + 1);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p + QPoint(far, 0));
    QApplication::processEvents();
  }
  EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
}

}  // namespace
}  // namespace kl::test

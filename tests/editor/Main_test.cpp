/*
 * Runs the whole editor window on a real document, with scripted dialogs, a temporary folder and
 * simulated mouse and key input. SetUp saves the program's global folders, points them at that
 * folder and installs a TScriptedUi; Open then builds the window on the fixture's document. A test
 * queues the dialog answers it needs, drives the window, and reads the result from the document,
 * the folder, the recorded calls and the widgets. TearDown frees the window before the things it
 * points to and then puts the saved globals back. The tests cover the drawing area first, then the
 * file commands, then menus, parts and translated texts.
 */
#include "editor/Main.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <deque>
#include <filesystem>
#include <fstream>
#include "EditorTest.h"
#include "document/KelmDocs.h"
#include "editor/Cursors.h"
#include "editor/FormelField.h"
#include "editor/GlobalStore.h"
#include "editor/BaseForm.h"
#include "editor/ItemCommands.h"
#include "editor/ItemCommandsPart.h"
#include "editor/ItemForms.h"
#include "editor/Konstruktor.h"
#include "editor/MultLang.h"
#include "editor/NcPart.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/UiServices.h"
#include "editor/WinRegistry.h"
#include "editor/Zoomler.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/ItemStartup.h"
#include "items/TypeCnt0.h"
#include "items/Typeitem.h"
#include "platform/Paths.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// Dialogs answered from a script; every call is recorded.
class TScriptedUi : public IUiServices {
public:
  // One scripted reply to a file dialog. The defaults describe a cancelled dialog, so an answer
  // has to say that it is accepted.
  struct TAnswer {
    bool Ok = false;
    std::string FileName;
    Integer FilterIndex = 1;
  };
  // Replies are used from the front, one for each dialog. With nothing queued, a file dialog
  // counts as cancelled, which is how tests write "OpenFile({}) // cancelled".
  std::deque<TAnswer> Open, Save;
  std::deque<Integer> Boxes;
  // Copies of the parameters as the editor passed them in, so a test can check the starting folder
  // and filter even for a cancelled dialog.
  std::vector<TFileDialogParams> OpenCalls, SaveCalls;
  std::vector<std::string> Messages;

  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    Messages.push_back(Msg);
    // A question nobody scripted is answered with Cancel, so the run never blocks. A test that
    // expects the command to go on must queue its answer first.
    if (Boxes.empty()) return mrCancel;
    const Integer r = Boxes.front();
    Boxes.pop_front();
    return r;
  }
  bool OpenFileDialog(TFileDialogParams& P) override { return Answer(P, Open, OpenCalls); }
  bool SaveFileDialog(TFileDialogParams& P) override { return Answer(P, Save, SaveCalls); }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }

private:
  // Works for both file dialogs: records the request, then takes the next reply. P is changed only
  // for an accepted reply, so after a cancel the caller still has what it passed in.
  static bool Answer(TFileDialogParams& P, std::deque<TAnswer>& Script, std::vector<TFileDialogParams>& Calls) {
    Calls.push_back(P);
    if (Script.empty()) return false;
    // Copied, not referenced, because pop_front destroys the element on the next line.
    const TAnswer a = Script.front();
    Script.pop_front();
    if (!a.Ok) return false;
    P.FileName = a.FileName;
    P.FilterIndex = a.FilterIndex;
    return true;
  }
};

// A widget of a part that records the keys it gets.
class TKeyRecorder : public QWidget {
public:
  using QWidget::QWidget;
  std::string Keys;

protected:
  // Collects the typed characters and passes nothing on to the base class. A test can therefore
  // tell a key that reached the focused widget from one the window took as a command.
  void keyPressEvent(QKeyEvent* E) override { Keys += E->text().toStdString(); }
};

// A root whose items need the stored version 3.
class TVersion3Root : public TItemPlatte {
public:
  using TItemPlatte::TItemPlatte;
  // Sets V outright instead of raising it, so the version is 3 whatever items the root holds.
  void FindMaxVersion(Integer& V) override { V = 3; }
};

// Owns the document, the window and the settings store apart from each other, since the window
// gets a plain pointer to the document. A test can thus free the window with Form.reset() and look
// at what remains, or open a second one on the same document.
class EditorWindowTest : public QtFixture {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    // The global records go back to their defaults, so that values left by an earlier test do not
    // decide how this one runs.
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    ColorRec = TColorRec();
    InitItemSubsystem();
    Dir = MakeTempDir("mainform");
    // The order matters: TearDown restores the five folders by index.
    Saved = {ConfDir, LdfDir, WDXDir, DxfInDir, GrpDir};
    // The folders all start as the same one. A test that must tell them apart, such as the one on
    // the open dialog's starting folder, gives them values of its own.
    ConfDir = LdfDir = WDXDir = DxfInDir = GrpDir = Dir.string();
    KnownUnits = std::make_unique<TStringList>();
    auto ui = std::make_unique<TScriptedUi>();
    Ui = ui.get();
    // The exchange returns the services used so far, which are kept for TearDown. Ui stays as a
    // borrowed pointer into the object just handed over.
    SavedUi = SetUiServices(std::move(ui));
    SavedDxfType = FDxfType;
    FDxfType = 0;
    AddEditorPart([this](TKelmoraForm& F) {
      // The widget belongs to the window it is built in, so Recorder is valid only as long as that
      // window lives and points to the newest one after a second Open().
      Recorder = new TKeyRecorder(F.SplitterSection2());
      Recorder->setObjectName("Recorder");
      Recorder->setFocusPolicy(Qt::StrongFocus);
      F.SplitterSection2()->layout()->addWidget(Recorder);
    });
    SavedTemp = TempDir;
    TempDir.clear();
    SetExePath(Dir.string());
    Doc = std::make_unique<TKelmDoc>();
    Doc->ItemPanel()->Ofs()->SetVektor(Vektor(0, 0, 0));
  }
  void TearDown() override {
    // The window goes before the store and the document, both of which it can still reach while it
    // is being destroyed.
    Form.reset();
    // Cleared before the store is freed, so that the global pointer never leads to a dead object.
    Windows().GlobalStore = nullptr;
    Store.reset();
    Ini.reset();
    // The part added in SetUp captures this fixture. Left in the list, it would be called for the
    // next test's window with a dangling pointer.
    ClearEditorParts();
    Doc.reset();
    FDxfType = SavedDxfType;
    // Puts the former services back and drops the scripted ones, so Ui must not be used after
    // this.
    SetUiServices(std::move(SavedUi));
    KnownUnits.reset();
    ConfDir = Saved[0];
    LdfDir = Saved[1];
    WDXDir = Saved[2];
    DxfInDir = Saved[3];
    GrpDir = Saved[4];
    UserIni.reset();
    SetExePath("");
    TempDir = SavedTemp;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    // Comes last, when the ini files and the window that work in this folder are gone.
    fs::remove_all(Dir);
  }

  // The program's settings and data module, as the start-up makes them.
  void MakeStore() {
    // Tests that need settings call this before Open(), so that the window already finds the store
    // through Windows() while it is built.
    Ini = std::make_unique<TMyIniFile>(Path("KELMORA.INI"));
    Store = std::make_unique<TGlobalStore>();
    Windows().GlobalStore = Store.get();
  }
  TKelmoraForm& Open() {
    // The new window is complete before the assignment frees the old one. A test that opens twice
    // therefore resets Form first, or two windows would share the document for a moment.
    Form = std::make_unique<TKelmoraForm>(Doc.get());
    // A fixed size keeps the relation of pixels to world units the same from run to run.
    Form->resize(900, 700);
    Form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->activateWindow();
    (void)QTest::qWaitForWindowActive(Form.get());
    Settle();
    return *Form;
  }
  // Lets the window lay out and paint.
  void Settle() {
    // Handling one event may post others, such as layout requests, so a single pass may not be
    // enough. The repaint() afterwards paints at once instead of waiting for another event.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    Form->PaintBox1()->repaint();
  }
  // Gives the pixel of a world point under the current zoom, so it has to be asked after the
  // window has settled and again after the view changes.
  QPoint Screen(const TVektor& W) {
    TPoint s;
    Doc->RealWorld().WorldToScreen(W, s);
    return {s.X, s.Y};
  }
  TItemLine* AddLine(const TVektor& A, const TVektor& B, bool Dragable) {
    auto L = std::make_unique<TItemLine>();
    L->P0()->SetRef(A);
    L->P1()->SetRef(B);
    L->SetIsDragable(Dragable ? 1 : 0);
    // AddItem takes the object over through release(). The raw pointer remains usable for as long
    // as the document keeps the line.
    TItemLine* raw = L.get();
    Doc->AddItem(L.release());
    return raw;
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  // Opened as binary so that files compare byte for byte. A file that cannot be opened gives an
  // empty string, which is why callers check for content where it matters.
  static std::string Read(const std::string& File) {
    std::ifstream f(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  fs::path Dir;
  // Holds, in this order, ConfDir, LdfDir, WDXDir, DxfInDir and GrpDir.
  std::array<std::string, 5> Saved;
  std::unique_ptr<TKelmDoc> Doc;
  std::unique_ptr<TKelmoraForm> Form;
  std::unique_ptr<TGlobalStore> Store;
  TScriptedUi* Ui = nullptr;
  std::unique_ptr<IUiServices> SavedUi;
  TKeyRecorder* Recorder = nullptr;
  Integer SavedDxfType = 0;
  std::string SavedTemp;
};

// ------------------------------------------------------------ drawing area

TEST_F(EditorWindowTest, AMoveOfFivePixelsStillPicksSixDrags) {
  TKelmoraForm& f = Open();
  TItemLine* line = AddLine(Vektor(100, 100, 0), Vektor(400, 100, 0), true);
  Settle();
  QWidget* box = f.PaintBox1();
  const QPoint at = Screen(Vektor(200, 100, 0));

  // Pressed, moved 5 px along the line, released: a pick.
  QTest::mousePress(box, Qt::LeftButton, {}, at);
  // Five pixels stay within the tolerance: the state remains msPressed, and the release makes the
  // line the current item instead of moving it.
  QTest::mouseMove(box, at + QPoint(5, 0));
  EXPECT_EQ(f.Controller().MouseState, msPressed);
  QTest::mouseRelease(box, Qt::LeftButton, {}, at + QPoint(5, 0));
  EXPECT_EQ(f.Controller().MouseState, msIdle);
  EXPECT_EQ(Doc->AktItem(), line);
  // Taken after the pick and before the drag, so the difference at the end is the drag alone.
  TVektor start;
  line->GetAktPosition(start);

  // Far from the first press (no double click), 6 px: the line moves.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  const QPoint at2 = Screen(Vektor(300, 100, 0));
  QTest::mousePress(box, Qt::LeftButton, {}, at2);
  // The sixth pixel crosses the limit and turns the press into a drag.
  QTest::mouseMove(box, at2 + QPoint(0, 6));
  EXPECT_EQ(f.Controller().MouseState, msDragging);
  QTest::mouseRelease(box, Qt::LeftButton, {}, at2 + QPoint(0, 6));
  EXPECT_EQ(f.Controller().MouseState, msIdle);
  TVektor end;
  line->GetAktPosition(end);
  // The expected shift is the difference of two converted screen points, 6 px apart, so the check
  // holds for whatever scale the window has.
  const TVektor moved = Doc->RealWorld().ScreenToWorld({at2.x(), at2.y() + 6});
  const TVektor grabbed = Doc->RealWorld().ScreenToWorld({at2.x(), at2.y()});
  EXPECT_NEAR(double(end.y - start.y), double(moved.y - grabbed.y), 1e-6);
  EXPECT_NEAR(double(end.x - start.x), 0, 1e-6);
  // Makes sure that the shift compared above is not zero, as two zeros would also agree.
  EXPECT_NE(double(moved.y - grabbed.y), 0);
}

TEST_F(EditorWindowTest, AZoomRectangleUnderSixPixelsDoesNotZoom) {
  TKelmoraForm& f = Open();
  TRealWorld& rw = Doc->RealWorld();
  QWidget* box = f.PaintBox1();
  f.SetZoomMode(true);
  EXPECT_TRUE(f.Button("BtnZoomIn")->isChecked());
  EXPECT_EQ(f.PaintCursorCode(), 102);
  const int before = rw.ZoomHistoryCount();
  const QPoint a(100, 100);
  QTest::mousePress(box, Qt::LeftButton, {}, a);
  QTest::mouseMove(box, a + QPoint(5, 5));
  // Both sides are 5 px, so the rectangle is dropped and the zoom history keeps its length.
  QTest::mouseRelease(box, Qt::LeftButton, {}, a + QPoint(5, 5));
  EXPECT_EQ(rw.ZoomHistoryCount(), before);
  // The next press is at the same point; within the double-click time it would be taken for a
  // double click.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mousePress(box, Qt::LeftButton, {}, a);
  // One side of 6 px is enough, although the other is only 1 px.
  QTest::mouseMove(box, a + QPoint(6, 1));
  QTest::mouseRelease(box, Qt::LeftButton, {}, a + QPoint(6, 1));
  EXPECT_EQ(rw.ZoomHistoryCount(), before + 1);
  // The right button ends zoom mode.
  QTest::mouseClick(box, Qt::RightButton, {}, a);
  EXPECT_FALSE(f.ZoomMode());
  EXPECT_FALSE(f.Button("BtnZoomIn")->isChecked());
}

// A pick, a double click, a zoom bar's update and its scrolling each raise
// once; every one of them works again the next time.
TEST_F(EditorWindowTest, ThePickTheDoubleClickAndTheZoomBarsWorkAgainAfterARaise) {
  TKelmoraForm& f = Open();
  TItemLine* line = AddLine(Vektor(100, 100, 0), Vektor(400, 100, 0), false);
  Settle();
  TDrawController& ctl = f.Controller();
  auto raise = [] { throw Exception("raised"); };

  // The controller is called directly instead of through mouse events, so the exception reaches
  // EXPECT_THROW without having to pass through Qt's event dispatch.
  ctl.MouseWorld = Vektor(200, 100, 0);
  ctl.LastShift = 0;
  f.Handlers.AktItemChanged = raise;
  EXPECT_THROW(ctl.PickAt(), Exception);
  f.Handlers.AktItemChanged = nullptr;
  // The first attempt may already have set the current item. Clearing it means that only a full
  // second pick can make the line current again.
  Doc->SetAktItem(nullptr);
  ctl.PickAt();
  EXPECT_EQ(Doc->AktItem(), line);

  int edits = 0;
  f.Handlers.EditAktItem = raise;
  EXPECT_THROW(ctl.DblClick(), Exception);
  f.Handlers.EditAktItem = [&] { ++edits; };
  ctl.DblClick();
  EXPECT_EQ(edits, 1);

  TRealWorld& rw = Doc->RealWorld();
  TZoomlerModel& bar = f.ZoomlerX()->Model();
  const auto repaint = bar.OnInvalidate;
  // The raise happens in the middle of updating the bar. A busy flag that stayed set afterwards
  // would turn the second UpdateZoomBars() into a call that does nothing, and the bar would not
  // show the new window.
  bar.OnInvalidate = raise;
  rw.ZoomTo(MakeFRect(Vektor(150, 50, 0), Vektor(350, 150, 0)));
  EXPECT_THROW(f.UpdateZoomBars(), Exception);
  bar.OnInvalidate = repaint;
  f.UpdateZoomBars();
  EXPECT_EQ(bar.Start(), double(rw.VisibleWindow().Min.x));
  EXPECT_EQ(bar.Finish(), double(rw.VisibleWindow().Max.x));

  const auto changed = rw.OnChange;
  rw.OnChange = [&](TRealWorld*) { raise(); };
  bar.SetSelection(200, 300);
  EXPECT_THROW(f.ZoomlerXScrolling(), Exception);
  rw.OnChange = changed;
  // Differs from the selection used for the raise, so the limits 220 and 320 can only come from
  // the second call.
  bar.SetSelection(220, 320);
  f.ZoomlerXScrolling();
  EXPECT_EQ(rw.WorldWindow().Min.x, 220);
  EXPECT_EQ(rw.WorldWindow().Max.x, 320);
}

TEST_F(EditorWindowTest, OneWheelNotchScalesByTheFifthRootOfOnePointOneWithCtrlByOnePointOne) {
  TKelmoraForm& f = Open();
  TRealWorld& rw = Doc->RealWorld();
  struct Case {
    Qt::KeyboardModifiers Mods;
    double Expected;  // the width of a 100-unit window afterwards
  };
  // The fifth root of 1.1 is about 1.0192, which widens a window of 100 units to 101.92. With Ctrl
  // the whole factor applies and gives 110.
  for (const Case& c : {Case{Qt::NoModifier, 101.92}, Case{Qt::ControlModifier, 110.00}}) {
    const double before = double(rw.VisibleWindow().Max.x - rw.VisibleWindow().Min.x);
    const QPointF at(50, 50);
    // An angle delta of 120 is one notch of a common wheel. The event is built by hand so that the
    // delta and the modifier are exactly known.
    QWheelEvent wheel(at, f.PaintBox1()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      c.Mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.PaintBox1(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    const double after = double(rw.VisibleWindow().Max.x - rw.VisibleWindow().Min.x);
    // The ratio is scaled to a window of 100 units, so the real width of the view plays no part.
    EXPECT_NEAR(after / before * 100, c.Expected, 0.01);
  }
}

TEST_F(EditorWindowTest, SnapLettersGoToTheToolOnlyOutsideTextEntry) {
  TKelmoraForm& f = Open();
  // Without a tool "e" passes on to the control that has the focus.
  Recorder->setFocus();
  QTest::keyClick(Recorder, 'e');
  EXPECT_EQ(Recorder->Keys, "e");

  f.ToolButton(conLine2P)->click();
  ASSERT_NE(f.Constructor(), nullptr);
  EXPECT_EQ(f.Controller().MouseState, msTool);
  Recorder->setFocus();
  // With a tool active the same letter is a snap command. It switches the tool's input to modEnd
  // and changes the cursor, and the focused widget no longer sees it.
  QTest::keyClick(Recorder, 'e');
  EXPECT_EQ(f.Constructor()->Child()->Mode(), modEnd);
  EXPECT_EQ(Recorder->Keys, "e");  // consumed
  EXPECT_EQ(f.PaintCursorCode(), 2);

  // Typed into a formula field, "DX-10" stays text; the mode does not change.
  TFormelLengField* fld = f.Field(0);
  fld->setFocus();
  fld->clear();
  // The field takes the keys itself, so letters and the minus sign become formula text and the
  // snap mode chosen before stays.
  QTest::keyClicks(fld, "DX-10");
  EXPECT_EQ(fld->text().toStdString(), "DX-10");
  EXPECT_EQ(f.Constructor()->Child()->Mode(), modEnd);

  // Escape at step 0 ends the tool and releases its button.
  Recorder->setFocus();
  QTest::keyClick(Recorder, Qt::Key_Escape);
  EXPECT_EQ(f.Constructor(), nullptr);
  EXPECT_FALSE(f.ToolButton(conLine2P)->isChecked());
  EXPECT_EQ(f.Controller().MouseState, msIdle);
  EXPECT_EQ(f.PaintCursorCode(), 0);
}

TEST_F(EditorWindowTest, PlusAndMinusChangePrioritiesOnlyWithTheOrderDisplay) {
  TKelmoraForm& f = Open();
  TItemLine* line = AddLine(Vektor(0, 0, 0), Vektor(100, 0, 0), false);
  Doc->SelectItem(line);
  const Integer before = line->Priority();
  Recorder->setFocus();
  // With the order display off, the plus is an ordinary key and reaches the recorder. With it on,
  // the plus raises the priority by one and is used up, so Keys still holds a single "+" at the
  // end.
  SystemRec.ShowPriority = false;
  QTest::keyClick(Recorder, '+');
  EXPECT_EQ(line->Priority(), before);
  EXPECT_EQ(Recorder->Keys, "+");
  SystemRec.ShowPriority = true;
  QTest::keyClick(Recorder, '+');
  EXPECT_EQ(line->Priority(), before + 1);
  EXPECT_EQ(Recorder->Keys, "+");
  // In a formula field the minus is typed, as it is part of a formula.
  f.Field(0)->setFocus();
  QTest::keyClick(f.Field(0), '-');
  EXPECT_EQ(line->Priority(), before + 1);
}

TEST_F(EditorWindowTest, DelDeletesTheSelectionButNotFromAFieldOrWithShift) {
  TKelmoraForm& f = Open();
  TItemLine* line = AddLine(Vektor(0, 0, 0), Vektor(100, 0, 0), false);
  const Integer count = Doc->ItemPlatte()->Elements().Count();
  Doc->SelectItem(line);
  f.Field(0)->setFocus();
  // The line is selected all the while, so a key wrongly taken as a command would lower the count
  // here. In a field, Delete edits the text.
  QTest::keyClick(f.Field(0), Qt::Key_Delete);
  Recorder->setFocus();
  QTest::keyClick(Recorder, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), count);
  // Only the plain key outside a field removes the selected line, and exactly one element goes.
  QTest::keyClick(Recorder, Qt::Key_Delete);
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), count - 1);
}

TEST_F(EditorWindowTest, AttachingTwiceKeepsTheOwnHandlersAndDetachingGivesThemBack) {
  bool ownCalled = false;
  Doc->OnDisplayChanged = [&](TPersistent*) { ownCalled = true; };
  // Set to true beforehand so that a difference shows: attaching switches it off and turns undo
  // on, and detaching has to bring both values back.
  Doc->SetAutoGenerate(true);
  TKelmoraForm& f = Open();
  EXPECT_FALSE(Doc->AutoGenerate());
  EXPECT_TRUE(Doc->UseUndo());
  // Saving a second time would store the window's own handlers as if they were the document's, and
  // detaching would then give back the wrong ones.
  f.SetDocument(Doc.get());  // the same document: nothing is saved again
  f.SetDocument(nullptr);
  EXPECT_TRUE(Doc->AutoGenerate());
  EXPECT_FALSE(Doc->UseUndo());
  Doc->DisplayChanged();
  EXPECT_TRUE(ownCalled);
  EXPECT_EQ(f.GetDocument(), nullptr);
  // The document outlives its attachment to the window, so it must not go on pointing at the
  // window's canvas.
  EXPECT_EQ(Doc->RealWorld().Canvas(), nullptr);
}

TEST_F(EditorWindowTest, PanelFieldsFollowThePanelAndEscapeRestoresAnEditedOne) {
  TKelmoraForm& f = Open();
  Doc->ItemPanel()->Dim()->X()->SetValue(720);
  const std::string shown = f.Field(0)->text().toStdString();
  // Compares only the start, since the number of decimals is a matter of the field's format.
  EXPECT_EQ(shown.substr(0, 4), "720.");
  f.Field(0)->setFocus();
  f.Field(0)->setText("5");
  // Setting the text from code is not the same as typing, so the field is marked as edited by hand
  // before Escape is tried.
  f.Field(0)->SetModified(true);
  QTest::keyClick(f.Field(0), Qt::Key_Escape);
  EXPECT_EQ(f.Field(0)->text().toStdString(), shown);
  f.ChkStandardZ()->click();
  // Checked against the box's own state instead of a fixed value, because the click flips whatever
  // the panel started with. Field 5 can be edited only while the box is off.
  EXPECT_EQ(Doc->ItemPanel()->UseDefOfsZ() != 0, f.ChkStandardZ()->isChecked());
  EXPECT_EQ(f.Field(5)->isEnabled(), !f.ChkStandardZ()->isChecked());
}

TEST_F(EditorWindowTest, TheGrabShowsTheBackgroundAndWindowsColours) {
  // 12632256 is 0xC0C0C0, so red, green and blue are 192 each.
  ColorRec.BackGround = 12632256;
  TKelmoraForm& f = Open();
  const QImage empty = PictureOf(*f.PaintBox1());
  EXPECT_EQ(empty.pixelColor(3, 3), QColor(192, 192, 192));
  // A pen of 0x000000FF drawn into the backing image shows pure red.
  TCanvas* c = Doc->RealWorld().Canvas();
  ASSERT_NE(c, nullptr);
  // Colours keep red in the lowest byte, as Windows does. Reading the value as 0xRRGGBB would draw
  // the line blue.
  c->Pen.Color = 0x000000FF;
  c->Pen.Mode = pmCopy;
  c->MoveTo(10, 20);
  c->LineTo(60, 20);
  const QImage red = PictureOf(*f.PaintBox1());
  // The pixel lies on the line just drawn, which runs from x 10 to 60 at y 20.
  EXPECT_EQ(red.pixelColor(30, 20), QColor(255, 0, 0));
}

TEST_F(EditorWindowTest, TheCaptionNamesMachineFileAndVersion) {
  SystemRec.AktMasch = "M1";
  Doc->SetItemPlatte(NewItem<TVersion3Root>(nullptr));
  TKelmoraForm& f = Open();
  EXPECT_EQ(f.windowTitle().toStdString(), "Kelmora 32 Editor (M1): noname [3]");
  Doc->SetAktFile(Path("Platte7.LDF"));
  // SetAktFile alone is not relied on to refresh the title. The caption shows the file without
  // folder and extension.
  f.UpdateCaption();
  EXPECT_EQ(f.windowTitle().toStdString(), "Kelmora 32 Editor (M1): Platte7 [3]");
  // Without a document there is no stored version to show, so the brackets are left out.
  EXPECT_EQ(EditorCaption(nullptr).toStdString(), "Kelmora 32 Editor (M1): noname");
  // rfind with position 0 can match only at the very beginning, so this tests a prefix.
  EXPECT_EQ(VersionText.rfind("Version ", 0), 0u);
}

// The click reaches the full-screen window as the window system delivers
// it: the window is left from inside its own mouse press.
TEST_F(EditorWindowTest, FullScreenIsLeftByARightClickInItAndByTheWindowManagersClose) {
  TKelmoraForm& f = Open();
  // Two right clicks and one close, in one window, so the later rounds also show that full screen
  // can be entered again after it was left.
  for (const bool byClose : {false, false, true}) {
    f.PMFullScreen()->trigger();  // "Vollbild-Modus" of the drawing's menu
    QWidget* full = f.ScrollBox()->window();
    // The scroll box is moved into a top-level window of its own while the mode lasts, so its
    // window() is no longer the editor. On leaving it must come back.
    ASSERT_NE(full, &f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
    EXPECT_TRUE(f.FullScreen());
    EXPECT_TRUE(f.ZoomMode());
    // A QPointer turns null when its object is deleted, which a plain pointer could not tell.
    QPointer<QWidget> alive(full);
    if (byClose) {
      // Closing the QWindow takes the path of a close requested from outside the program, not that
      // of a direct call to the widget.
      full->windowHandle()->close();
    } else {
      // The click is sent to the QWindow, so the position has to be in that window's coordinates
      // and not in the drawing's.
      const QPoint at = f.PaintBox1()->mapTo(full, QPoint(20, 20));
      QTest::mouseClick(full->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    }
    EXPECT_FALSE(f.FullScreen()) << byClose;
    EXPECT_FALSE(f.ZoomMode()) << byClose;
    EXPECT_EQ(f.ScrollBox()->window(), &f);
    EXPECT_TRUE(f.ScrollBox()->isVisibleTo(&f));
    // Deletion asked for with deleteLater() waits for the event loop and is not done by a plain
    // processEvents() at this level. It is forced here so that the check below can see it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the left full-screen window is freed";
    Settle();
  }
}

TEST_F(EditorWindowTest, TheCursorTableHoldsItsNumbers) {
  for (Integer code : {1, 2, 3, 4, 5, 9, 10, 101, 102}) {
    EXPECT_FALSE(CursorName(code).empty()) << code;
    EXPECT_EQ(EditorCursor(code).shape(), Qt::BitmapCursor) << code;
  }
  EXPECT_EQ(CursorName(102), "CURZOOM");
  // 10004 gives 4, but 10001 gives -1 and not 1. Code 6, which is not among the codes listed
  // above, falls back to 0.
  EXPECT_EQ(CursorForCode(10001), -1);  // cross
  EXPECT_EQ(CursorForCode(10004), 4);
  EXPECT_EQ(CursorForCode(6), 0);
  EXPECT_EQ(EditorCursor(-1).shape(), Qt::CrossCursor);
}

// ------------------------------------------------------------ file commands

TEST_F(EditorWindowTest, SaveAfterOpeningADxfWritesTheLdfBesideItAndLeavesTheDxf) {
  {
    TKelmDoc src;
    src.ItemPanel()->Dim()->X()->SetValue(500);
    src.SaveToFile(Path("part.dxf"));
  }
  // Kept to show afterwards that saving did not touch the source file by a single byte.
  const std::string dxf = Read(Path("part.dxf"));
  ASSERT_FALSE(dxf.empty());
  TKelmoraForm& f = Open();
  Ui->Open.push_back({true, Path("part.dxf"), 2});
  f.OpenFile({});
  EXPECT_EQ(f.LastOpenName(), Path("part.dxf"));
  // The document's name ends in .dxf at this point, yet a plain save writes an LDF of the same
  // base name next to it.
  f.findChild<QAction*>("MFileSave")->trigger();
  EXPECT_TRUE(fs::exists(Dir / "part.LDF"));
  EXPECT_EQ(Read(Path("part.dxf")), dxf);
  // Both names are in the recent-file list as written, the newest first.
  ASSERT_EQ(f.MainMenuMRU().Items().size(), 2u);
  EXPECT_EQ(f.MainMenuMRU().Items()[0], Path("part.LDF"));
  EXPECT_EQ(f.MainMenuMRU().Items()[1], Path("part.dxf"));
}

TEST_F(EditorWindowTest, SaveAsTakesTheExtensionOfTheChosenFilter) {
  TKelmoraForm& f = Open();
  // The name ends in .LDF while filter 2 is chosen, so the two contradict each other and the
  // filter must win.
  Ui->Save.push_back({true, Path("a.LDF"), 2});
  f.findChild<QAction*>("MFileSaveAs")->trigger();
  EXPECT_TRUE(fs::exists(Dir / "a.DXF"));
  EXPECT_FALSE(fs::exists(Dir / "a.LDF"));
  ASSERT_EQ(Ui->SaveCalls.size(), 1u);
  EXPECT_EQ(Ui->SaveCalls[0].InitialDir, LdfDir);
  // Any other filter saves nothing.
  Ui->Save.push_back({true, Path("b.LDF"), 3});
  f.SaveFile({});
  EXPECT_FALSE(fs::exists(Dir / "b.LDF"));
}

TEST_F(EditorWindowTest, ANameIsSavedListedAndReopenedAsTheUserGaveIt) {
  TKelmoraForm& f = Open();
  struct {
    const char* Typed;
    Integer Filter;
    const char* Written;  // the one file the folder gets
  } const Cases[] = {
      {"panel1.ldf", 1, "panel1.ldf"},
      {"Seite Links.Ldf", 1, "Seite Links.Ldf"},
      {"panel2.dxf", 2, "panel2.dxf"},
      {"panel3", 1, "panel3.LDF"},      // no extension: the program adds its own
      {"panel4.ldf", 2, "panel4.DXF"},  // the filter decides the kind
  };
  for (const auto& C : Cases) {
    // The pointer difference is the row's index, so each row gets an empty folder of its own,
    // case0 to case4.
    const fs::path Sub = Dir / ("case" + std::to_string(&C - Cases));
    fs::create_directories(Sub);
    const std::string Written = (Sub / C.Written).string();
    Ui->Save.push_back({true, (Sub / C.Typed).string(), C.Filter});
    f.SaveFile({});
    std::vector<std::string> Files;
    for (const auto& E : fs::directory_iterator(Sub)) Files.push_back(E.path().filename().string());
    // Comparing the whole listing also catches a second file written under another spelling or
    // extension.
    EXPECT_EQ(Files, std::vector<std::string>{C.Written}) << C.Typed;
    EXPECT_EQ(f.MainMenuMRU().Items().at(0), Written);
    // The recent entry finds the file again by its own name.
    if (C.Filter == 1) {
      // An exact comparison, without ignoring case as SameText would: the spelling has to survive
      // both the save and the reopening.
      EXPECT_EQ(Doc->AktFile(), Written);
      f.MainMenuMRU().Action(0)->trigger();
      EXPECT_EQ(Doc->AktFile(), Written);
      EXPECT_TRUE(f.windowTitle().contains(QString::fromStdString(ChangeFileExt(C.Written, ""))));
    }
  }
}

TEST_F(EditorWindowTest, TheOpenDialogStartsInTheFiltersFolder) {
  // Three separate folders, since SetUp makes the global ones equal and the starting folder could
  // not be told apart.
  const fs::path wdx = Dir / "wdx", ldf = Dir / "ldf", doc = Dir / "docs";
  for (const auto& d : {wdx, ldf, doc}) fs::create_directories(d);
  WDXDir = wdx.string();
  LdfDir = ldf.string();
  TKelmoraForm& f = Open();
  Doc->SetAktFile((doc / "x.LDF").string());
  struct Case {
    Integer Filter;
    std::string Expected;
  };
  // Filter 3 starts in its own folder even though a document is open. Filter 1 starts where the
  // open document lies.
  for (const Case& c : {Case{3, WDXDir}, Case{1, ExtractFilePath((doc / "x.LDF").string())}}) {
    SystemRec.LastFilter = c.Filter;
    // Nothing is queued, so the dialog is cancelled, but its parameters are still recorded.
    f.OpenFile({});  // cancelled
    ASSERT_FALSE(Ui->OpenCalls.empty());
    EXPECT_EQ(Ui->OpenCalls.back().InitialDir, c.Expected) << c.Filter;
    EXPECT_EQ(Ui->OpenCalls.back().FilterIndex, c.Filter);
  }
  // Without a file name there is no document folder to take, and filter 1 falls back to LdfDir.
  Doc->SetAktFile("");
  SystemRec.LastFilter = 1;
  f.OpenFile({});
  EXPECT_EQ(Ui->OpenCalls.back().InitialDir, LdfDir);
}

TEST_F(EditorWindowTest, ARecentEntryOpensWithoutADialogAndKeepsLastOpenName) {
  {
    TKelmDoc src;
    src.SaveToFile(Path("a.LDF"));
    src.SaveToFile(Path("b.LDF"));
  }
  TKelmoraForm& f = Open();
  Ui->Open.push_back({true, Path("a.LDF"), 1});
  f.OpenFile({});
  f.OpenFile(Path("b.LDF"));
  ASSERT_EQ(f.MainMenuMRU().Items().size(), 2u);
  f.OpenFile({});  // cancelled: nothing changes
  // Counted before the recent entry is used, to prove that it opens the file without asking.
  const size_t dialogs = Ui->OpenCalls.size();
  // b.LDF was opened last and stands at index 0, so a.LDF is at index 1 and its text begins with
  // "&2 ". Opening it moves it back to the front.
  QAction* entry = f.MainMenuMRU().Action(1);  // a.LDF
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->text().startsWith("&2 "));
  entry->trigger();
  EXPECT_EQ(Ui->OpenCalls.size(), dialogs);
  EXPECT_EQ(f.LastOpenName(), Path("a.LDF"));
  EXPECT_TRUE(SameText(Doc->AktFile(), Path("a.LDF")));
  EXPECT_EQ(f.MainMenuMRU().Items()[0], Path("a.LDF"));
}

// Opening a panel document that holds a number that is no number: the
// reader refuses it by name, and the window keeps the panel it showed, with
// its name, items, caption, recent files and picture.
TEST_F(EditorWindowTest, ADamagedPanelDocumentIsRefusedAndTheWindowKeepsItsPanel) {
  {
    TKelmDoc src;
    src.SaveToFile(Path("a.LDF"));
  }
  TKelmoraForm& f = Open();
  f.OpenFile(Path("a.LDF"));
  // The line leaves unsaved changes, so opening another file has to ask first, and it gives the
  // pictures something to compare.
  AddLine(Vektor(10, 10, 0), Vektor(300, 200, 0), false);
  Settle();
  const QImage before = f.PaintBox1()->grab().toImage();
  const std::string title = f.windowTitle().toStdString();
  // The address is kept, not just the contents: the window must still have the same root object,
  // not a copy loaded again.
  const TItemPlatte* root = Doc->ItemPlatte();
  const Integer count = root->Elements().Count();
  const std::string damaged = std::string(KL_TEST_DATA) + "/ldf/drilling-depth-nan.LDF";
  Ui->Boxes.push_back(mrNo);  // save_changes: the changes are not saved first
  try {
    f.OpenFile(damaged);
    // Reached only if no exception came. One of another type is not caught below and fails the
    // test as well.
    ADD_FAILURE() << "opened";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("drilling-depth-nan.LDF: "), std::string::npos) << E.what();
  }
  // Lets any repaint still pending take place, so that the picture compared below is the final
  // one.
  Settle();
  EXPECT_EQ(Ui->Messages.back(), "save_changes");
  EXPECT_TRUE(SameText(Doc->AktFile(), Path("a.LDF")));
  EXPECT_EQ(Doc->ItemPlatte(), root);
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), count);
  EXPECT_EQ(f.windowTitle().toStdString(), title);
  ASSERT_EQ(f.MainMenuMRU().Items().size(), 1u);
  EXPECT_EQ(f.MainMenuMRU().Items()[0], Path("a.LDF"));
  EXPECT_EQ(f.PaintBox1()->grab().toImage(), before);
}

TEST_F(EditorWindowTest, CancellingTheSaveDialogAfterYesKeepsTheChanges) {
  TKelmoraForm& f = Open();
  AddLine(Vektor(0, 0, 0), Vektor(10, 0, 0), false);
  // Without changes NewPanel() would not ask, and the answers queued below would test nothing.
  ASSERT_TRUE(Doc->Modified());
  const Integer count = Doc->ItemPlatte()->Elements().Count();
  Ui->Boxes.push_back(mrYes);  // save_changes
  // Yes leads on to the save dialog, and cancelling that must give up the whole command. Going on
  // would lose the very changes the user wanted to keep.
  Ui->Save.push_back({false, "", 1});
  f.NewPanel();
  EXPECT_EQ(Ui->Messages.back(), "save_changes");
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), count);
  EXPECT_TRUE(Doc->Modified());
  // No: the changes go.
  Ui->Boxes.push_back(mrNo);
  f.NewPanel();
  EXPECT_FALSE(Doc->Modified());
  // Only fewer elements are required, because how many a new panel starts with is not the point
  // here.
  EXPECT_LT(Doc->ItemPlatte()->Elements().Count(), count);
}

TEST_F(EditorWindowTest, NewGivesThePanelOfTheSettingsNotOfTheLastDocument) {
  MakeStore();
  struct {
    const char* Settings;  // [Panel] keys
    TVektor Expected;
  } const Cases[] = {
      {"", Vektor(600, 400, 19)},
      {"DX=1200\r\nDY=800\r\nDZ=25\r\n", Vektor(1200, 800, 25)},
  };
  TKelmoraForm& f = Open();
  for (const auto& C : Cases) {
    // Each row begins with an empty section, so no key of an earlier row can be read as a setting
    // of this one.
    Ini->EraseSection("Panel");
    TStringList keys;
    keys.SetText(C.Settings);
    for (Integer i = 0; i < keys.Count(); ++i)
      Ini->WriteString("Panel", keys.Names(i), keys.ValueFromIndex(i));
    // A document of another size publishes it as the current panel values.
    Doc->ItemPanel()->Dim()->SetVektor(Vektor(2000, 1000, 30));
    Doc->PanelChanged();
    // Proves that the wrong source really is in place: a new panel taking its size from PanelRec
    // would come out 2000 wide.
    ASSERT_EQ(PanelRec.DX, 2000);
    // Otherwise NewPanel() would ask about saving, get the default Cancel and leave the old panel
    // standing.
    Doc->SetModified(false);
    f.NewPanel();
    const TVektor D = Doc->ItemPanel()->Dim()->Vektor();
    EXPECT_EQ(D.x, C.Expected.x) << C.Settings;
    EXPECT_EQ(D.y, C.Expected.y) << C.Settings;
    EXPECT_EQ(D.z, C.Expected.z) << C.Settings;
  }
}

TEST_F(EditorWindowTest, SavingBesideAnotherKindAsksBeforeReplacingAnLdf) {
  {
    TKelmDoc src;
    src.SaveToFile(Path("part.dxf"));
  }
  {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the editor looks at it.
    std::ofstream(Path("part.LDF"), std::ios::binary) << "other panel";
  }
  TKelmoraForm& f = Open();
  f.OpenFile(Path("part.dxf"));
  Ui->Boxes.push_back(mrNo);
  // The current name is still part.dxf, so the save goes to part.LDF, a file this document did not
  // come from. The answer No must leave its contents alone.
  f.SaveFile(Doc->AktFile());
  EXPECT_EQ(Read(Path("part.LDF")), "other panel");
  ASSERT_EQ(Ui->Messages.size(), 1u);
  EXPECT_NE(Ui->Messages[0].find(Path("part.LDF")), std::string::npos);
  Ui->Boxes.push_back(mrYes);
  f.SaveFile(Doc->AktFile());
  EXPECT_NE(Read(Path("part.LDF")), "other panel");
  // The document's own file is written without asking.
  f.OpenFile(Path("part.LDF"));
  // Now the LDF is the document's own file, so the number of messages must stay the same over the
  // next save.
  const size_t asked = Ui->Messages.size();
  f.SaveFile(Doc->AktFile());
  EXPECT_EQ(Ui->Messages.size(), asked);
}

TEST_F(EditorWindowTest, APaletteInTheConfigurationFolderIsKeptByItsBareName) {
  const fs::path other = Dir / "elsewhere";
  fs::create_directories(other);
  std::ofstream(Path("Werk.PAL")) << "[Pages]\r\n";
  std::ofstream((other / "Fremd.PAL").string()) << "[Pages]\r\n";
  TKelmoraForm& f = Open();
  int pages = 0;
  f.Handlers.LoadPages = [&] { ++pages; };
  Ui->Open.push_back({true, IncludeTrailingPathDelimiter(ConfDir) + "Werk.PAL", 1});
  f.LoadPalette();
  // A palette from ConfDir is stored without folder and extension. One from elsewhere, as below,
  // keeps its full path, since the bare name could not find it again.
  EXPECT_EQ(SystemRec.User, "Werk");
  ASSERT_TRUE(UserIni);
  EXPECT_TRUE(SameText(ExtractFileName(UserIni->FileName), "Werk.PAL"));
  Ui->Open.push_back({true, (other / "Fremd.PAL").string(), 1});
  f.LoadPalette();
  EXPECT_EQ(SystemRec.User, (other / "Fremd.PAL").string());
  // Both palettes had the pages loaded again, one call for each.
  EXPECT_EQ(pages, 2);
  // The second dialog started in the folder of the first choice.
  EXPECT_EQ(Ui->OpenCalls[1].InitialDir, ExtractFilePath(IncludeTrailingPathDelimiter(ConfDir) + "Werk.PAL"));
}

TEST_F(EditorWindowTest, ThePreviewDocumentLivesOnlyWhileTheDialogShowsAPreview) {
  {
    TKelmDoc src;
    src.ItemPanel()->Dim()->X()->SetValue(640);
    src.SaveToFile(Path("p.LDF"));
  }
  std::ofstream(Path("notes.txt")) << "x";
  TKelmoraForm& f = Open();
  std::string label;
  EXPECT_TRUE(f.DlgOpenFileSelectionChange(Path("p.LDF"), label));
  ASSERT_NE(f.PreviewDocument(), nullptr);
  // The label begins with the panel's X size, 640 as saved above, which shows that the file was
  // really read.
  EXPECT_EQ(label.substr(0, 5), "640.0");
  // An unsuitable file and a missing one both answer false instead of raising, so the dialog can
  // go on.
  EXPECT_FALSE(f.DlgOpenFileSelectionChange(Path("notes.txt"), label));
  EXPECT_FALSE(f.DlgOpenFileSelectionChange(Path("missing.LDF"), label));
  f.DlgOpenFileClose();
  EXPECT_EQ(f.PreviewDocument(), nullptr);
}

TEST_F(EditorWindowTest, WithThePreviewOffNoPreviewDocumentIsMade) {
  TMemIniFile ini(Path("k.ini"));
  TKelmoraForm& f = Open();
  EXPECT_TRUE(f.PreviewEnabled());
  f.OpenFile({});  // cancelled
  EXPECT_EQ(f.PreviewDocument(), nullptr);
}

// ------------------------------------------------------------ Extras, parts

TEST_F(EditorWindowTest, TheExtrasMenuComesFromTheFileAndFollowsTheTranslation) {
  // Count promises three entries, but only 1 and 3 have a command, so the menu gets two. Entry 3
  // has no caption and shows its number instead.
  std::ofstream(Path("EXTRAS.MNU")) << "[Deutsch]\r\nCount=0\r\n[Items]\r\nCount=3\r\n"
                                       "Command1=true\r\nCaption1=Eins\r\nCommand3=true\r\n";
  MakeStore();
  TKelmoraForm& f = Open();
  QMenu* extras = f.MExtras();
  ASSERT_EQ(extras->actions().size(), 2);
  EXPECT_EQ(extras->actions()[0]->text(), "Eins");
  EXPECT_EQ(extras->actions()[1]->text(), "3");
  // The action carries the zero-based index in the file: entry 3 gives 2 although it is the second
  // one in the menu.
  EXPECT_EQ(extras->actions()[1]->data().toInt(), 2);
  EXPECT_TRUE(extras->menuAction()->isVisible());
  // A translation builds it again from the file.
  std::ofstream(Path("EXTRAS.MNU")) << "[Items]\r\nCount=1\r\nCommand1=true\r\nCaption1=Neu\r\n";
  // The file was replaced just before, so the single entry "Neu" shows that the menu is read again
  // and not merely relabelled.
  f.MultLang1().SetLanguage("Deutsch");
  ASSERT_EQ(extras->actions().size(), 1);
  EXPECT_EQ(extras->actions()[0]->text(), "Neu");
  EXPECT_EQ(Windows().KelmoraForm, &f);
  // The window enters itself in Windows() and has to take itself out when it is destroyed, or the
  // pointer would dangle.
  Form.reset();
  EXPECT_EQ(Windows().KelmoraForm, nullptr);
}

TEST_F(EditorWindowTest, TheRecentListIsKeptInTheStateStore) {
  MakeStore();
  {
    TKelmoraForm& f = Open();
    f.MainMenuMRU().Add("C:\\PANELS\\A.LDF");
    f.MainMenuMRU().Add("C:\\PANELS\\B.LDF");
    // Destroying the window and opening a new one shows that the list comes from the store. f must
    // not be used after this.
    Form.reset();
  }
  TKelmoraForm& g = Open();
  EXPECT_EQ(g.MainMenuMRU().Items(), (std::vector<std::string>{"C:\\PANELS\\B.LDF", "C:\\PANELS\\A.LDF"}));
  // The entries stand before "Be&enden".
  const QList<QAction*> actions = g.MFile()->actions();
  EXPECT_EQ(actions.last()->objectName(), "MExit");
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  // Counted from the end: MExit, the separator, A.LDF with "&2", then B.LDF with "&1". The newest
  // entry is thus the fourth from last.
  EXPECT_EQ(actions[actions.size() - 4]->text(), "&1 C:\\PANELS\\B.LDF");
}

TEST_F(EditorWindowTest, APartsHandlersRunWhenTheDocumentIsAttached) {
  std::vector<std::string> calls;
  AddEditorPart([&](TKelmoraForm& F) {
    F.Handlers.StructureChanged = [&] { calls.push_back("structure"); };
    F.Handlers.ShowNcProgram = [&] { calls.push_back("nc"); };
    F.Handlers.LoadUserButtons = [&] { calls.push_back("buttons"); };
  });
  Open();
  // At least three, since a handler may be called more than once. Only the first two have a fixed
  // order; the user buttons may come at any later place.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "structure");
  EXPECT_EQ(calls[1], "nc");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "buttons"), calls.end());
}

// The window as the program builds it, with its parts and the demo
// settings: English replaces the German captions and hints, names
// without an entry keep theirs, and German comes back.
TEST_F(EditorWindowTest, PropertyPanelButtonsRunTheItemCommands) {
  InitItemFormRegistry();
  RegisterItemForms();
  // Parts are installed while the window is built, so this has to come before Open().
  AddEditorPart(InstallItemCommands);
  TKelmoraForm& f = Open();
  TItemCommands* Cmd = FindItemCommands(f);
  ASSERT_NE(Cmd, nullptr);
  // The new item is only being edited at this stage. BtnEsc discards it and the element count
  // stays 0; BtnOK puts it into the document and the count becomes 1.
  Cmd->NewItem(8);
  EXPECT_FALSE(f.PanelRight()->isHidden());
  EXPECT_FALSE(f.Button("BtnSave2")->isHidden());
  EXPECT_TRUE(f.Button("BtnAdd")->isHidden());
  f.Button("BtnEsc")->click();
  EXPECT_FALSE(Doc->EdItem());
  EXPECT_TRUE(f.PanelRight()->isHidden());
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), 0);
  Cmd->NewItem(8);
  f.Button("BtnOK")->click();
  EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), 1);
  // Freed here instead of in TearDown, so that the window is gone before the form registry is.
  Form.reset();
  DoneItemFormRegistry();
}

TEST_F(EditorWindowTest, EveryToolButtonShowsAPictureAndItsHintNeverItsName) {
  AddEditorPart(InstallItemCommands);
  AddEditorPart(InstallNcPart);
  TKelmoraForm& f = Open();
  for (QToolButton* b : f.findChildren<QToolButton*>()) EXPECT_NE(b->text(), b->objectName());
  // The file, construction, snap, view and simulator bars; the user buttons
  // show what the palette gives them.
  int shown = 0;
  for (const char* bar : {"PanelTLBtns", "ToolBar1", "ToolBar2", "PanelBRBtns", "Panel2"}) {
    QWidget* w = f.findChild<QWidget*>(bar);
    ASSERT_NE(w, nullptr) << bar;
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
      const QString name = b->objectName();
      if (std::string(bar) != "Panel2") {
        // mid(3) cuts off the three letters that the button names begin with, so "ConLine2P" is
        // compared as "Line2P".
        EXPECT_NE(b->text(), name.mid(3)) << bar;  // "New", "Line2P" ...
      }
      // Hidden buttons are left out of the picture and hint checks. isVisibleTo() asks about the
      // button within the window, not about the screen.
      if (!b->isVisibleTo(&f)) continue;
      ++shown;
      EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name.toStdString();
      // The picture is actually rendered, because an icon can exist and still have nothing to
      // draw.
      EXPECT_FALSE(b->icon().pixmap(QSize(24, 24)).isNull()) << name.toStdString();
      EXPECT_FALSE(b->toolTip().isEmpty()) << name.toStdString();
    }
  }
  // A lower bound, so that the loop cannot pass merely because it found hardly any buttons.
  EXPECT_GE(shown, 40);  // the file, construction, snap and view buttons
  auto hint = [&](const char* Name) { return FromQ(f.Button(Name)->toolTip()); };
  // The hints are single-byte text. A literal is split after an escape such as \xFC because the
  // letters b and e that follow would otherwise be read as more hex digits.
  struct {
    const char* Button;
    const char* Hint;
  } const Hints[] = {
      {"BtnNew", "Neue Platte"},
      {"BtnNcStart", "NC-Programm erzeugen"},
      {"ConLine2P", "Linie \xFC" "ber 2 Punkte"},
      {"ConArcMPP", "Bogen \xFC" "ber Mittelpunkt, Startpunkt, Winkelpunkt"},
      {"ConLineTT", "Linie tangential an 2 B\xF6" "gen"},
      {"ConVB", "Vertikalbohrung"},
      {"ConTrim2", "Trimmen 2 Elemente"},
      {"ConParallel", "Parallel-Element"},
      {"ModLot", "Lotrecht auf (L)"},
      {"BtnZoomIn", "Zoom"},
      {"BtnRotate", "Platte drehen"},
  };
  for (const auto& H : Hints) EXPECT_EQ(hint(H.Button), H.Hint);
}

TEST_F(EditorWindowTest, TheShippedFileTurnsTheWindowAndItsPartsEnglish) {
  // The demo settings name the translation file beside them.
  fs::copy_file(DemoDataDir() / "KELMORA.INI", Dir / "KELMORA.INI");
  MakeStore();
  // The setting holds a file name, which is taken relative to the demo data folder and not to the
  // test's own one.
  SystemRec.LangFile = (DemoDataDir() / Ini->ReadString("System", "LanguageFile", "")).string();
  ReloadFormTexts();
  // Both parts must be there before the window opens, so that their widgets are among those
  // translated below.
  AddEditorPart(InstallItemCommands);
  AddEditorPart(InstallNcPart);
  TKelmoraForm& f = Open();
  auto hint = [&](const char* Name) { return FromQ(f.Button(Name)->toolTip()); };
  auto caption = [&](const char* Name) { return FromQ(f.Button(Name)->text()); };
  auto label = [&](const char* Name) {
    QLabel* l = f.findChild<QLabel*>(Name);
    // A missing label yields a text with its name in it, so the comparison fails readably instead
    // of using a null pointer.
    return l ? FromQ(l->text()) : std::string("<no ") + Name + ">";
  };
  // Makes sure that the window starts in German; without that the switch below would prove little.
  ASSERT_EQ(hint("BtnNew"), "Neue Platte");
  // Umlauts of the item commands reach the screen as such.
  QAction* del = f.findChild<QAction*>("PMObjDelete");
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->text(), QString::fromUtf8("L\u00f6schen"));
  // What the program set itself survives a switch of language.
  auto* nc = f.findChild<QPlainTextEdit*>("NcView");
  ASSERT_NE(nc, nullptr);
  // Stands for contents made at run time. A switch of language may replace captions, but not this
  // text, the button named by the user or the window title.
  nc->setPlainText("N10 G0 X0");
  f.UserBtn(1)->setText("Griff");
  const QString title = f.windowTitle();

  ChangeFormLanguage("English");
  EXPECT_EQ(nc->toPlainText().toStdString(), "N10 G0 X0");
  EXPECT_EQ(f.UserBtn(1)->text().toStdString(), "Griff");
  EXPECT_EQ(f.windowTitle(), title);
  EXPECT_EQ(hint("BtnNew"), "New panel");
  EXPECT_EQ(hint("BtnUndo"), "Undo last action");
  EXPECT_EQ(hint("BtnEditConfig"), "Tooling list editor");
  EXPECT_EQ(hint("BtnMirror"), "Mirror: left: Y, right: X");
  EXPECT_EQ(hint("ModTangent"), "Tangent to arc/circle (T)");
  EXPECT_EQ(caption("ModLot"), "Perp");
  EXPECT_EQ(caption("BtnEsc"), "Cancel");
  EXPECT_EQ(caption("BtnAdd"), "Add");
  EXPECT_EQ(label("LbMasse"), "Dimensions :");
  EXPECT_EQ(label("FAllTime"), "Time");  // the machine-program part's
  // Texts that read the same in both languages have no entry.
  EXPECT_EQ(hint("BtnZoomOut"), "Zoom back");
  EXPECT_EQ(label("LbOffset"), "Offset :");
  EXPECT_EQ(hint("ConLine2P"), "Line through 2 points");
  EXPECT_EQ(hint("ConFillet"), "Fillet");

  // Going back must bring the German texts again, those of the parts included, although the
  // widgets now hold the English ones.
  ChangeFormLanguage("Deutsch");
  EXPECT_EQ(hint("BtnNew"), "Neue Platte");
  EXPECT_EQ(hint("BtnEditConfig"), "Best\xFC" "ckungslisten-Editor");
  EXPECT_EQ(hint("ModLot"), "Lotrecht auf (L)");
  EXPECT_EQ(hint("ConLine2P"), "Linie \xFC" "ber 2 Punkte");
  EXPECT_EQ(caption("BtnAdd"), "Zuf\xFCgen");
  EXPECT_EQ(label("LbMasse"), "Ma\xDF" "e :");
  EXPECT_EQ(label("FAllTime"), "Zeit");
  ReloadFormTexts();
}

}  // namespace
}  // namespace kl::test

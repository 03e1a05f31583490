// The editor's and the job list's windows and dialogs on the shipped
// installation, shown offscreen as a new user meets them. With
// KL_TEST_PICTURES naming a folder, the pictures the tests look at are
// saved there as PNG files.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>
#include <utime.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include "document/KelmDocs.h"
#include "editor/Aktuell.h"
#include "editor/FormelField.h"
#include "editor/Fncini.h"
#include "editor/GlobalStore.h"
#include "editor/HoleForms.h"
#include "editor/Koordinaten.h"
#include "editor/Main.h"
#include "editor/MsgDlg.h"
#include "items/Typeitem.h"
#include "items/TypeText.h"
#include "editor/MultLang.h"
#include "editor/OwnerDrawOpenDialog.h"
#include "editor/PickBase.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "geometry/Realwrld.h"
#include "items/TypeBohr.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "joblist/JobListRows.h"
#include "joblist/JobLists.h"
#include "programs/PrevInst.h"
#include "tests/programs/Installation.h"
#include "tests/support/DxfDrawings.h"
#include "tests/support/ModalRescue.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// Different colours in the picture: a blank page has one or two.
std::size_t Colours(const QPixmap& Picture) {
  const QImage Image = Picture.toImage();
  std::set<QRgb> Seen;
  for (int y = 0; y < Image.height(); y += 2)
    for (int x = 0; x < Image.width(); x += 2) Seen.insert(Image.pixel(x, y));
  return Seen.size();
}

class ShippedWindows : public Installation {
protected:
  // Types Text into the field Name of the window and leaves it.
  static void Type(QWidget& Window, const char* Name, const std::string& Text) {
    auto* Field = Window.findChild<TFormelField*>(Name);
    ASSERT_NE(Field, nullptr) << Name;
    Field->setText(ToQ(Text));
    Field->SetModified(true);
    ASSERT_TRUE(Field->LeaveField()) << Name << ": " << Field->LastError();
  }
  static void Activate(QWidget* W) {
    W->show();
    W->activateWindow();
    QApplication::setActiveWindow(W);
    Settle();
  }
};

// ------------------------------------------------------------ drawing hint

class DrawingHint : public ShippedWindows {
protected:
  void SetUp() override {
    ShippedWindows::SetUp();
    Form = KelmoraForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1024, 700);
    Activate(Form);
    // A drilling entered as a user does: Bohren > Vertikalbohrung, OK.
    auto* Menu = Form->findChild<QAction*>("MVertikalbohrung");
    ASSERT_NE(Menu, nullptr);
    Menu->trigger();
    Type(*Form, "FldP0X", "300");
    Type(*Form, "FldP0Y", "200");
    Type(*Form, "FldDiameter", "20");
    Form->Button("BtnOK")->click();
    Settle();
    Hint = Form->findChild<QLabel*>("DispHint");
    ASSERT_NE(Hint, nullptr);
    TPoint S;
    ASSERT_TRUE(Form->GetRealWorld()->WorldToScreen({300, 200, 0}, S));
    OnHole = Form->PaintBox1()->mapTo(Form, QPoint(S.X, S.Y));
  }
  void TearDown() override {
    if (Form && Form->GetDocument()) Form->GetDocument()->SetModified(false);
    ShippedWindows::TearDown();
  }
  // The mouse moves as the window system reports it, with the enter and
  // leave events between the widgets.
  void MoveTo(QPoint P) {
    QTest::mouseMove(Form->windowHandle(), P);
    Settle();
  }
  bool HintShown() const { return Hint->isVisible() && !Hint->text().isEmpty(); }
  void PointAtTheHole() {
    MoveTo(OnHole + QPoint(1, 0));
    MoveTo(OnHole);
    ASSERT_TRUE(HintShown()) << "no hint over the drilling";
  }

  TKelmoraForm* Form = nullptr;
  QLabel* Hint = nullptr;
  QPoint OnHole;
};

TEST_F(DrawingHint, GoesWhenTheMouseLeavesTheDrawing) {
  PointAtTheHole();
  if (QScreen* Screen = Form->screen()) Keep(Screen->grabWindow(0), "hint_over_drilling");
  // Onto the tool bar above the drawing.
  MoveTo(Form->Button("BtnNew")->mapTo(Form, QPoint(5, 5)));
  EXPECT_FALSE(Hint->isVisible());
  PointAtTheHole();
  // Out of the window altogether: the window system tells the window.
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(Form->windowHandle(), &Leave);
  Settle();
  EXPECT_FALSE(Hint->isVisible());
}

TEST_F(DrawingHint, GoesWhenTheWindowIsDeactivatedOrHidden) {
  PointAtTheHole();
  QWidget* Jobs = Windows().JobListForm;
  ASSERT_NE(Jobs, nullptr);
  Activate(Jobs);
  ASSERT_FALSE(Form->isActiveWindow());
  EXPECT_FALSE(Hint->isVisible());
  Jobs->hide();
  Activate(Form);
  PointAtTheHole();
  Form->hide();
  EXPECT_FALSE(Hint->isVisible());
  Activate(Form);
  // Shown again, the window brings no empty box back.
  EXPECT_FALSE(Hint->isVisible());
}

TEST_F(DrawingHint, GoesWhenTheDocumentIsReplaced) {
  PointAtTheHole();
  Form->GetDocument()->SetModified(false);
  auto* New = Form->findChild<QAction*>("MFileNew");
  ASSERT_NE(New, nullptr);
  New->trigger();
  Settle();
  EXPECT_FALSE(Hint->isVisible());
}

// The drilling picked and pointed at, Entf deletes it: the hint that named
// it goes with it, and comes back for nothing until the mouse finds an item.
TEST_F(DrawingHint, GoesWithTheItemItNames) {
  TKelmDoc* Doc = Form->GetDocument();
  QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, OnHole);
  Settle();
  ASSERT_TRUE(Doc->ItemPlatte()->Elements().First()->Selected());
  PointAtTheHole();
  const std::string Named = FromQ(Hint->text());
  QTest::keyClick(Form->ScrollBox(), Qt::Key_Delete);
  Settle();
  ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), 0) << "Entf deleted nothing";
  if (QScreen* Screen = Form->screen()) Keep(Screen->grabWindow(0), "hint_after_delete");
  EXPECT_FALSE(Hint->isVisible()) << Named;
  EXPECT_TRUE(Hint->text().isEmpty()) << FromQ(Hint->text());
  MoveTo(OnHole + QPoint(1, 1));
  EXPECT_FALSE(HintShown()) << FromQ(Hint->text());
}

// A text (an item the mouse can drag) picked, the button pressed on it and
// held, still or already dragging, while Entf deletes it: the press or the
// drag goes with the item, the mouse moves and lets go over an empty
// drawing without the band or the item.
TEST_F(DrawingHint, APressOnAnItemGoesWithTheItem) {
  TKelmDoc* Doc = Form->GetDocument();
  for (const int Dragged : {0, 30}) {
    SCOPED_TRACE(Dragged);
    TItemBase* Text = Doc->CreateItem(TItemText::ClassItemId());
    ASSERT_NE(Text, nullptr);
    Text->SetAktPosition(TVektor{100, 100, 0});
    Doc->PostEdItem();
    Settle();
    ASSERT_TRUE(Text->IsDragable());
    TPoint S;
    ASSERT_TRUE(Form->GetRealWorld()->WorldToScreen({100, 100, 0}, S));
    const QPoint On = Form->PaintBox1()->mapTo(Form, QPoint(S.X, S.Y));
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, On);
    Settle();
    ASSERT_TRUE(Text->Selected());
    // Not a double click.
    QTest::mouseMove(Form->windowHandle(), On, QApplication::doubleClickInterval() + 50);
    QTest::mousePress(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, On);
    Settle();
    ASSERT_EQ(Form->Controller().MouseState, msPressed);
    if (Dragged) {
      QTest::mouseMove(Form->windowHandle(), On + QPoint(Dragged, 0));
      Settle();
      ASSERT_EQ(Form->Controller().MouseState, msDragging);
    }
    const Integer Count = Doc->ItemPlatte()->Elements().Count();
    QTest::keyClick(Form->ScrollBox(), Qt::Key_Delete);
    Settle();
    ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), Count - 1);
    EXPECT_EQ(Form->Controller().MouseState, msIdle);
    EXPECT_EQ(Form->Controller().DragItem, nullptr);
    EXPECT_FALSE(Form->Controller().RubberShown);
    QTest::mouseMove(Form->windowHandle(), On + QPoint(Dragged + 40, 20));
    QTest::mouseRelease(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, On + QPoint(Dragged + 40, 20));
    Settle();
    EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), Count - 1);
    // What the window shows is the drawing as painted anew.
    const QImage Shown = PictureOf(*Form->PaintBox1());
    Form->PaintBox1()->Invalidate();
    EXPECT_TRUE(Shown == PictureOf(*Form->PaintBox1()));
  }
}

// ------------------------------------------------------------ pop-up menu

TEST_F(ShippedWindows, TheDrawingsPopupMenuNamesEachCommandOnce) {
  TKelmoraForm* Form = KelmoraForm();
  Form->resize(1024, 700);
  Activate(Form);
  QMenu* Popup = Form->PopupMenu();
  Popup->popup(Form->PaintBox1()->mapToGlobal(QPoint(100, 100)));
  Settle();
  Keep(Popup->grab(), "popup_menu");
  std::vector<std::string> Texts;
  for (QAction* A : Popup->actions())
    if (A->isVisible()) Texts.push_back(FromQ(A->text()));
  EXPECT_EQ(Texts, (std::vector<std::string>{"Bearbeiten", "L\xF6schen", "Umdrehen", "aktivieren", "sperren",
                                             "Gruppieren", "Gruppe aufl\xF6sen", "Zoom Alles",
                                             "Vollbild-Modus", "Parameter"}));
  Popup->hide();
}

// ------------------------------------------------------------ hole-row form

TEST_F(ShippedWindows, ANewHoleRowShowsWhetherMarginOrCountIsGiven) {
  TKelmoraForm* Form = KelmoraForm();
  Form->resize(1024, 700);
  Activate(Form);
  TKelmDoc* Doc = Form->GetDocument();
  for (const char* Menu : {"MVertikaleLochreihe", "MHorizontaleLochreihe"}) {
    auto* New = Form->findChild<QAction*>(Menu);
    ASSERT_NE(New, nullptr) << Menu;
    New->trigger();
    Settle();
    auto* Row = dynamic_cast<TItemLochreihe*>(Doc->EdItem());
    ASSERT_NE(Row, nullptr) << Menu;
    auto* Margin = Form->findChild<QRadioButton*>("RbMargin");
    auto* Count = Form->findChild<QRadioButton*>("RbCount");
    ASSERT_TRUE(Margin && Count) << Menu;
    Keep(Form->PanelRight()->grab(), std::string("new_row_") + Menu);
    EXPECT_EQ(Count->isChecked(), Row->C_Count()) << Menu;
    EXPECT_EQ(Margin->isChecked(), !Row->C_Count()) << Menu;
    EXPECT_EQ(Form->findChild<TFormelField*>("FldCount")->isEnabled(), Row->C_Count()) << Menu;
    EXPECT_EQ(Form->findChild<TFormelField*>("FldMargin")->isEnabled(), !Row->C_Count()) << Menu;
    Form->Button("BtnEsc")->click();
    Settle();
  }
}

// ------------------------------------------------------------ settings dialog

TEST_F(ShippedWindows, TheSettingsDialogOpensOnAPageAndSpeaksEnglish) {
  TConfiguration Settings;
  Settings.show();
  Settle();
  // One machine: "Allgemein" is hidden, and so is "Verzeichnisse".
  QTabWidget* Pages = Settings.PageControl;
  ASSERT_FALSE(Pages->isTabVisible(0));
  ASSERT_TRUE(Pages->isTabVisible(Pages->currentIndex()));
  EXPECT_EQ(Pages->currentWidget()->objectName().toStdString(), "TabFarben");
  Keep(Settings.grab(), "settings_dialog");
  EXPECT_GT(Colours(Pages->currentWidget()->grab()), 10u);

  // The user picks English in the dialog's language box.
  Settings.LanguageBox->setCurrentText("English");
  Settle();
  Keep(Settings.grab(), "settings_dialog_english");
  EXPECT_EQ(FromQ(Settings.windowTitle()), "Configuration");
  EXPECT_EQ(FromQ(Settings.LbLanguage->text()), "Language :");
  EXPECT_EQ(FromQ(Settings.BtnSave->text()), "Save");
  EXPECT_EQ(FromQ(Settings.BtnAbort->text()), "Cancel");
  EXPECT_EQ(FromQ(Pages->tabText(Pages->currentIndex())), "Colours");
  // The colour page's groups and labels, found by the language file by
  // their names; "Horizontal :" and "Disabled :" are the same in English.
  const struct {
    const char* Name;
    const char* German;  // Windows-1252, as the form holds it
    const char* English;
  } Texts[] = {
      {"GrpMachines", " Maschinen ", " Machines "},
      {"GrpGrundplatte", " Grundplatte ", " Panel "},
      {"LbColor1", "Umrandung :", "Outline :"},
      {"LbColor2", "Oberfl\xE4" "che :", "Top face :"},
      {"LbColor3", "Seitenfl\xE4" "che :", "Side face :"},
      {"GrpFraesungen", " Fr\xE4" "sungen ", " Millings "},
      {"LbColor6", "Linien :", "Lines :"},
      {"LbColor8", "Startpunkt :", "Start point :"},
      {"LbColor9", "Nuten :", "Grooves :"},
      {"LbColor13", "Taschen :", "Pockets :"},
      {"GrpBemassung", " Bema\xDF" "ung ", " Dimensions "},
      {"LbColor4", "Ma\xDF" "linie :", "Dimension line :"},
      {"LbColor5", "Ma\xDF" "zahl :", "Dimension text :"},
      {"GrpBohrungen", " Bohrungen ", " Drillings "},
      {"LbColor10", "Vertikal : ", "Vertical : "},
      {"LbColor11", "Horizontal :", "Horizontal :"},
      {"GrpAllgemein", " Allgemein ", " General "},
      {"LbColor12", "Selektiert :", "Selected :"},
      {"LbColor16", "Fehler :", "Errors :"},
      {"LbColor0", "Hintergrund :", "Background :"},
      {"LbColor17", "Disabled :", "Disabled :"},
      {"GrpRaster", " Raster ", " Grid "},
      {"LbColor18", "Farbe 1", "Colour 1"},
      {"LbColor19", "Farbe 2", "Colour 2"},
  };
  auto TextOf = [&](const char* Name) -> std::string {
    if (auto* L = Settings.findChild<QLabel*>(Name)) return FromQ(L->text());
    if (auto* G = Settings.findChild<QGroupBox*>(Name)) return FromQ(G->title());
    return std::string("<no ") + Name + ">";
  };
  for (const auto& T : Texts) EXPECT_EQ(TextOf(T.Name), T.English) << T.Name;
  // Every label and group the user sees has a name to be found by.
  for (QWidget* W : Settings.findChildren<QWidget*>()) {
    auto* Label = qobject_cast<QLabel*>(W);
    auto* Group = qobject_cast<QGroupBox*>(W);
    if ((Label || Group) && W->isVisibleTo(&Settings)) {
      EXPECT_FALSE(W->objectName().isEmpty()) << FromQ(Label ? Label->text() : Group->title());
    }
  }
  Settings.LanguageBox->setCurrentText("Deutsch");
  Settle();
  EXPECT_EQ(FromQ(Settings.windowTitle()), "Konfiguration");
  EXPECT_EQ(FromQ(Settings.BtnAbort->text()), "Abbrechen");
  for (const auto& T : Texts) EXPECT_EQ(TextOf(T.Name), T.German) << T.Name;
}

// ------------------------------------------------------------ DXF reports

// The boxes the editor shows while it loads a drawing: each box's text, its
// frame, its OK and the screen it is on. Each box is looked at (and kept as
// Picture, scrolled to its end as Picture_end when its text scrolls) and
// closed with its OK.
struct TReportBox {
  std::string Text;
  QRect Box, Ok, Screen;
};

std::vector<TReportBox> LoadAndAnswerBoxes(TKelmoraForm& Form, const std::string& File,
                                           const std::string& Picture, std::vector<std::string>& Shown) {
  const Extended Factor = FDxfFactor;
  SetUiServices(std::make_unique<TQtUiServices>());
  std::vector<TReportBox> Seen;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* B = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!B) return;
    Settle();
    TReportBox R;
    R.Text = FromQ(B->text());
    R.Box = B->frameGeometry();
    if (QScreen* S = B->screen()) R.Screen = S->availableGeometry();
    QAbstractButton* Button = B->buttons().value(0);
    if (Button) R.Ok = QRect(Button->mapToGlobal(QPoint(0, 0)), Button->size());
    Keep(B->grab(), Picture);
    if (auto* Scroll = B->findChild<QScrollArea*>()) {
      Scroll->verticalScrollBar()->setValue(Scroll->verticalScrollBar()->maximum());
      Settle();
      Keep(B->grab(), Picture + "_end");
    }
    Seen.push_back(R);
    if (Button) Button->click();
    else B->reject();
  });
  Poll.start(20);
  Form.GetDocument()->LoadFromFile(File);
  // The callers count the boxes: none at all fails there.
  (void)WaitUntil([&] { return !Seen.empty(); });
  Poll.stop();
  Settle();
  SetUiServices(std::make_unique<RecordingUi>(Shown));
  FDxfFactor = Factor;
  Form.GetDocument()->SetModified(false);
  return Seen;
}

// A 472-byte drawing inserts a block 10,000 times with a scale other than 1:
// loaded in the editor, it makes one box of one line with the count, and
// the box's OK lies on the screen.
TEST_F(ShippedWindows, ARepeatedDxfReportMakesOneShortBox) {
  const std::string In = std::string(KL_TEST_DATA) + "/nvdxf/repeated-insert-reports.DXF";
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Activate(Form);
  const std::vector<TReportBox> Boxes = LoadAndAnswerBoxes(*Form, In, "dxf_repeated_report", Shown);
  ASSERT_EQ(Boxes.size(), 1u);
  const TReportBox& B = Boxes[0];
  EXPECT_EQ(B.Text, "TDxfInsert: INSERT of block \"Q\" ignored: only the scale 1 is supported (10000 mal)");
  EXPECT_TRUE(B.Screen.contains(B.Ok)) << B.Ok.y() << " " << B.Ok.height() << " in " << B.Screen.height();
  EXPECT_LT(B.Box.height(), 300);
}

// A drawing of 2,000 blocks, each inserted once at scale 2, makes 2,000
// different reports: loaded in the editor, it makes one box of the first 50
// and a line that counts the others. The box lies on the screen, its text
// scrolling, with its OK.
TEST_F(ShippedWindows, ManyDifferentDxfReportsMakeOneBoxOnTheScreen) {
  const fs::path In = fs::temp_directory_path() / ("kl_scaled_blocks_" + std::to_string(::getpid()) + ".DXF");
  {
    std::ofstream F(In, std::ios::binary);
    const std::string Text = ScaledInsertsDxf(2000);
    F.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  }
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Activate(Form);
  const std::vector<TReportBox> Boxes = LoadAndAnswerBoxes(*Form, In.string(), "dxf_many_reports", Shown);
  fs::remove(In);
  ASSERT_EQ(Boxes.size(), 1u);
  const TReportBox& B = Boxes[0];
  EXPECT_EQ(std::count(B.Text.begin(), B.Text.end(), '\n'), 50) << B.Text.substr(0, 300);
  EXPECT_EQ(B.Text.substr(0, B.Text.find('\n')),
            "TDxfInsert: INSERT of block \"B0\" ignored: only the scale 1 is supported");
  EXPECT_EQ(B.Text.substr(B.Text.rfind('\n') + 1), "\x85 und 1950 weitere Meldungen");
  EXPECT_TRUE(B.Screen.contains(B.Ok)) << B.Ok.y() << " " << B.Ok.height() << " in " << B.Screen.height();
  EXPECT_TRUE(B.Screen.contains(B.Box)) << B.Box.y() << " " << B.Box.height() << " in " << B.Screen.height();
}

// ------------------------------------------------------------ save question

// Esc on the question whether to save the changes answers it as
// "Abbrechen": the window stays open with its changes and nothing is
// written.
TEST_F(ShippedWindows, EscOnTheSaveQuestionCancelsTheClose) {
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Activate(Form);
  TKelmDoc* Doc = Form->GetDocument();
  const fs::path Door = Dir / "Tuer.LDF";
  const std::string Shipped = ReadBytes(Door);
  Doc->LoadFromFile(Door.string());
  Doc->SelectItem(Doc->ItemPlatte()->Elements().First());
  Form->Button("BtnDelete")->click();
  ASSERT_TRUE(Doc->Modified());
  SetUiServices(std::make_unique<TQtUiServices>());
  std::string Question, Buttons;
  bool Stayed = false;
  QTimer::singleShot(0, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(Box, nullptr);
    Question = FromQ(Box->text());
    for (QAbstractButton* B : Box->buttons()) Buttons += FromQ(B->text()) + " ";
    Keep(Box->grab(), "save_question");
    QTest::keyClick(Box, Qt::Key_Escape);
    if (!Box->isVisible()) return;
    // Still asking: answered with "Abbrechen" so that nothing is saved.
    Stayed = true;
    for (QAbstractButton* B : Box->buttons())
      if (FromQ(B->text()) == MsgDlgButtonText(mbCancel)) B->click();
  });
  Form->Button("BtnExit")->click();
  Settle();
  SetUiServices(std::make_unique<RecordingUi>(Shown));
  EXPECT_EQ(Question, TextLookup("save_changes"));
  EXPECT_EQ(Buttons, "&Ja &Nein Abbrechen ");
  EXPECT_FALSE(Stayed) << "Esc left the question open";
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->GetDocument(), Doc);
  EXPECT_TRUE(Doc->Modified());
  EXPECT_EQ(ReadBytes(Door), Shipped);
  Doc->SetModified(false);
}

// The door's handle pocket deleted with Entf and saved, then brought back
// with the undo button: the panel on screen is no longer the one saved, so
// "Datei > Beenden" asks, and "Ja" writes the door with its pocket again.
TEST_F(ShippedWindows, AnUndoAfterASaveAsksAtTheClose) {
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->resize(1024, 700);
  Activate(Form);
  const fs::path Door = Dir / "Tuer.LDF";
  Form->OpenFile(Door.string());
  TKelmDoc* Doc = Form->GetDocument();
  const auto Pockets = [](TKelmDoc& D) {
    Integer N = 0;
    for (const auto& E : D.ItemPlatte()->Elements().Nodes()) N += dynamic_cast<TItemRT*>(E.get()) != nullptr;
    return N;
  };
  const auto PocketsInTheFile = [&] {
    TKelmDoc Saved;
    Saved.LoadFromFile(Door.string());
    return Pockets(Saved);
  };
  ASSERT_EQ(Pockets(*Doc), 1);
  TItemBase* Pocket = nullptr;
  for (const auto& E : Doc->ItemPlatte()->Elements().Nodes())
    if (dynamic_cast<TItemRT*>(E.get())) Pocket = E.get();
  const auto Click = [&](QWidget* W) {
    ASSERT_TRUE(W->isVisible());
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, W->mapTo(Form, W->rect().center()));
    Settle();
  };
  Doc->SelectItem(Pocket);
  QTest::keyClick(Form->windowHandle(), Qt::Key_Delete);
  Settle();
  ASSERT_EQ(Pockets(*Doc), 0) << "Entf deleted nothing";
  Click(Form->Button("BtnSave"));
  ASSERT_FALSE(Doc->Modified());
  ASSERT_EQ(PocketsInTheFile(), 0);
  Click(Form->Button("BtnUndo"));
  ASSERT_EQ(Pockets(*Doc), 1) << "the undo brought nothing back";

  SetUiServices(std::make_unique<TQtUiServices>());
  TModalRescue Rescue;
  std::string Question;
  QTimer Answer;  // "Ja" with the mouse, once the question is on screen
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || !Box->windowHandle() || !Box->windowHandle()->isExposed()) return;
    Question = FromQ(Box->text());
    for (QAbstractButton* B : Box->buttons())
      if (FromQ(B->text()) == MsgDlgButtonText(mbYes))
        QTest::mouseClick(Box->windowHandle(), Qt::LeftButton, Qt::NoModifier, B->mapTo(Box, B->rect().center()));
    if (!Box->isVisible()) Answer.stop();
  });
  Answer.start(10);
  // Datei > Beenden, with the mouse.
  QMenuBar* Bar = Form->MainMenu();
  auto* File = Form->findChild<QMenu*>("MFile");
  auto* Exit = Form->findChild<QAction*>("MExit");
  ASSERT_NE(File, nullptr);
  ASSERT_NE(Exit, nullptr);
  QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    Bar->mapTo(Form, Bar->actionGeometry(File->menuAction()).center()));
  ASSERT_TRUE(WaitUntil([&] { return File->isVisible(); })) << "the menu did not open";
  QTest::mouseClick(File->windowHandle(), Qt::LeftButton, Qt::NoModifier, File->actionGeometry(Exit).center());
  Settle();
  SetUiServices(std::make_unique<RecordingUi>(Shown));
  EXPECT_EQ(Question, TextLookup("save_changes"));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Doc->Modified());
  EXPECT_EQ(PocketsInTheFile(), 1);
}

// ------------------------------------------------------------ file dialog

// A column of a file dialog (2 the type, 3 the date), by file name, once the
// dialog has read the folder.
// With Want, the wait is for that row's cell alone.
std::map<std::string, std::string> ColumnOf(QFileDialog& Dlg, int Column, const std::string& PictureName,
                                            const std::string& Want = "") {
  Dlg.setViewMode(QFileDialog::Detail);
  Dlg.setNameFilter("*");
  Dlg.resize(900, 500);
  Dlg.show();
  auto* View = Dlg.findChild<QTreeView*>("treeView");
  auto* Model = Dlg.findChild<QFileSystemModel*>();
  std::map<std::string, std::string> Types;
  if (!View || !Model) return Types;
  auto read = [&] {
    Types.clear();
    const QModelIndex Root = View->rootIndex();
    QAbstractItemModel* M = View->model();
    for (int R = 0; R < M->rowCount(Root); ++R)
      Types[FromQ(M->index(R, 0, Root).data().toString())] = FromQ(M->index(R, Column, Root).data().toString());
  };
  // The dialog reads the folder and the types on a thread of its own; the
  // callers compare what was read.
  (void)WaitUntil([&] {
    read();
    return Want.empty() ? Types.size() >= 3 && !Types.begin()->second.empty()
                        : Types.count(Want) && !Types.at(Want).empty();
  });
  Settle();
  read();
  Keep(Dlg.grab(), PictureName);
  Dlg.hide();
  return Types;
}

std::map<std::string, std::string> TypeColumn(QFileDialog& Dlg, const std::string& PictureName) {
  return ColumnOf(Dlg, 2, PictureName);
}

TEST_F(ShippedWindows, TheOpenDialogNamesTheFileTypesInTheProgramsLanguage) {
  struct {
    const char* Language;
    const char* Dxf;
    const char* Ldf;
  } const Cases[] = {
      {"Deutsch", "DXF-Vektorbild", "unbekannt"},
      {"English", "DXF vector image", "unknown"},
      {"Deutsch", "DXF-Vektorbild", "unbekannt"},
  };
  for (const auto& C : Cases) {
    ChangeFormLanguage(C.Language);
    TOwnerDrawOpenDialog Dlg;
    Dlg.setDirectory(QString::fromStdString(Dir.string()));
    const auto Types = TypeColumn(Dlg, std::string("open_dialog_") + C.Language);
    ASSERT_TRUE(Types.count("Fachboden.DXF")) << C.Language;
    EXPECT_EQ(Types.at("Fachboden.DXF"), C.Dxf) << C.Language;
    ASSERT_TRUE(Types.count("Tuer.LDF")) << C.Language;
    EXPECT_EQ(Types.at("Tuer.LDF"), C.Ldf) << C.Language;
  }
}

// The date column of every file dialog the program opens (open with and
// without preview, save, folder), run as the user meets them: Qt writes it
// by the system's locale unless the program's language is put in.
TEST_F(ShippedWindows, TheFileDialogsWriteDatesInTheProgramsLanguage) {
  // A file and a folder changed at a known time.
  const QDateTime Changed(QDate(2026, 12, 15), QTime(8, 5));
  fs::create_directory(Dir / "Platten");
  for (const char* Name : {"Tuer.LDF", "Platten"}) {
    utimbuf Times{};
    Times.actime = Times.modtime = static_cast<time_t>(Changed.toSecsSinceEpoch());
    ASSERT_EQ(utime((Dir / Name).c_str(), &Times), 0) << Name;
  }
  const QString StartDate = QLocale::system().toString(Changed, QLocale::ShortFormat);
  struct {
    const char* Language;
    QString Date;
  } const Languages[] = {
      {"Deutsch", "15.12.26 08:05"},
      {"English", StartDate},  // Qt's own language: as the system writes it
  };
  // Each of the program's dialogs, run until it shows the folder.
  const struct {
    const char* Name;
    const char* Row;
    std::function<void(IUiServices&)> Run;
  } Dialogs[] = {
      {"open", "Tuer.LDF", [&](IUiServices& Ui) {
         TFileDialogParams P;
         P.InitialDir = Dir.string();
         Ui.OpenFileDialog(P);
       }},
      {"save", "Tuer.LDF", [&](IUiServices& Ui) {
         TFileDialogParams P;
         P.InitialDir = Dir.string();
         Ui.SaveFileDialog(P);
       }},
      {"preview", "Tuer.LDF", [&](IUiServices& Ui) {
         TFileDialogParams P;
         P.InitialDir = Dir.string();
         TOpenPreview Preview;
         Ui.OpenPreviewDialog(P, Preview);
       }},
      {"folder", "Platten", [&](IUiServices& Ui) {
         std::string Folder = Dir.string();
         Ui.FolderDialog(Folder);
       }},
  };
  for (const auto& L : Languages) {
    ChangeFormLanguage(L.Language);
    for (const auto& D : Dialogs) {
      const std::string Name = std::string("file_dialog_") + D.Name + "_" + L.Language;
      std::map<std::string, std::string> Dates;
      bool Seen = false;
      // The dialog runs modally: it is read from a timer and closed.
      QTimer Poll;
      QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!Dlg || Seen) return;
        Seen = true;
        Poll.stop();
        Dates = ColumnOf(*Dlg, 3, Name, D.Row);
        Dlg->reject();
      });
      Poll.start(20);
      TQtUiServices Ui;
      D.Run(Ui);
      ASSERT_TRUE(Seen) << Name;
      ASSERT_TRUE(Dates.count(D.Row)) << Name;
      EXPECT_EQ(Dates.at(D.Row), FromQ(L.Date)) << Name;
    }
  }
  ChangeFormLanguage("Deutsch");
}

// ------------------------------------------------------------ job list grid

// The job list's grid shows its four rows whole, with the sideways scroll
// bar that a narrow window needs and without it in a wide one.
void ExpectFourRowsWhole() {
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  QTableWidget* Grid = Jobs->Grid();
  ASSERT_EQ(Grid->rowCount(), 4);
  // The columns are at least as wide as the settings give them, wider with
  // a wide font: too wide for 800 pixels. The wide window has room for
  // them at the machine's font.
  Jobs->resize(800, 600);
  Jobs->show();
  Settle();
  const int Wide = std::max(1400, Jobs->width() - Grid->viewport()->width() +
                                      Grid->horizontalHeader()->length() + 50);
  Jobs->hide();
  struct {
    QSize Size;
    bool ScrollBar;  // the columns are wider than the window
  } const Cases[] = {{{800, 600}, true}, {{Wide, 900}, false}, {{800, 600}, true}};
  for (const auto& C : Cases) {
    Jobs->resize(C.Size);
    Jobs->show();
    Settle();
    const std::string At = std::to_string(C.Size.width()) + " x " + std::to_string(C.Size.height());
    Keep(Jobs->grab(), "job_list_" + std::to_string(C.Size.width()));
    EXPECT_EQ(Grid->horizontalScrollBar()->isVisibleTo(Grid), C.ScrollBar) << At;
    EXPECT_FALSE(Grid->verticalScrollBar()->isVisibleTo(Grid)) << At;
    // Every row lies whole in the grid's client area, "B rechts" too, and
    // the panel leaves no room for a fifth.
    const QRect Client = Grid->viewport()->rect();
    for (int R = 0; R < 4; ++R) {
      const QRect Row(0, Grid->rowViewportPosition(R), 10, Grid->rowHeight(R));
      EXPECT_TRUE(Client.contains(Row)) << At << ": row " << R + 1 << " "
                                        << FromQ(Grid->item(R, 0)->text());
    }
    EXPECT_EQ(Client.height(), Grid->rowViewportPosition(3) + Grid->rowHeight(3)) << At;
    Jobs->hide();
  }
}

// ------------------------------------------------------------ window places

// The user puts the job list's window and the editor's window (restored
// down) somewhere; ten starts of the program later they are still there.
// Offscreen windows have a frame, so a place stored as the inside and put
// back as the frame (or the other way round) creeps by the frame at every
// start, as it does by the title bar on a desktop.
TEST_F(ShippedWindows, TenStartsLeaveTheWindowsWhereTheUserPutThem) {
  const auto Place = [](const QRect& R) {
    return std::to_string(R.x()) + "," + std::to_string(R.y()) + " " + std::to_string(R.width()) + "x" +
           std::to_string(R.height());
  };
  struct Case {
    const char* Window;
    std::function<QWidget*()> Get;
  };
  const Case Cases[] = {{"job list", [] { return Windows().JobListForm; }},
                        {"editor", [] { return static_cast<QWidget*>(KelmoraForm()); }}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Window);
    QWidget* W = C.Get();
    ASSERT_NE(W, nullptr);
    // As "Jobliste" and "Grafik-Editor" show it.
    ShowFormOnScreen(W);
    Settle();
    W->move(137, 91);  // where the user dragged its title bar
    Settle();
    const QRect Frame = W->frameGeometry();
    ASSERT_EQ(Frame.topLeft(), QPoint(137, 91));
    ASSERT_NE(Frame.topLeft(), W->geometry().topLeft()) << "no window frame to tell the places apart";
    for (int Start = 1; Start <= 10; ++Start) {
      Shell->Stop();
      Shell.reset();
      SystemRec = TSystemRec();
      PanelRec = TPanelRec();
      Shell = std::make_unique<TApplicationShell>(TEdition{"Kelmora", "", nullptr});
      Shell->Start();
      W = C.Get();
      ASSERT_NE(W, nullptr);
      ShowFormOnScreen(W);
      Settle();
      ASSERT_EQ(Place(W->frameGeometry()), Place(Frame)) << "start " << Start;
    }
    Keep(W->grab(), std::string("place_") + C.Window);
    W->hide();
  }
}

// The program running as the first start, to which a second start in the
// same runtime folder hands over.
class HandOver : public ShippedWindows {
protected:
  void SetUp() override {
    ShippedWindows::SetUp();
    ASSERT_TRUE(Runtime.IsValid());
    First = std::make_unique<TPrevInstance>("Kelmora");
    ASSERT_TRUE(First->IsFirstInstance());
    Editor = KelmoraForm();
    ASSERT_NE(Editor, nullptr);
  }
  void TearDown() override {
    First.reset();
    ShippedWindows::TearDown();
  }
  static void SecondStart() {
    TPrevInstance Second("Kelmora");
    ASSERT_FALSE(Second.IsFirstInstance());
    ASSERT_TRUE(Second.Forward(ForwardedCommandLine({"Kelmora"})));
  }

  ScopedRuntimeFolder Runtime;
  std::unique_ptr<TPrevInstance> First;
  TKelmoraForm* Editor = nullptr;
};

// The editor, minimised by the window manager (which keeps the state it
// had, as X11 reports it), comes back as it was when the program is started
// again: maximised stays maximised, a window the user placed keeps its
// place and size.
TEST_F(HandOver, ASecondStartBringsTheMinimisedEditorBackAsItWas) {
  const std::function<void()> Shows[] = {[this] { Editor->showMaximized(); },
                                         [this] {
                                           Editor->showNormal();
                                           Editor->setGeometry(137, 91, 900, 600);
                                         }};
  for (const auto& Show : Shows) {
    Show();
    ASSERT_TRUE(WaitUntil([&] { return Editor->isActiveWindow(); }));
    const Qt::WindowStates Before = Editor->windowState() & ~Qt::WindowActive;
    const QRect Place = Editor->geometry();
    SCOPED_TRACE(Before & Qt::WindowMaximized ? "maximised" : "normal");
    Editor->setWindowState(Editor->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(WaitUntil([&] { return Editor->isMinimized(); }));

    SecondStart();
    ASSERT_TRUE(WaitUntil([&] { return !Editor->isMinimized() && Editor->isActiveWindow(); }));
    Settle();
    EXPECT_EQ(Editor->windowState() & ~Qt::WindowActive, Before);
    EXPECT_EQ(Editor->geometry(), Place);
    Keep(Editor->grab(), Before & Qt::WindowMaximized ? "handed_over_maximised" : "handed_over_normal");
  }
  Editor->hide();
}

// With the job list open beside the editor, a second start and the
// program's own ways to a window bring every minimised window back as it
// was, and the window to work in to the front: a modal dialog, else the one
// the user used last. The focus that the window system hands to the job
// list when the editor is minimised is no use of the job list.
TEST_F(HandOver, MinimisedWindowsComeBackAsTheyWereBesideTheJobList) {
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  Jobs->SetAutoGenerate(false);
  QWidget Elsewhere;  // stands for another program's window
  Elsewhere.setGeometry(20, 20, 200, 100);
  QDialog Dialog(Editor);
  Dialog.setWindowModality(Qt::ApplicationModal);
  Dialog.resize(300, 200);
  QDialog Box(Jobs);  // a box of the job list, answered and gone
  Box.resize(300, 200);

  // The user works in W: a key as the window system sends it, or a click.
  // The editor takes Delete before its widgets see it, as it takes its
  // command keys; with nothing selected it only marks the panel changed.
  const auto Use = [&](QWidget* W) {
    Activate(W);
    if (W == Editor) {
      QTest::keyClick(W->windowHandle(), Qt::Key_Delete);
      Editor->GetDocument()->SetModified(false);
    } else if (W == Jobs)
      QTest::keyClick(W->windowHandle(), Qt::Key_Shift);
    else
      QTest::mouseClick(W->windowHandle(), Qt::LeftButton, {}, W->rect().center());
  };
  const auto OpenRowPanel = [&] {
    Jobs->NewJobList();
    Jobs->ApplyCellEdit(1, 1, (Dir / "Boden.LDF").string());
    Jobs->EditRowDocument(Jobs->GetRowDocument(1));
  };
  struct Case {
    const char* Name;
    std::vector<QWidget*> Used;  // in this order
    std::vector<QWidget*> Minimised;
    QWidget* Focused;  // what the window system activates then
    std::function<void()> Do;
    QWidget* Front;
  };
  const Case Cases[] = {
      {"the editor minimised, a second start", {Editor}, {Editor}, Jobs, SecondStart, Editor},
      {"both minimised, the job list used last", {Editor, Jobs}, {Editor, Jobs}, &Elsewhere, SecondStart,
       Jobs},
      {"both minimised, the editor used last", {Jobs, Editor}, {Editor, Jobs}, &Elsewhere, SecondStart,
       Editor},
      {"both minimised, a box of the job list answered last", {Editor, Jobs, &Box}, {Editor, Jobs},
       &Elsewhere, SecondStart, Jobs},
      {"a modal dialog over the minimised editor", {&Dialog}, {Editor, &Dialog}, Jobs, SecondStart,
       &Dialog},
      {"Bereich > Jobliste with the job list minimised", {Editor}, {Jobs}, Editor,
       [&] { Editor->findChild<QAction*>("MJobList")->trigger(); }, Jobs},
      {"the job list's way back to the minimised editor", {Jobs}, {Editor}, Jobs,
       [&] { Jobs->SoftKeyButton(0, 1)->click(); }, Editor},
      {"a row's panel opened while the editor is minimised", {Jobs}, {Editor}, Jobs, OpenRowPanel,
       Editor},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Editor->showNormal();
    Editor->setGeometry(137, 91, 900, 600);
    Jobs->showMaximized();
    if (C.Front == &Dialog) Dialog.show();
    Settle();
    std::vector<std::pair<Qt::WindowStates, QRect>> Before;
    const std::vector<QWidget*> Open = {Editor, Jobs};
    for (QWidget* W : Open) Before.emplace_back(W->windowState() & ~Qt::WindowActive, W->geometry());
    for (QWidget* W : C.Used) Use(W);
    Box.hide();
    for (QWidget* W : C.Minimised) W->setWindowState(W->windowState() | Qt::WindowMinimized);
    Activate(C.Focused);
    ASSERT_TRUE(WaitUntil([&] { return C.Minimised.back()->isMinimized() && C.Focused->isActiveWindow(); }));

    C.Do();
    const auto Name = [](QWidget* W) { return W ? W->objectName().toStdString() : "none"; };
    ASSERT_TRUE(WaitUntil([&] {
      return C.Front->isActiveWindow() && !Editor->isMinimized() && !Jobs->isMinimized();
    })) << "active: " << Name(QApplication::activeWindow()) << ", used last: " << Name(LastUsedWindow());
    Settle();
    EXPECT_TRUE(C.Front->isActiveWindow());
    for (std::size_t I = 0; I < Open.size(); ++I) {
      EXPECT_EQ(Open[I]->windowState() & ~Qt::WindowActive, Before[I].first) << Name(Open[I]);
      EXPECT_EQ(Open[I]->geometry(), Before[I].second) << Name(Open[I]);
    }
    Keep(C.Front->grab(), "front_" + std::to_string(&C - Cases));
    // The windows the program keeps hidden stay hidden.
    for (TKoordinatenBase* K : Windows().Koordinaten) EXPECT_TRUE(!K || !K->isVisible());
    EXPECT_FALSE(AktuellWindow(TAktuellKind::Aktuell)->isVisible());
    Dialog.hide();
    Elsewhere.hide();
  }
  Jobs->NewJobList();  // ends the edit of the row's panel

  // A job list closed while minimised stays closed.
  Jobs->setWindowState(Jobs->windowState() | Qt::WindowMinimized);
  Jobs->hide();
  Editor->setWindowState(Editor->windowState() | Qt::WindowMinimized);
  SecondStart();
  ASSERT_TRUE(WaitUntil([&] { return !Editor->isMinimized() && Editor->isActiveWindow(); }));
  EXPECT_FALSE(Jobs->isVisible());
  Editor->hide();
}

TEST_F(ShippedWindows, TheJobListShowsItsFourRowsWhole) { ExpectFourRowsWhole(); }

// A machine whose font is larger than the default, from the start: the
// heading bar's least column width grows with it beyond the narrow
// columns' own, and the info column still takes only the room left.
class LargerFont : public ShippedWindows {
protected:
  void SetUp() override {
    App();
    Saved = QApplication::font();
    QFont Larger = Saved;
    Larger.setPointSizeF(Saved.pointSizeF() + 2);
    QApplication::setFont(Larger);
    ShippedWindows::SetUp();
  }
  void TearDown() override {
    ShippedWindows::TearDown();
    QApplication::setFont(Saved);
  }
  QFont Saved;
};

TEST_F(LargerFont, TheJobListShowsItsFourRowsWhole) { ExpectFourRowsWhole(); }

}  // namespace
}  // namespace kl::test

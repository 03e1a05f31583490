// The editor's and the job list's windows and dialogs on the shipped
// installation, shown offscreen as a new user meets them. With
// KL_TEST_PICTURES naming a folder, the pictures the tests look at are
// saved there as PNG files.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include "document/KelmDocs.h"
#include "editor/FormelField.h"
#include "editor/Fncini.h"
#include "editor/HoleForms.h"
#include "editor/Main.h"
#include "editor/MultLang.h"
#include "editor/OwnerDrawOpenDialog.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "geometry/Realwrld.h"
#include "items/TypeBohr.h"
#include "joblist/JobListRows.h"
#include "joblist/JobLists.h"
#include "tests/programs/Installation.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Saves the picture for a look when KL_TEST_PICTURES names a folder.
void Keep(const QPixmap& Picture, const std::string& Name) {
  if (const char* Dir = std::getenv("KL_TEST_PICTURES"))
    Picture.save(QString::fromStdString((fs::path(Dir) / (Name + ".png")).string()));
}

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
  Settings.LanguageBox->setCurrentText("Deutsch");
  Settle();
  EXPECT_EQ(FromQ(Settings.windowTitle()), "Konfiguration");
  EXPECT_EQ(FromQ(Settings.BtnAbort->text()), "Abbrechen");
}

// ------------------------------------------------------------ file dialog

// The type column of the open dialog, by file name, once the dialog has
// read the folder.
std::map<std::string, std::string> TypeColumn(TOwnerDrawOpenDialog& Dlg, const std::string& PictureName) {
  Dlg.setViewMode(QFileDialog::Detail);
  Dlg.setNameFilter("*");
  Dlg.resize(900, 500);
  Dlg.show();
  auto* View = Dlg.findChild<QTreeView*>("treeView");
  auto* Model = Dlg.findChild<QFileSystemModel*>();
  std::map<std::string, std::string> Types;
  if (!View || !Model) return Types;
  QElapsedTimer Clock;
  Clock.start();
  auto read = [&] {
    Types.clear();
    const QModelIndex Root = View->rootIndex();
    QAbstractItemModel* M = View->model();
    for (int R = 0; R < M->rowCount(Root); ++R)
      Types[FromQ(M->index(R, 0, Root).data().toString())] = FromQ(M->index(R, 2, Root).data().toString());
  };
  // The dialog reads the folder and the types on a thread of its own.
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    read();
  } while ((Types.size() < 3 || Types.begin()->second.empty()) && Clock.elapsed() < 20000);
  Settle();
  read();
  Keep(Dlg.grab(), PictureName);
  Dlg.hide();
  return Types;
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

// ------------------------------------------------------------ job list grid

TEST_F(ShippedWindows, TheJobListShowsItsFourRowsWhole) {
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  QTableWidget* Grid = Jobs->Grid();
  ASSERT_EQ(Grid->rowCount(), 4);
  struct {
    QSize Size;
    bool ScrollBar;  // the columns are wider than the window
  } const Cases[] = {{{800, 600}, true}, {{1400, 900}, false}, {{800, 600}, true}};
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

}  // namespace
}  // namespace kl::test

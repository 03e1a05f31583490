// Every form and dialog of the programs, shown offscreen at the default
// font: no text of a label, button, group box or table heading is wider
// than its control, and no control lies outside its parent.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>
#include "config_editor/Feditcfg.h"
#include "config_editor/Fglbpara.h"
#include "config_editor/Fplaceed.h"
#include "config_editor/Ftooled.h"
#include "document/KelmDocs.h"
#include "editor/Aktuell.h"
#include "editor/BaseForm.h"
#include "editor/Calculator.h"
#include "editor/EditUserBtn.h"
#include "editor/FBackup.h"
#include "editor/FRestore.h"
#include "editor/Finfo.h"
#include "editor/Fncini.h"
#include "editor/Koordinaten.h"
#include "editor/Main.h"
#include "editor/PanelParams.h"
#include "editor/PickBase.h"
#include "editor/QtStrings.h"
#include "editor/ShowPic.h"
#include "editor/WinRegistry.h"
#include "items/TypeBase.h"
#include "joblist/FMessageWnd.h"
#include "joblist/JobLists.h"
#include "joblist/PwdDialog.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "migration/MainForm.h"
#include "programs/TransferView.h"
#include "tests/programs/Installation.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

// Measures the widgets of shown windows and reports, as lines of text, what a user would see cut
// off, overlapping or outside its parent. Faults walks the visible descendants of a window and
// gathers what Shortfall, ClippedHeadings and ClippedHeadingCells find, each line led by the
// widget's path; ExpectFits shows a window, lets it settle and expects that list to be empty.
// Geometry means something only after the layouts have run, so showing and settling come before
// measuring. One test feeds the rules a form with known faults, the others run them over the
// program's own windows.
QString Plain(QString S) {
  // An escaped "&&" is parked as character 1 while the single shortcut marks are removed, and
  // comes back as one "&": "A && &B" is measured as "A & B". Removing the marks first would lose
  // the escaped one too.
  S.replace(QStringLiteral("&&"), QChar(1));
  S.remove(QChar('&'));
  S.replace(QChar(1), QChar('&'));
  return S;
}

int TextWidth(const QFontMetrics& Fm, const QString& S) {
  int w = 0;
  // Lines stand below each other, so the widest one decides, not their sum; an empty text gives 0.
  for (const QString& line : Plain(S).split('\n')) w = std::max(w, Fm.horizontalAdvance(line));
  return w;
}

// Names from the window down to W, such as "form/BtnEdge1"; a widget without an object name
// appears under its class name. The walk ends at the first window, so the owner of a dialog is not
// part of the path.
std::string PathOf(const QWidget* W) {
  std::string p;
  for (const QWidget* w = W; w; w = w->parentWidget()) {
    const std::string name =
        w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    p = p.empty() ? name : name + "/" + p;
    if (w->isWindow()) break;
  }
  return p;
}

// The content of a scroll area may be larger than the area: it scrolls.
bool InScrolledContent(const QWidget* W) {
  // The content widget is a child of the viewport, which is a child of the area. Only that widget
  // is excused; controls deeper inside are still held against their own parent.
  const QWidget* p = W->parentWidget();
  auto* area = p ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
  return area && area->viewport() == p;
}

// How much narrower the control is than its text needs; 0 when it fits.
int Shortfall(QWidget* W) {
  const QFontMetrics fm = W->fontMetrics();
  QStyle* style = W->style();
  if (auto* l = qobject_cast<QLabel*>(W)) {
    // A wrapped label continues on further lines and rich text carries markup in its string, so
    // the width of the raw text says nothing about either.
    if (l->text().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text())) return 0;
    // contentsRect() leaves out the frame but not the label's margin, which is taken off on both
    // sides.
    const int room = l->contentsRect().width() - 2 * l->margin();
    return std::max(0, TextWidth(fm, l->text()) - room);
  }
  if (auto* b = qobject_cast<QCheckBox*>(W)) {
    if (b->text().isEmpty()) return 0;
    // Indicator, gap and text stand in a row: with 16 + 6 + 60 pixels the box needs 82, and at a
    // width of 40 the result is 42.
    const int need = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b) +
                     TextWidth(fm, b->text());
    return std::max(0, need - b->width());
  }
  if (auto* b = qobject_cast<QRadioButton*>(W)) {
    if (b->text().isEmpty()) return 0;
    const int need = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                     style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) +
                     TextWidth(fm, b->text());
    return std::max(0, need - b->width());
  }
  if (auto* b = qobject_cast<QPushButton*>(W)) {
    if (b->text().isEmpty()) return 0;
    // Border and padding are the style's affair, so the style is asked for the room inside, with
    // an option that describes this button as it is now.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const int room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    // An icon takes its own width and 4 pixels of gap from the room for the text.
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return std::max(0, TextWidth(fm, b->text()) + icon - room);
  }
  if (auto* b = qobject_cast<QToolButton*>(W)) {
    // An icon-only button without an icon shows its text after all, so it is measured like a text
    // button.
    const bool textShown = b->toolButtonStyle() != Qt::ToolButtonIconOnly || b->icon().isNull();
    if (b->text().isEmpty() || !textShown || b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
      return 0;
    const int icon = b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !b->icon().isNull()
                         ? b->iconSize().width() + 4
                         : 0;
    // Here the room is the whole width of the button with 4 pixels kept back.
    return std::max(0, TextWidth(fm, b->text()) + icon + 4 - b->width());
  }
  if (auto* g = qobject_cast<QGroupBox*>(W)) {
    if (g->title().isEmpty()) return 0;
    // A checkable group box draws its indicator before the title, which then needs that much more
    // width.
    const int box = g->isCheckable() ? style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, g) + 4 : 0;
    return std::max(0, TextWidth(fm, g->title()) + box + 8 - g->width());
  }
  // Other kinds of widget count as fitting; headers and table cells are measured by functions of
  // their own.
  return 0;
}

// Headings narrower than their text, or beyond a view that cannot scroll
// to them.
std::vector<std::string> ClippedHeadings(QHeaderView* H) {
  std::vector<std::string> r;
  if (H->orientation() != Qt::Horizontal || !H->model()) return r;
  auto* view = qobject_cast<QAbstractScrollArea*>(H->parentWidget());
  const bool fixed = view && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
  const int margin = H->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, H);
  const QFontMetrics fm = H->fontMetrics();
  for (int i = 0; i < H->count(); ++i) {
    if (H->isSectionHidden(i)) continue;
    const QString text = H->model()->headerData(i, Qt::Horizontal).toString();
    const int size = H->sectionSize(i);
    // The text is checked first, so a heading gets one report at most. The second check allows one
    // pixel: in a header 200 wide, a section that starts at 150 passes with a width of 51 and is
    // reported with 52.
    if (!text.isEmpty() && fm.horizontalAdvance(text) + 2 * margin > size)
      r.push_back("heading \"" + FromQ(text) + "\" " + std::to_string(size) + " wide");
    else if (fixed && H->sectionViewportPosition(i) + size > H->width() + 1)
      r.push_back("heading " + std::to_string(i) + " \"" + FromQ(text) + "\" beyond the view");
  }
  return r;
}

// Cells the user cannot edit head their rows (the job list's stop names):
// they show whole like the headings.
std::vector<std::string> ClippedHeadingCells(QTableWidget* T) {
  std::vector<std::string> r;
  // The item's text margins and the grid line.
  const int margin = 2 * (T->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, T) + 1) +
                     (T->showGrid() ? 1 : 0);
  for (int row = 0; row < T->rowCount(); ++row)
    for (int col = 0; col < T->columnCount(); ++col) {
      QTableWidgetItem* it = T->item(row, col);
      // Cells that were never filled have no item. Editable cells are left out because their
      // content may be longer than the column, and a hidden column has no width to measure
      // against.
      if (!it || it->text().isEmpty() || (it->flags() & Qt::ItemIsEditable) || T->isColumnHidden(col))
        continue;
      if (T->fontMetrics().horizontalAdvance(it->text()) + margin > T->columnWidth(col))
        r.push_back("cell \"" + FromQ(it->text()) + "\" " + std::to_string(T->columnWidth(col)) + " wide");
    }
  return r;
}

// A button or label that shows a text.
bool HasText(QWidget* W) {
  if (auto* l = qobject_cast<QLabel*>(W)) return !l->text().isEmpty();
  // QAbstractButton takes in push buttons, tool buttons, check boxes and radio buttons.
  if (auto* b = qobject_cast<QAbstractButton*>(W)) return !b->text().isEmpty();
  return false;
}

// Every fault of the window W as it is shown now.
std::vector<std::string> Faults(QWidget* W) {
  std::vector<std::string> r;
  for (QWidget* w : W->findChildren<QWidget*>()) {
    // isVisibleTo(W) leaves out what stays hidden while W is shown, such as the tab pages behind
    // the current one; windows of their own are not part of W's surface.
    if (w->isWindow() || !w->isVisibleTo(W)) continue;
    QWidget* p = w->parentWidget();
    // A widget without a size shows nothing and cannot stick out.
    if (p && !w->geometry().isEmpty() && !InScrolledContent(w) && !p->rect().contains(w->geometry()))
      r.push_back(PathOf(w) + " lies outside its parent");
    // Only siblings share coordinates, so only they are compared. The order in the parent's child
    // list makes each pair count once, reported under the earlier one.
    if (HasText(w) && p)
      for (QWidget* sibling : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sibling != w && sibling->isVisibleTo(W) && HasText(sibling) &&
            p->children().indexOf(w) < p->children().indexOf(sibling)) {
          // Controls that touch or share a one-pixel edge pass; the overlap has to be at least 2
          // pixels in both directions.
          const QRect both = w->geometry() & sibling->geometry();
          if (both.width() > 1 && both.height() > 1)
            r.push_back(PathOf(w) + " and " + PathOf(sibling) + " cover each other");
        }
    if (const int s = Shortfall(w))
      r.push_back(PathOf(w) + " clips its text by " + std::to_string(s) + " pixels");
    if (auto* h = qobject_cast<QHeaderView*>(w))
      for (const std::string& f : ClippedHeadings(h)) r.push_back(PathOf(w) + ": " + f);
    if (auto* t = qobject_cast<QTableWidget*>(w))
      for (const std::string& f : ClippedHeadingCells(t)) r.push_back(PathOf(w) + ": " + f);
  }
  return r;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string s;
  for (const std::string& l : Lines) s += l + "\n";
  return s;
}

// Shows W (at its own size, or at Size), lets the layouts run and checks.
void ExpectFits(QWidget* W, QSize Size = {}) {
  // A default QSize is -1 by -1 and therefore not valid, so W keeps its own size.
  if (Size.isValid()) W->resize(Size);
  W->show();
  Settle();
  const std::vector<std::string> f = Faults(W);
  EXPECT_TRUE(f.empty()) << PathOf(W) << " at " << W->width() << " x " << W->height() << ":\n"
                         << Joined(f);
  // EXPECT_TRUE does not leave the function, so the window is hidden again after a fault too.
  W->hide();
}

// Gives these tests a suite name of their own; the setup is that of Installation, unchanged.
class FormsFit : public Installation {};

// The rules themselves: what a user sees cut off is found.
TEST(FormFaults, ClippedTextsAndControlsOutsideTheirParentAreFound) {
  // This test runs without the installation fixture, and Qt needs its application object before
  // the first widget is made.
  App();
  QWidget form;
  form.setObjectName("form");
  form.resize(300, 200);
  auto* stop = new QToolButton(&form);
  stop->setObjectName("BtnEdge1");
  stop->setText("A links");
  stop->setGeometry(10, 10, 20, 20);
  auto* label = new QLabel("Schnittgeschwindigkeit :", &form);
  label->setObjectName("LbCuttingSpeed");
  label->setGeometry(10, 40, 30, 20);
  auto* box = new QGroupBox(" Anschlag ", &form);
  box->setObjectName("GrpEdge");
  // Reaches to 350 by 250 in a form of 300 by 200. The title has room in 100 pixels, so the
  // position is the only fault expected here.
  box->setGeometry(250, 150, 100, 100);
  auto* check = new QCheckBox("Automatik", &form);
  check->setObjectName("ChkAutomatik");
  check->setGeometry(10, 70, 40, 20);
  auto* grid = new QTableWidget(1, 2, &form);
  grid->setObjectName("Grid");
  grid->setGeometry(100, 10, 150, 80);
  // The style's least column width grows with the font: the column is to
  // stay narrower than the stop's name at any font.
  grid->horizontalHeader()->setMinimumSectionSize(1);
  grid->setColumnWidth(0, 28);
  auto* stopName = new QTableWidgetItem("A links");
  // Without the editable flag the cell counts as a row heading and is checked. The longer text
  // beside it stays editable and must not be reported.
  stopName->setFlags(stopName->flags() & ~Qt::ItemIsEditable);
  grid->setItem(0, 0, stopName);
  grid->setItem(0, 1, new QTableWidgetItem("a file name longer than its column"));
  auto* near = new QToolButton(&form);
  near->setObjectName("BtnEdge2");
  near->setText("A");
  // Covers BtnEdge1 from 20 to 29, an overlap of 10 pixels. Its one letter has to fit, so that the
  // overlap is its only fault.
  near->setGeometry(20, 10, 20, 20);
  // A control without a fault, which must not appear in the list.
  auto* fits = new QPushButton("OK", &form);
  fits->setObjectName("BtnOK");
  fits->setGeometry(10, 100, 80, 30);
  form.show();
  Settle();
  // The list follows the order in which the children were made, and for one widget the overlap
  // comes before the clipped text. The pixel counts depend on the font, so they are taken from
  // Shortfall.
  EXPECT_EQ(Faults(&form), (std::vector<std::string>{
                               "form/BtnEdge1 and form/BtnEdge2 cover each other",
                               "form/BtnEdge1 clips its text by " + std::to_string(Shortfall(stop)) + " pixels",
                               "form/LbCuttingSpeed clips its text by " + std::to_string(Shortfall(label)) + " pixels",
                               "form/GrpEdge lies outside its parent",
                               "form/ChkAutomatik clips its text by " + std::to_string(Shortfall(check)) + " pixels",
                               "form/Grid: cell \"A links\" 28 wide"}));
  EXPECT_GT(Shortfall(stop), 0);
  EXPECT_GT(Shortfall(label), 0);
  EXPECT_GT(Shortfall(check), 0);
}

TEST_F(FormsFit, TheEditorWindowAtTheUsualScreenSizes) {
  for (const QSize size : {QSize(1024, 700), QSize(1600, 1000)}) ExpectFits(KelmoraForm(), size);
}

TEST_F(FormsFit, EveryItemPropertyFormInTheEditorWindow) {
  TKelmoraForm* editor = KelmoraForm();
  TKelmDoc* doc = editor->GetDocument();
  ASSERT_NE(doc, nullptr);
  editor->resize(1600, 1000);
  editor->show();
  // Counts the forms really checked; the lower bound at the end keeps the test from passing when
  // the loop skips nearly everything.
  int forms = 0;
  for (Integer id = 0; id < 256; ++id) {
    // Not every number in the range has a registered item type.
    if (!GetItemRegistry().GetItemClass(id)) continue;
    try {
      FindItemForm(id);
    } catch (const std::exception&) {
      // An exception from FindItemForm is taken to mean that the type has no form to check.
      continue;
    }
    // As the item menus do: a new item of the type, edited at once.
    doc->CreateItem(id);
    // Without an edited item the check below would measure the editor without the form.
    ASSERT_NE(doc->EdItem(), nullptr) << id;
    Settle();
    const std::vector<std::string> f = Faults(editor);
    EXPECT_TRUE(f.empty()) << "form of item type " << id << ":\n" << Joined(f);
    // Ends the editing before the next type is created, so each form is measured by itself.
    doc->CancelEdItem();
    Settle();
    ++forms;
  }
  EXPECT_GE(forms, 19);
  editor->hide();
}

TEST_F(FormsFit, TheEditorsDialogsAndWindows) {
  TKelmDoc* doc = KelmoraForm()->GetDocument();
  {
    TPanelParams params;
    params.Load(doc, false);
    params.FormShow();
    ExpectFits(&params);
    // The pages behind the current one are hidden and not measured, so pages 0 to 3 are brought to
    // the front one after the other.
    for (Integer page = 0; page < 4; ++page) {
      params.SelectPage(page);
      ExpectFits(&params);
    }
    params.Finish();
  }
  for (TAktuellKind kind : {TAktuellKind::Aktuell, TAktuellKind::Start, TAktuellKind::Abstand,
                            TAktuellKind::Radius, TAktuellKind::KonEl, TAktuellKind::Bohrung})
    ExpectFits(AktuellWindow(kind));
  // These windows belong to the program and are only shown and hidden here; the dialogs below are
  // local, each destroyed at the end of its block before the next is made.
  for (TKoordinatenBase* k : Windows().Koordinaten) ExpectFits(k);
  {
    TConfiguration settings;
    ExpectFits(&settings);
  }
  {
    TAboutBox about;
    ExpectFits(&about);
  }
  {
    TEditUserBtn userButton;
    ExpectFits(&userButton);
  }
  {
    TFormBackup backup;
    ExpectFits(&backup);
  }
  {
    TFormRestore restore;
    ExpectFits(&restore);
  }
  {
    TCalculatorDlg calculator(nullptr, 3);
    ExpectFits(&calculator);
  }
  ExpectFits(Windows().ShowPic);
}

// On a machine whose font is larger than the default the file list's last
// heading needs more room than the list leaves it: it takes its width, and
// the list scrolls.
TEST_F(FormsFit, TheRestoreDialogShowsItsHeadingsWholeAtALargerFont) {
  const QFont Saved = QApplication::font();
  QFont Larger = Saved;
  Larger.setPointSizeF(Saved.pointSizeF() + 2);
  QApplication::setFont(Larger);
  {
    // Made after the font was changed, so its widgets are built with the larger one.
    TFormRestore restore;
    ExpectFits(&restore);
  }
  // The application's font outlasts the test and would change the measurements of later ones. A
  // fault found above does not skip this line, since ExpectFits only notes it.
  QApplication::setFont(Saved);
}

TEST_F(FormsFit, TheJobListAndItsDialogs) {
  auto* jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(jobs, nullptr);
  // Both parts are opened first, because the widths compared below include the table and the
  // browser.
  jobs->ShowPlaceUse(true);
  jobs->ShowFileSelect(true);
  // At every size the table view and the file browser share the whole
  // width beside the panels at the sides, and the browser keeps its least
  // width.
  QWidget* client = jobs->findChild<QWidget*>("Splitter2");
  QWidget* table = jobs->findChild<QWidget*>("PbMain");
  QWidget* browser = jobs->findChild<QWidget*>("PnlFileSelect");
  ASSERT_TRUE(client && table && browser);
  for (const bool info : {false, true}) {
    jobs->ShowAdditionalInfo(info);
    for (const QSize size : {QSize(640, 480), QSize(800, 600), QSize(1600, 1000)}) {
      ExpectFits(jobs, size);
      // ExpectFits has hidden the window again; it is shown once more so that the widths are read
      // from a laid out window.
      jobs->show();
      Settle();
      QWidget* main = client->parentWidget();
      const int side = info ? jobs->findChild<QWidget*>("PnlAdditionalInfo")->width() : 0;
      // With a main area 800 wide and an info panel of 200 the splitter has to be 600 wide.
      // Together with the right edge checked next, this leaves the panel's room on the left.
      EXPECT_EQ(client->width(), main->width() - side) << size.width() << (info ? " with info" : "");
      EXPECT_EQ(client->geometry().right(), main->rect().right());
      EXPECT_GE(browser->width(), 147);
      // The two panes and the handle have to fill the splitter, such as 448 + 5 + 147 for a width
      // of 600; a gap or another visible pane would make the sum too small.
      EXPECT_EQ(table->width() + qobject_cast<QSplitter*>(client)->handleWidth() + browser->width(),
                client->width());
      jobs->hide();
    }
  }
  jobs->ShowAdditionalInfo(false);
  {
    TPasswordDlg password;
    ExpectFits(&password);
  }
  {
    TTransferView transfer;
    // Labels without a text count as fitting, so the view gets texts to measure.
    transfer.SetCaption("Übertragung");
    transfer.SetFileNameText("PrgA links.SPF");
    ExpectFits(&transfer);
  }
}

TEST_F(FormsFit, TheConfigurationEditorAndItsDialogs) {
  // There may be no current machine; the assertion then ends the test before the definition is
  // used.
  TMaschDef* def = CurrentMachine() ? CurrentMachine()->Definition() : nullptr;
  ASSERT_NE(def, nullptr);
  {
    TEditCfg cfg;
    cfg.SetMachineDef(def);
    ExpectFits(&cfg);
  }
  {
    TToolEdit tool;
    // Checked first, so that there is a tool to fetch.
    ASSERT_GT(def->Tools().Count(), 0);
    tool.Execute(def->Tools().Tool(0));
    ExpectFits(&tool);
  }
  {
    TPlaceEdit place;
    ASSERT_GT(def->PlaceCount(), 0);
    // The place is asked for by 1, whereas the tool above is asked for by 0.
    place.Load(def->GetPlace(1));
    ExpectFits(&place);
  }
  {
    TGlbParams global;
    global.Load(*def);
    ExpectFits(&global);
  }
}

TEST_F(FormsFit, TheMigrationDialog) {
  // Shown just as it is constructed, with nothing loaded into it by the test.
  TForm1 relocor;
  ExpectFits(&relocor);
}

}  // namespace
}  // namespace kl::test

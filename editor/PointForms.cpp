/*
 * Provides the common parts of the item property forms: a grid that lays out labelled fields,
 * boxes for entering a point, and base forms with one point, two points or tab pages. Attaching an
 * item registers a watch at it, and each change the watch reports refreshes first the flags and
 * then the bound fields. The point forms also keep the item's point references while it is
 * attached, so that a double click on a box can assign the last end point. Derived forms add their
 * rows and call FitContainer at the end.
 */
#include "editor/PointForms.h"
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include "editor/ExpUpdate.h"
#include "editor/MultLang.h"
#include "editor/RegionPanel.h"
#include "geometry/Global.h"
#include "items/TypeBase.h"

namespace kl {

namespace {

// The part of a field's name after "Fld" or "Field".
std::string Stem(const std::string& Name) {
  // A match at position 0 is a prefix test: FieldWidth gives Width and FldP0X gives P0X.
  if (Name.rfind("Field", 0) == 0) return Name.substr(5);
  if (Name.rfind("Fld", 0) == 0) return Name.substr(3);
  return Name;
}

// Runs an action on a double click in the watched widget. The widget is also its parent, so the
// filter is deleted together with it.
class TDoubleClickFilter : public QObject {
public:
  TDoubleClickFilter(QObject* Parent, std::function<void()> Action)
      : QObject(Parent), FAction(std::move(Action)) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonDblClick && FAction) {
      FAction();
      // True ends the handling, so the widget itself does not see the double click.
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<void()> FAction;
};

// Tells the form of every change of its item.
class TItemWatch : public TUpdateObj {
public:
  explicit TItemWatch(TItemFormBase* Form) : FForm(Form) {}
  std::string ClassName() const override { return "TItemWatch"; }
  void Update(TPersistent* Sender) override {
    TUpdateObj::Update(Sender);
    if (FForm) FForm->ItemChanged();
  }

private:
  // Becomes null when the form is destroyed, so a late notice from the item does nothing.
  QPointer<TItemFormBase> FForm;
};

}  // namespace

// ---------------------------------------------------------------------------

TFieldGrid::TFieldGrid(QWidget* Parent) : FParent(Parent), FGrid(new QGridLayout(Parent)) {
  FGrid->setContentsMargins(4, 4, 4, 4);
  FGrid->setHorizontalSpacing(4);
  FGrid->setVerticalSpacing(2);
  // Columns are label, field, unit and spinner; only the field column grows with the form.
  FGrid->setColumnStretch(1, 1);
}

TFormelField* TFieldGrid::AddRow(TFormelField* Field, const std::string& Name, const char* Caption,
                                 const char* Unit) {
  Field->setObjectName(QString::fromStdString(Name));
  auto* label = new TAttachedLabel(QString::fromUtf8(Caption), FParent);
  label->setObjectName(QString::fromStdString("Lbl" + Stem(Name)));
  label->setBuddy(Field);
  // Remembers the label at the field, where LabelOf finds it again.
  Field->setProperty("klLabel", QVariant::fromValue(static_cast<QObject*>(label)));
  FGrid->addWidget(label, FRow, 0);
  FGrid->addWidget(Field, FRow, 1);
  if (Unit) {
    auto* unit = new TAttachedLabel(QString::fromUtf8(Unit), FParent);
    unit->setObjectName(QString::fromStdString("Unit" + Stem(Name)));
    Field->SetAttachedLabel(unit);
    FGrid->addWidget(unit, FRow, 2);
  }
  // Callers that add a spinner to this row must therefore use FRow - 1.
  ++FRow;
  return Field;
}

TAttachedLabel* TFieldGrid::LabelOf(TFormelField* Field) {
  return Field ? dynamic_cast<TAttachedLabel*>(Field->property("klLabel").value<QObject*>())
               : nullptr;
}

TFormelField* TFieldGrid::Leng(const std::string& Name, const char* Caption, const char* Format) {
  auto* f = new TFormelLengField(FParent);
  AddRow(f, Name, Caption, "mm");
  // The length unit's own format applies, unless the form asks for another.
  if (Format && std::string(Format) != "###0.000") f->FormatString = Format;
  return f;
}

TFormelField* TFieldGrid::Feed(const std::string& Name, const char* Caption, bool Spinner) {
  auto* f = new TFormelField(FParent);
  f->FormatString = "#####0";
  AddRow(f, Name, Caption, nullptr);
  // The row counter has already moved on: a field in row 4 leaves it at 5, and the spinner belongs
  // in row 4.
  if (Spinner) FGrid->addWidget(f->CreateSpinner(10), FRow - 1, 3);
  return f;
}

TFormelField* TFieldGrid::Int(const std::string& Name, const char* Caption, bool Spinner,
                              const char* Format) {
  auto* f = new TFormelField(FParent);
  f->FormatString = Format;
  AddRow(f, Name, Caption, nullptr);
  if (Spinner) FGrid->addWidget(f->CreateSpinner(1), FRow - 1, 3);
  return f;
}

TFormelField* TFieldGrid::Dbl(const std::string& Name, const char* Caption, const char* Unit,
                              const char* Format) {
  auto* f = new TFormelField(FParent);
  f->FormatString = Format;
  return AddRow(f, Name, Caption, Unit);
}

QCheckBox* TFieldGrid::Check(const std::string& Name, const char* Caption) {
  auto* c = new QCheckBox(QString::fromUtf8(Caption), FParent);
  c->setObjectName(QString::fromStdString(Name));
  // Spans all four columns, as does Wide.
  FGrid->addWidget(c, FRow++, 0, 1, 4);
  return c;
}

void TFieldGrid::Wide(QWidget* W) { FGrid->addWidget(W, FRow++, 0, 1, 4); }

// An empty last row takes up the spare height and keeps the rows above together, so nothing should
// be added after it.
void TFieldGrid::Stretch() { FGrid->setRowStretch(FRow++, 1); }

// ---------------------------------------------------------------------------

TPointBox MakePointBox(QWidget* Parent, const std::string& BoxName, const char* Caption,
                       const std::string& Prefix, bool WithZ, bool WithZPad,
                       const std::string& PadName) {
  TPointBox b;
  b.Box = new QGroupBox(QString::fromUtf8(Caption), Parent);
  b.Box->setObjectName(QString::fromStdString(BoxName));
  auto* row = new QHBoxLayout(b.Box);
  row->setContentsMargins(4, 4, 4, 4);
  auto* fieldsHost = new QWidget(b.Box);
  // Only the helper is local. The layout it creates belongs to fieldsHost and stays.
  TFieldGrid fields(fieldsHost);
  fields.Grid()->setContentsMargins(0, 0, 0, 0);
  b.X = fields.Leng(Prefix + "X", "X :");
  b.Y = fields.Leng(Prefix + "Y", "Y :");
  if (WithZ) b.Z = fields.Leng(Prefix + "Z", "Z :");
  b.LblX = TFieldGrid::LabelOf(b.X);
  b.LblY = TFieldGrid::LabelOf(b.Y);
  // Without a Z field LabelOf is given null and returns null, hence the test before the label is
  // named.
  b.LblZ = TFieldGrid::LabelOf(b.Z);
  // The labels of the different boxes share their captions but not names.
  const std::string stem = Stem(Prefix);
  b.LblX->setObjectName(QString::fromStdString("Lbl" + stem + "X"));
  b.LblY->setObjectName(QString::fromStdString("Lbl" + stem + "Y"));
  if (b.LblZ) b.LblZ->setObjectName(QString::fromStdString("Lbl" + stem + "Z"));
  row->addWidget(fieldsHost, 1);
  b.RefXY = new TRegionPanel(b.Box);
  // Without a PadName the name comes from the prefix, such as FldP0RefXY.
  b.RefXY->setObjectName(QString::fromStdString(PadName.empty() ? Prefix + "RefXY" : PadName));
  b.RefXY->setFixedSize(54, 54);
  row->addWidget(b.RefXY);
  if (WithZPad) {
    b.RefZ = new TRefZPanel(b.Box);
    b.RefZ->setObjectName(QString::fromStdString(Prefix + "RefZ"));
    b.RefZ->setFixedSize(18, 54);
    row->addWidget(b.RefZ);
  }
  return b;
}

void OnDoubleClick(QWidget* Widget, std::function<void()> Action) {
  if (Widget) Widget->installEventFilter(new TDoubleClickFilter(Widget, std::move(Action)));
}

void AssignLastPoint(TPointRef* Point) {
  // Does nothing while no item is attached or no last end point exists.
  if (Point && LastEndPoint) Point->Assign(LastEndPoint.get());
}

// ---------------------------------------------------------------------------

TItemFormBase::TItemFormBase(const char* FormName, const char* Caption) {
  setObjectName(FormName);
  setWindowTitle(QString::fromUtf8(Caption));
}

std::vector<std::string> TItemFormBase::InheritedForms() const {
  std::vector<std::string> r = FInheritedNames;
  // The base form goes last, after the names that run from the special to the general form.
  r.push_back("BaseForm");
  return r;
}

// Registers one watch both in the form's own update list and at the item, and remembers it so that
// ShowValues can leave it out.
void TItemFormBase::AttachItem() {
  TBaseForm::AttachItem();
  auto* watch = new TItemWatch(this);
  FWatch = watch;
  AddUpdate(watch);
  Item()->AddUpdate(watch);
}

void TItemFormBase::DetachItem() {
  TBaseForm::DetachItem();
  // The watch belongs to the item just detached; the next AttachItem makes a new one.
  FWatch = nullptr;
}

void TItemFormBase::ShowValues() {
  // Works on a copy, so an update that changes the list cannot disturb the loop.
  std::vector<TUpdateObj*> all;
  for (Integer i = 0; i < UpdateCount(); ++i) all.push_back(UpdateAt(i));
  for (TUpdateObj* u : all)
    if (u != FWatch) u->Update(Item());
}

void TItemFormBase::ItemChanged() {
  ShowFlags();
  ShowValues();
}

void TItemFormBase::BindPoint(const TPointBox& Box, TPointRef* Point) {
  // The order of the arguments differs from that of the box: X, both pads, then Z before Y.
  AddPointRefUpdates(Point, Box.X, Box.RefZ, Box.RefXY, Box.Z, Box.Y);
}

void TItemFormBase::FitContainer(int MinWidth, int MinHeight) {
  Container()->adjustSize();
  const QSize hint = Container()->sizeHint();
  // The larger value counts in each direction: a hint of 180 x 300 with minimums 200 and 250 gives
  // 200 x 300.
  Container()->resize(std::max(hint.width(), MinWidth), std::max(hint.height(), MinHeight));
}

// ---------------------------------------------------------------------------

TOnePointForm::TOnePointForm(const char* FormName, const char* Caption)
    : TItemFormBase(FormName, Caption),
      FPointColumn(new QWidget(Container())),
      FFieldColumn(new QWidget(Container())),
      FFields(FFieldColumn) {
  SetInheritedNames({"OnePointForm"});
  FPointColumn->setObjectName("PnlPoints");
  FFieldColumn->setObjectName("PnlFields");
  auto* row = new QHBoxLayout(Container());
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(FPointColumn);
  // The field column takes all extra width; the point column keeps its own.
  row->addWidget(FFieldColumn, 1);
  auto* col = new QVBoxLayout(FPointColumn);
  col->setContentsMargins(4, 4, 4, 4);
  FP0 = MakePointBox(FPointColumn, "BoxP0", " Position ", "FldP0", true, true);
  col->addWidget(FP0.Box);
  col->addStretch(1);
  // FPoint0 is read at the time of the double click, so the action always meets the item attached
  // then.
  OnDoubleClick(FP0.Box, [this] { AssignLastPoint(FPoint0); });
}

void TOnePointForm::SetPoint0(TPointRef* PointRef) {
  FPoint0 = PointRef;
  BindPoint(FP0, PointRef);
}

void TOnePointForm::DetachItem() {
  TItemFormBase::DetachItem();
  // Clearing the pointer turns the double click into a no-op until another item is attached.
  FPoint0 = nullptr;
}

TTwoPointForm::TTwoPointForm(const char* FormName, const char* Caption)
    : TOnePointForm(FormName, Caption) {
  SetInheritedNames({"TwoPointForm", "OnePointForm"});
  FP0.Box->setTitle(" Punkt 1 ");
  FP1 = MakePointBox(PointColumn(), "BoxP1", " Punkt 2 ", "FldP1", true, true);
  // The cast relies on the base constructor having given the point column a QVBoxLayout.
  auto* col = static_cast<QVBoxLayout*>(PointColumn()->layout());
  // Position 1 lies below the first point's box and above the stretch that closes the column.
  col->insertWidget(1, FP1.Box);
  OnDoubleClick(FP1.Box, [this] { AssignLastPoint(FPoint1); });
}

void TTwoPointForm::SetPoint1(TPointRef* PointRef) {
  FPoint1 = PointRef;
  BindPoint(FP1, PointRef);
}

void TTwoPointForm::DetachItem() {
  TOnePointForm::DetachItem();
  FPoint1 = nullptr;
}

TNoteBookForm::TNoteBookForm(const char* FormName, const char* Caption)
    : TItemFormBase(FormName, Caption), FPageControl1(new QTabWidget(Container())) {
  SetInheritedNames({"NoteBookForm"});
  FPageControl1->setObjectName("PageControl1");
  auto* lay = new QVBoxLayout(Container());
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(FPageControl1);
  MultLang1().OnTranslated = [this] {
    // Captions and tabs share their index, because AddPage appends to both.
    for (std::size_t i = 0; i < FTabCaptions.size(); ++i)
      FPageControl1->setTabText(static_cast<int>(i), FTabCaptions[i]->text());
  };
}

QWidget* TNoteBookForm::AddPage(const std::string& Name, const char* Caption) {
  auto* page = new QWidget(FPageControl1);
  page->setObjectName(QString::fromStdString(Name));
  FPageControl1->addTab(page, QString::fromUtf8(Caption));
  // A hidden label carries the caption under its own object name; its text is copied to the tab
  // after a translation.
  auto* caption = new QLabel(QString::fromUtf8(Caption), page);
  caption->setObjectName(QString::fromStdString("Tab" + Name));
  caption->hide();
  FTabCaptions.push_back(caption);
  return page;
}

}  // namespace kl

/*
 * Builds the property forms of the contour line, contour start, arc, cornice arc, ellipse and
 * group. The constructors lay out the fields once; AttachItem then casts the item to the class it
 * expects and binds the item's expressions to them. Combo boxes and check boxes have no binding:
 * their signals write into the item, and ShowFlags reads the values back. The arc form keeps a
 * second binding list, because its definition object can be replaced while the item stays;
 * BindDefinition rebuilds that list and the visible boxes whenever the definition has changed.
 */
#include "editor/ContourForms.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "editor/ExpUpdate.h"
#include "editor/ItemFormRules.h"
#include "editor/MultLang.h"
#include "editor/RadioGroup.h"
#include "editor/RegionPanel.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypeCnt2.h"
#include "items/Typeitem.h"

namespace kl {

namespace {

// The order of Items carries meaning: the handlers write the list position into the item and
// ShowIndex looks it up again, so entries cannot be reordered or inserted without changing what
// stored values mean.
QComboBox* MakeCombo(QWidget* Parent, const char* Name, const std::vector<const char*>& Items) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  for (const char* s : Items) c->addItem(QString::fromUtf8(s));
  return c;
}

// A combo box shows a plain value; an expression or a value outside the
// list shows no choice.
void ShowIndex(QComboBox* Combo, TExpInteger* Exp) {
  const Integer v = Exp->HasExpression() ? -1 : Exp->Value();
  // In a list of five, the value 3 selects the fourth entry, while 7 or an expression gives -1 and
  // empties the choice.
  const int index = v >= 0 && v < Combo->count() ? v : -1;
  if (Combo->currentIndex() != index) Combo->setCurrentIndex(index);
}

void SetChecked(QCheckBox* Box, bool Checked) {
  if (Box->isChecked() != Checked) Box->setChecked(Checked);
}

// The X and Y fields and the region pad of Box to Point, into List.
void BindPlanePoint(TUpdateList& List, const TPointBox& Box, TPointRef* Point) {
  // The pad shows the reference types of X and Y, the two fields their lengths; Z is left out
  // because the arc keeps its depth in a field of its own.
  List.Add(NewUpdate<TPointRefUpdate>(Point, static_cast<TCustomRegionPanel*>(Box.RefXY)));
  List.Add(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(Point->PosX()), Box.X));
  List.Add(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(Point->PosY()), Box.Y));
}

}  // namespace

// ---------------------------------------------------------------------------

TContourLine::TContourLine() : TTwoPointForm("ContourLine", "Fräslinie") {
  FldFeed = Fields().Feed("FldFeed");
  Fields().Stretch();
  FitContainer();
}

void TContourLine::AttachItem() {
  TTwoPointForm::AttachItem();
  auto* l = dynamic_cast<TItemLine*>(Item());
  // An item of another class keeps just what the base class has bound.
  if (!l) return;
  SetPoint0(l->P0());
  SetPoint1(l->P1());
  BindFeed(l->Feed(), FldFeed);
}

// ---------------------------------------------------------------------------

TContourStart::TContourStart() : TNoteBookForm("ContourStart", "Startpunkt Fräsung") {
  // Position and type.
  QWidget* page = AddPage("PagePosition", "Position/Typ");
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  P0 = MakePointBox(page, "BoxP0", " Position ", "FldP0", true, true);
  row->addWidget(P0.Box, 0, Qt::AlignTop);
  auto* right = new QWidget(page);
  right->setObjectName("PnlType");
  row->addWidget(right, 1);
  TFieldGrid g(right);
  FldDiameter = g.Leng("FldDiameter", "Durchmesser :", "##0.00");
  FldFeed = g.Feed("FldFeed");
  FldTooltype = g.Int("FldTooltype", "Fräsertyp : ");
  FldCorrection = MakeCombo(right, "FldCorrection", {"keine", "links", "rechts"});
  FldOption = MakeCombo(right, "FldOption", {"keine", "Gleichlauf", "Gegenlauf"});
  g.Wide(FldCorrection);
  g.Wide(FldOption);
  ChkZOverride = g.Check("ChkZOverride", "Z-Override");
  // The third state is needed because ZOverrideClick stores the state number itself: 0 unchecked,
  // 1 partially checked, 2 checked.
  ChkZOverride->setTristate(true);
  ChkReversible = g.Check("ChkReversible", "Reversible");
  ChkZLaser = g.Check("ChkZLaser", "Z-Laser");
  g.Stretch();

  // Lead-in and lead-out.
  page = AddPage("PageAttach", "An-/Abfahren");
  auto* col = new QVBoxLayout(page);
  const char* kinds[] = {"ohne", "Gerade senkrecht", "Gerade tangential", "Viertelkreis",
                         "Halbkreis"};
  const std::vector<const char*> kindList(std::begin(kinds), std::end(kinds));
  // Builds the lead-in and the lead-out box alike and stores the controls in the members passed by
  // reference. Prefix makes the object names: "Attach" gives FldAttachType, FldAttachDistance and
  // ChkAttachFlying. The stop box is numbered instead, so its name comes in whole. The lambda sees
  // page and col by reference and has to be called before they move on to the next page.
  auto makeAttach = [&](const char* BoxName, const char* Caption, const char* Prefix,
                        QComboBox*& Type, TFormelField*& Distance, QCheckBox*& Flying,
                        QCheckBox*& Stop, const char* StopName) {
    auto* box = new QGroupBox(QString::fromUtf8(Caption), page);
    box->setObjectName(BoxName);
    TFieldGrid bg(box);
    Type = MakeCombo(box, (std::string("Fld") + Prefix + "Type").c_str(), kindList);
    bg.Wide(Type);
    Distance = bg.Leng(std::string("Fld") + Prefix + "Distance", "Abstand :");
    Flying = bg.Check(std::string("Chk") + Prefix + "Flying", "fliegend");
    Stop = bg.Check(StopName, "Stop");
    col->addWidget(box);
  };
  makeAttach("BoxAttach", " Anfahren ", "Attach", FldAttachType, FldAttachDistance,
             ChkAttachFlying, ChkStop0, "ChkStop0");
  makeAttach("BoxLeave", " Abfahren ", "Leave", FldLeaveType, FldLeaveDistance, ChkLeaveFlying,
             ChkStop1, "ChkStop1");
  auto* steps = new QWidget(page);
  steps->setObjectName("PnlSteps");
  TFieldGrid sg(steps);
  FldDeltaDepth = sg.Leng("FldDeltaDepth", "Schritttiefe:");
  FldDeltaCount = sg.Int("FldDeltaCount", "Schritte:");
  col->addWidget(steps);
  col->addStretch(1);

  // Frame.
  page = AddPage("PageFrame", "Rahmen");
  col = new QVBoxLayout(page);
  R0 = MakePointBox(page, "BoxR0", " Punkt 1 ", "FldR0", true, true);
  R1 = MakePointBox(page, "BoxR1", " Punkt 2 ", "FldR1", true, true);
  col->addWidget(R0.Box);
  col->addWidget(R1.Box);
  col->addStretch(1);

  // Rotation.
  page = AddPage("PageRotation", "Drehung");
  col = new QVBoxLayout(page);
  Rot = MakePointBox(page, "BoxRot", " Rotation ", "FldRot", false, false);
  col->addWidget(Rot.Box);
  auto* angle = new QWidget(page);
  angle->setObjectName("PnlRotAngle");
  TFieldGrid ag(angle);
  FldRotAngle = ag.Dbl("FldRotAngle", "Winkel :", "°");
  col->addWidget(angle);
  col->addStretch(1);

  // Handlers.
  connect(FldCorrection, &QComboBox::activated, this, [this](int i) { CorrectionChange(i); });
  // The activated signal, like clicked on the check boxes below, comes from user actions only.
  // ShowFlags can therefore set these controls from the item without the handlers writing the
  // values back.
  connect(FldOption, &QComboBox::activated, this, [this](int i) { OptionChange(i); });
  // The first argument picks the end of the path: 0 for the lead-in, 1 for the lead-out. The
  // flying and stop handlers use the same numbers.
  connect(FldAttachType, &QComboBox::activated, this, [this](int i) { AttachTypeChange(0, i); });
  connect(FldLeaveType, &QComboBox::activated, this, [this](int i) { AttachTypeChange(1, i); });
  connect(ChkAttachFlying, &QCheckBox::clicked, this, [this](bool c) { FlyingClick(0, c); });
  connect(ChkLeaveFlying, &QCheckBox::clicked, this, [this](bool c) { FlyingClick(1, c); });
  connect(ChkStop0, &QCheckBox::clicked, this, [this](bool c) { StopClick(0, c); });
  connect(ChkStop1, &QCheckBox::clicked, this, [this](bool c) { StopClick(1, c); });
  // Reads checkState because the bool that clicked delivers cannot tell partially checked from
  // checked.
  connect(ChkZOverride, &QCheckBox::clicked, this,
          [this] { ZOverrideClick(static_cast<Integer>(ChkZOverride->checkState())); });
  connect(ChkReversible, &QCheckBox::clicked, this, [this](bool c) {
    if (Path()) Path()->Reversible()->SetValue(c);
  });
  connect(ChkZLaser, &QCheckBox::clicked, this, [this](bool c) {
    if (Path()) Path()->UseZLaser()->SetValue(c);
  });
  // Makes a handler that fetches the point when it is called, not now: no item is attached yet,
  // and a later one may be another path. Without a path the double click does nothing.
  auto last = [this](TPointRef* (TItemKontur::*Point)() const) {
    return [this, Point] {
      if (Path()) AssignLastPoint((Path()->*Point)());
    };
  };
  for (TAttachedLabel* l : {P0.LblX, P0.LblY, P0.LblZ}) l->OnDblClick = last(&TItemKontur::StartRef);
  OnDoubleClick(P0.Box, last(&TItemKontur::StartRef));
  OnDoubleClick(R0.Box, last(&TItemKontur::Ref0));
  OnDoubleClick(R1.Box, last(&TItemKontur::Ref1));
  OnDoubleClick(Rot.Box, last(&TItemKontur::RotPunkt));
  FitContainer(340, 260);
}

// Null without an item or with one of another class, which is why the handlers test it before each
// use.
TItemKontur* TContourStart::Path() const { return dynamic_cast<TItemKontur*>(Item()); }

void TContourStart::AttachItem() {
  TNoteBookForm::AttachItem();
  TItemKontur* k = Path();
  if (!k) return;
  BindPoint(P0, k->StartRef());
  BindLeng(k->Diameter(), FldDiameter);
  BindFeed(k->Feed(), FldFeed);
  BindInt(k->Tooltype(), FldTooltype);
  BindLeng(k->Anfahr()->Distance(), FldAttachDistance);
  BindLeng(k->Abfahr()->Distance(), FldLeaveDistance);
  BindLeng(k->DeltaDepth(), FldDeltaDepth);
  BindInt(k->DeltaCount(), FldDeltaCount);
  BindPoint(R0, k->Ref0());
  BindPoint(R1, k->Ref1());
  BindPoint(Rot, k->RotPunkt());
  BindExt(k->RotGrad(), FldRotAngle);
  // The combo boxes and check boxes have no binding to fill them, so they are set here once.
  ShowFlags();
}

void TContourStart::ShowFlags() {
  TItemKontur* k = Path();
  if (!k) return;
  ShowIndex(FldCorrection, k->Korrekt());
  ShowIndex(FldOption, k->Option());
  ShowIndex(FldAttachType, k->Anfahr()->Typ());
  ShowIndex(FldLeaveType, k->Abfahr()->Typ());
  SetChecked(ChkAttachFlying, k->Anfahr()->Flying()->Value());
  SetChecked(ChkLeaveFlying, k->Abfahr()->Flying()->Value());
  SetChecked(ChkStop0, k->Stop0()->Value());
  SetChecked(ChkStop1, k->Stop1()->Value());
  SetChecked(ChkReversible, k->Reversible()->Value());
  SetChecked(ChkZLaser, k->UseZLaser()->Value());
  // Any value other than 0 counts as checked, but a box already partially checked is left so.
  // After a click that stored 1 the box therefore keeps its middle state, while a 1 met by an
  // unchecked box shows as checked.
  const Qt::CheckState z = k->ZOverride()->Value() != 0 ? Qt::Checked : Qt::Unchecked;
  if (ChkZOverride->checkState() != z && !(z == Qt::Checked && ChkZOverride->checkState() ==
                                                                 Qt::PartiallyChecked))
    ChkZOverride->setCheckState(z);
}

void TContourStart::CorrectionChange(Integer Index) {
  // An index of -1 means no choice and is not written, so the item keeps its value.
  if (Path() && Index >= 0) Path()->Korrekt()->SetValue(Index);
}

void TContourStart::OptionChange(Integer Index) {
  if (Path() && Index >= 0) Path()->Option()->SetValue(Index);
}

void TContourStart::AttachTypeChange(Integer Attach, Integer Index) {
  // Attach 0 is the lead-in; any other number goes to the lead-out.
  if (!Path() || Index < 0) return;
  (Attach == 0 ? Path()->Anfahr() : Path()->Abfahr())->Typ()->SetValue(Index);
}

void TContourStart::FlyingClick(Integer Attach, bool Checked) {
  if (!Path()) return;
  (Attach == 0 ? Path()->Anfahr() : Path()->Abfahr())->Flying()->SetValue(Checked);
}

void TContourStart::StopClick(Integer Attach, bool Checked) {
  if (!Path()) return;
  (Attach == 0 ? Path()->Stop0() : Path()->Stop1())->SetValue(Checked);
}

void TContourStart::ZOverrideClick(Integer State) {
  if (Path()) Path()->ZOverride()->SetValue(State);
}

// ---------------------------------------------------------------------------

namespace {

// The header of the arc's definition types. The mouse wheel over it
// scrolls the form, as over the rest of the form, and converts nothing.
class THeaderBar : public QTabBar {
public:
  using QTabBar::QTabBar;

protected:
  // An ignored wheel event is passed on to the parent widget. The tab bar's own handling would
  // switch the tab and so set off HeaderClick.
  void wheelEvent(QWheelEvent* Event) override { Event->ignore(); }
};

}  // namespace

// Makes the boxes for all four definition types at once. A later change of type creates no
// widgets; it hides, reorders and binds the ones made here.
TContourArc::TContourArc()
    : TItemFormBase("ContourArc", "Fräsbogen"), FDefUpdates(std::make_unique<TUpdateList>()) {
  auto* col = new QVBoxLayout(Container());
  col->setContentsMargins(0, 0, 0, 0);
  Header = new THeaderBar(Container());
  Header->setObjectName("Header");
  // The tab position is the type number that HeaderClick passes to ConvertDeftype and that
  // ShowDefType compares with DefType, so the order is fixed. The tabs are added before
  // currentChanged is connected, because adding the first one already makes it current.
  for (const char* s : {"P0/P1/R", "P0/PM/Phi", "PM/R/Phi", "P0/P1/P2"}) Header->addTab(s);
  SetNoTranslate(Header);
  col->addWidget(Header);
  auto* body = new QHBoxLayout;
  col->addLayout(body, 1);

  FBoxColumn = new QWidget(Container());
  FBoxColumn->setObjectName("PnlBoxes");
  auto* boxes = new QVBoxLayout(FBoxColumn);
  boxes->setContentsMargins(4, 0, 4, 0);
  BoxStart = MakePointBox(FBoxColumn, "BoxStart", " Startpunkt ", "FieldStartPos", false, false,
                          "FieldStartRef");
  BoxEnd = MakePointBox(FBoxColumn, "BoxEnd", " Endpunkt ", "FieldEndPos", false, false,
                        "FieldEndRef");
  BoxCenter = MakePointBox(FBoxColumn, "BoxCenter", " Mittelpunkt ", "FieldCenterPos", false,
                           false, "FieldCenterRef");
  BoxMid = MakePointBox(FBoxColumn, "BoxMid", " Bogenpunkt ", "FieldMidPos", false, false,
                        "FieldMidRef");
  BoxAngles = new QGroupBox(" Winkel ", FBoxColumn);
  BoxAngles->setObjectName("BoxAngles");
  {
    TFieldGrid ag(BoxAngles);
    FieldStartPhi = ag.Dbl("FieldStartPhi", "Start :", "°");
    FieldEndPhi = ag.Dbl("FieldEndPhi", "Ende :", "°");
  }
  BoxRadius = new QWidget(FBoxColumn);
  BoxRadius->setObjectName("BoxRadius");
  FieldRadius = TFieldGrid(BoxRadius).Leng("FieldRadius", "Radius :");
  BoxPhi = new QWidget(FBoxColumn);
  BoxPhi->setObjectName("BoxPhi");
  FieldPhi = TFieldGrid(BoxPhi).Dbl("FieldPhi", " Winkel :", "°");
  BoxLarge = new QWidget(FBoxColumn);
  BoxLarge->setObjectName("BoxLarge");
  ChkLarge = TFieldGrid(BoxLarge).Check("ChkLarge", "> 180° :");
  BoxDirection = new TRadioGroup(" Richtung ", FBoxColumn);
  BoxDirection->setObjectName("BoxDirection");
  // Index 0 is clockwise; ShowFlags and DirectionClick both rely on this order.
  BoxDirection->SetItems({"cw", "ccw"});
  // All boxes enter the layout here so that the size measurement at the end of the constructor can
  // show them type by type.
  for (const std::string& name : AllArcBoxes()) boxes->addWidget(BoxWidget(name));
  boxes->addStretch(1);
  body->addWidget(FBoxColumn, 1);

  auto* right = new QWidget(Container());
  right->setObjectName("PnlCommon");
  TFieldGrid g(right);
  FieldDepth = g.Leng("FieldDepth", "Tiefe :");
  FieldRefZ = new TRefZPanel(right);
  FieldRefZ->setObjectName("FieldRefZ");
  FieldRefZ->setFixedSize(18, 54);
  g.Wide(FieldRefZ);
  FieldTurns = g.Int("FieldTurns", "Umdrehungen :");
  FldFeed = g.Feed("FldFeed");
  g.Stretch();
  body->addWidget(right, 1);

  // Every way the header changes (a click, the arrow keys) converts the
  // arc, so that the header never names another type than the boxes show.
  connect(Header, &QTabBar::currentChanged, this, [this](int i) { HeaderClick(i); });
  BoxDirection->OnClick = [this](TRadioGroup* G) { DirectionClick(G->ItemIndex()); };
  connect(ChkLarge, &QCheckBox::clicked, this, [this](bool c) { LargeClick(c); });
  for (const char* name : {"BoxStart", "BoxEnd", "BoxCenter", "BoxMid"}) {
    const std::string n = name;
    // The name is captured rather than a point, since the point behind a box depends on the
    // definition in force when the user double-clicks.
    OnDoubleClick(BoxWidget(n), [this, n] { AssignLastPoint(BoxPoint(n)); });
  }
  // The container is designed 250 high; it is as large as the boxes of the
  // largest definition type need, so that a change of type in the header
  // never squeezes a box or a label.
  QSize need(300, 250);
  // Shows the boxes of one type after another and keeps the larger width and the larger height
  // separately. Size hints of 280 x 310 and 320 x 240 would give 320 x 310, which neither type
  // asks for alone but which holds both.
  for (Integer type = 0; type < 4; ++type) {
    for (const std::string& name : AllArcBoxes()) BoxWidget(name)->hide();
    for (const std::string& name : ArcBoxesForType(type)) BoxWidget(name)->show();
    // Lets the layout take in the boxes just shown and hidden before its size hint is read.
    col->activate();
    need = need.expandedTo(Container()->sizeHint());
  }
  // The measuring leaves the last type's boxes visible; they are hidden until BindDefinition knows
  // the arc's type.
  for (const std::string& name : AllArcBoxes()) BoxWidget(name)->hide();
  Container()->resize(need);
}

TContourArc::~TContourArc() {
  // The definition's bindings go while their fields still exist.
  FDefUpdates.reset();
}

TItemArc* TContourArc::Arc() const { return dynamic_cast<TItemArc*>(Item()); }

// Turns the box names used by AllArcBoxes and ArcBoxesForType into widgets. The callers use the
// result without a test, so a name added to those lists needs a branch here too.
QWidget* TContourArc::BoxWidget(const std::string& BoxName) const {
  if (BoxName == "BoxStart") return BoxStart.Box;
  if (BoxName == "BoxEnd") return BoxEnd.Box;
  if (BoxName == "BoxCenter") return BoxCenter.Box;
  if (BoxName == "BoxMid") return BoxMid.Box;
  if (BoxName == "BoxAngles") return BoxAngles;
  if (BoxName == "BoxRadius") return BoxRadius;
  if (BoxName == "BoxPhi") return BoxPhi;
  if (BoxName == "BoxLarge") return BoxLarge;
  if (BoxName == "BoxDirection") return BoxDirection;
  return nullptr;
}

// The same box stands for a different point object in each definition class. The result is null
// when the current definition has no such point, for example BoxEnd with TArcDef1, which is given
// by start, centre and angle.
TPointRef* TContourArc::BoxPoint(const std::string& BoxName) const {
  TItemArc* a = Arc();
  if (!a || !a->ArcDef()) return nullptr;
  TArcBase* d = a->ArcDef();
  if (auto* d0 = dynamic_cast<TArcDef0*>(d)) {
    if (BoxName == "BoxStart") return d0->PStart();
    if (BoxName == "BoxEnd") return d0->PEnd();
  } else if (auto* d1 = dynamic_cast<TArcDef1*>(d)) {
    if (BoxName == "BoxStart") return d1->PStart();
    if (BoxName == "BoxCenter") return d1->PCenter();
  } else if (auto* d2 = dynamic_cast<TArcDef2*>(d)) {
    if (BoxName == "BoxCenter") return d2->PCenter();
  } else if (auto* d3 = dynamic_cast<TArcDef3*>(d)) {
    if (BoxName == "BoxStart") return d3->PStart();
    if (BoxName == "BoxMid") return d3->PMid();
    if (BoxName == "BoxEnd") return d3->PEnd();
  }
  return nullptr;
}

void TContourArc::AttachItem() {
  TItemFormBase::AttachItem();
  TItemArc* a = Arc();
  if (!a) return;
  // The feed belongs to the arc itself and outlives a change of definition, so it goes into the
  // form's own list and not into FDefUpdates.
  BindFeed(a->Feed(), FldFeed);
  BindDefinition();
}

void TContourArc::DetachItem() {
  FDefUpdates->Clear();
  // Resetting pointer and type makes the next BindDefinition do its full work, even if another
  // arc's definition happens to lie at the same address.
  FBoundDef = nullptr;
  FBoundType = -1;
  TItemFormBase::DetachItem();
}

// Brings bindings, visible boxes and header in line with the arc's current definition. ShowFlags
// calls it every time, so it returns early when definition, type and number of bindings are as it
// left them.
void TContourArc::BindDefinition() {
  TItemArc* a = Arc();
  if (!a || !a->ArcDef()) return;
  TArcBase* d = a->ArcDef();
  // A definition that was replaced took its bindings with it.
  if (d == FBoundDef && a->DefType() == FBoundType && FDefUpdates->Count() == FBoundCount) {
    ShowDefType();
    return;
  }
  // The old bindings go first, so that a field such as FieldRadius, used by two of the types, is
  // not bound twice.
  FDefUpdates->Clear();
  FBoundDef = d;
  FBoundType = a->DefType();
  TUpdateList& l = *FDefUpdates;
  // Depth, its reference type and the turns exist in every definition; the branches below add what
  // is special to one class.
  l.Add(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(d->Tiefe1()), FieldDepth));
  l.Add(NewUpdate<TPosRefUpdate>(d->Tiefe1(), static_cast<TCustomRegionPanel*>(FieldRefZ)));
  l.Add(NewUpdate<TExpIntUpdate>(d->Turns(), FieldTurns));
  if (auto* d0 = dynamic_cast<TArcDef0*>(d)) {
    BindPlanePoint(l, BoxStart, d0->PStart());
    BindPlanePoint(l, BoxEnd, d0->PEnd());
    l.Add(NewUpdate<TExpLengUpdate>(d0->Radius(), FieldRadius));
  } else if (auto* d1 = dynamic_cast<TArcDef1*>(d)) {
    BindPlanePoint(l, BoxStart, d1->PStart());
    BindPlanePoint(l, BoxCenter, d1->PCenter());
    l.Add(NewUpdate<TExpDblUpdate>(d1->Grad(), FieldPhi));
  } else if (auto* d2 = dynamic_cast<TArcDef2*>(d)) {
    BindPlanePoint(l, BoxCenter, d2->PCenter());
    l.Add(NewUpdate<TExpDblUpdate>(d2->Grad0(), FieldStartPhi));
    l.Add(NewUpdate<TExpDblUpdate>(d2->Grad1(), FieldEndPhi));
    l.Add(NewUpdate<TExpLengUpdate>(d2->Radius(), FieldRadius));
  } else if (auto* d3 = dynamic_cast<TArcDef3*>(d)) {
    BindPlanePoint(l, BoxStart, d3->PStart());
    BindPlanePoint(l, BoxMid, d3->PMid());
    BindPlanePoint(l, BoxEnd, d3->PEnd());
  }
  // Kept for the early return above. For TArcDef0 it is 10: three common bindings, three for each
  // of two points and the radius. If the bindings vanish with their definition, the count no
  // longer matches and a rebuild follows, even when a new definition has the old address.
  FBoundCount = l.Count();

  // Only the boxes of this type, from the top in their order.
  auto* boxes = static_cast<QVBoxLayout*>(FBoxColumn->layout());
  for (const std::string& name : AllArcBoxes()) {
    BoxWidget(name)->hide();
    // Only the widgets leave the layout. The stretch added in the constructor stays, and the boxes
    // inserted from position 0 end up above it.
    boxes->removeWidget(BoxWidget(name));
  }
  const std::vector<std::string> shown = ArcBoxesForType(FBoundType);
  QWidget* previous = nullptr;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    QWidget* w = BoxWidget(shown[i]);
    boxes->insertWidget(static_cast<int>(i), w);
    w->show();
    // Without this the Tab key would follow the order in which the boxes were created, not the
    // order shown for this type.
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  ShowDefType();
}

// Unlike clicked, currentChanged also fires when code sets the tab. Unblocked, this call would run
// HeaderClick, which converts the arc and calls BindDefinition, which leads back here.
void TContourArc::ShowDefType() {
  // Showing the type converts nothing.
  const QSignalBlocker Block(Header);
  if (Header->currentIndex() != FBoundType) Header->setCurrentIndex(FBoundType);
}

void TContourArc::ShowFlags() {
  TItemArc* a = Arc();
  if (!a || !a->ArcDef()) return;
  // Has to come first: the definition may have been replaced since the last call, and the flags
  // below must match the boxes on show.
  BindDefinition();
  BoxDirection->SetItemIndex(a->ArcDef()->Clock() ? 0 : 1);
  // Only TArcDef0 has this flag, since two end points and a radius fit both a short and a long
  // arc; for the other types the check box keeps its last state.
  if (auto* d0 = dynamic_cast<TArcDef0*>(a->ArcDef())) SetChecked(ChkLarge, d0->Large()->Value());
}

void TContourArc::ShowValues() {
  // The base call does not cover FDefUpdates, a list of this class alone, so the definition's
  // bindings are updated separately below.
  TItemFormBase::ShowValues();
  std::vector<TUpdateObj*> all;
  for (Integer i = 0; i < FDefUpdates->Count(); ++i) all.push_back(FDefUpdates->Items(i));
  for (TUpdateObj* u : all) u->Update(Item());
}

void TContourArc::HeaderClick(Integer DefType) {
  TItemArc* a = Arc();
  // The tab bar reports -1 when it has no current tab, and only 0 to 3 are definition types.
  if (!a || DefType < 0 || DefType > 3) return;
  a->ConvertDeftype(DefType);
  // If ConvertDeftype leaves the arc as it was, this puts the header back on the arc's real type.
  // Otherwise it binds the new definition before ShowFlags reads it.
  BindDefinition();
  ShowFlags();
}

void TContourArc::DirectionClick(Integer Index) {
  TItemArc* a = Arc();
  // Index 0 is "cw" and sets the clock flag; -1, no button chosen, changes nothing.
  if (a && a->ArcDef() && Index >= 0) a->ArcDef()->SetClock(Index == 0);
}

void TContourArc::LargeClick(bool Checked) {
  TItemArc* a = Arc();
  // A click has an effect only while the arc is defined by TArcDef0; without an arc or with
  // another definition it is dropped.
  if (auto* d0 = a ? dynamic_cast<TArcDef0*>(a->ArcDef()) : nullptr) d0->Large()->SetValue(Checked);
}

// ---------------------------------------------------------------------------

TCorniceArc::TCorniceArc() : TTwoPointForm("CorniceArc", "Karniesbogen") {
  TFieldGrid& g = Fields();
  FldFeed = g.Feed("FldFeed");
  FldHeight = g.Leng("FldHeight", "Höhe :");
  FldRatio1 = g.Dbl("FldRatio1", "Radien :");
  // The caption is empty because the second ratio belongs under the label "Radien :" of the field
  // above.
  FldRatio2 = g.Dbl("FldRatio2", "");
  g.Stretch();
  FitContainer();
}

void TCorniceArc::AttachItem() {
  TTwoPointForm::AttachItem();
  auto* c = dynamic_cast<TItemCornice*>(Item());
  if (!c) return;
  // The end points go to the two point boxes of the base form; the calls after them bind what only
  // the cornice arc has.
  SetPoint0(c->P0());
  SetPoint1(c->P1());
  BindFeed(c->Feed(), FldFeed);
  BindLeng(c->Height(), FldHeight);
  BindDbl(c->Ratio1(), FldRatio1);
  BindDbl(c->Ratio2(), FldRatio2);
}

// ---------------------------------------------------------------------------

TContourEllipse::TContourEllipse() : TOnePointForm("ContourEllipse", "ContourEllipse") {
  TFieldGrid& g = Fields();
  FldRadius1 = g.Leng("FldRadius1", "Radius 1:");
  FldRadius2 = g.Leng("FldRadius2", "Radius 2:");
  FldDrehung = g.Dbl("FldDrehung", "Drehung:", "°");
  FldFeed = g.Feed("FldFeed");
  g.Stretch();
  FitContainer();
}

void TContourEllipse::AttachItem() {
  TOnePointForm::AttachItem();
  auto* e = dynamic_cast<TItemEllipse*>(Item());
  if (!e) return;
  // The single point of the base form is the centre here, so the ellipse is placed by its centre,
  // two radii and a rotation in degrees.
  SetPoint0(e->PCenter());
  BindLeng(e->Radius1(), FldRadius1);
  BindLeng(e->Radius2(), FldRadius2);
  BindDbl(e->Drehung(), FldDrehung);
  BindFeed(e->Feed(), FldFeed);
}

// ---------------------------------------------------------------------------

namespace itemforms {

TGroup::TGroup() : TTwoPointForm("Group", "Gruppe") {
  TFieldGrid& g = Fields();
  // The box is made with the grid's own parent, so that Wide can place it among the grid's other
  // fields.
  BoxRot = MakePointBox(g.Parent(), "BoxRot", " Rotation ", "FldRot", false, false);
  g.Wide(BoxRot.Box);
  FldRotAngle = g.Dbl("FldRotAngle", "Winkel :", "°");
  g.Stretch();
  OnDoubleClick(BoxRot.Box, [this] {
    // The group is looked up at the moment of the double click, as the form may hold no item or
    // another one by then.
    if (auto* gr = dynamic_cast<TItemGruppe*>(Item())) AssignLastPoint(gr->RotPunkt());
  });
  FitContainer();
}

void TGroup::AttachItem() {
  TTwoPointForm::AttachItem();
  auto* gr = dynamic_cast<TItemGruppe*>(Item());
  if (!gr) return;
  // The two point boxes of the base form show the group's reference points, while the rotation
  // centre has its own box, bound separately below.
  SetPoint0(gr->Ref0());
  SetPoint1(gr->Ref1());
  BindPoint(BoxRot, gr->RotPunkt());
  BindExt(gr->RotGrad(), FldRotAngle);
}

}  // namespace itemforms

}  // namespace kl

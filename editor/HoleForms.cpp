/*
 * Builds the forms in which a single hole, a horizontal row of holes and a vertical row of holes
 * are edited. The constructors lay out the fields and connect the clicks; AttachItem then binds
 * the item's parameters to their fields through updates. Flags, sides and reference types have no
 * such binding: ShowFlags copies them from the item to the controls, and the click handlers write
 * them back, calling ShowFlags again where other controls depend on the change. The handlers hang
 * on clicked, which setChecked does not emit, so refreshing the controls does not write to the
 * item. TRowForm holds what both row forms share and calls ShowFlags and ShowDirection as the
 * derived form defines them.
 */
#include "editor/HoleForms.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include "editor/ItemFormRules.h"
#include "editor/MultLang.h"
#include "items/TypeBohr.h"

namespace kl {

namespace {

// Puts Widget in place of the label of Field in its grid.
void ReplaceLabel(TFieldGrid& Grid, TFormelField* Field, QWidget* Widget) {
  TAttachedLabel* label = TFieldGrid::LabelOf(Field);
  int row = 0, col = 0, rs = 0, cs = 0;
  // Only the row is used afterwards; the call insists on all four values.
  Grid.Grid()->getItemPosition(Grid.Grid()->indexOf(Field), &row, &col, &rs, &cs);
  if (label) {
    // The label is taken out of the layout and hidden but not deleted here, as the field may still
    // refer to it.
    Grid.Grid()->removeWidget(label);
    label->hide();
  }
  Grid.Grid()->addWidget(Widget, row, 0);
}

// The three references receive the new boxes, which belong to the group box and die with it.
QGroupBox* MakeMirrorBox(QWidget* Parent, QCheckBox*& X, QCheckBox*& Y, QCheckBox*& Z) {
  auto* box = new QGroupBox(" Spiegeln ", Parent);
  box->setObjectName("BoxMirror");
  auto* lay = new QHBoxLayout(box);
  X = new QCheckBox("in X", box);
  Y = new QCheckBox("in Y", box);
  Z = new QCheckBox("in Z", box);
  X->setObjectName("ChkMirX");
  Y->setObjectName("ChkMirY");
  Z->setObjectName("ChkMirZ");
  lay->addWidget(X);
  lay->addWidget(Y);
  lay->addWidget(Z);
  return box;
}

void SetMirror(TItemBohrung* H, Integer Axis, bool Checked) {
  if (!H) return;
  // Axis 1, 2 and 3 are X, Y and Z, as the forms pass them; other numbers change nothing.
  switch (Axis) {
    case 1: H->SetMirX(Checked); break;
    case 2: H->SetMirY(Checked); break;
    case 3: H->SetMirZ(Checked); break;
    default: break;
  }
}

// Switches Through and lets a plain cycle follow it, in one change.
void SetThrough(TItemBohrung* H, bool Checked) {
  if (!H) return;
  InUpdate(*H, [&] {
    H->SetThrough(Checked);
    TExpInteger* cycle = H->Cycle();
    // A cycle given as an expression stays as the user wrote it; only a plain number is adapted to
    // the through flag.
    if (!cycle->HasExpression()) {
      const Integer now = cycle->Value();
      const Integer next = CycleForThrough(Checked, now);
      // Written only when it differs, so that switching the flag does not touch a cycle that
      // already fits.
      if (next != now) cycle->SetValue(next);
    }
  });
}

// The fields every drilling form has, in their order.
void AddDrillFields(TFieldGrid& G, TFormelField*& Depth, TFormelField*& Diameter,
                    TFormelField*& Tooltype, TFormelField*& Feed, TFormelField*& Cycle,
                    QCheckBox*& Through) {
  Depth = G.Leng("FldDepth", "Bohr&tiefe :");
  Diameter = G.Leng("FldDiameter", "&Durchmesser :");
  Tooltype = G.Int("FldTooltype", "T&yp :");
  Feed = G.Feed("FldFeed");
  Cycle = G.Int("FldCycle", "&Zyklus :");
  Through = G.Check("ChkThrough", "Dur&ch");
}

// H must not be null; the forms call this only after checking their item. The updates are handed
// to Form, and the feed gets one of its own kind, for percentages.
void BindDrillFields(TBaseForm& Form, TItemBohrung* H, TFormelField* Depth,
                     TFormelField* Diameter, TFormelField* Tooltype, TFormelField* Feed,
                     TFormelField* Cycle) {
  Form.AddUpdate(NewUpdate<TExpLengUpdate>(H->Depth(), Depth));
  Form.AddUpdate(NewUpdate<TExpLengUpdate>(H->Diameter(), Diameter));
  Form.AddUpdate(NewUpdate<TExpIntUpdate>(H->Tooltype(), Tooltype));
  Form.AddUpdate(NewUpdate<TExpPercentUpdate>(H->Feed(), Feed));
  Form.AddUpdate(NewUpdate<TExpIntUpdate>(H->Cycle(), Cycle));
}

void SetChecked(QCheckBox* Box, bool Checked) {
  if (Box && Box->isChecked() != Checked) Box->setChecked(Checked);
}

// A plain field shows Value unless the user is changing it.
void ShowPlain(TFormelField* Field, Extended Value) {
  // A field that has the focus or holds unsaved input is left alone, so a refresh does not
  // overwrite what the user is typing.
  if (!Field || Field->hasFocus() || Field->Modified()) return;
  Field->SetAsFloat(Value);
  // The shown value is not an input: with the mark left on, the field's exit handler would write
  // it back to the item.
  Field->SetModified(false);
}

// Glyphs of the reference and alignment bars, per row direction.
std::vector<QString> RefGlyphs(Integer Direction) {
  // Direction 1 gets the vertical arrows, every other value the horizontal ones.
  if (Direction == 1) return {QString::fromUtf8("↓"), QString::fromUtf8("↕"), QString::fromUtf8("↑")};
  return {QString::fromUtf8("←"), QString::fromUtf8("↔"), QString::fromUtf8("→")};
}

std::vector<QString> AdjustGlyphs(Integer Direction) {
  if (Direction == 1)
    return {QString::fromUtf8("⤒"), QString::fromUtf8("⇕"), QString::fromUtf8("⤓")};
  return {QString::fromUtf8("⇥"), QString::fromUtf8("⇔"), QString::fromUtf8("⇤")};
}

}  // namespace

// ---------------------------------------------------------------------------

TTagBar::TTagBar(QWidget* Parent, const std::string& Name, const std::vector<Integer>& Tags,
                 bool Exclusive, bool Vertical)
    : QWidget(Parent), FTags(Tags), FExclusive(Exclusive) {
  setObjectName(QString::fromStdString(Name));
  QBoxLayout* lay = Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  auto* group = new QButtonGroup(this);
  // In an exclusive group Qt keeps one button down, and a click on that button does not release
  // it. Otherwise the click handler below does the sorting out.
  group->setExclusive(Exclusive);
  for (Integer tag : Tags) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromStdString(Name + "_" + std::to_string(tag)));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // The tag itself is the caption until SetTexts or the owner puts a glyph there.
    b->setText(QString::number(tag));
    group->addButton(b);
    lay->addWidget(b);
    FButtons[tag] = b;
    // A bar that is not exclusive has at most one button down after a click, but it can also have
    // none. With 10 down, a click on 12 lifts 10 and reports 12 as down; a second click on 12
    // reports it as up and leaves none down.
    connect(b, &QToolButton::clicked, this, [this, tag, b](bool down) {
      if (!FExclusive && down)
        for (auto& [t, other] : FButtons)
          if (other != b) other->setChecked(false);
      // OnClick is looked up at the click, so the owner may set it after construction.
      if (OnClick) OnClick(tag, down);
    });
  }
}

// Null for a tag the bar does not have; SetDown relies on this to recognise "none down".
QToolButton* TTagBar::Button(Integer Tag) const {
  auto it = FButtons.find(Tag);
  return it == FButtons.end() ? nullptr : it->second;
}

void TTagBar::SetDown(Integer Tag) {
  QButtonGroup* group = FButtons.empty() ? nullptr : FButtons.begin()->second->group();
  // An exclusive group refuses to release its last pressed button, so a tag without a button, such
  // as -1, needs this detour.
  if (group && FExclusive && !Button(Tag)) {
    // None down in an exclusive group: lift the exclusion for a moment.
    group->setExclusive(false);
    for (auto& [t, b] : FButtons) b->setChecked(false);
    group->setExclusive(true);
    return;
  }
  // In an exclusive bar the release of the old button may be refused, but pressing the new one
  // then lifts it. In the other kind an unknown tag simply matches nothing and lifts all.
  for (auto& [t, b] : FButtons) b->setChecked(t == Tag);
}

void TTagBar::SetTexts(const std::vector<QString>& Texts) {
  // The pictures follow the row's direction; a change of language keeps them.
  for (std::size_t i = 0; i < Texts.size() && i < FTags.size(); ++i) {
    // Texts go by the order in which the tags were given, not by their values. Surplus texts are
    // ignored, and buttons without a text keep theirs.
    FButtons[FTags[i]]->setText(Texts[i]);
    SetNoTranslate(FButtons[FTags[i]]);
  }
}

QGroupBox* MakeSideBox(QWidget* Parent, TTagBar*& Bar) {
  auto* box = new QGroupBox(" Seite ", Parent);
  box->setObjectName("BoxSide");
  auto* lay = new QHBoxLayout(box);
  Bar = new TTagBar(box, "SideBar", {1, 2, 3, 4}, true);
  const char* names[] = {"BtnLeft", "BtnFront", "BtnRight", "BtnRear"};
  const char* hints[] = {"Links", "Vorne", "Rechts", "Hinten"};
  const char* glyphs[] = {"◧", "⬓", "◨", "⬒"};
  // The tags 1 to 4 are the side numbers that the forms compare with the item's side; the tables
  // count from 0, hence tag - 1. The buttons' generated names, such as "SideBar_1", are replaced
  // by fixed ones.
  for (Integer tag = 1; tag <= 4; ++tag) {
    QToolButton* b = Bar->Button(tag);
    b->setObjectName(names[tag - 1]);
    b->setToolTip(QString::fromUtf8(hints[tag - 1]));
    b->setText(QString::fromUtf8(glyphs[tag - 1]));
  }
  lay->addWidget(Bar);
  return box;
}

// ---------------------------------------------------------------------------
// Vertical drilling

THoleVertical::THoleVertical() : TOnePointForm("HoleVertical", "Vertikalbohrung") {
  TFieldGrid& g = Fields();
  AddDrillFields(g, FldDepth, FldDiameter, FldTooltype, FldFeed, FldCycle, ChkThrough);
  g.Wide(MakeMirrorBox(g.Parent(), ChkMirX, ChkMirY, ChkMirZ));
  FldRotation = g.Dbl("FldRotation", "Drehung :", "°");
  FldNutation = g.Dbl("FldNutation", "Neigung :", "°");
  BoxSide = MakeSideBox(g.Parent(), SideBar);
  g.Wide(BoxSide);
  g.Stretch();

  SideBar->OnClick = [this](Integer Tag, bool) { SideClick(Tag); };
  connect(ChkThrough, &QCheckBox::clicked, this, [this](bool c) { ThroughClick(c); });
  connect(ChkMirX, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(1, c); });
  connect(ChkMirY, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(2, c); });
  connect(ChkMirZ, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(3, c); });
  // Rotation and nutation are plain numbers of the item without an update, so the form carries
  // them over itself when the field is left. Only changed input is written, and the cleared mark
  // lets ShowPlain refresh the field again.
  FldRotation->OnExit = [this](QWidget*) {
    if (Hole() && FldRotation->Modified()) Hole()->SetDrehung(FldRotation->GetAsFloat());
    FldRotation->SetModified(false);
  };
  FldNutation->OnExit = [this](QWidget*) {
    if (Hole() && FldNutation->Modified()) Hole()->SetNeigung(FldNutation->GetAsFloat());
    FldNutation->SetModified(false);
  };
  FitContainer();
}

// Null without an item and also for an item that is no hole; the callers check for it.
TItemBohrung* THoleVertical::Hole() const { return dynamic_cast<TItemBohrung*>(Item()); }

void THoleVertical::AttachItem() {
  TItemBohrung* h = Hole();
  // Refused before the base class attaches anything, so the exception leaves no half-bound form.
  if (h && h->Side() == 5) throw Exception("Side 5 not possible");
  TOnePointForm::AttachItem();
  if (!h) return;
  SetPoint0(h->Pos());
  BindDrillFields(*this, h, FldDepth, FldDiameter, FldTooltype, FldFeed, FldCycle);
  ShowFlags();
}

void THoleVertical::ShowFlags() {
  TItemBohrung* h = Hole();
  if (!h) return;
  SetChecked(ChkThrough, h->Through());
  SetChecked(ChkMirX, h->MirX());
  SetChecked(ChkMirY, h->MirY());
  SetChecked(ChkMirZ, h->MirZ());
  // A through hole takes no depth from the user, so the field is locked while the flag is set.
  FldDepth->setEnabled(!h->Through());
  // Sides 1 to 4 are the ones the side bar offers. For any other side the angles and the bar are
  // hidden with their labels.
  const bool horizontal = h->Side() >= 1 && h->Side() <= 4;
  for (QWidget* w : {static_cast<QWidget*>(FldRotation), static_cast<QWidget*>(FldNutation),
                     static_cast<QWidget*>(TFieldGrid::LabelOf(FldRotation)),
                     static_cast<QWidget*>(TFieldGrid::LabelOf(FldNutation)),
                     static_cast<QWidget*>(FldRotation->AttachedLabel()),
                     static_cast<QWidget*>(FldNutation->AttachedLabel()),
                     static_cast<QWidget*>(BoxSide)})
    w->setVisible(horizontal);
  // The hidden controls are not refreshed; they get their values when a hole on one of the four
  // sides is shown.
  if (!horizontal) return;
  SideBar->SetDown(h->Side());
  ShowPlain(FldRotation, h->Drehung());
  ShowPlain(FldNutation, h->Neigung());
}

void THoleVertical::SideClick(Integer Side) {
  TItemBohrung* h = Hole();
  if (!h) return;
  const Integer code = SideTurnCode(h->Side(), Side);
  // Code 0 means there is nothing to turn, and the item is not touched.
  if (code != 0) InUpdate(*h, [&] { h->TurnAround(code); });
  // Input not yet taken over is given up, because ShowPlain would otherwise skip these fields and
  // keep the angles from before the turn.
  FldRotation->SetModified(false);
  FldNutation->SetModified(false);
  ShowFlags();
}

void THoleVertical::ThroughClick(bool Checked) {
  SetThrough(Hole(), Checked);
  // Needed because the flag also decides whether the depth can be entered.
  ShowFlags();
}

// No refresh follows: no other control is enabled or shown depending on the mirror flags.
void THoleVertical::MirrorClick(Integer Axis, bool Checked) { SetMirror(Hole(), Axis, Checked); }

// ---------------------------------------------------------------------------
// Rows

TRowForm::TRowForm(const char* FormName, const char* Caption) : TItemFormBase(FormName, Caption) {
  SetInheritedNames({"RowForm"});
  auto* row = new QHBoxLayout(Container());
  row->setContentsMargins(0, 0, 0, 0);
  auto* left = new QWidget(Container());
  auto* right = new QWidget(Container());
  left->setObjectName("PnlLeft");
  right->setObjectName("PnlRight");
  row->addWidget(left, 1);
  row->addWidget(right, 1);
  FGridLeft = std::make_unique<TFieldGrid>(left);
  FGridRight = std::make_unique<TFieldGrid>(right);
  AddDrillFields(*FGridLeft, FldDepth, FldDiameter, FldTooltype, FldFeed, FldCycle, ChkThrough);
  TFieldGrid& r = *FGridRight;
  FldStart = r.Leng("FldStart", "&Startwert :");
  FldGrid = r.Leng("FldGrid", "Rast&er :");
  FldMargin = r.Leng("FldMargin", "&Rand :");
  FldCount = r.Int("FldCount", "Anzah&l :");
  // The radio buttons stand where the labels of margin and count were and say which of the two is
  // given. Having the same parent, they exclude each other without a button group.
  RbMargin = new QRadioButton("&Rand :", right);
  RbMargin->setObjectName("RbMargin");
  RbCount = new QRadioButton("Anzah&l :", right);
  RbCount->setObjectName("RbCount");
  // The field must already be in the grid, since its row is looked up there.
  ReplaceLabel(r, FldMargin, RbMargin);
  ReplaceLabel(r, FldCount, RbCount);
  // Connected to clicked, not toggled: ShowFlags checks a radio button itself and would otherwise
  // end up in CountModeClick again.
  connect(RbMargin, &QRadioButton::clicked, this, [this] { CountModeClick(false); });
  connect(RbCount, &QRadioButton::clicked, this, [this] { CountModeClick(true); });
  connect(ChkThrough, &QCheckBox::clicked, this, [this](bool c) { ThroughClick(c); });
}

TItemLochreihe* TRowForm::Row() const { return dynamic_cast<TItemLochreihe*>(Item()); }

// ShowFlags is not called here; the derived forms do so once their own fields are bound as well.
void TRowForm::AttachItem() {
  TItemFormBase::AttachItem();
  TItemLochreihe* r = Row();
  if (!r) return;
  BindDrillFields(*this, r, FldDepth, FldDiameter, FldTooltype, FldFeed, FldCycle);
  BindInt(r->Count(), FldCount);
  BindLeng(r->Margin(), FldMargin);
  BindLeng(r->Grid(), FldGrid);
  RebindStart();
}

void TRowForm::DetachItem() {
  TItemFormBase::DetachItem();
  // Both belong to the item just left. Kept, they would make RebindStart compare the next item
  // with the old parameter or remove an update that is no longer its own.
  FStartUpdate = nullptr;
  FStartParam = nullptr;
}

// The item may hand out another start parameter object than before, so the field is bound again
// whenever the pointer differs from the remembered one. ShowDirection is called only then, not on
// every refresh.
void TRowForm::RebindStart() {
  TItemLochreihe* r = Row();
  if (!r) return;
  TPosRef* start = r->Start();
  if (start == FStartParam && FStartUpdate) return;
  // The old update goes first, or the field would serve two parameters at once.
  if (FStartUpdate) RemoveUpdate(FStartUpdate);
  FStartParam = start;
  FStartUpdate = BindLeng(start, FldStart);
  ShowDirection(r->Richtung());
}

void TRowForm::ShowFlags() {
  TItemLochreihe* r = Row();
  if (!r) return;
  SetChecked(ChkThrough, r->Through());
  FldDepth->setEnabled(!r->Through());
  const bool count = r->C_Count();
  // A new form has neither radio checked; one of the two is always set.
  (count ? RbCount : RbMargin)->setChecked(true);
  // Only the given one of count and margin can be edited, so exactly one of the two fields is
  // enabled.
  FldCount->setEnabled(count);
  FldMargin->setEnabled(!count);
  // The handlers that change the direction end in ShowFlags, so this is where the start field
  // catches up with them.
  RebindStart();
}

void TRowForm::CountModeClick(bool CountGiven) {
  if (TItemLochreihe* r = Row()) r->SetC_Count(CountGiven);
  // Comes before the focus change, because ShowFlags enables the chosen field and a disabled one
  // cannot take the focus.
  ShowFlags();
  (CountGiven ? FldCount : FldMargin)->setFocus(Qt::OtherFocusReason);
}

void TRowForm::ThroughClick(bool Checked) {
  SetThrough(Row(), Checked);
  ShowFlags();
}

// ---------------------------------------------------------------------------

TRowHorizontal::TRowHorizontal() : TRowForm("RowHorizontal", "Lochreihe horizontal") {
  TFieldGrid& g = *FGridLeft;
  g.Wide(MakeMirrorBox(g.Parent(), ChkMirX, ChkMirY, ChkMirZ));
  g.Stretch();
  TFieldGrid& r = *FGridRight;
  FldZ = r.Leng("FldZ", "Z-Wert:");
  // The tags are the reference types themselves and go to the item unchanged; the alignment bar
  // does the same with the alignment type.
  ToolBarRef = new TTagBar(r.Parent(), "ToolBarRef", {0, 1, 2}, true);
  ToolBarAdjust = new TTagBar(r.Parent(), "ToolBarAdjust", {0, 1, 2}, true);
  // Their glyphs follow the row direction, not the language.
  for (TTagBar* bar : {ToolBarRef, ToolBarAdjust})
    for (Integer tag : bar->Tags()) SetNoTranslate(bar->Button(tag));
  // Stands upright with the tags in falling order, so the top button is 2 and the bottom one 0.
  // The three glyphs follow this order: the first belongs to tag 2.
  ToolBarZ = new TTagBar(r.Parent(), "ToolBarZ", {2, 1, 0}, true, true);
  ToolBarZ->SetTexts({QString::fromUtf8("⤒"), QString::fromUtf8("⇕"), QString::fromUtf8("⤓")});
  auto* bars = new QWidget(r.Parent());
  bars->setObjectName("PnlBars");
  auto* lay = new QHBoxLayout(bars);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(ToolBarRef);
  lay->addWidget(ToolBarAdjust);
  lay->addWidget(ToolBarZ);
  lay->addStretch(1);
  r.Wide(bars);
  BoxSide = MakeSideBox(r.Parent(), SideBar);
  r.Wide(BoxSide);
  r.Stretch();

  SideBar->OnClick = [this](Integer Tag, bool) { SideClick(Tag); };
  ToolBarRef->OnClick = [this](Integer Tag, bool) { RefClick(Tag); };
  ToolBarAdjust->OnClick = [this](Integer Tag, bool) { AdjustClick(Tag); };
  ToolBarZ->OnClick = [this](Integer Tag, bool) { ZRefClick(Tag); };
  connect(ChkMirX, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(1, c); });
  connect(ChkMirY, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(2, c); });
  connect(ChkMirZ, &QCheckBox::clicked, this, [this](bool c) { MirrorClick(3, c); });
  FitContainer();
}

void TRowHorizontal::AttachItem() {
  TRowForm::AttachItem();
  TItemLochreihe* r = Row();
  if (!r) return;
  BindLeng(r->Pos()->PosZ(), FldZ);
  // Last, when all bindings exist, so that the controls show the newly attached item.
  ShowFlags();
}

void TRowHorizontal::ShowFlags() {
  // The base class goes first, as it may bind another start parameter and swap the glyphs of the
  // bars set below.
  TRowForm::ShowFlags();
  TItemLochreihe* r = Row();
  if (!r) return;
  SetChecked(ChkMirX, r->MirX());
  SetChecked(ChkMirY, r->MirY());
  SetChecked(ChkMirZ, r->MirZ());
  SideBar->SetDown(r->Side());
  ToolBarRef->SetDown(r->Start()->RefType());
  ToolBarAdjust->SetDown(r->AdjType());
  ToolBarZ->SetDown(r->Pos()->PosZ()->RefType());
}

// Reached through RebindStart, and only once the form is built, since both bars must exist.
void TRowHorizontal::ShowDirection(Integer Direction) {
  ToolBarRef->SetTexts(RefGlyphs(Direction));
  ToolBarAdjust->SetTexts(AdjustGlyphs(Direction));
}

void TRowHorizontal::SideClick(Integer Side) {
  TItemLochreihe* r = Row();
  if (!r || Side < 1 || Side > 4) return;
  InUpdate(*r, [&] {
    // The start value stays what it was along the new direction.
    TPosRef start;
    // Copied by value before side and direction change, because Start() may name a different
    // object afterwards. The copy is then assigned to whatever Start() returns, which carries
    // value and reference over.
    start.Assign(r->Start());
    r->SetSide(Side);
    r->SetRichtung(RowDirectionForSide(Side));
    r->Start()->Assign(&start);
    SetEdgeRef(Side, r->Pos());
  });
  // Outside the update, when the item has its new state: the start field is bound again if its
  // parameter has changed, and the bars follow.
  ShowFlags();
}

void TRowHorizontal::MirrorClick(Integer Axis, bool Checked) { SetMirror(Row(), Axis, Checked); }

void TRowHorizontal::RefClick(Integer Tag) {
  // No refresh is needed, as the exclusive bar already shows the clicked button.
  if (TItemLochreihe* r = Row()) r->Start()->SetRefType(Tag);
}

void TRowHorizontal::AdjustClick(Integer Tag) {
  if (TItemLochreihe* r = Row()) r->SetAdjType(Tag);
}

void TRowHorizontal::ZRefClick(Integer Tag) {
  if (TItemLochreihe* r = Row()) r->Pos()->PosZ()->SetRefType(Tag);
}

// ---------------------------------------------------------------------------

TRowVertical::TRowVertical() : TRowForm("RowVertical", "Vertikale Lochreihe") {
  TFieldGrid& g = *FGridLeft;
  const char* captions[] = {"Parameter &A :", "Parameter &B :", "Parameter &C :"};
  // Tables of the members' addresses let one loop create the three fields and bars; the loop
  // counts from 1, the tables from 0.
  TFormelField** fields[] = {&FldA1, &FldA2, &FldA3};
  TTagBar** bars[] = {&ToolBarA1, &ToolBarA2, &ToolBarA3};
  for (Integer i = 1; i <= 3; ++i) {
    *fields[i - 1] = g.Leng("FldA" + std::to_string(i), captions[i - 1]);
    std::vector<Integer> tags;
    // The tens name the parameter and the units its reference type: the bar of parameter 2 has the
    // tags 20 to 24.
    for (Integer k = 0; k < 5; ++k) tags.push_back(i * 10 + k);
    // Not exclusive, because a second click on the pressed button must be able to release it; that
    // switches the parameter off.
    auto* bar = new TTagBar(g.Parent(), "ToolBarA" + std::to_string(i), tags, false);
    bar->SetTexts({QString::fromUtf8("←"), QString::fromUtf8("↔"), QString::fromUtf8("→"),
                   QString::fromUtf8("↓"), QString::fromUtf8("↑")});
    // The bars take the size of their buttons.
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->adjustSize();
    bar->OnClick = [this](Integer Tag, bool Down) { ParamClick(Tag, Down); };
    *bars[i - 1] = bar;
    g.Wide(bar);
  }
  g.Stretch();
  TFieldGrid& r = *FGridRight;
  ToolBarAdjust = new TTagBar(r.Parent(), "ToolBarAdjust", {0, 1, 2, 3, 4, 5}, true);
  // The buttons 0 to 2 get the glyphs of direction 0 and the buttons 3 to 5 those of direction 1,
  // which makes six texts for six tags.
  std::vector<QString> glyphs = AdjustGlyphs(0);
  for (const QString& s : AdjustGlyphs(1)) glyphs.push_back(s);
  ToolBarAdjust->SetTexts(glyphs);
  ToolBarAdjust->OnClick = [this](Integer Tag, bool) { AdjustClick(Tag); };
  r.Wide(ToolBarAdjust);
  r.Stretch();
  FitContainer();
}

TFormelField* TRowVertical::FldA(Integer I) const {
  // Null outside 1 to 3; the loops in this form stay within that range and use the result
  // unchecked.
  return I == 1 ? FldA1 : I == 2 ? FldA2 : I == 3 ? FldA3 : nullptr;
}

TTagBar* TRowVertical::ToolBarA(Integer I) const {
  return I == 1 ? ToolBarA1 : I == 2 ? ToolBarA2 : I == 3 ? ToolBarA3 : nullptr;
}

void TRowVertical::AttachItem() {
  TRowForm::AttachItem();
  TItemLochreihe* r = Row();
  if (!r) return;
  // All three parameters are bound, including those switched off; ShowFlags only disables their
  // fields.
  for (Integer i = 1; i <= 3; ++i) BindLeng(r->PosA(i), FldA(i));
  ShowFlags();
}

void TRowVertical::ShowFlags() {
  TRowForm::ShowFlags();
  TItemLochreihe* r = Row();
  if (!r) return;
  for (Integer i = 1; i <= 3; ++i) {
    const bool on = r->ChkA(i);
    FldA(i)->setEnabled(on);
    // Parameter 2 with reference type 3 presses button 23. For a parameter that is off, -1 matches
    // no button and the bar shows none down.
    ToolBarA(i)->SetDown(on ? i * 10 + r->PosA(i)->RefType() : -1);
  }
  ToolBarAdjust->SetDown(EncodeRowAdjustTag(r->Richtung(), r->AdjType()));
}

// The alignment bar holds the buttons of both directions side by side, so
// a change of direction has nothing to swap here.
void TRowVertical::ShowDirection(Integer /*Direction*/) {}

void TRowVertical::ParamClick(Integer Tag, bool Down) {
  TItemLochreihe* r = Row();
  if (!r) return;
  const TRowParamTag t = DecodeRowParamTag(Tag);
  InUpdate(*r, [&] {
    // Releasing a button only switches the parameter off; its reference type stays as it was. A
    // press switches it on and sets the type, both within one update.
    r->SetChkA(t.Param, Down);
    if (Down) r->PosA(t.Param)->SetRefType(t.RefType);
  });
  ShowFlags();
}

void TRowVertical::AdjustClick(Integer Tag) {
  TItemLochreihe* r = Row();
  if (!r) return;
  const TRowAdjustTag t = DecodeRowAdjustTag(Tag);
  InUpdate(*r, [&] {
    // One click can change direction and alignment together, so both are set in one update. The
    // direction is written only when the button belongs to the other one.
    if (t.Direction != r->Richtung()) r->SetRichtung(t.Direction);
    r->SetAdjType(t.AdjType);
  });
  // Through the base class this also binds the start field again if the new direction brought
  // another start parameter.
  ShowFlags();
}

}  // namespace kl

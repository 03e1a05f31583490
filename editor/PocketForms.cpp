/*
 * Builds the property forms for pockets and grooves and links their controls to the attached item.
 * Constructors lay out the fields once; AttachItem then binds each field to an expression of the
 * item, after the base class has done its part. Radio buttons, tag bars and the check box are not
 * bound: ShowFlags copies the item's values into them, and their click handlers write the user's
 * choice back. Every access casts the current item, so a form without a suitable item does
 * nothing.
 */
#include "editor/PocketForms.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include "editor/HoleForms.h"
#include "editor/RadioGroup.h"
#include "items/TypePock.h"

namespace kl {

namespace {

// The value of a plain integer parameter; -1 for an expression.
Integer PlainValue(TExpInteger* Exp) { return Exp->HasExpression() ? -1 : Exp->Value(); }

// A framed tag bar with names, captions and hints for its buttons.
QGroupBox* MakeButtonBox(QWidget* Parent, const char* BoxName, const char* Caption,
                         const char* BarName, const std::vector<Integer>& Tags,
                         const std::vector<const char*>& Names,
                         const std::vector<const char*>& Texts,
                         const std::vector<const char*>& Hints, TTagBar*& Bar) {
  auto* box = new QGroupBox(QString::fromUtf8(Caption), Parent);
  box->setObjectName(BoxName);
  auto* lay = new QHBoxLayout(box);
  // Bar is handed back through the reference, so the caller can attach its click handler once this
  // function returns.
  Bar = new TTagBar(box, BarName, Tags, true);
  // Names, Texts and Hints run parallel to Tags and must have at least as many entries, as they
  // are read by the same index.
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    QToolButton* b = Bar->Button(Tags[i]);
    b->setObjectName(Names[i]);
    b->setText(QString::fromUtf8(Texts[i]));
    b->setToolTip(QString::fromUtf8(Hints[i]));
  }
  lay->addWidget(Bar);
  lay->addStretch(1);
  return box;
}

}  // namespace

TPocketForm::TPocketForm(const char* FormName, const char* Caption)
    : TOnePointForm(FormName, Caption) {
  SetInheritedNames({"PocketForm", "OnePointForm"});
  TFieldGrid& g = Fields();
  FldTooltype = g.Int("FldTooltype", "T&yp :");
  FldTooldiam = g.Leng("FldTooldiam", "Fr.-Durchm. :");
  FldFeed = g.Feed("FldFeed");
  FldDepth = g.Leng("FldDepth", "Tiefe :");
  FldDeltaDepth = g.Leng("FldDeltaDepth", "Schritttiefe:");
  FldDeltaCount = g.Int("FldDeltaCount", "Schritte:");
  RgDirection = new TRadioGroup(" Laufrichtung ", g.Parent());
  RgDirection->setObjectName("RgDirection");
  RgDirection->SetItems({"cw", "ccw"});
  g.Wide(RgDirection);
  ChkPocket = g.Check("ChkPocket", "Tasche");
  // The item index is the stored value: 0 for cw, 1 for ccw.
  RgDirection->OnClick = [this](TRadioGroup* R) { DirectionClick(R->ItemIndex()); };
  // Uses clicked and not toggled, because Qt does not emit clicked for setChecked; ShowFlags can
  // thus set the box without writing to the item.
  connect(ChkPocket, &QCheckBox::clicked, this, [this](bool c) { PocketClick(c); });
}

// Null when there is no item or it is of another type; callers test for this.
TItemTasche* TPocketForm::Pocket() const { return dynamic_cast<TItemTasche*>(Item()); }

// Derived forms call this first and then bind their own fields.
void TPocketForm::AttachItem() {
  TOnePointForm::AttachItem();
  TItemTasche* p = Pocket();
  if (!p) return;
  SetPoint0(p->P0());
  BindInt(p->Tooltype(), FldTooltype);
  BindLeng(p->ToolDiam(), FldTooldiam);
  BindFeed(p->Feed(), FldFeed);
  BindLeng(p->Depth(), FldDepth);
  BindLeng(p->DeltaDepth(), FldDeltaDepth);
  BindInt(p->DeltaCount(), FldDeltaCount);
  // The radio group and the check box have no binding, so they are filled here for the first time.
  ShowFlags();
}

void TPocketForm::ShowFlags() {
  TItemTasche* p = Pocket();
  if (!p) return;
  // An expression gives -1, which matches neither direction.
  RgDirection->SetItemIndex(PlainValue(p->Option()));
  const bool pocket = p->Pocket()->Value();
  if (ChkPocket->isChecked() != pocket) ChkPocket->setChecked(pocket);
}

void TPocketForm::DirectionClick(Integer Index) {
  // A negative index means that no direction is chosen and must not reach the item.
  if (Pocket() && Index >= 0) Pocket()->Option()->SetValue(Index);
}

void TPocketForm::PocketClick(bool Checked) {
  if (Pocket()) Pocket()->Pocket()->SetValue(Checked);
}

// ---------------------------------------------------------------------------

TPocketRect::TPocketRect() : TPocketForm("PocketRect", "Rechtecktasche") {
  TFieldGrid& g = Fields();
  FldWidth = g.Leng("FldWidth", "Breite :");
  FldHeight = g.Leng("FldHeight", "Höhe :");
  FldRadius = g.Leng("FldRadius", "Radius :");
  FldAngle = g.Dbl("FldAngle", "Winkel :", "°");
  // Must follow the last row. The base constructor cannot do this, since it runs before the rows
  // above exist.
  g.Stretch();
  FitContainer();
}

void TPocketRect::AttachItem() {
  TPocketForm::AttachItem();
  auto* p = dynamic_cast<TItemRT*>(Item());
  // The shared pocket fields stay bound even if the item is not of this type; only the four below
  // are left out.
  if (!p) return;
  BindLeng(p->Width(), FldWidth);
  BindLeng(p->Height(), FldHeight);
  BindLeng(p->Radius(), FldRadius);
  BindDbl(p->Angle(), FldAngle);
}

TPocketCir::TPocketCir() : TPocketForm("PocketCir", "Kreistasche") {
  FldDiameter = Fields().Leng("FldDiameter", "Durchmesser :");
  Fields().Stretch();
  FitContainer();
}

void TPocketCir::AttachItem() {
  TPocketForm::AttachItem();
  // The diameter is bound only if the item is of the matching type.
  if (auto* p = dynamic_cast<TItemKT*>(Item())) BindLeng(p->Diameter(), FldDiameter);
}

// ---------------------------------------------------------------------------

TGroove::TGroove() : TTwoPointForm("Groove", "Groove") {
  TFieldGrid& g = Fields();
  FieldWidth = g.Leng("FieldWidth", "Nutbreite :");
  FldTooltype = g.Int("FldTooltype", "T&yp :");
  FldFeed = g.Feed("FldFeed");
  FldSlope = g.Dbl("FldSlope", "Neigung :", "°");
  g.Wide(MakeButtonBox(g.Parent(), "BoxCorrect", " Korrektur ", "CorrBar", {0, 1, 2},
                       {"BtnCorrNone", "BtnCorrLeft", "BtnCorrRight"}, {"-", "L", "R"},
                       {"keine", "links", "rechts"}, CorrBar));
  g.Wide(MakeButtonBox(g.Parent(), "BoxRun", " Laufrichtung ", "RunBar", {0, 1, 2},
                       {"BtnDontCare", "BtnGauging", "BtnCounterRunning"}, {"-", "G", "C"},
                       {"beliebig", "Gleichlauf", "Gegenlauf"}, RunBar));
  g.Wide(MakeButtonBox(g.Parent(), "BoxSlope", " Neigung ", "SlopeBar", {1, 0},
                       {"BtnSlopeRight", "BtnSlopeLeft"}, {"/", "\\"}, {"", ""}, SlopeBar));
  g.Stretch();
  // The bars exist only after MakeButtonBox has filled the three pointers, so the handlers are
  // attached here.
  CorrBar->OnClick = [this](Integer Tag, bool) { CorrectClick(Tag); };
  RunBar->OnClick = [this](Integer Tag, bool) { RunClick(Tag); };
  SlopeBar->OnClick = [this](Integer Tag, bool) { SlopeClick(Tag); };
  FitContainer();
}

TItemNut* TGroove::Groove() const { return dynamic_cast<TItemNut*>(Item()); }

void TGroove::AttachItem() {
  TTwoPointForm::AttachItem();
  TItemNut* n = Groove();
  if (!n) return;
  SetPoint0(n->P0());
  SetPoint1(n->P1());
  BindLeng(n->Width(), FieldWidth);
  BindInt(n->Tooltype(), FldTooltype);
  BindFeed(n->Feed(), FldFeed);
  BindDbl(n->Slope(), FldSlope);
  // Presses the buttons that match the item, as the bars are not bound like the fields.
  ShowFlags();
}

void TGroove::ShowFlags() {
  TItemNut* n = Groove();
  if (!n) return;
  // Tags and stored values agree: 0 is none, 1 left, 2 right. An expression gives -1, which is no
  // button's tag.
  CorrBar->SetDown(PlainValue(n->Correct()));
  RunBar->SetDown(PlainValue(n->Option()));
  // The slope direction is a plain flag without an expression, so it maps straight to tag 1 or 0.
  SlopeBar->SetDown(n->SlopeInvert() ? 1 : 0);
}

void TGroove::CorrectClick(Integer Tag) {
  if (Groove()) Groove()->Correct()->SetValue(Tag);
}

void TGroove::RunClick(Integer Tag) {
  if (Groove()) Groove()->Option()->SetValue(Tag);
}

void TGroove::SlopeClick(Integer Tag) {
  if (Groove()) Groove()->SetSlopeInvert(Tag > 0);
}

}  // namespace kl

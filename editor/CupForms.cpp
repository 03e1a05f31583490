/*
 * Builds the property forms for suction cups and their carriers and ties their input fields to an
 * item. Each form's constructor lays out its fields once. AttachItem later runs the base class
 * first, casts Item() to the class the form expects and binds that item's values to the fields; an
 * item of another class leaves these fields unbound. The carrier forms also carry two check boxes
 * to and from the item by hand.
 */
#include "editor/CupForms.h"
#include <QCheckBox>
#include "items/TypeSaug.h"

namespace kl {

TSaugerRechteck::TSaugerRechteck() : TOnePointForm("SaugerRechteck", "SaugerRechteck") {
  TFieldGrid& g = Fields();
  FldBreite = g.Leng("FldBreite", "Breite:");
  FldHoehe = g.Leng("FldHoehe", "Höhe:");
  FldDrehung = g.Dbl("FldDrehung", "Drehung:", "°");
  FldCollisionDistance = g.Leng("FldCollisionDistance", "Kollisionsabstand:");
  g.Stretch();
  FitContainer();
}

void TSaugerRechteck::AttachItem() {
  TOnePointForm::AttachItem();
  auto* s = dynamic_cast<TItemSaugerRechteck*>(Item());
  if (!s) return;
  SetPoint0(s->GetPosition());
  BindLeng(s->Breite(), FldBreite);
  BindLeng(s->Hoehe(), FldHoehe);
  BindDbl(s->Drehung(), FldDrehung);
  BindLeng(s->CollisionDistance(), FldCollisionDistance);
}

TSaugerKreis::TSaugerKreis() : TOnePointForm("SaugerKreis", "SaugerKreis") {
  TFieldGrid& g = Fields();
  FldDiameter = g.Leng("FldDiameter", "Durchmesser:");
  FldCollisionDistance = g.Leng("FldCollisionDistance", "Kollisionsabstand:");
  g.Stretch();
  FitContainer();
}

void TSaugerKreis::AttachItem() {
  TOnePointForm::AttachItem();
  auto* s = dynamic_cast<TItemSaugerKreis*>(Item());
  if (!s) return;
  SetPoint0(s->GetPosition());
  BindLeng(s->Diameter(), FldDiameter);
  BindLeng(s->CollisionDistance(), FldCollisionDistance);
}

// ---------------------------------------------------------------------------

TCarrierForm::TCarrierForm(const char* FormName, const char* Caption)
    : TOnePointForm(FormName, Caption) {}

// Derived constructors call this last, after making their own fields, because it ends the grid
// with Stretch and FitContainer. The two box pointers are set only here, and ShowFlags relies on
// them.
void TCarrierForm::AddFixedBoxes() {
  ChkFixedX = Fields().Check("ChkFixedX", "Fest in X:");
  ChkFixedY = Fields().Check("ChkFixedY", "Fest in Y:");
  Fields().Stretch();
  // Qt emits clicked for user actions but not for setChecked, so ShowFlags can update the boxes
  // without writing back to the item through FixedClick.
  connect(ChkFixedX, &QCheckBox::clicked, this, [this](bool c) { FixedClick(1, c); });
  connect(ChkFixedY, &QCheckBox::clicked, this, [this](bool c) { FixedClick(2, c); });
  FitContainer();
}

void TCarrierForm::AttachItem() {
  TOnePointForm::AttachItem();
  // The position needs no cast, so it is shown for whatever item is attached; ShowFlags then
  // checks for a carrier itself.
  if (Item()) SetPoint0(Item()->GetPosition());
  ShowFlags();
}

void TCarrierForm::ShowFlags() {
  auto* t = dynamic_cast<TItemCustomTraverse*>(Item());
  if (!t) return;
  if (ChkFixedX->isChecked() != (t->FixedX() != 0)) ChkFixedX->setChecked(t->FixedX() != 0);
  if (ChkFixedY->isChecked() != (t->FixedY() != 0)) ChkFixedY->setChecked(t->FixedY() != 0);
}

// Axis 1 is X and any other value counts as Y. The item receives 0 or 1, while ShowFlags reads
// every nonzero value as checked.
void TCarrierForm::FixedClick(Integer Axis, bool Checked) {
  auto* t = dynamic_cast<TItemCustomTraverse*>(Item());
  if (!t) return;
  if (Axis == 1)
    t->SetFixedX(Checked ? 1 : 0);
  else
    t->SetFixedY(Checked ? 1 : 0);
}

TSaugerTraeger::TSaugerTraeger() : TCarrierForm("SaugerTraeger", "SaugerTraeger") {
  FldWidth = Fields().Leng("FldWidth", "Breite (X):");
  FldLength = Fields().Leng("FldLength", "Länge (Y):");
  AddFixedBoxes();
}

void TSaugerTraeger::AttachItem() {
  TCarrierForm::AttachItem();
  auto* t = dynamic_cast<TItemSaugerTraeger*>(Item());
  if (!t) return;
  BindLeng(t->Width(), FldWidth);
  BindLeng(t->Leng(), FldLength);
}

TTraversenSauger::TTraversenSauger() : TOnePointForm("TraversenSauger", "Traversen-Sauger") {
  FldType = Fields().Int("FldType", "Typ:", true, "####0");
  Fields().Stretch();
  FitContainer();
}

void TTraversenSauger::AttachItem() {
  TOnePointForm::AttachItem();
  // The item behind this form is a TItemSaugerKontur; its class name does not follow the form's.
  auto* s = dynamic_cast<TItemSaugerKontur*>(Item());
  if (!s) return;
  SetPoint0(s->GetPosition());
  BindInt(s->Typ(), FldType);
}

TTraverse::TTraverse() : TCarrierForm("Traverse", "Traverse") {
  FldType = Fields().Int("FldType", "Typ:");
  AddFixedBoxes();
}

void TTraverse::AttachItem() {
  TCarrierForm::AttachItem();
  if (auto* t = dynamic_cast<TItemTraverse*>(Item())) BindInt(t->Typ(), FldType);
}

}  // namespace kl

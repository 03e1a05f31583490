/*
 * Moves a stop edge between its record and the widgets of one row, with TEdgeFields as the plain
 * value in between. Load runs the record through EdgeToFields and SetFields into the widgets;
 * Store runs the widgets through Fields and FieldsToEdge back into a record. Both directions
 * measure the Z offset against the row's FStandard, so an offset equal to the standard is shown as
 * an empty field and stored as "not set". SetDefaultZOffset may change that standard while the row
 * is filled.
 */
#include "config_editor/EdgeFrame.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include "config_editor/Ftooled.h"
#include "editor/FormelField.h"
#include "editor/QtStrings.h"
#include "platform/SysUtils.h"

namespace kl {

// EdgeX adds 1 and EdgeY adds 2, so EdgeX 1 with EdgeY 2 gives 3. The values 1 and 2 give the same
// code, so a code alone cannot restore the record.
Integer EdgePosCode(const TEdgeRec& E) { return (E.EdgeX > 0 ? 1 : 0) + (E.EdgeY > 0 ? 2 : 0); }

TEdgeFields EdgeToFields(const TEdgeRec& E, Extended Standard) {
  TEdgeFields f;
  f.Nr = IntToStr(E.Id) + ":";
  f.Name = E.Name;
  f.Pos = E.Pos;
  // With a standard of 5, a stored -1000 becomes 5 and a stored 7 stays 7.
  f.StdOfsZ = E.StandardZOffset >= NoZOffsetLimit ? E.StandardZOffset : Standard;
  f.PosCode = EdgePosCode(E);
  f.MirrorX = E.MirrorX;
  f.MirrorY = E.MirrorY;
  f.Group = E.Group;
  f.Code = E.Code;
  f.Mode = E.Mode;
  f.Enabled = E.Enabled;
  f.Visible = E.Visible;
  return f;
}

TEdgeRec FieldsToEdge(const TEdgeFields& F, Extended Standard, TEdgeRec E) {
  // The same limit as the input field's, applied here too for fields that were not typed in.
  E.Name = F.Name.substr(0, 10);
  E.Pos = F.Pos;
  // An offset equal to the standard is written as NoZOffset, so the edge goes on following the
  // standard when that changes later.
  E.StandardZOffset = F.StdOfsZ != Standard ? F.StdOfsZ : NoZOffset;
  // Compared while E still holds its old EdgeX and EdgeY. An edge with 1 and 0 has code 1: leaving
  // code 1 keeps the 1, choosing 3 writes 2 and 2.
  if (F.PosCode != EdgePosCode(E)) {
    E.EdgeX = (F.PosCode == 1 || F.PosCode == 3) ? 2 : 0;
    E.EdgeY = (F.PosCode == 2 || F.PosCode == 3) ? 2 : 0;
  }
  E.MirrorX = F.MirrorX;
  E.MirrorY = F.MirrorY;
  E.Group = F.Group;
  E.Code = F.Code;
  E.Mode = F.Mode;
  E.Enabled = F.Enabled;
  E.Visible = F.Visible;
  return E;
}

TFrEdge::TFrEdge(QWidget* Parent) : QFrame(Parent) {
  setObjectName("FrEdge");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  FLbNr = new QLabel("0:", this);
  FLbNr->setObjectName("LbNr");
  FEdgeName = new QLineEdit(this);
  FEdgeName->setObjectName("EdgeName");
  // The field is three characters wide but holds the whole edge name.
  FEdgeName->setMaxLength(10);
  FEdgeName->setFixedWidth(FEdgeName->fontMetrics().horizontalAdvance("WWW") + 12);
  FPosX = MakeNumField(this, "PosX", "####.###");
  FPosY = MakeNumField(this, "PosY", "####.###");
  FPosZ = MakeNumField(this, "PosZ", "####.###");
  FStdOfsZ = MakeNumField(this, "StdOfsZ", "####.###");
  // Lets eventFilter see Ctrl+Delete before the field handles the key.
  FStdOfsZ->installEventFilter(this);
  auto* group = new QButtonGroup(this);
  row->addWidget(FLbNr);
  row->addWidget(FEdgeName);
  row->addWidget(FPosX);
  row->addWidget(FPosY);
  row->addWidget(FPosZ);
  row->addWidget(FStdOfsZ);
  // The button's id, its index in FEdge and the digit in its name are all the position code.
  for (int k = 0; k < 4; ++k) {
    auto* b = new QRadioButton(this);
    b->setObjectName(QString("Edge%1").arg(k));
    group->addButton(b, k);
    FEdge[static_cast<std::size_t>(k)] = b;
    row->addWidget(b);
  }
  FMirrorX = new QCheckBox("X", this);
  FMirrorX->setObjectName("MirrorX");
  FMirrorY = new QCheckBox("Y", this);
  FMirrorY->setObjectName("MirrorY");
  FFldGroup = MakeNumField(this, "FldGroup", "#0", true);
  FFldCode = MakeNumField(this, "FldCode", "#0", true);
  FFldMode = MakeNumField(this, "FldMode", "#0", true);
  FFldGroup->setMaxLength(2);
  FFldCode->setMaxLength(2);
  FFldMode->setMaxLength(2);
  FChkEnabled = new QCheckBox(this);
  FChkEnabled->setObjectName("ChkEnabled");
  FChkVisible = new QCheckBox(this);
  FChkVisible->setObjectName("ChkVisible");
  for (QWidget* w : std::initializer_list<QWidget*>{FMirrorX, FMirrorY, FFldGroup, FFldCode,
                                                     FFldMode, FChkEnabled, FChkVisible})
    row->addWidget(w);
  // The row has no labels of its own: messages name a field by the edge's
  // number.
  NameNumField(FPosX, FLbNr, "position X");
  NameNumField(FPosY, FLbNr, "position Y");
  NameNumField(FPosZ, FLbNr, "position Z");
  NameNumField(FStdOfsZ, FLbNr, "standard Z offset");
  NameNumField(FFldGroup, FLbNr, "group");
  NameNumField(FFldCode, FLbNr, "code");
  NameNumField(FFldMode, FLbNr, "mode");
}

Extended TFrEdge::StdOfsZValue() const {
  // The empty field stands for the standard.
  if (Trim(FStdOfsZ->Text()).empty()) return FStandard;
  return NumFieldValue(FStdOfsZ);
}

// The inverse of StdOfsZValue: the standard itself is shown as an empty field.
void TFrEdge::SetStdOfsZValue(Extended V) {
  if (V == FStandard)
    FStdOfsZ->SetAsString("");
  else
    SetNumFieldValue(FStdOfsZ, V);
}

TEdgeFields TFrEdge::Fields() const {
  TEdgeFields f;
  f.Nr = FromQ(FLbNr->text());
  f.Name = FromQ(FEdgeName->text());
  f.Pos = TVektor{NumFieldValue(FPosX), NumFieldValue(FPosY), NumFieldValue(FPosZ)};
  f.StdOfsZ = StdOfsZValue();
  // Stays 0 while no button is chosen, as in a row not yet filled.
  f.PosCode = 0;
  for (int k = 0; k < 4; ++k)
    if (FEdge[static_cast<std::size_t>(k)]->isChecked()) f.PosCode = k;
  f.MirrorX = FMirrorX->isChecked();
  f.MirrorY = FMirrorY->isChecked();
  // The casts drop any fraction.
  f.Group = static_cast<Integer>(NumFieldValue(FFldGroup));
  f.Code = static_cast<Integer>(NumFieldValue(FFldCode));
  f.Mode = static_cast<Integer>(NumFieldValue(FFldMode));
  f.Enabled = FChkEnabled->isChecked();
  f.Visible = FChkVisible->isChecked();
  return f;
}

void TFrEdge::SetFields(const TEdgeFields& F) {
  FLbNr->setText(ToQ(F.Nr));
  FEdgeName->setText(ToQ(F.Name));
  SetNumFieldValue(FPosX, F.Pos.x);
  SetNumFieldValue(FPosY, F.Pos.y);
  SetNumFieldValue(FPosZ, F.Pos.z);
  SetStdOfsZValue(F.StdOfsZ);
  // The clamp keeps the index inside the four buttons; a code of 7 would choose the last one.
  // Checking one button unchecks the others of its group.
  FEdge[static_cast<std::size_t>(std::clamp<Integer>(F.PosCode, 0, 3))]->setChecked(true);
  FMirrorX->setChecked(F.MirrorX);
  FMirrorY->setChecked(F.MirrorY);
  SetNumFieldValue(FFldGroup, F.Group);
  SetNumFieldValue(FFldCode, F.Code);
  SetNumFieldValue(FFldMode, F.Mode);
  FChkEnabled->setChecked(F.Enabled);
  FChkVisible->setChecked(F.Visible);
}

void TFrEdge::Load(const TEdgeRec& Edge) {
  const TEdgeFields f = EdgeToFields(Edge, FStandard);
  SetFields(f);
}

TEdgeRec TFrEdge::Store(const TEdgeRec& Edge) const {
  return FieldsToEdge(Fields(), FStandard, Edge);
}

void TFrEdge::SetDefaultZOffset(Extended Value) {
  // Asked before FStandard changes, so that a typed number equal to the old standard also counts
  // as following it. With the standard going from 5 to 6, an empty field and a typed 5 both end up
  // empty, and a 7 stays 7.
  const bool empty = StdOfsZValue() == FStandard;
  FStandard = Value;
  if (empty) FStdOfsZ->SetAsString("");
  else SetStdOfsZValue(StdOfsZValue());
}

bool TFrEdge::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FStdOfsZ && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Ctrl+Delete returns the edge to the standard offset; true keeps the key from the field.
    if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
      FStdOfsZ->SetAsString("");
      return true;
    }
  }
  return QFrame::eventFilter(Watched, Event);
}

}  // namespace kl

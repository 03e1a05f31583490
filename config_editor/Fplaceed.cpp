/*
 * Copies a tool place into a plain set of values, shows them in a modal dialog and, on OK, copies
 * them back. Execute drives this: Load runs PlaceToFields and SetFields, and after exec the way
 * back is Fields and FieldsToPlace. While the dialog is open, the shown C offset follows rotation
 * and direction, and a new head number goes into the place at once so that the fields can be read
 * again from it. The direction code is kept in FDirCode beside the radio buttons, so both must
 * change together. Numeric fields are looked up by object name.
 */
#include "config_editor/Fplaceed.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include "config_editor/Ftooled.h"
#include "editor/FormelField.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "platform/SysUtils.h"

namespace kl {

// Both angles count negatively: a rotation of 30 with a direction whose angle is 90 gives -120.
// UpdateOffsetC passes the code without its sign, so the rotating flag has no influence on the
// result.
Extended PlaceCOffset(Extended Rotation, Integer DirCode) {
  return -Rotation - GradFromDirection(DirCode);
}

// Splits signed values into a magnitude and a flag: direction -3 becomes code 3 with Rotating set,
// transmission -1.5 becomes 1.5 with SwitchTurn set. A zero has no sign to carry, so its flag
// reads as off.
TPlaceFields PlaceToFields(const TPlaceDef& P) {
  TPlaceFields f;
  f.Aggregate = P.HeadNr;
  f.ToolplaceNr = P.GetToolPlaceNr();
  f.ToolEdgeNr = P.ToolEdgeNr;
  f.SpindleNr = P.SpindleNr;
  f.UseNormLength = P.UseNormLength;
  f.DirCode = std::abs(P.Direction);
  f.Rotating = P.Direction < 0;
  f.UseCAxis = P.UseCAxis;
  f.OffsetC = P.GetDirectionAngle();
  f.Rotation = P.GetAngleC();
  f.Nutation = P.Neigung;
  f.LiftMode = P.GetLiftMode();
  f.CForLift = P.GetPosCForLift();
  // The place's list may be shorter than four; missing entries count as not allowed.
  for (std::size_t i = 0; i < 4; ++i) f.ValTools[i] = i < P.ValTools.size() && P.ValTools[i];
  f.TurnLeft = P.TurnLeft;
  f.TurnRight = P.TurnRight;
  f.Transmission = std::fabs(P.Transmission);
  f.SwitchTurn = P.Transmission < 0;
  f.Position = P.GetAbsPosition();
  f.DispPosition = P.GetAbsDispPosition();
  f.Correction = P.Correction;
  f.Safety = P.Security;
  // Shifts the stored number to an item index of the exhauster list: -2 is item 0 "<undefined>",
  // -1 is item 1 "<dynamic>", and 0 is item 2 "position 0".
  f.PosExhauster = P.GetPosDustControl() + 2;
  for (Integer i = 0; i < 4; ++i) f.OemMode[static_cast<std::size_t>(i)] = P.GetOemMode(i);
  return f;
}

// The inverse of PlaceToFields, except that OffsetC is not stored: it is only derived from other
// values for display.
void FieldsToPlace(const TPlaceFields& F, TPlaceDef& P) {
  P.HeadNr = F.Aggregate;
  P.SetToolPlaceNr(F.ToolplaceNr);
  P.ToolEdgeNr = F.ToolEdgeNr;
  P.SetSpindleNr(F.SpindleNr);
  P.SetUseNormLength(F.UseNormLength);
  // Puts the sign back: code 3 with Rotating gives -3. Code 0 stays 0 whatever the flag says.
  P.Direction = F.Rotating ? -F.DirCode : F.DirCode;
  P.UseCAxis = F.UseCAxis;
  P.SetLiftMode(F.LiftMode);
  P.SetPosCForLift(F.CForLift);
  // Brings the list to at least four entries before the loop indexes it. A longer list keeps its
  // length, but its entries from index 4 on become false.
  P.ValTools.assign(std::max<std::size_t>(P.ValTools.size(), 4), false);
  for (std::size_t i = 0; i < 4; ++i) P.ValTools[i] = F.ValTools[i];
  P.TurnLeft = F.TurnLeft;
  P.TurnRight = F.TurnRight;
  P.SetTransmission(std::fabs(F.Transmission));
  // Negates the value the place holds after the first call, so the sign goes on whatever magnitude
  // SetTransmission stored.
  if (F.SwitchTurn) P.SetTransmission(-P.Transmission);
  P.SetAbsX(F.Position.x);
  P.SetAbsY(F.Position.y);
  P.SetAbsZ(F.Position.z);
  P.SetAbsDispX(F.DispPosition.x);
  P.SetAbsDispY(F.DispPosition.y);
  P.SetAbsDispZ(F.DispPosition.z);
  P.Correction = F.Correction;
  P.Security = F.Safety;
  // Undoes the shift made in PlaceToFields: item 5, "position 3", is stored as 3.
  P.PosDustControl = F.PosExhauster - 2;
  P.SetDrehung(F.Rotation);
  P.SetNeigung(F.Nutation);
  for (Integer i = 0; i < 4; ++i) P.SetOemMode(i, F.OemMode[static_cast<std::size_t>(i)]);
}

// ---------------------------------------------------------------------------

namespace {

// One numeric field: its object name, the pattern its value is shown in, and whether it takes
// integers or reals.
struct TNumDef {
  const char* Name;
  const char* Format;
  bool IsInteger;
};

// A field exists only through its entry here. The rows, SetFields and Fields find it by the same
// string, so a name must be changed in all these places. The pattern "###0.###" shows a zero as 0,
// while "####.###" leaves the field empty.
const TNumDef NumFields[] = {
    {"FldAggregate", "0", true},        {"FldToolplaceNr", "0", true},
    {"FldToolEdgeNr", "0", true},       {"FldSpindleNr", "0", true},
    {"FldOffsetC", "###0.###", false},  {"FldRotation", "###0.###", false},
    {"FldNutation", "###0.###", false}, {"FldCForLift", "###0.###", false},
    {"FldTransmission", "###0.###", false},
    {"FldPositionX", "####.###", false},     {"FldPositionY", "####.###", false},
    {"FldPositionZ", "####.###", false},     {"FldDispPositionX", "####.###", false},
    {"FldDispPositionY", "####.###", false}, {"FldDispPositionZ", "####.###", false},
    {"FldCorrectionX", "####.###", false},   {"FldCorrectionY", "####.###", false},
    {"FldCorrectionZ", "####.###", false},   {"FldSafetyX", "####.###", false},
    {"FldSafetyY", "####.###", false},       {"FldSafetyZ", "####.###", false},
    {"FldOemMode0", "0", true},         {"FldOemMode1", "0", true},
    {"FldOemMode2", "0", true},         {"FldOemMode3", "0", true},
};

}  // namespace

// The numeric fields are created first, because the row helpers below only look them up and place
// them in the grid.
TPlaceEdit::TPlaceEdit(QWidget* Parent) : QDialog(Parent) {
  setObjectName("PlaceEdit");
  setWindowTitle("edit tool place");
  for (const TNumDef& d : NumFields) MakeNumField(this, d.Name, d.Format, d.IsInteger);
  Field("FldOffsetC")->setReadOnly(true);
  // The hidden field is still filled by SetFields and read by Fields, so the Z value makes the
  // round trip. The check behind OK skips it.
  Field("FldDispPositionZ")->hide();

  auto* grid = new QGridLayout;
  int r = 0;
  auto label = [&](const char* Name, const char* Text) {
    auto* l = new QLabel(Text, this);
    l->setObjectName(Name);
    return l;
  };
  // Puts a label and its field in the current row and moves on. NameNumField ties the two together
  // so that an error message can quote the label.
  auto row1 = [&](const char* Lb, const char* Text, const char* Fld) {
    QLabel* l = label(Lb, Text);
    grid->addWidget(l, r, 0);
    grid->addWidget(Field(Fld), r, 1);
    NameNumField(Field(Fld), l);
    ++r;
  };
  // One label for three fields, whose names are the prefix plus the axis, such as "FldPosition"
  // and "Y". The axis also goes to NameNumField, since the label alone would not tell the three
  // apart.
  auto row3 = [&](const char* Lb, const char* Text, const char* Prefix) {
    QLabel* l = label(Lb, Text);
    grid->addWidget(l, r, 0);
    for (int a = 0; a < 3; ++a) {
      const std::string axis(1, "XYZ"[a]);
      TFormelField* f = Field((Prefix + axis).c_str());
      grid->addWidget(f, r, a + 1);
      NameNumField(f, l, axis);
    }
    ++r;
  };
  row1("LbAggregate", "agregate-nr:", "FldAggregate");
  row1("LbToolplaceNr", "tool-place-nr:", "FldToolplaceNr");
  row1("LbToolEdgeNr", "tool-edge-nr:", "FldToolEdgeNr");
  row1("LbSpindleNr", "spindle-nr:", "FldSpindleNr");
  FFldUseNormLength = Check("FldUseNormLength", "use norm length:");
  grid->addWidget(FFldUseNormLength, r++, 0, 1, 2);

  auto* dirBox = new QGroupBox(" direction ", this);
  dirBox->setObjectName("GrpDirection");
  auto* dirLayout = new QHBoxLayout(dirBox);
  auto* dirGroup = new QButtonGroup(this);
  // The button ids are the direction codes themselves, so idClicked hands DirectionClick the code
  // directly.
  for (Integer i = 0; i <= 4; ++i) {
    auto* b = new QRadioButton(QString::number(i), dirBox);
    b->setObjectName(QString("FldDir%1").arg(i));
    FFldDir[static_cast<std::size_t>(i)] = b;
    dirGroup->addButton(b, i);
    dirLayout->addWidget(b);
  }
  FFldRotating = new QCheckBox("rotating", dirBox);
  FFldRotating->setObjectName("FldRotating");
  dirLayout->addWidget(FFldRotating);
  // idClicked comes from a user's click and not from setChecked, so SetFields can select a button
  // without recalculating the offset.
  connect(dirGroup, &QButtonGroup::idClicked, this, [this](int Id) { DirectionClick(Id); });
  grid->addWidget(dirBox, r++, 0, 1, 4);

  FFldUseCAxis = Check("FldUseCAxis", "use C-axis");
  grid->addWidget(FFldUseCAxis, r++, 0, 1, 2);
  row1("LbOffsetC", "C offset:", "FldOffsetC");
  row1("LbRotation", "rotation:", "FldRotation");
  row1("LbNutation", "nutation:", "FldNutation");
  FFldLiftMode = new QComboBox(this);
  FFldLiftMode->setObjectName("FldLiftMode");
  // LiftMode is the item index, so the order of these texts is part of the mapping.
  FFldLiftMode->addItems({"stay down", "can lift", ""});
  grid->addWidget(label("LbLiftMode", "lift mode:"), r, 0);
  grid->addWidget(FFldLiftMode, r++, 1);
  row1("LbCForLift", "lifting angle:", "FldCForLift");

  auto* tcBox = new QGroupBox(" tools valid ", this);
  tcBox->setObjectName("GrpTools");
  auto* tcLayout = new QHBoxLayout(tcBox);
  // The position in both arrays is the index into ValTools; reordering the captions would change
  // which tools a check box allows.
  const char* tcNames[4] = {"FldTCDrill", "FldTCMill", "FldTCSaw", "FldTCEdge"};
  const char* tcCaptions[4] = {"drill", "milling tool", "saw", "edge gluing"};
  for (std::size_t i = 0; i < 4; ++i) {
    FFldTC[i] = new QCheckBox(tcCaptions[i], tcBox);
    FFldTC[i]->setObjectName(tcNames[i]);
    tcLayout->addWidget(FFldTC[i]);
  }
  grid->addWidget(tcBox, r++, 0, 1, 4);
  auto* turnBox = new QGroupBox(" turns ", this);
  turnBox->setObjectName("GrpTurns");
  auto* turnLayout = new QHBoxLayout(turnBox);
  FFldTurnLeft = new QCheckBox("left", turnBox);
  FFldTurnLeft->setObjectName("FldTurntypes_left");
  FFldTurnRight = new QCheckBox("right", turnBox);
  FFldTurnRight->setObjectName("FldTurntypes_right");
  turnLayout->addWidget(FFldTurnLeft);
  turnLayout->addWidget(FFldTurnRight);
  grid->addWidget(turnBox, r++, 0, 1, 4);

  QLabel* lbTransmission = label("LbTransmission", "transmission 1 :");
  grid->addWidget(lbTransmission, r, 0);
  grid->addWidget(Field("FldTransmission"), r, 1);
  NameNumField(Field("FldTransmission"), lbTransmission);
  FFldSwitchTurn = Check("FldSwitchTurn", "switch");
  grid->addWidget(FFldSwitchTurn, r++, 2);
  row3("LbPosition", "position:", "FldPosition");
  row3("LbDispPosition", "display position:", "FldDispPosition");
  row3("LbCorrection", "correction :", "FldCorrection");
  row3("LbSafety", "security:", "FldSafety");
  FFldPosExhauster = new QComboBox(this);
  FFldPosExhauster->setObjectName("FldPosExhauster");
  // The two special entries must stay in front of the ten positions: the shift by 2 in
  // PlaceToFields and FieldsToPlace counts on it.
  FFldPosExhauster->addItems({"<undefined>", "<dynamic>"});
  for (int i = 0; i <= 9; ++i) FFldPosExhauster->addItem(QString("position %1").arg(i));
  grid->addWidget(label("LbPosExhauster", "exhauster position:"), r, 0);
  grid->addWidget(FFldPosExhauster, r++, 1);
  for (int i = 0; i < 4; ++i) {
    const std::string n = IntToStr(i);
    row1(("LbOemMode" + n).c_str(), ("Oem mode " + n + ":").c_str(), ("FldOemMode" + n).c_str());
  }

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  AddDialogButtons(this, top, "escape");

  // Both handlers run when the field is left, not on each keystroke, so a half-typed number causes
  // no reload and no new offset.
  Field("FldAggregate")->OnExit = [this](QWidget*) { FldAggregateExit(); };
  Field("FldRotation")->OnExit = [this](QWidget*) { UpdateOffsetC(); };

  // Set up last, when the widgets and their object names exist.
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
}

// Defined here because the unique_ptr needs the complete TMultLang, which the header only
// declares.
TPlaceEdit::~TPlaceEdit() = default;

QCheckBox* TPlaceEdit::Check(const char* Name, const char* Caption) {
  auto* c = new QCheckBox(Caption, this);
  c->setObjectName(Name);
  return c;
}

// Gives null for an unknown name. The callers use the result unchecked, so the name must be one
// from NumFields.
TFormelField* TPlaceEdit::Field(const char* Name) const {
  return findChild<TFormelField*>(Name);
}

// Fills the widgets only; FPlace is left alone. OffsetC is taken from F as it is, not calculated
// again.
void TPlaceEdit::SetFields(const TPlaceFields& F) {
  SetNumFieldValue(Field("FldAggregate"), F.Aggregate);
  SetNumFieldValue(Field("FldToolplaceNr"), F.ToolplaceNr);
  SetNumFieldValue(Field("FldToolEdgeNr"), F.ToolEdgeNr);
  SetNumFieldValue(Field("FldSpindleNr"), F.SpindleNr);
  FFldUseNormLength->setChecked(F.UseNormLength);
  // FFldDir has five buttons, so a code of 7 would index past its end; it becomes 4, and Fields
  // then returns that 4.
  FDirCode = std::clamp<Integer>(F.DirCode, 0, 4);
  FFldDir[static_cast<std::size_t>(FDirCode)]->setChecked(true);
  FFldRotating->setChecked(F.Rotating);
  // Direction 0 cannot be negative, so the rotating box has no meaning there. DirectionClick keeps
  // the same rule.
  FFldRotating->setEnabled(FDirCode != 0);
  FFldUseCAxis->setChecked(F.UseCAxis);
  SetNumFieldValue(Field("FldOffsetC"), F.OffsetC);
  SetNumFieldValue(Field("FldRotation"), F.Rotation);
  SetNumFieldValue(Field("FldNutation"), F.Nutation);
  FFldLiftMode->setCurrentIndex(F.LiftMode);
  SetNumFieldValue(Field("FldCForLift"), F.CForLift);
  for (std::size_t i = 0; i < 4; ++i) FFldTC[i]->setChecked(F.ValTools[i]);
  FFldTurnLeft->setChecked(F.TurnLeft);
  FFldTurnRight->setChecked(F.TurnRight);
  SetNumFieldValue(Field("FldTransmission"), F.Transmission);
  FFldSwitchTurn->setChecked(F.SwitchTurn);
  auto set3 = [&](const std::string& Prefix, const TVektor& V) {
    SetNumFieldValue(Field((Prefix + "X").c_str()), V.x);
    SetNumFieldValue(Field((Prefix + "Y").c_str()), V.y);
    SetNumFieldValue(Field((Prefix + "Z").c_str()), V.z);
  };
  set3("FldPosition", F.Position);
  set3("FldDispPosition", F.DispPosition);
  set3("FldCorrection", F.Correction);
  set3("FldSafety", F.Safety);
  FFldPosExhauster->setCurrentIndex(F.PosExhauster);
  for (int i = 0; i < 4; ++i)
    SetNumFieldValue(Field(("FldOemMode" + IntToStr(i)).c_str()), F.OemMode[static_cast<std::size_t>(i)]);
}

// Reads the widgets back, hidden and read-only ones included. The direction comes from FDirCode,
// not from the buttons.
TPlaceFields TPlaceEdit::Fields() const {
  TPlaceFields f;
  auto num = [&](const char* Name) { return NumFieldValue(Field(Name)); };
  auto vec = [&](const std::string& Prefix) {
    return TVektor{num((Prefix + "X").c_str()), num((Prefix + "Y").c_str()),
                   num((Prefix + "Z").c_str())};
  };
  f.Aggregate = static_cast<Integer>(num("FldAggregate"));
  f.ToolplaceNr = static_cast<Integer>(num("FldToolplaceNr"));
  f.ToolEdgeNr = static_cast<Integer>(num("FldToolEdgeNr"));
  f.SpindleNr = static_cast<Integer>(num("FldSpindleNr"));
  f.UseNormLength = FFldUseNormLength->isChecked();
  f.DirCode = FDirCode;
  f.Rotating = FFldRotating->isChecked();
  f.UseCAxis = FFldUseCAxis->isChecked();
  f.OffsetC = num("FldOffsetC");
  f.Rotation = num("FldRotation");
  f.Nutation = num("FldNutation");
  f.LiftMode = FFldLiftMode->currentIndex();
  f.CForLift = num("FldCForLift");
  for (std::size_t i = 0; i < 4; ++i) f.ValTools[i] = FFldTC[i]->isChecked();
  f.TurnLeft = FFldTurnLeft->isChecked();
  f.TurnRight = FFldTurnRight->isChecked();
  f.Transmission = num("FldTransmission");
  f.SwitchTurn = FFldSwitchTurn->isChecked();
  f.Position = vec("FldPosition");
  f.DispPosition = vec("FldDispPosition");
  f.Correction = vec("FldCorrection");
  f.Safety = vec("FldSafety");
  f.PosExhauster = FFldPosExhauster->currentIndex();
  for (int i = 0; i < 4; ++i)
    f.OemMode[static_cast<std::size_t>(i)] = static_cast<Integer>(num(("FldOemMode" + IntToStr(i)).c_str()));
  return f;
}

// With null the fields keep their contents, and FldAggregateExit does nothing until a place is
// loaded.
void TPlaceEdit::Load(TPlaceDef* Place) {
  FPlace = Place;
  if (Place) SetFields(PlaceToFields(*Place));
}

void TPlaceEdit::FldAggregateExit() {
  if (!FPlace) return;
  const Integer head = static_cast<Integer>(NumFieldValue(Field("FldAggregate")));
  // Leaving the field without a change must not reload: SetFields would replace whatever was typed
  // into the other fields.
  if (head == FPlace->HeadNr) return;
  FPlace->HeadNr = head;
  // Reads everything again from the place with its new head. Only the head number was stored
  // before, so other entries not yet confirmed return to the place's values.
  SetFields(PlaceToFields(*FPlace));
}

// FDirCode must be set before UpdateOffsetC, which calculates with it.
void TPlaceEdit::DirectionClick(Integer Code) {
  FDirCode = Code;
  FFldRotating->setEnabled(Code != 0);
  UpdateOffsetC();
}

void TPlaceEdit::UpdateOffsetC() {
  SetNumFieldValue(Field("FldOffsetC"),
                   PlaceCOffset(NumFieldValue(Field("FldRotation")), FDirCode));
}

// Returns true only if the place was written; null returns false without showing the dialog.
bool TPlaceEdit::Execute(TPlaceDef* Place) {
  if (!Place) return false;
  // A head number taken over by leaving its field is given back on Cancel.
  const Integer savedHead = Place->HeadNr;
  Load(Place);
  if (exec() != QDialog::Accepted) {
    Place->HeadNr = savedHead;
    return false;
  }
  // The closed dialog is only hidden, so its widgets still hold the entries.
  FieldsToPlace(Fields(), *Place);
  return true;
}

}  // namespace kl

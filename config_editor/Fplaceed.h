// The tool place dialog: which head carries a place, its numbers, direction
// and rotation, the tools and turn directions it allows, its positions,
// correction and safety distances, dust hood position and OEM values. The
// mapping between the place and the fields is a plain function pair.
#pragma once
#include <QDialog>
#include <array>
#include <memory>
#include "geometry/Geobase.h"
#include "platform/Types.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace kl {

class TFormelField;
class TMultLang;
class TPlaceDef;

struct TPlaceFields {
  Integer Aggregate = 0;    // HeadNr
  Integer ToolplaceNr = 0;  // the head's number when the place has none
  Integer ToolEdgeNr = 0;
  Integer SpindleNr = 0;
  bool UseNormLength = false;
  Integer DirCode = 0;      // 0..4
  bool Rotating = false;    // a negative direction
  bool UseCAxis = false;
  Extended OffsetC = 0;     // shown only
  Extended Rotation = 0;
  Extended Nutation = 0;
  Integer LiftMode = 0;     // item index
  Extended CForLift = 0;
  std::array<bool, 4> ValTools{false, false, false, false};  // drill, mill, saw, edge
  bool TurnLeft = false, TurnRight = false;
  Extended Transmission = 0;  // magnitude
  bool SwitchTurn = false;    // a negative transmission
  TVektor Position, DispPosition, Correction, Safety;
  Integer PosExhauster = 0;   // item index: PosDustControl + 2
  std::array<Integer, 4> OemMode{0, 0, 0, 0};
};

// The C offset shown for a rotation and a direction code.
Extended PlaceCOffset(Extended Rotation, Integer DirCode);
TPlaceFields PlaceToFields(const TPlaceDef& Place);
// Stores in the order the inherited values need: the head first.
void FieldsToPlace(const TPlaceFields& Fields, TPlaceDef& Place);

class TPlaceEdit : public QDialog {
public:
  explicit TPlaceEdit(QWidget* Parent = nullptr);
  ~TPlaceEdit() override;

  // Loads the place, shows the dialog modally and stores the fields on OK.
  // Cancel leaves the place as it was, the head number included.
  bool Execute(TPlaceDef* Place);
  // Loads the place's values into the fields (without showing).
  void Load(TPlaceDef* Place);
  TPlaceFields Fields() const;
  void SetFields(const TPlaceFields& F);
  Integer DirCode() const { return FDirCode; }

  // Leaving the head-number field: the number goes into the place at once
  // and the inherited values are loaded again.
  void FldAggregateExit();
  // A direction button was clicked.
  void DirectionClick(Integer Code);
  // The C offset from the rotation field and the direction.
  void UpdateOffsetC();

  TFormelField* Field(const char* Name) const;
  QCheckBox* FldRotating() const { return FFldRotating; }
  QCheckBox* FldSwitchTurn() const { return FFldSwitchTurn; }
  QRadioButton* FldDir(Integer Code) const { return FFldDir[static_cast<std::size_t>(Code)]; }
  QComboBox* FldPosExhauster() const { return FFldPosExhauster; }
  QComboBox* FldLiftMode() const { return FFldLiftMode; }

private:
  QCheckBox* Check(const char* Name, const char* Caption);

  TPlaceDef* FPlace = nullptr;
  Integer FDirCode = 0;
  std::array<QRadioButton*, 5> FFldDir{};
  QCheckBox* FFldRotating;
  QCheckBox* FFldUseNormLength;
  QCheckBox* FFldUseCAxis;
  QCheckBox* FFldSwitchTurn;
  std::array<QCheckBox*, 4> FFldTC{};
  QCheckBox* FFldTurnLeft;
  QCheckBox* FFldTurnRight;
  QComboBox* FFldLiftMode;
  QComboBox* FFldPosExhauster;
  std::unique_ptr<TMultLang> FMultLang;
};

}  // namespace kl

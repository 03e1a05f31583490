// One stop edge of the machine as a row of the global machine parameters:
// its name, position, own Z offset (empty while it follows the standard Z
// offset), position code, mirroring, group, code, mode and flags.
#pragma once
#include <QFrame>
#include <array>
#include "geometry/Geobase.h"
#include "machine/Cfgtypes.h"
#include "platform/Types.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kl {

class TFormelField;

// An own Z offset below this is "not set".
constexpr Extended NoZOffsetLimit = -999;
constexpr Extended NoZOffset = -1000;

struct TEdgeFields {
  std::string Nr;    // LbNr: Id + ":"
  std::string Name;  // EdgeName
  TVektor Pos;
  Extended StdOfsZ = 0;  // equal to the row's standard: shown empty
  Integer PosCode = 0;   // chosen button Edge0 .. Edge3
  bool MirrorX = false, MirrorY = false;
  Integer Group = 0, Code = 0, Mode = 0;
  bool Enabled = false, Visible = false;
};

// The row's fields for an edge, with Standard as the row's standard Z
// offset.
TEdgeFields EdgeToFields(const TEdgeRec& Edge, Extended Standard);
// The position code of an edge's EdgeX and EdgeY.
Integer EdgePosCode(const TEdgeRec& Edge);
// Starting from Edge: the fields' values. A position code that is still the
// edge's own keeps its EdgeX and EdgeY (a centred edge stays centred); a new
// one sets 2 (far side) or 0 for each axis. Id, Fields and the picture stay.
TEdgeRec FieldsToEdge(const TEdgeFields& Fields, Extended Standard, TEdgeRec Edge);

class TFrEdge : public QFrame {
public:
  explicit TFrEdge(QWidget* Parent = nullptr);

  void Load(const TEdgeRec& Edge);
  TEdgeRec Store(const TEdgeRec& Edge) const;
  // A row that shows the old standard (empty) takes the new one.
  void SetDefaultZOffset(Extended Value);
  Extended DefaultZOffset() const { return FStandard; }

  TEdgeFields Fields() const;
  void SetFields(const TEdgeFields& F);

  QLabel* LbNr() const { return FLbNr; }
  QLineEdit* EdgeName() const { return FEdgeName; }
  TFormelField* StdOfsZ() const { return FStdOfsZ; }
  QRadioButton* EdgeButton(Integer K) const { return FEdge[static_cast<std::size_t>(K)]; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  Extended StdOfsZValue() const;
  void SetStdOfsZValue(Extended V);

  Extended FStandard = 0;
  QLabel* FLbNr;
  QLineEdit* FEdgeName;
  TFormelField* FPosX;
  TFormelField* FPosY;
  TFormelField* FPosZ;
  TFormelField* FStdOfsZ;
  std::array<QRadioButton*, 4> FEdge{};
  QCheckBox* FMirrorX;
  QCheckBox* FMirrorY;
  TFormelField* FFldGroup;
  TFormelField* FFldCode;
  TFormelField* FFldMode;
  QCheckBox* FChkEnabled;
  QCheckBox* FChkVisible;
};

}  // namespace kl

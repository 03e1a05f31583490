// The global machine parameters: the machine-wide values of a machine
// definition (working range, C axis, optimizing values, axis directions,
// origin edge, background picture, the four machine fields, the grid and
// every stop edge) and the program's defaults for new panels. The mapping
// between the records and the fields is a plain function pair.
#pragma once
#include <QDialog>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Global.h"
#include "platform/Types.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace kl {

class TFormelField;
class TFrEdge;
class TMaschDef;
class TMultLang;

struct TGlbFields {
  // Numeric fields by control name ("FldDX", "FldMinPX", "Fld1MaxZ", ...).
  std::map<std::string, Extended> Num;
  bool UseFinX = false, UseFinY = false, UseFinZ = false;
  bool UseStandardZOffset = false;
  std::string BackImage;
  std::array<std::string, 4> FieldName;
  Integer AxisX = 1, AxisY = 1, AxisZ = 1;  // the axis labels' tags
  Integer Origin = 0;                       // FldEdge0 .. FldEdge3
  Extended operator[](const std::string& Name) const;
};

// The origin button of an origin edge, and back.
Integer OriginButton(Integer EdgeX, Integer EdgeY);
void OriginEdge(Integer Button, Integer& EdgeX, Integer& EdgeY);

TGlbFields GlbToFields(const TMaschDef& Def, const TPanelRec& Panel);
// The machine's values and the panel defaults; the edges are the rows'
// business. Field names are cut to three characters.
void FieldsToGlb(const TGlbFields& Fields, TMaschDef& Def, TPanelRec& Panel);

class TGlbParams : public QDialog {
public:
  explicit TGlbParams(QWidget* Parent = nullptr);
  ~TGlbParams() override;

  void Load(const TMaschDef& Def);
  // OK: the values into the definition and the panel defaults.
  void Store(TMaschDef& Def);

  TGlbFields Fields() const;
  void SetFields(const TGlbFields& F);

  void SetEdgeCount(Integer N);
  Integer EdgeCount() const { return static_cast<Integer>(FEdges.size()); }
  TFrEdge* Edge(Integer I) const { return FEdges.at(static_cast<std::size_t>(I)); }
  void SetDefaultZOffset(Extended Value);
  Extended DefaultZOffset() const { return FDefaultZOffset; }

  TFormelField* Field(const std::string& Name) const;
  QLabel* AxisLabel(Integer Axis) const { return FAxis[static_cast<std::size_t>(Axis)]; }
  QRadioButton* OriginButtonAt(Integer K) const { return FOrigin[static_cast<std::size_t>(K)]; }
  QLineEdit* FieldNameEdit(Integer N) const { return FFieldName[static_cast<std::size_t>(N - 1)]; }
  QWidget* BtnCancel() const { return FBtnCancel; }
  // Negates an axis label's tag (its double-click).
  void ToggleAxis(Integer Axis);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SetAxis(Integer Axis, Integer Tag);

  std::map<std::string, TFormelField*> FFields;
  QCheckBox* FUseFin[3];
  QCheckBox* FUseStandardZOffset;
  QLineEdit* FBackImage;
  std::array<QLineEdit*, 4> FFieldName{};
  std::array<QLabel*, 3> FAxis{};
  std::array<QRadioButton*, 4> FOrigin{};
  QScrollArea* FEdgeBox;
  QWidget* FEdgeHost;
  QVBoxLayout* FEdgeLayout;
  std::vector<TFrEdge*> FEdges;
  Extended FDefaultZOffset = 0;
  QWidget* FBtnCancel;
  std::unique_ptr<TMultLang> FMultLang;
};

// Shows the dialog for the definition: true for OK (the values are then in
// the definition and the panel defaults written to the settings file).
bool EditGlobalParams(TMaschDef& Def);

}  // namespace kl

// Property forms of milled items: the line, the contour path's start, the
// arc, the cornice arc, the ellipse and the group.
#pragma once
#include <memory>
#include "editor/PointForms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QTabBar;

namespace kl {

class TArcBase;
class TItemArc;
class TItemCornice;
class TItemEllipse;
class TItemGruppe;
class TItemKontur;
class TItemLine;
class TRadioGroup;

class TContourLine : public TTwoPointForm {
public:
  TContourLine();
  TFormelField* FldFeed;

protected:
  void AttachItem() override;
};

class TContourStart : public TNoteBookForm {
public:
  TContourStart();
  TItemKontur* Path() const;
  void ShowFlags() override;

  // Index of the combo box chosen by the user.
  void CorrectionChange(Integer Index);
  void OptionChange(Integer Index);
  // Attach 0 lead-in, 1 lead-out.
  void AttachTypeChange(Integer Attach, Integer Index);
  void FlyingClick(Integer Attach, bool Checked);
  void StopClick(Integer Attach, bool Checked);
  // The box's state: 0 off, 1 undecided, 2 on.
  void ZOverrideClick(Integer State);

  TPointBox P0, R0, R1, Rot;
  TFormelField *FldDiameter, *FldFeed, *FldTooltype;
  TFormelField *FldAttachDistance, *FldLeaveDistance, *FldDeltaDepth, *FldDeltaCount;
  TFormelField* FldRotAngle;
  QComboBox *FldCorrection, *FldOption, *FldAttachType, *FldLeaveType;
  QCheckBox *ChkZOverride, *ChkReversible, *ChkZLaser;
  QCheckBox *ChkAttachFlying, *ChkLeaveFlying, *ChkStop0, *ChkStop1;

protected:
  void AttachItem() override;
};

class TContourArc : public TItemFormBase {
public:
  TContourArc();
  ~TContourArc() override;
  TItemArc* Arc() const;
  void ShowFlags() override;
  void ShowValues() override;

  // A click on the header section of a definition type.
  void HeaderClick(Integer DefType);
  void DirectionClick(Integer Index);
  void LargeClick(bool Checked);
  // The point of the box under the current definition type, or none.
  TPointRef* BoxPoint(const std::string& BoxName) const;

  QTabBar* Header;
  TPointBox BoxStart, BoxEnd, BoxCenter, BoxMid;
  QWidget *BoxRadius, *BoxPhi, *BoxLarge;
  QGroupBox* BoxAngles;
  TRadioGroup* BoxDirection;
  TFormelField *FieldDepth, *FieldTurns, *FldFeed;
  TRefZPanel* FieldRefZ;
  TFormelField *FieldRadius, *FieldPhi, *FieldStartPhi, *FieldEndPhi;
  QCheckBox* ChkLarge;

protected:
  void AttachItem() override;
  void DetachItem() override;

private:
  // Binds the controls of the current definition (again when it changed)
  // and shows only its boxes.
  void BindDefinition();
  // The header names the bound definition's type.
  void ShowDefType();
  QWidget* BoxWidget(const std::string& BoxName) const;

  QWidget* FBoxColumn;
  std::unique_ptr<TUpdateList> FDefUpdates;
  TArcBase* FBoundDef = nullptr;
  Integer FBoundType = -1;
  Integer FBoundCount = 0;
};

class TCorniceArc : public TTwoPointForm {
public:
  TCorniceArc();
  TFormelField *FldFeed, *FldHeight, *FldRatio1, *FldRatio2;

protected:
  void AttachItem() override;
};

class TContourEllipse : public TOnePointForm {
public:
  TContourEllipse();
  TFormelField *FldRadius1, *FldRadius2, *FldDrehung, *FldFeed;

protected:
  void AttachItem() override;
};

// The group's form. The step ordering of the machine layer has a class of
// the same name; each sits in a namespace of its own so that a program that
// links both keeps two classes.
namespace itemforms {

class TGroup : public TTwoPointForm {
public:
  TGroup();
  TPointBox BoxRot;
  TFormelField* FldRotAngle;

protected:
  void AttachItem() override;
};

}  // namespace itemforms

}  // namespace kl

// Property forms of the suction cups and their carriers.
#pragma once
#include "editor/PointForms.h"

class QCheckBox;

namespace kl {

class TSaugerRechteck : public TOnePointForm {
public:
  TSaugerRechteck();
  TFormelField *FldBreite, *FldHoehe, *FldDrehung, *FldCollisionDistance;

protected:
  void AttachItem() override;
};

class TSaugerKreis : public TOnePointForm {
public:
  TSaugerKreis();
  TFormelField *FldDiameter, *FldCollisionDistance;

protected:
  void AttachItem() override;
};

// The carriers share the two "fixed" boxes.
class TCarrierForm : public TOnePointForm {
public:
  TCarrierForm(const char* FormName, const char* Caption);
  void ShowFlags() override;
  void FixedClick(Integer Axis, bool Checked);
  QCheckBox *ChkFixedX, *ChkFixedY;

protected:
  // Adds the boxes below the fields made so far.
  void AddFixedBoxes();
  void AttachItem() override;
};

class TSaugerTraeger : public TCarrierForm {
public:
  TSaugerTraeger();
  TFormelField *FldWidth, *FldLength;

protected:
  void AttachItem() override;
};

class TTraversenSauger : public TOnePointForm {
public:
  TTraversenSauger();
  TFormelField* FldType;

protected:
  void AttachItem() override;
};

class TTraverse : public TCarrierForm {
public:
  TTraverse();
  TFormelField* FldType;

protected:
  void AttachItem() override;
};

}  // namespace kl

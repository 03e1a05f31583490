// Property forms of pockets and grooves.
#pragma once
#include "editor/PointForms.h"

// Declares forms that add pocket or groove fields to the one-point and two-point forms, where
// AttachItem binds the fields and ShowFlags refreshes the buttons that have no binding.
class QCheckBox;

namespace kl {

class TItemTasche;
class TItemNut;
class TRadioGroup;
class TTagBar;

// What the rectangular and the circular pocket share.
class TPocketForm : public TOnePointForm {
public:
  TPocketForm(const char* FormName, const char* Caption);
  // The attached item as a pocket, or null; it is looked up anew on each call.
  TItemTasche* Pocket() const;
  void ShowFlags() override;

  void DirectionClick(Integer Index);
  void PocketClick(bool Checked);

  // Created in the constructor under Qt parents, which delete them.
  TFormelField *FldTooltype, *FldTooldiam, *FldFeed, *FldDepth, *FldDeltaDepth, *FldDeltaCount;
  TRadioGroup* RgDirection;
  QCheckBox* ChkPocket;

protected:
  void AttachItem() override;
};

class TPocketRect : public TPocketForm {
public:
  TPocketRect();
  TFormelField *FldWidth, *FldHeight, *FldRadius, *FldAngle;

protected:
  void AttachItem() override;
};

class TPocketCir : public TPocketForm {
public:
  TPocketCir();
  TFormelField* FldDiameter;

protected:
  void AttachItem() override;
};

class TGroove : public TTwoPointForm {
public:
  TGroove();
  // Null unless the attached item is a groove.
  TItemNut* Groove() const;
  void ShowFlags() override;

  void CorrectClick(Integer Tag);
  void RunClick(Integer Tag);
  void SlopeClick(Integer Tag);

  TFormelField *FieldWidth, *FldTooltype, *FldFeed, *FldSlope;
  // Set through MakeButtonBox while the constructor runs.
  TTagBar *CorrBar, *RunBar, *SlopeBar;

protected:
  void AttachItem() override;
};

}  // namespace kl

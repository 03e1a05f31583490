// Property forms of the drillings: the single drilling and the horizontal
// and vertical hole rows.
#pragma once
#include <map>
#include <memory>
#include <vector>
#include "editor/PointForms.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QToolButton;

namespace kl {

class TItemBohrung;
class TItemLochreihe;

// Tool buttons that carry a tag each, in a row or a column.
class TTagBar : public QWidget {
public:
  // Exclusive: one button is always down; otherwise a click on the down
  // button raises it and the others go up when one goes down.
  TTagBar(QWidget* Parent, const std::string& Name, const std::vector<Integer>& Tags,
          bool Exclusive, bool Vertical = false);
  QToolButton* Button(Integer Tag) const;
  const std::vector<Integer>& Tags() const { return FTags; }
  // The button of Tag down, every other up (none for a tag not here).
  void SetDown(Integer Tag);
  void SetTexts(const std::vector<QString>& Texts);
  // Tag and whether its button is down after the click.
  std::function<void(Integer Tag, bool Down)> OnClick;

private:
  std::vector<Integer> FTags;
  std::map<Integer, QToolButton*> FButtons;
  bool FExclusive;
};

// The side pad of horizontal drillings: left (1), front (2), right (3),
// rear (4).
QGroupBox* MakeSideBox(QWidget* Parent, TTagBar*& Bar);

class THoleVertical : public TOnePointForm {
public:
  THoleVertical();

  TItemBohrung* Hole() const;
  void ShowFlags() override;

  // Click handlers, also reachable from tests.
  void SideClick(Integer Side);
  void ThroughClick(bool Checked);
  void MirrorClick(Integer Axis, bool Checked);

  TFormelField *FldDepth, *FldDiameter, *FldTooltype, *FldFeed, *FldCycle;
  TFormelField *FldRotation, *FldNutation;
  QCheckBox *ChkThrough, *ChkMirX, *ChkMirY, *ChkMirZ;
  QGroupBox* BoxSide;
  TTagBar* SideBar;

protected:
  void AttachItem() override;
};

// What both row forms share.
class TRowForm : public TItemFormBase {
public:
  TRowForm(const char* FormName, const char* Caption);
  TItemLochreihe* Row() const;
  void ShowFlags() override;

  void CountModeClick(bool CountGiven);
  void ThroughClick(bool Checked);

  TFormelField *FldDepth, *FldDiameter, *FldTooltype, *FldFeed, *FldCycle;
  TFormelField *FldCount, *FldMargin, *FldGrid, *FldStart;
  QRadioButton *RbMargin, *RbCount;
  QCheckBox* ChkThrough;

protected:
  void AttachItem() override;
  void DetachItem() override;
  // Binds the start field to the start of the current direction.
  void RebindStart();
  // The glyphs of the direction-dependent bars.
  virtual void ShowDirection(Integer Direction) = 0;

  // The grids are plain helpers, not widgets: the form owns them.
  std::unique_ptr<TFieldGrid> FGridLeft;
  std::unique_ptr<TFieldGrid> FGridRight;

private:
  TUpdateObj* FStartUpdate = nullptr;
  TPosRef* FStartParam = nullptr;
};

class TRowHorizontal : public TRowForm {
public:
  TRowHorizontal();
  void ShowFlags() override;

  void SideClick(Integer Side);
  void MirrorClick(Integer Axis, bool Checked);
  void RefClick(Integer Tag);
  void AdjustClick(Integer Tag);
  void ZRefClick(Integer Tag);

  TFormelField* FldZ;
  QCheckBox *ChkMirX, *ChkMirY, *ChkMirZ;
  QGroupBox* BoxSide;
  TTagBar *SideBar, *ToolBarRef, *ToolBarAdjust, *ToolBarZ;

protected:
  void AttachItem() override;
  void ShowDirection(Integer Direction) override;
};

class TRowVertical : public TRowForm {
public:
  TRowVertical();
  void ShowFlags() override;

  void ParamClick(Integer Tag, bool Down);
  void AdjustClick(Integer Tag);

  TFormelField *FldA1, *FldA2, *FldA3;
  TTagBar *ToolBarA1, *ToolBarA2, *ToolBarA3, *ToolBarAdjust;

protected:
  void AttachItem() override;
  void ShowDirection(Integer Direction) override;

private:
  TFormelField* FldA(Integer I) const;
  TTagBar* ToolBarA(Integer I) const;
};

}  // namespace kl

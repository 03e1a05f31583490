// Reference-position pads: a 3 x 3 pad of buttons for the X and Y reference
// types of a point (corners, edge middles and centre) and a column of three
// for the Z reference type. A left click picks a reference type; a right
// click presses the button too and reports it separately, so that a binding
// can keep the point where it is.
#pragma once
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>
#include "platform/Types.h"

class QButtonGroup;

namespace kl {

class TCustomRegionPanel;

// Column and row of the clicked button, from 0, rows from the top.
using ERegClick = std::function<void(TCustomRegionPanel* Sender, Integer X, Integer Y)>;

// A tool button that also reports a right click.
class TExtSpeedButton : public QToolButton {
public:
  explicit TExtSpeedButton(QWidget* Parent = nullptr);
  std::function<void(TExtSpeedButton* Sender)> OnRightClick;

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TRegButton : public TExtSpeedButton {
public:
  TRegButton(TCustomRegionPanel* Pad, Integer Column, Integer Row);
  Integer Column() const { return FColumn; }
  Integer Row() const { return FRow; }

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  TCustomRegionPanel* FPad;
  Integer FColumn, FRow;
};

// The arithmetic of the pad's size: the cell size per direction, the size
// the pad snaps to and the place of each column and row.
struct TRegionLayout {
  Integer Width = 0, Height = 0;  // the pad's size after snapping
  Integer CellX = 0, CellY = 0;   // button size before left-over pixels
  std::array<Integer, 3> Left{}, ButtonWidth{};
  std::array<Integer, 3> Top{}, ButtonHeight{};
};
// Columns is 3 for the X/Y pad, 1 for the Z pad (which keeps its width).
TRegionLayout RegionPanelLayout(Integer Width, Integer Height, Integer Columns, bool Aligned);

class TCustomRegionPanel : public QWidget {
public:
  ~TCustomRegionPanel() override;

  ERegClick OnClick;
  ERegClick OnRightClick;

  // Line k goes to the k-th button (top row first, left to right); empty
  // lines leave a hint unchanged.
  void SetHints(const std::vector<std::string>& Lines);
  const std::vector<std::string>& Hints() const { return FHints; }

  TRegButton* Button(Integer Column, Integer Row) const;
  Integer SelectedColumn() const { return FColumn; }
  Integer SelectedRow() const { return FRow; }
  // Whether the pad's size follows a layout (no snapping then).
  void SetAligned(bool A) { FAligned = A; }

  // Called by the buttons.
  void ButtonDown(TRegButton* B);
  void ButtonClicked(TRegButton* B);
  void ButtonRightClicked(TRegButton* B);

protected:
  TCustomRegionPanel(Integer Columns, QWidget* Parent);
  void Select(Integer Column, Integer Row);
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

private:
  void Relayout();
  bool HasCell(Integer Column, Integer Row) const;

  Integer FColumns;
  std::array<std::array<TRegButton*, 3>, 3> FButtons{};  // [column][row]
  QButtonGroup* FGroup;
  Integer FColumn = 0, FRow = 0;
  std::vector<std::string> FHints;
  bool FAligned = false;
  bool FResizing = false;
};

class TRegionPanel : public TCustomRegionPanel {
public:
  explicit TRegionPanel(QWidget* Parent = nullptr);
  // 0 left (low X) .. 2 right.
  Integer RegionX() const { return SelectedColumn(); }
  void SetRegionX(Integer Value);
  // 0 bottom (low Y) .. 2 top.
  Integer RegionY() const { return 2 - SelectedRow(); }
  void SetRegionY(Integer Value);
};

class TRefZPanel : public TCustomRegionPanel {
public:
  explicit TRefZPanel(QWidget* Parent = nullptr);
  // The row from the top.
  Integer RefZ() const { return SelectedRow(); }
  void SetRefZ(Integer Value);
};

}  // namespace kl

/*
 * Shows a pad of checkable buttons, one of them selected, and reports clicks by column and row. A
 * mouse press goes from TRegButton to ButtonDown, which takes the focus and selects; the click or
 * right release that follows calls ButtonClicked or ButtonRightClicked, which tell the owner.
 * FColumn and FRow hold the selection for both kinds of pad, and the buttons read them back to
 * draw the focus frame. Selecting through a setter calls no handler. RegionPanelLayout computes
 * the sizes apart from any widget, and Relayout applies them.
 */
#include "editor/RegionPanel.h"
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include "editor/QtStrings.h"

namespace kl {

namespace {

constexpr Integer GlyphSize = 18;

// The picture of a cell: the panel outline with a mark where the reference
// lies.
QIcon RegionGlyph(Integer Column, Integer Row, bool ZPad) {
  QPixmap pm(GlyphSize, GlyphSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(Qt::darkGray));
  if (ZPad) {
    p.drawRect(6, 1, 5, 15);
  } else {
    p.drawRect(1, 1, 15, 15);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(Qt::black));
  // The mark moves in steps of 6 pixels: column 2, row 1 puts it at x 13, y 7. On the narrow Z
  // outline x stays at 6, whatever the column.
  const int x = ZPad ? 6 : 1 + Column * 6;
  const int y = 1 + Row * 6;
  p.drawRect(x, y, 5, 4);
  return QIcon(pm);
}

}  // namespace

TExtSpeedButton::TExtSpeedButton(QWidget* Parent) : QToolButton(Parent) {
  setAutoRaise(true);
  // The buttons take no focus, so it stays with the pad, whose hasFocus() decides about the frame.
  setFocusPolicy(Qt::NoFocus);
}

void TExtSpeedButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::RightButton) {
    // As with a left click, letting go outside the button cancels the right click.
    if (rect().contains(Event->position().toPoint())) {
      update();
      if (OnRightClick) OnRightClick(this);
    }
    return;
  }
  QToolButton::mouseReleaseEvent(Event);
}

// ---------------------------------------------------------------------------

TRegButton::TRegButton(TCustomRegionPanel* Pad, Integer Column, Integer Row)
    : TExtSpeedButton(Pad), FPad(Pad), FColumn(Column), FRow(Row) {
  setCheckable(true);
  setIconSize(QSize(GlyphSize, GlyphSize));
}

void TRegButton::mousePressEvent(QMouseEvent* Event) {
  // This runs for every mouse button, so a right press selects as well. The base class sees just
  // the left press, which keeps a right press from leading to a clicked signal.
  FPad->ButtonDown(this);
  if (Event->button() == Qt::LeftButton) QToolButton::mousePressEvent(Event);
}

void TRegButton::paintEvent(QPaintEvent* Event) {
  QToolButton::paintEvent(Event);
  // The frame marks the selected button while the pad has the focus. Select and the focus events
  // therefore have to repaint the buttons concerned.
  if (!FPad->hasFocus() || FPad->SelectedColumn() != FColumn || FPad->SelectedRow() != FRow)
    return;
  QPainter p(this);
  QStyleOptionFocusRect opt;
  opt.initFrom(this);
  const int shift = isDown() ? 1 : 0;
  opt.rect = rect().adjusted(3 + shift, 3 + shift, -3 + shift, -3 + shift);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

// ---------------------------------------------------------------------------

TRegionLayout RegionPanelLayout(Integer Width, Integer Height, Integer Columns, bool Aligned) {
  // Three cells of 18 pixels that share two border pixels need 52 pixels.
  const Integer minSide = 3 * GlyphSize - 2;
  TRegionLayout L;
  auto axis = [](Integer Size, Integer Count, Integer& Cell, std::array<Integer, 3>& Pos,
                 std::array<Integer, 3>& Len) {
    // For Size 75 and Count 3 the cell is 74 / 3 + 1 = 25 and the snapped size 3 * 24 + 1 = 73,
    // which leaves 2 extra pixels. The lengths become 26, 26 and 25 at positions 0, 25 and 50, so
    // the last cell ends exactly at 75.
    Cell = (Size - 1) / Count + 1;
    const Integer snapped = Count * (Cell - 1) + 1;
    const Integer extra = Size - snapped;  // left-over pixels widen the first cells
    Integer x = 0;
    for (Integer i = 0; i < Count; ++i) {
      Pos[i] = x;
      Len[i] = Cell + (i < extra ? 1 : 0);
      x += Len[i] - 1;  // neighbours share their border pixel
    }
    return snapped;
  };
  Integer h = std::max(Height, minSide);
  if (Columns == 1) {
    // The single column isn't snapped: it takes the given width, but at least one glyph.
    const Integer w = std::max(Width, GlyphSize);
    L.CellX = w;
    L.Left[0] = 0;
    L.ButtonWidth[0] = w;
    L.Width = w;
  } else {
    Integer w = std::max(Width, minSide);
    const Integer snapped = axis(w, 3, L.CellX, L.Left, L.ButtonWidth);
    // The second pass works on the snapped size, where nothing is left over, so the cells come out
    // equal: 75 becomes 73 with three cells of 25. An aligned pad keeps its size and the unequal
    // cells.
    if (!Aligned) {
      w = snapped;
      axis(w, 3, L.CellX, L.Left, L.ButtonWidth);
    }
    L.Width = w;
  }
  const Integer snappedH = axis(h, 3, L.CellY, L.Top, L.ButtonHeight);
  if (!Aligned) {
    h = snappedH;
    axis(h, 3, L.CellY, L.Top, L.ButtonHeight);
  }
  L.Height = h;
  return L;
}

// ---------------------------------------------------------------------------

TCustomRegionPanel::TCustomRegionPanel(Integer Columns, QWidget* Parent)
    : QWidget(Parent), FColumns(Columns), FGroup(new QButtonGroup(this)) {
  FGroup->setExclusive(true);
  setFocusPolicy(Qt::StrongFocus);
  const bool z = Columns == 1;
  for (Integer c = 0; c < 3; ++c)
    for (Integer r = 0; r < 3; ++r) {
      // The Z pad has its buttons in column 1 alone. The other entries of FButtons stay null,
      // which is why HasCell tests the pointer as well as the range.
      if (z && c != 1) continue;
      auto* b = new TRegButton(this, c, r);
      b->setIcon(RegionGlyph(c, r, z));
      static const char* const names[3][3] = {{"TOPLEFT", "LEFT", "BOTLEFT"},
                                              {"TOP", "CENTER", "BOT"},
                                              {"TOPRIGHT", "RIGHT", "BOTRIGHT"}};
      b->setObjectName(QString("RGBN_") + names[c][r]);
      FGroup->addButton(b);
      connect(b, &QToolButton::clicked, this, [this, b] { ButtonClicked(b); });
      b->OnRightClick = [this, b](TExtSpeedButton*) { ButtonRightClicked(b); };
      FButtons[c][r] = b;
    }
  FColumn = z ? 1 : 0;
  FRow = z ? 0 : 2;  // RegionY 0 is the bottom row
  FButtons[FColumn][FRow]->setChecked(true);
  // 73 is a size that snaps to itself: three cells of 25 sharing two borders.
  resize(z ? 24 : 73, 73);
}

TCustomRegionPanel::~TCustomRegionPanel() = default;

bool TCustomRegionPanel::HasCell(Integer Column, Integer Row) const {
  return Column >= 0 && Column < 3 && Row >= 0 && Row < 3 && FButtons[Column][Row];
}

TRegButton* TCustomRegionPanel::Button(Integer Column, Integer Row) const {
  return HasCell(Column, Row) ? FButtons[Column][Row] : nullptr;
}

void TCustomRegionPanel::Select(Integer Column, Integer Row) {
  // A cell without a button leaves the selection as it was, so FColumn and FRow keep naming an
  // existing button.
  if (!HasCell(Column, Row)) return;
  TRegButton* old = FButtons[FColumn][FRow];
  FColumn = Column;
  FRow = Row;
  // The exclusive group unchecks the previous button. Both are repainted because the focus frame
  // moves along.
  FButtons[Column][Row]->setChecked(true);
  if (old) old->update();
  FButtons[Column][Row]->update();
}

void TCustomRegionPanel::ButtonDown(TRegButton* B) {
  if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus(Qt::MouseFocusReason);
  Select(B->Column(), B->Row());
}

void TCustomRegionPanel::ButtonClicked(TRegButton* B) {
  // A click can come without a mouse press, for example from click(), so the selection is made
  // here too, before the handler reads it.
  Select(B->Column(), B->Row());
  if (OnClick) OnClick(this, B->Column(), B->Row());
}

void TCustomRegionPanel::ButtonRightClicked(TRegButton* B) {
  Select(B->Column(), B->Row());
  if (OnRightClick) OnRightClick(this, B->Column(), B->Row());
}

void TCustomRegionPanel::SetHints(const std::vector<std::string>& Lines) {
  FHints = Lines;
  const std::size_t count = std::min<std::size_t>(Lines.size(), FColumns == 1 ? 3 : 9);
  for (std::size_t k = 0; k < count; ++k) {
    if (Lines[k].empty()) continue;
    TRegButton* b = FColumns == 1 ? Button(1, Integer(k)) : Button(Integer(k % 3), Integer(k / 3));
    if (b) b->setToolTip(ToQ(Lines[k]));
  }
}

void TCustomRegionPanel::Relayout() {
  const TRegionLayout L = RegionPanelLayout(width(), height(), FColumns, FAligned);
  if (!FAligned && (L.Width != width() || L.Height != height())) {
    // The resize brings a nested resizeEvent. The flag stops that from starting another layout,
    // and the loop below places the buttons from L.
    FResizing = true;
    resize(L.Width, L.Height);
    FResizing = false;
  }
  for (Integer c = 0; c < 3; ++c)
    for (Integer r = 0; r < 3; ++r) {
      TRegButton* b = FButtons[c][r];
      if (!b) continue;
      // The Z buttons are stored in column 1, but a layout of one column fills index 0.
      const Integer col = FColumns == 1 ? 0 : c;
      b->setGeometry(L.Left[col], L.Top[r], L.ButtonWidth[col], L.ButtonHeight[r]);
    }
}

void TCustomRegionPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (!FResizing) Relayout();
}

void TCustomRegionPanel::keyPressEvent(QKeyEvent* Event) {
  // The pad takes the arrow keys, so that they move neither the focus nor
  // anything of the dialog around it; they pick nothing either.
  switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: Event->accept(); return;
    default: QWidget::keyPressEvent(Event); return;
  }
}

void TCustomRegionPanel::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  // The frame depends on the pad's focus, so the selected button is repainted when the focus comes
  // and again when it goes.
  if (HasCell(FColumn, FRow)) FButtons[FColumn][FRow]->update();
}

void TCustomRegionPanel::focusOutEvent(QFocusEvent* Event) {
  QWidget::focusOutEvent(Event);
  if (HasCell(FColumn, FRow)) FButtons[FColumn][FRow]->update();
}

// ---------------------------------------------------------------------------

TRegionPanel::TRegionPanel(QWidget* Parent) : TCustomRegionPanel(3, Parent) {}

void TRegionPanel::SetRegionX(Integer Value) {
  Select(std::clamp<Integer>(Value, 0, 2), SelectedRow());
}

void TRegionPanel::SetRegionY(Integer Value) {
  // Y counts from the bottom and rows from the top, so Y 0 selects row 2. A value out of range is
  // clamped first: 5 counts as 2 and selects row 0.
  Select(SelectedColumn(), 2 - std::clamp<Integer>(Value, 0, 2));
}

TRefZPanel::TRefZPanel(QWidget* Parent) : TCustomRegionPanel(1, Parent) {}

// Column 1 is where the Z buttons are stored; the value is the row, clamped to 0..2.
void TRefZPanel::SetRefZ(Integer Value) { Select(1, std::clamp<Integer>(Value, 0, 2)); }

}  // namespace kl

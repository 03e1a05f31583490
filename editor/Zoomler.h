// The zoom bar: a range bar with two thumbs that shows and sets which part of
// the panel is visible. TZoomlerModel holds the values, the layout of the
// thumbs, the hit zones and the drags; the widget paints it and feeds it the
// mouse.
#pragma once
#include <QWidget>
#include <functional>
#include "platform/Types.h"

class QTimer;

namespace kl {

class TZoomlerModel {
public:
  enum THit { hNone, hLeftArrow, hTrackBefore, hStartThumb, hMiddle, hFinishThumb, hTrackAfter, hRightArrow };
  enum TCursorKind { crDefault, crSize, crHand };
  enum TDragMode { dmNone = 0, dmStart = 1, dmFinish = 2, dmMiddle = 3 };

  Double Min() const { return FMin; }
  Double Max() const { return FMax; }
  Double Start() const { return FStart; }
  Double Finish() const { return FFinish; }
  Double Step() const { return FStep; }
  // Max - step when X reaches Max.
  void SetMin(Double X);
  // Min + step when X reaches Min.
  void SetMax(Double X);
  // Limited to Min .. Finish - step.
  void SetStart(Double X);
  // Limited to Start + step .. Max.
  void SetFinish(Double X);
  // Both at once; ignored unless Lo + step < Hi and both values and their
  // distance are finite.
  void SetRange(Double Lo, Double Hi);
  void SetSelection(Double Lo, Double Hi);

  bool DblClkEnable = true;
  Integer Orientation = 0;  // 0 horizontal, 1 vertical

  // Pixels along the bar and across it.
  void SetSize(Integer Length, Integer Thickness);
  Integer Length() const { return FLength; }
  Integer Thickness() const { return FThickness; }
  // Thumb positions along the bar.
  Integer StartPos() const { return FStartPos; }
  Integer FinishPos() const { return FFinishPos; }
  // Pixels per unit.
  Double Scale() const;

  // No relayout (and no repaint) while locked.
  void BeginUpdate() { ++FLock; }
  void EndUpdate();

  THit HitTest(Integer Along, Integer Across) const;
  TCursorKind CursorAt(Integer Along, Integer Across) const;

  // Mouse down; answers whether an arrow was hit (the widget then repeats
  // it while the button is held).
  bool MouseDown(Integer Along, Integer Across);
  void MouseMove(Integer Along);
  void MouseUp();
  void DblClick();
  TDragMode DragMode() const { return FDrag; }
  bool LeftPressed() const { return FLeftPressed; }
  bool RightPressed() const { return FRightPressed; }

  std::function<void()> OnScrolling, OnZooming, OnChanged;
  // Called after every relayout, so that the widget repaints.
  std::function<void()> OnInvalidate;

private:
  void Changed();
  void Layout();
  void Fire(const std::function<void()>& E) {
    if (E) E();
  }
  void StepArrow(bool Right);

  Double FMin = 1, FMax = 100, FStart = 30, FFinish = 72, FStep = 1.0;
  Integer FLength = 200, FThickness = 14;
  Integer FStartPos = 0, FFinishPos = 0;
  bool FLaidOut = false;
  TDragMode FDrag = dmNone;
  bool FLeftPressed = false, FRightPressed = false;
  Integer FLastPos = 0;
  Integer FLock = 0;
};

class TZoomler : public QWidget {
public:
  explicit TZoomler(QWidget* Parent = nullptr);

  TZoomlerModel& Model() { return FModel; }
  const TZoomlerModel& Model() const { return FModel; }
  void SetOrientation(Integer O);

  std::function<void(TZoomler* Sender)> OnScrolling, OnZooming, OnChanged;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
  Integer Along(const QPoint& P) const { return FModel.Orientation ? P.y() : P.x(); }
  Integer Across(const QPoint& P) const { return FModel.Orientation ? P.x() : P.y(); }

  TZoomlerModel FModel;
  QTimer* FRepeat;
  QPoint FRepeatPos;
};

}  // namespace kl

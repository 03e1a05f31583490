// A borderless picture window: it hides again on a key press or when its
// timer runs out.
#pragma once
#include <QWidget>

class QLabel;
class QTimer;

namespace kl {

class TShowPic : public QWidget {
public:
  explicit TShowPic(QWidget* Parent = nullptr);

  QLabel* Image() const { return FImage; }
  QTimer* Timer() const { return FTimer; }
  // Timer off, window closed, position back to the default.
  void HidePic();
  // Whether the window has a position of its own (set by a caller).
  bool Positioned() const { return FPositioned; }
  void MoveTo(const QPoint& P);

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  QLabel* FImage;
  QTimer* FTimer;
  bool FPositioned = false;
};

}  // namespace kl

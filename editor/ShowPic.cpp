/*
 * Shows a label filling a frameless window and closes it through HidePic, whether a key or the
 * timer asks for it. Callers set the picture and start the timer through the accessors, as nothing
 * here does so.
 */
#include "editor/ShowPic.h"
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

TShowPic::TShowPic(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint),
      FImage(new QLabel(this)),
      FTimer(new QTimer(this)) {
  setObjectName("ShowPic");
  FImage->setObjectName("Image");
  FImage->setAlignment(Qt::AlignCenter);
  FTimer->setObjectName("Timer");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(FImage);
  connect(FTimer, &QTimer::timeout, this, [this] { HidePic(); });
}

void TShowPic::MoveTo(const QPoint& P) {
  move(P);
  FPositioned = true;
}

void TShowPic::HidePic() {
  // Without the stop, a repeating timer would keep firing after a key had closed the window.
  FTimer->stop();
  close();
  FPositioned = false;  // the window system places it next time
}

void TShowPic::keyPressEvent(QKeyEvent*) { HidePic(); }

}  // namespace kl

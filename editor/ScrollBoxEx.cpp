/*
 * Translates Qt's scroll bar signals and key events into callbacks that carry scroll codes and
 * changeable keys. A key press passes through event() first, where the owner may claim Tab and the
 * arrows; what it doesn't claim goes on to the usual Qt handling and keyPressEvent. The callbacks
 * are looked up when something happens, so they may be set or changed after construction.
 */
#include "editor/ScrollBoxEx.h"
#include <QKeyEvent>
#include <QScrollBar>

namespace kl {

TScrollBoxEx::TScrollBoxEx(QWidget* Parent) : QScrollArea(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  Connect(true);
  Connect(false);
  SetSmoothScrolling(true);
}

void TScrollBoxEx::SetSmoothScrolling(bool On) {
  FSmoothScrolling = On;
  horizontalScrollBar()->setTracking(On);
  verticalScrollBar()->setTracking(On);
}

void TScrollBoxEx::Connect(bool Horizontal) {
  QScrollBar* bar = Horizontal ? horizontalScrollBar() : verticalScrollBar();
  auto fire = [this, Horizontal](Integer Code) {
    if (OnScroll) OnScroll(this, Code, Horizontal);
  };
  // Qt emits actionTriggered before the bar's value follows, so a handler that reads value() here
  // still gets the old one.
  connect(bar, &QAbstractSlider::actionTriggered, this, [fire](int Action) {
    switch (Action) {
      case QAbstractSlider::SliderSingleStepSub: fire(SB_LINEUP); break;
      case QAbstractSlider::SliderSingleStepAdd: fire(SB_LINEDOWN); break;
      case QAbstractSlider::SliderPageStepSub: fire(SB_PAGEUP); break;
      case QAbstractSlider::SliderPageStepAdd: fire(SB_PAGEDOWN); break;
      case QAbstractSlider::SliderToMinimum: fire(SB_TOP); break;
      case QAbstractSlider::SliderToMaximum: fire(SB_BOTTOM); break;
      case QAbstractSlider::SliderMove: fire(SB_THUMBTRACK); break;
      default: break;
    }
  });
  connect(bar, &QAbstractSlider::sliderReleased, this, [fire] {
    // Letting go of the thumb reports two codes in this order: the final position, then the end of
    // scrolling.
    fire(SB_THUMBPOSITION);
    fire(SB_ENDSCROLL);
  });
}

Integer TScrollBoxEx::WantSpecialKey(Integer CharCode) {
  bool want = false;
  if (OnWantSpecialKey) OnWantSpecialKey(this, CharCode, want);
  return want ? 1 : 0;
}

bool TScrollBoxEx::event(QEvent* Event) {
  // Tab and the arrows normally move the focus or scroll; the owner may
  // claim them as input first.
  if (Event->type() == QEvent::KeyPress) {
    // QWidget::event uses Tab to move the focus before keyPressEvent is reached, so claiming it
    // has to happen here.
    auto* k = static_cast<QKeyEvent*>(Event);
    switch (k->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (WantSpecialKey(k->key())) {
          Integer key = k->key();
          if (OnKeyDown) OnKeyDown(this, key, k->modifiers());
          // A claimed key ends here even if the handler leaves it non-zero, and OnKeyPress isn't
          // called for it.
          return true;
        }
        break;
      default: break;
    }
  }
  return QScrollArea::event(Event);
}

void TScrollBoxEx::keyPressEvent(QKeyEvent* Event) {
  Integer key = Event->key();
  if (OnKeyDown) OnKeyDown(this, key, Event->modifiers());
  if (key == 0) return;
  const QString text = Event->text();
  // A char holds one Latin-1 character, so longer text and characters from 256 up skip OnKeyPress
  // but still reach the base class.
  if (OnKeyPress && text.size() == 1 && text.at(0).unicode() < 256) {
    char c = static_cast<char>(text.at(0).unicode());
    OnKeyPress(this, c);
    if (c == 0) return;
  }
  QScrollArea::keyPressEvent(Event);
}

void TScrollBoxEx::keyReleaseEvent(QKeyEvent* Event) {
  Integer key = Event->key();
  if (OnKeyUp) OnKeyUp(this, key, Event->modifiers());
  if (key != 0) QScrollArea::keyReleaseEvent(Event);
}

}  // namespace kl

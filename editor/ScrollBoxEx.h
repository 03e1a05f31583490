// The scroll box that hosts the drawing area: it reports every scroll with
// its scroll code and lets its owner claim keys (arrows, Tab) that would
// otherwise scroll or move the focus.
#pragma once
#include <QScrollArea>
#include <functional>
#include "platform/Types.h"

namespace kl {

// The platform's scroll codes.
enum TScrollCode : Integer {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

class TScrollBoxEx : public QScrollArea {
public:
  explicit TScrollBoxEx(QWidget* Parent = nullptr);

  // With it the bar follows the thumb while it is dragged.
  bool SmoothScrolling() const { return FSmoothScrolling; }
  void SetSmoothScrolling(bool On);

  std::function<void(TScrollBoxEx* Sender, Integer ScrollCode, bool Horizontal)> OnScroll;
  std::function<void(TScrollBoxEx* Sender, Integer CharCode, bool& Want)> OnWantSpecialKey;
  // A handler that sets Key to 0 consumes it.
  std::function<void(TScrollBoxEx* Sender, Integer& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
  std::function<void(TScrollBoxEx* Sender, Integer& Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
  std::function<void(TScrollBoxEx* Sender, char& Key)> OnKeyPress;

  // Whether the owner wants the key as input (1) or not (0).
  Integer WantSpecialKey(Integer CharCode);

protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

private:
  void Connect(bool Horizontal);
  bool FSmoothScrolling = true;
};

}  // namespace kl

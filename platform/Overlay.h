// A paint box that can lay a picture over what it shows without drawing it
// into its canvas: a symbol that moves over a drawing (the simulator's tool
// symbol) then never changes the drawing behind it, whatever was drawn into
// the canvas while it was shown.
#pragma once
#include "platform/Types.h"

namespace kl {

class TRecordingCanvas;

class TOverlayBox {
public:
  virtual ~TOverlayBox() = default;
  // Shows a copy of Picture with its origin at (X, Y) of the paint box,
  // in place of the one shown before; none hides it.
  virtual void SetOverlay(const TRecordingCanvas* Picture, Integer X, Integer Y) = 0;
};

}  // namespace kl

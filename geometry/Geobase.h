// Points, vectors and the flat library of plane geometry.
#pragma once
#include "platform/Types.h"

namespace kl {

// Point and direction vector; 30 bytes in streams (x, y, z as 10-byte reals).
struct TVektor {
  Extended x = 0, y = 0, z = 0;
};

struct TPolar {
  Extended r = 0, phi = 0, rho = 0;
};

struct TCylind {
  Extended r = 0, phi = 0, z = 0;
};

// Two corners; normalised when the first is the component-wise minimum.
struct TFRect {
  TVektor Min, Max;
};

}  // namespace kl

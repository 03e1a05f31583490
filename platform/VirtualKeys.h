// Windows virtual key codes: the windows map Qt's keys to them, so that the
// key handling written for them stays as it is.
#pragma once
#include "platform/Types.h"

namespace kl {

enum : Integer { VK_ESCAPE = 27, VK_DELETE = 46, VK_F1 = 112, VK_F8 = 119, VK_F9 = 120 };

}  // namespace kl

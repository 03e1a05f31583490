#include "platform/Canvas.h"

namespace kl {

TCanvas::~TCanvas() = default;
TPaintBox::~TPaintBox() = default;
TBitmap::~TBitmap() = default;

}  // namespace kl

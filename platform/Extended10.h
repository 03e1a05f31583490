// Exact 10-byte little-endian form of the x87 extended real, independent of
// the host's long double.
#pragma once
#include <array>
#include "platform/Types.h"

namespace kl {

using TExtended10 = std::array<Byte, 10>;

TExtended10 ExtendedToBytes(Extended v);
Extended BytesToExtended(const TExtended10& b);
void ExtendedToBytes(Extended v, Byte* out10);
Extended BytesToExtended(const Byte* in10);

}  // namespace kl

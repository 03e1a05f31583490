// Rounding of every stored and written value: halves to even, truncation
// toward zero; documents and machine programs depend on the same digits.
#pragma once
#include "platform/Types.h"

namespace kl {

// Round to the nearest integer, halves to even (Delphi Round).
Int64 Round(Extended x);
// Round as Round, under a range check: a value outside the 32-bit range
// raises ERangeError.
Integer RoundChecked(Extended x);
// Truncate toward zero (Delphi Trunc).
Int64 Trunc(Extended x);
// Round to 10^digit, halves to even (the runtime's RoundTo; digit -2 gives
// 0.01 steps). Named apart from the geometry's RoundTo(Value, Step).
Extended RoundToDigit(Extended x, int digit);
// Round to 10^digit, halves away from zero (Delphi SimpleRoundTo).
Extended SimpleRoundTo(Extended x, int digit = -2);
// Fractional part, sign kept (Delphi Frac).
Extended Frac(Extended x);

}  // namespace kl

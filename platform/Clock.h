// Millisecond clock and date/time text.
#pragma once
#include <string>
#include "platform/Types.h"

namespace kl {

// Milliseconds since an arbitrary start (timeGetTime / GetTickCount).
Cardinal GetTickCount();
// Milliseconds since the same start as GetTickCount, without the wrap after
// 49.7 days.
Int64 GetTickCount64();
// Pauses the calling thread.
void Sleep(Cardinal milliseconds);

// Delphi TDateTime: days since 1899-12-30 with the time as fraction.
using TDateTime = Double;
TDateTime Now();
// Delphi date/time text of the default (German-style) short format:
// "dd.mm.yyyy hh:nn:ss", the time left out at exactly midnight.
std::string DateTimeToStr(TDateTime t);
// FormatDateTime with the picture letters d dd m mm yy yyyy h hh n nn s ss z
// zzz and c (as DateTimeToStr), case-insensitive; "m" right after an hour
// means minutes; "/" is the date separator "."; text in quotes is copied.
std::string FormatDateTime(const std::string& picture, TDateTime t);

}  // namespace kl

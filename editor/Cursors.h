// The drawing area's cursors by number: 1 "CURDIRECT", 2 "CUREND",
// 3 "CURCENTER", 4 "CURINTERSECT", 5 "CURMID", 9 "CURTANGENT", 10 "CURLOT",
// 101 "CURTRASH", 102 "CURZOOM". Each is an arrow with the snap mode's
// small sign beside it, drawn once on first use.
#pragma once
#include <QCursor>
#include <string>
#include "platform/Types.h"

namespace kl {

// The cursor of Code; -1 is the cross cursor, 0 and unknown codes the
// default arrow.
QCursor EditorCursor(Integer Code);
// The resource name of a table entry ("" for codes outside the table).
std::string CursorName(Integer Code);

}  // namespace kl

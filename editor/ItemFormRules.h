// The rules behind the item property forms that do not depend on widgets:
// which turn a side button asks for, how the cycle follows the Through
// flag, how the row forms' tool-bar tags decode and which boxes the arc form
// shows for a definition type.
#pragma once
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

// Sides of a horizontal drilling: 1 left, 2 front, 3 right, 4 rear.
// The turn code that brings a drilling from side From to side To: 12
// between left and right, 11 between front and rear, 3 to the next side in
// the order left, front, right, rear (rear to left), -3 to the previous one;
// 0 for the same side or a side outside 1..4.
Integer SideTurnCode(Integer From, Integer To);

// The cycle after the Through flag was switched: on turns a cycle 1 or 2
// into 3, off turns a cycle 3 into 1; every other cycle stays.
Integer CycleForThrough(bool Through, Integer Cycle);

// The row direction a horizontal hole row takes on a side: 1 for the odd
// sides 1 and 3, 0 for 2 and 4.
Integer RowDirectionForSide(Integer Side);

// A button of a vertical row's parameter tool bars (tags 10..14, 20..24,
// 30..34): the parameter 1..3 and the reference type.
struct TRowParamTag {
  Integer Param;
  Integer RefType;
};
TRowParamTag DecodeRowParamTag(Integer Tag);

// A button of a vertical row's alignment tool bar (tags 0..5): the row
// direction and the alignment type.
struct TRowAdjustTag {
  Integer Direction;
  Integer AdjType;
};
TRowAdjustTag DecodeRowAdjustTag(Integer Tag);
Integer EncodeRowAdjustTag(Integer Direction, Integer AdjType);

// The optional boxes of the arc form for a definition type 0..3, in the
// order they stand from the top (none for another type).
std::vector<std::string> ArcBoxesForType(Integer DefType);
// The names of every optional box of the arc form.
const std::vector<std::string>& AllArcBoxes();

}  // namespace kl

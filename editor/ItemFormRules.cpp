/*
 * Small lookups behind the item property forms, worked out from their arguments alone, so they can
 * be called in any order and without a form.
 */
#include "editor/ItemFormRules.h"

namespace kl {

Integer SideTurnCode(Integer From, Integer To) {
  if (From < 1 || From > 4 || To < 1 || To > 4 || From == To) return 0;
  // The opposite side is two steps round the ring 1..4: From 3 gives (3 + 2 - 1) % 4 + 1 = 1, and
  // as 3 is odd the code is 12.
  if ((From + 2 - 1) % 4 + 1 == To) return From % 2 == 1 ? 12 : 11;
  if (From % 4 + 1 == To) return 3;
  return -3;
}

Integer CycleForThrough(bool Through, Integer Cycle) {
  if (Through) return Cycle == 1 || Cycle == 2 ? 3 : Cycle;
  return Cycle == 3 ? 1 : Cycle;
}

Integer RowDirectionForSide(Integer Side) { return Side % 2 == 1 ? 1 : 0; }

TRowParamTag DecodeRowParamTag(Integer Tag) { return {Tag / 10, Tag % 10}; }

// Tag 5 gives Direction 1 and AdjType 2; EncodeRowAdjustTag turns them back into 5, which holds
// while AdjType stays in 0..2.
TRowAdjustTag DecodeRowAdjustTag(Integer Tag) { return {Tag / 3, Tag % 3}; }

Integer EncodeRowAdjustTag(Integer Direction, Integer AdjType) { return Direction * 3 + AdjType; }

std::vector<std::string> ArcBoxesForType(Integer DefType) {
  switch (DefType) {
    case 0: return {"BoxStart", "BoxEnd", "BoxRadius", "BoxLarge", "BoxDirection"};
    case 1: return {"BoxStart", "BoxCenter", "BoxPhi", "BoxDirection"};
    case 2: return {"BoxCenter", "BoxAngles", "BoxRadius", "BoxDirection"};
    case 3: return {"BoxStart", "BoxMid", "BoxEnd"};
    default: return {};
  }
}

const std::vector<std::string>& AllArcBoxes() {
  static const std::vector<std::string> all{"BoxStart",  "BoxCenter", "BoxMid",
                                            "BoxEnd",    "BoxAngles", "BoxRadius",
                                            "BoxPhi",    "BoxLarge",  "BoxDirection"};
  return all;
}

}  // namespace kl

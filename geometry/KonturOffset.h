// Offsetting of contours and tool-radius correction. The operations are
// members of TKontur (Parallele, ParalleleArr, Trimm, PairCheck, Korrektur,
// KorrekturPrim); this unit defines them and the helpers below.
#pragma once
#include "geometry/Konturen.h"

namespace kl {

// A point with the face-plane coordinates of New and the depth coordinate
// of Old (faces 0 and 5: X, Y from New; 1 and 3: Y, Z; 2 and 4: X, Z); Old
// for any other face code.
TVektor MergeBySide(Integer Face, const TVektor& Old, const TVektor& New);

// E2 follows or precedes E1 in K, or one is K's head and the other its tail.
bool IsAdjacent(const TKontur& K, const TElement* E1, const TElement* E2);

}  // namespace kl

// The definitions of a document's variables (globals lines, the panel's
// sizes and offsets, parameter lines) and how they read each other: which
// definition gives the value that a name read by another one has, and the
// circles among them.
#pragma once
#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace kl {

struct TVarDefinition {
  std::string Name;                // the variable it gives a value
  std::string Text;                // its formula
  int Panel = -1;                  // 0..5 for DX, DY, DZ, OX, OY, OZ of the panel; -1 a line
  // The names its formula reads: those its text names, and those its
  // evaluation was seen to read (a routine of the functions script).
  std::vector<std::string> Reads;
  // For each of Reads (none when empty), what its evaluations showed. A
  // name seen unread (in an operand of "and" or "or" that the condition
  // skips) is not linked. Read again, it is linked again: for good where
  // the line read it with the values of the lines it reads, else it may be
  // seen unread once more. Each name only moves on through these, so that
  // a recalculation's rounds end.
  enum class TSeen : unsigned char { Unknown, Unread, Relinked, UnreadAgain, Read };
  std::vector<TSeen> Seen{};
  // Its formula gives a number; one that gives none leaves its name the
  // value of the definition of that name before it.
  bool Number = true;
  // Whether Reads[k] is linked.
  bool Linked(std::size_t k) const {
    return k >= Seen.size() || (Seen[k] != TSeen::Unread && Seen[k] != TSeen::UnreadAgain);
  }
  // A panel size whose formula is its own name, which no line gives: it
  // reads nothing and keeps its stored value.
  bool Itself = false;
};

// For each of a list of definitions, a list of definitions, all kept in
// one run: a recalculation links thousands of lines each time.
class TUses {
public:
  std::size_t size() const { return FStart.size() - 1; }
  std::span<const int> operator[](std::size_t i) const {
    return {FTo.data() + FStart[i], static_cast<std::size_t>(FStart[i + 1] - FStart[i])};
  }
  // Adds To to the list being built, unless it holds it; whether it did.
  bool Add(int To) {
    if (std::find(FTo.begin() + FStart.back(), FTo.end(), To) != FTo.end()) return false;
    FTo.push_back(To);
    return true;
  }
  // Ends the list being built; the next Add begins the next one.
  void Close() { FStart.push_back(static_cast<int>(FTo.size())); }

private:
  std::vector<int> FTo;
  std::vector<int> FStart{0};
};

struct TVarLinks {
  // For each definition, the definitions whose values it reads. A name
  // read by a line is given by the last definition of that name above the
  // line; without one, by its last definition of all, whose value the
  // recalculation before left. A name read by a panel size is given by its
  // last definition of all: the value the name ends with, with which the
  // panel is drawn and machined. One that gives no number uses the one
  // before it of its name, whose value it leaves.
  TUses Uses;
  // For each definition, the one of its name before it (above it, else the
  // last of all); -1 for the only one of a name.
  std::vector<int> Before;
  // Each circle (definitions that read themselves, directly or through
  // others) as its definitions in line order. Lines of one name that all
  // give no number lean on one another only for the value the name had:
  // they make no circle.
  std::vector<std::vector<int>> Circles;
  std::vector<bool> InCircle;
  // Every definition, each after the ones it reads (those of a circle
  // together, in any order among themselves).
  std::vector<int> Order;
};

TVarLinks LinkDefinitions(const std::vector<TVarDefinition>& Defs);

// The way round a circle from its definition From back to it, by names:
// "ZZ -> YY -> ZZ". From must lie in Circle.
std::string CirclePath(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links,
                       const std::vector<int>& Circle, int From);

}  // namespace kl

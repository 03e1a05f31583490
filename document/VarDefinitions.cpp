#include "document/VarDefinitions.h"

#include <algorithm>
#include <deque>
#include <functional>
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Numbers for names, 0, 1, 2, … in the order they first come: an open
// table over the names themselves, as a recalculation numbers thousands of
// names each time and a table of nodes would allocate one per name.
class TNameNumbers {
public:
  explicit TNameNumbers(std::size_t Expected) {
    std::size_t Size = 16;
    while (Size < 2 * Expected) Size *= 2;
    FSlots.assign(Size, -1);
    FNames.reserve(Expected);
  }
  int Count() const { return static_cast<int>(FNames.size()); }
  // The name's number, a new one when it is new.
  int Add(std::string Name) {
    const std::size_t At = SlotOf(Name);
    if (FSlots[At] >= 0) return FSlots[At];
    const int Number = Count();
    FSlots[At] = Number;
    FNames.push_back(std::move(Name));
    if (2 * FNames.size() > FSlots.size()) Grow();
    return Number;
  }
  // -1 when the name has none.
  int Find(const std::string& Name) const { return FSlots[SlotOf(Name)]; }

private:
  std::size_t SlotOf(const std::string& Name) const {
    const std::size_t Mask = FSlots.size() - 1;
    std::size_t At = std::hash<std::string>()(Name) & Mask;
    while (FSlots[At] >= 0 && FNames[static_cast<std::size_t>(FSlots[At])] != Name) At = (At + 1) & Mask;
    return At;
  }
  void Grow() {
    FSlots.assign(FSlots.size() * 2, -1);
    for (std::size_t k = 0; k < FNames.size(); ++k) FSlots[SlotOf(FNames[k])] = static_cast<int>(k);
  }
  std::vector<int> FSlots;  // a name's number, -1 free
  std::vector<std::string> FNames;
};

// Strongly connected parts, one after the other in Members; part p is
// Members[Start[p]] up to Members[Start[p + 1]].
struct TParts {
  std::vector<int> Members;
  std::vector<int> Start{0};
};

// Tarjan's strongly connected parts, without recursion: a parameter list
// may chain thousands of lines. A part comes after every part that its
// members read.
TParts StrongParts(const TUses& Uses) {
  const int N = static_cast<int>(Uses.size());
  std::vector<int> Index(N, -1), Low(N, 0);
  std::vector<bool> OnStack(N, false);
  std::vector<int> Stack;
  TParts Parts;
  Parts.Members.reserve(Uses.size());
  int Next = 0;
  struct TFrame {
    int Node;
    std::size_t Edge;
  };
  std::vector<TFrame> Walk;
  for (int Start = 0; Start < N; ++Start) {
    if (Index[Start] >= 0) continue;
    Walk.push_back({Start, 0});
    Index[Start] = Low[Start] = Next++;
    Stack.push_back(Start);
    OnStack[Start] = true;
    while (!Walk.empty()) {
      TFrame& F = Walk.back();
      const int V = F.Node;
      const std::span<const int> Out = Uses[static_cast<std::size_t>(V)];
      if (F.Edge < Out.size()) {
        const int W = Out[F.Edge++];
        if (Index[W] < 0) {
          Index[W] = Low[W] = Next++;
          Stack.push_back(W);
          OnStack[W] = true;
          Walk.push_back({W, 0});
        } else if (OnStack[W]) {
          Low[V] = std::min(Low[V], Index[W]);
        }
        continue;
      }
      if (Low[V] == Index[V]) {
        int W;
        do {
          W = Stack.back();
          Stack.pop_back();
          OnStack[W] = false;
          Parts.Members.push_back(W);
        } while (W != V);
        Parts.Start.push_back(static_cast<int>(Parts.Members.size()));
      }
      Walk.pop_back();
      if (!Walk.empty()) Low[Walk.back().Node] = std::min(Low[Walk.back().Node], Low[V]);
    }
  }
  return Parts;
}

}  // namespace

TVarLinks LinkDefinitions(const std::vector<TVarDefinition>& Defs) {
  const int N = static_cast<int>(Defs.size());
  TVarLinks L;
  L.Before.assign(Defs.size(), -1);
  L.InCircle.assign(Defs.size(), false);
  // Names are the variables' names: without regard to case. Each name gets
  // a number; Last holds the last definition of each, Above the last one
  // above the line the walk is at.
  TNameNumbers Ids(Defs.size());
  std::vector<int> Id(Defs.size());
  for (int i = 0; i < N; ++i) Id[i] = Ids.Add(AnsiUpperCase(Defs[i].Name));
  std::vector<int> Last(Ids.Count(), -1), Above(Ids.Count(), -1);
  for (int i = 0; i < N; ++i) Last[Id[i]] = i;
  // The definitions linked to the one before them only for the value it
  // leaves, not for a name they read.
  std::vector<bool> LeansOnly(Defs.size(), false);
  // The definition of name K that gives the value at the line: the last one
  // above it, else the last of all.
  const auto At = [&](int K) { return Above[K] >= 0 ? Above[K] : Last[K]; };
  for (int i = 0; i < N; ++i) {
    const std::vector<std::string>& Reads = Defs[i].Reads;
    for (std::size_t k = 0; k < Reads.size(); ++k)
      if (const int K = Defs[i].Linked(k) ? Ids.Find(AnsiUpperCase(Reads[k])) : -1; K >= 0)
        L.Uses.Add(Defs[i].Panel >= 0 ? Last[K] : At(K));
    const int Before = At(Id[i]);
    if (Before != i) L.Before[i] = Before;
    if (!Defs[i].Number && Before != i) LeansOnly[i] = L.Uses.Add(Before);
    L.Uses.Close();
    Above[Id[i]] = i;
  }
  TParts Parts = StrongParts(L.Uses);
  for (std::size_t p = 0; p + 1 < Parts.Start.size(); ++p) {
    const auto First = Parts.Members.begin() + Parts.Start[p], End = Parts.Members.begin() + Parts.Start[p + 1];
    std::vector<int> Part(First, End);
    std::sort(Part.begin(), Part.end());
    // A circle reads: some link inside it is a name read.
    const bool Circle = std::any_of(Part.begin(), Part.end(), [&](int D) {
      const auto I = static_cast<std::size_t>(D);
      for (const int To : L.Uses[I])
        if (std::binary_search(Part.begin(), Part.end(), To) && !(LeansOnly[I] && To == L.Before[I])) return true;
      return false;
    });
    if (!Circle) continue;
    for (int D : Part) L.InCircle[D] = true;
    L.Circles.push_back(std::move(Part));
  }
  L.Order = std::move(Parts.Members);
  std::sort(L.Circles.begin(), L.Circles.end());
  return L;
}

std::string CirclePath(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links,
                       const std::vector<int>& Circle, int From) {
  // The shortest way inside the circle from From back to it; Before by a
  // member's place in the circle.
  const auto Place = [&](int D) {
    const auto It = std::lower_bound(Circle.begin(), Circle.end(), D);
    return It != Circle.end() && *It == D ? It - Circle.begin() : -1;
  };
  std::vector<int> Before(Circle.size(), -1);
  std::deque<int> Queue{From};
  bool Found = false;
  while (!Queue.empty() && !Found) {
    const int V = Queue.front();
    Queue.pop_front();
    for (int W : Links.Uses[static_cast<std::size_t>(V)]) {
      const auto P = Place(W);
      if (P < 0) continue;
      if (W == From) {
        Before[static_cast<std::size_t>(P)] = V;
        Found = true;
        break;
      }
      if (Before[static_cast<std::size_t>(P)] < 0) {
        Before[static_cast<std::size_t>(P)] = V;
        Queue.push_back(W);
      }
    }
  }
  std::vector<int> Way{From};
  if (Found)
    for (int V = Before[static_cast<std::size_t>(Place(From))]; V != From; V = Before[static_cast<std::size_t>(Place(V))])
      Way.push_back(V);
  Way.push_back(From);
  // Walked backwards along the reads: a name reads the one after it.
  std::reverse(Way.begin() + 1, Way.end() - 1);
  std::string Path;
  for (int D : Way) Path += (Path.empty() ? "" : " -> ") + Defs[D].Name;
  return Path;
}

}  // namespace kl

#include "document/VarDefinitions.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Tarjan's strongly connected parts, without recursion: a parameter list
// may chain thousands of lines. A part comes after every part that its
// members read.
std::vector<std::vector<int>> StrongParts(const std::vector<std::vector<int>>& Uses) {
  const int N = static_cast<int>(Uses.size());
  std::vector<int> Index(N, -1), Low(N, 0);
  std::vector<bool> OnStack(N, false);
  std::vector<int> Stack;
  std::vector<std::vector<int>> Parts;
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
      if (F.Edge < Uses[V].size()) {
        const int W = Uses[V][F.Edge++];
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
        std::vector<int> Part;
        int W;
        do {
          W = Stack.back();
          Stack.pop_back();
          OnStack[W] = false;
          Part.push_back(W);
        } while (W != V);
        Parts.push_back(std::move(Part));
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
  L.Uses.resize(Defs.size());
  L.Before.assign(Defs.size(), -1);
  L.InCircle.assign(Defs.size(), false);
  // Names are the variables' names: without regard to case.
  std::unordered_map<std::string, std::vector<int>> ByName;
  for (int i = 0; i < N; ++i) ByName[AnsiUpperCase(Defs[i].Name)].push_back(i);
  // The definition among Of that gives the value at i: the last one above
  // i, else the last of all.
  const auto At = [](const std::vector<int>& Of, int i) {
    const auto Above = std::lower_bound(Of.begin(), Of.end(), i);
    return Above == Of.begin() ? Of.back() : *(Above - 1);
  };
  for (int i = 0; i < N; ++i) {
    std::vector<int>& U = L.Uses[i];
    const auto Use = [&](int From) {
      if (std::find(U.begin(), U.end(), From) == U.end()) U.push_back(From);
    };
    for (const std::string& Read : Defs[i].Reads) {
      const auto It = ByName.find(AnsiUpperCase(Read));
      if (It != ByName.end()) Use(Defs[i].Panel >= 0 ? It->second.back() : At(It->second, i));
    }
    const int Before = At(ByName[AnsiUpperCase(Defs[i].Name)], i);
    if (Before != i) L.Before[i] = Before;
    if (!Defs[i].Number && Before != i) Use(Before);
  }
  for (std::vector<int>& Part : StrongParts(L.Uses)) {
    L.Order.insert(L.Order.end(), Part.begin(), Part.end());
    const bool Circle =
        Part.size() > 1 ||
        std::find(L.Uses[Part[0]].begin(), L.Uses[Part[0]].end(), Part[0]) != L.Uses[Part[0]].end();
    if (!Circle) continue;
    std::sort(Part.begin(), Part.end());
    for (int D : Part) L.InCircle[D] = true;
    L.Circles.push_back(std::move(Part));
  }
  std::sort(L.Circles.begin(), L.Circles.end());
  return L;
}

std::string CirclePath(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links,
                       const std::vector<int>& Circle, int From) {
  // The shortest way inside the circle from From back to it.
  std::unordered_map<int, int> Before;
  std::deque<int> Queue{From};
  bool Found = false;
  while (!Queue.empty() && !Found) {
    const int V = Queue.front();
    Queue.pop_front();
    for (int W : Links.Uses[V]) {
      if (!std::binary_search(Circle.begin(), Circle.end(), W)) continue;
      if (W == From) {
        Before[From] = V;
        Found = true;
        break;
      }
      if (Before.emplace(W, V).second) Queue.push_back(W);
    }
  }
  std::vector<int> Way{From};
  if (Found)
    for (int V = Before[From]; V != From; V = Before[V]) Way.push_back(V);
  Way.push_back(From);
  // Walked backwards along the reads: a name reads the one after it.
  std::reverse(Way.begin() + 1, Way.end() - 1);
  std::string Path;
  for (int D : Way) Path += (Path.empty() ? "" : " -> ") + Defs[D].Name;
  return Path;
}

}  // namespace kl

#include "machine/Minimizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>
#include "machine/Ncglobal.h"

namespace kl {

namespace {

Integer CompareInt(Integer A, Integer B) { return A == B ? 0 : (A < B ? -1 : 1); }

Integer CompareEps(Extended A, Extended B) {
  if (std::fabs(A - B) <= Eps) return 0;
  return A < B ? -1 : 1;
}

const TNC_Obj* OwnerOf(const TRefNode* P) {
  const TToolPos* pos = static_cast<const TToolPosProxy*>(P)->ToolPos;
  return pos ? pos->Owner : nullptr;
}

// StartPoint X, then Y, then Z, each within Eps.
Integer CompareHeadPositions(const TToolPos* AKey, const TToolPos* Pos) {
  if (Integer r = CompareEps(AKey->StartPoint.x, Pos->StartPoint.x)) return r;
  if (Integer r = CompareEps(AKey->StartPoint.y, Pos->StartPoint.y)) return r;
  return CompareEps(AKey->StartPoint.z, Pos->StartPoint.z);
}

// The values of one coordinate seen so far, as classes of values within Eps
// of each other, each class further than Eps from the next. While they stay
// so, comparing within Eps orders the values like their classes: a strict
// order in which a search finds what the walk through the sorted steps
// finds. A value that would join two classes, or stretch one beyond Eps,
// ends that.
class TEpsClasses {
public:
  // False when the values no longer fall into such classes.
  bool Add(Extended V) {
    if (!std::isfinite(V)) return false;
    auto close = [](Extended A, Extended B) { return std::fabs(A - B) <= Eps; };
    auto next = FClasses.upper_bound(V);  // the first class above V
    auto cur = next == FClasses.begin() ? FClasses.end() : std::prev(next);
    if (cur != FClasses.end() && V <= cur->second) return true;
    const bool joinsCur = cur != FClasses.end() && close(V, cur->second);
    const bool joinsNext = next != FClasses.end() && close(V, next->first);
    if (joinsCur && joinsNext) return false;
    if (joinsCur) {
      if (!close(V, cur->first)) return false;
      cur->second = V;
    } else if (joinsNext) {
      if (!close(V, next->second)) return false;
      const Extended high = next->second;
      FClasses.erase(next);
      FClasses.emplace(V, high);
    } else {
      FClasses.emplace(V, V);
    }
    return true;
  }

private:
  std::map<Extended, Extended> FClasses;  // lowest value -> highest value
};

// Whether Other holds, for each proxy of Picked, a proxy of the same owner.
bool SameObjects(const TStep& Picked, const TStep& Other) {
  for (TRefNode* n = Picked.Proxies.Head(); n; n = n->Next()) {
    const TNC_Obj* owner = OwnerOf(n);
    TRefNode* m = Other.Proxies.Head();
    while (m && OwnerOf(m) != owner) m = m->Next();
    if (!m) return false;
  }
  return true;
}

}  // namespace

// The steps of a group sorted by head position, beside the group's list.
class TStepIndex {
public:
  explicit TStepIndex(Extended AEps) : FEps(AEps) {}

  // Takes Pos's head position; false when the search can no longer be
  // trusted (Eps changed, or the positions left their classes).
  bool Take(const TToolPos* Pos) {
    return Eps == FEps && FX.Add(Pos->StartPoint.x) && FY.Add(Pos->StartPoint.y) &&
           FZ.Add(Pos->StartPoint.z);
  }

  struct TKeyLess {
    bool operator()(const TToolPos* A, const TToolPos* B) const {
      return CompareHeadPositions(A, B) < 0;
    }
  };
  std::map<const TToolPos*, TBaseStep*, TKeyLess> Steps;  // by their Key

private:
  Extended FEps;
  TEpsClasses FX, FY, FZ;
};

// The steps of a running group by their number of proxies, each number's
// steps by list position: the next stroke is the first of the most. A
// step that loses proxies is queued again under its new number; what it
// left behind is skipped when met.
class TStepQueue {
public:
  explicit TStepQueue(const TRefList& Steps) {
    FEntries.reserve(static_cast<std::size_t>(Steps.Size()));
    FSeqOfList.reserve(static_cast<std::size_t>(Steps.Size()));
    for (TRefNode* n = Steps.Head(); n; n = n->Next()) {
      auto* s = static_cast<TStep*>(n);
      const Integer seq = static_cast<Integer>(FEntries.size());
      FEntries.push_back(TEntry{s, s->Proxies.Size(), true});
      FSeqOfList.emplace(&s->Proxies, seq);
      Push(seq);
    }
  }

  // The step with the most proxies, the first in the list of equal ones.
  TStep* Most() {
    for (; FMost >= 0; --FMost) {
      auto& heap = FBuckets[static_cast<std::size_t>(FMost)];
      while (!heap.empty()) {
        const Integer seq = heap.front();
        const TEntry& e = FEntries[static_cast<std::size_t>(seq)];
        if (e.Queued && e.Count == FMost) return e.Step;
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        heap.pop_back();
      }
    }
    return nullptr;
  }

  // The step, still queued, whose proxy list List is; none for any other.
  TStep* StepOf(const TRefList* List) const {
    auto it = FSeqOfList.find(List);
    if (it == FSeqOfList.end() || !FEntries[static_cast<std::size_t>(it->second)].Queued)
      return nullptr;
    return FEntries[static_cast<std::size_t>(it->second)].Step;
  }

  Integer SeqOf(const TStep* S) const {
    auto it = FSeqOfList.find(&S->Proxies);
    return it == FSeqOfList.end() ? -1 : it->second;
  }

  TStep* StepAt(Integer Seq) const { return FEntries[static_cast<std::size_t>(Seq)].Step; }

  // The queued steps with Count proxies, by list position.
  std::vector<Integer> WithCount(Integer Count) const {
    std::vector<Integer> r;
    for (std::size_t i = 0; i < FEntries.size(); ++i)
      if (FEntries[i].Queued && FEntries[i].Count == Count) r.push_back(static_cast<Integer>(i));
    return r;
  }

  void Remove(const TStep* S) {
    const Integer seq = SeqOf(S);
    if (seq >= 0) FEntries[static_cast<std::size_t>(seq)].Queued = false;
  }

  // The proxy list List has lost proxies.
  void Changed(const TRefList* List) {
    auto it = FSeqOfList.find(List);
    if (it == FSeqOfList.end()) return;
    TEntry& e = FEntries[static_cast<std::size_t>(it->second)];
    if (!e.Queued || e.Count == e.Step->Proxies.Size()) return;
    e.Count = e.Step->Proxies.Size();
    Push(it->second);
  }

private:
  struct TEntry {
    TStep* Step;
    Integer Count;
    bool Queued;
  };

  void Push(Integer Seq) {
    const Integer count = std::max<Integer>(FEntries[static_cast<std::size_t>(Seq)].Count, 0);
    const auto c = static_cast<std::size_t>(count);
    if (c >= FBuckets.size()) FBuckets.resize(c + 1);
    FMost = std::max(FMost, count);
    FBuckets[c].push_back(Seq);
    std::push_heap(FBuckets[c].begin(), FBuckets[c].end(), std::greater<>());
  }

  std::vector<TEntry> FEntries;  // in list order
  std::unordered_map<const TRefList*, Integer> FSeqOfList;
  std::vector<std::vector<Integer>> FBuckets;  // min-heaps of list positions by proxy count
  Integer FMost = -1;
};

namespace {

// The list positions of the queued steps to merge into Picked: those with
// Most proxies that hold, for each proxy of Picked, one of the same owner.
std::vector<Integer> MergesFor(TStepQueue& Queue, const TStep& Picked, Integer Most) {
  std::vector<Integer> seqs;
  const TNC_Obj* first = Picked.Proxies.Head() ? OwnerOf(Picked.Proxies.Head()) : nullptr;
  bool owned = first != nullptr;
  for (TRefNode* n = Picked.Proxies.Head(); n && owned; n = n->Next()) owned = OwnerOf(n) != nullptr;
  if (owned) {
    // Such a step holds a proxy of Picked's first object, and every active
    // proxy is registered in its position.
    for (TRefNode* n = first->ToolPositions.Head(); n; n = n->Next()) {
      const TToolPosProxy* p = static_cast<const TToolPos*>(n)->Proxy;
      TStep* s = p ? Queue.StepOf(p->Parent()) : nullptr;
      if (s && s->Proxies.Size() == Most && SameObjects(Picked, *s)) seqs.push_back(Queue.SeqOf(s));
    }
    std::sort(seqs.begin(), seqs.end());
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
  } else {
    for (const Integer seq : Queue.WithCount(Most))
      if (SameObjects(Picked, *Queue.StepAt(seq))) seqs.push_back(seq);
  }
  return seqs;
}

}  // namespace

// ----------------------------------------------------------------- TBaseStep

// Children of a node are always nodes: only Insert links them.
void TBaseStep::ActiveChanged() {
  for (TRefNode* n = Children.Head(); n; n = n->Next()) static_cast<TBaseStep*>(n)->SetActive(Active);
}

Integer TBaseStep::Compare(const TToolPos*, const TToolPos*) const { return 0; }

std::unique_ptr<TBaseStep> TBaseStep::CreateChild(TToolPos*) { return nullptr; }

void TBaseStep::Insert(TToolPos* Pos) {
  TRefNode* n = Children.Head();
  Integer rc = -1;
  while (n && rc < 1) {
    auto* c = static_cast<TBaseStep*>(n);
    rc = c->Compare(c->Key, Pos);
    if (rc == 0) {
      c->Insert(Pos);
      return;
    }
    if (rc < 0) n = n->Next();
  }
  AddChild(Pos, n);
}

TBaseStep* TBaseStep::AddChild(TToolPos* Pos, TRefNode* Before) {
  std::unique_ptr<TBaseStep> child = CreateChild(Pos);
  if (!child) throw EAssertionFailed("error in Minimizer");
  child->SetMinimizer(Minimizer);
  child->SetActive(Active);
  TBaseStep* raw = child.get();
  if (Before)
    Children.PlaceBefore(child.release(), Before);
  else
    Children.Append(child.release());
  return raw;
}

void TBaseStep::SetActive(bool A) {
  if (A == Active) return;
  Active = A;
  ActiveChanged();
}

void TBaseStep::SetMinimizer(TRealMinimizer* M) {
  Minimizer = M;
  for (TRefNode* n = Children.Head(); n; n = n->Next()) static_cast<TBaseStep*>(n)->SetMinimizer(M);
}

void TBaseStep::Start(TToolPos* Pos) {
  Key = Pos;
  Insert(Pos);
}

// --------------------------------------------------------------------- TStep

void TStep::ActiveChanged() {
  for (TRefNode* n = Proxies.Head(); n; n = n->Next())
    static_cast<TToolPosProxy*>(n)->SetActive(Active);
}

Integer TStep::Compare(const TToolPos* AKey, const TToolPos* Pos) const {
  return CompareHeadPositions(AKey, Pos);
}

std::unique_ptr<TBaseStep> TStep::CreateChild(TToolPos*) { return nullptr; }

void TStep::Insert(TToolPos* Pos) {
  auto proxy = std::make_unique<TToolPosProxy>();
  proxy->Add(Pos);
  TRefNode* n = Proxies.Head();
  while (n) {
    const TToolPos* p = static_cast<TToolPosProxy*>(n)->ToolPos;
    if (p && p->PlaceNr > Pos->PlaceNr) break;
    n = n->Next();
  }
  TToolPosProxy* raw = proxy.get();
  if (n)
    Proxies.PlaceBefore(proxy.release(), n);
  else
    Proxies.Append(proxy.release());
  raw->SetActive(Active);
}

void TStep::Execute(const TProxyCallback& Callback) {
  std::unique_ptr<TToolPosProxy> result;
  while (TRefNode* head = Proxies.Head()) {
    auto* q = static_cast<TToolPosProxy*>(head);
    if (!q->ToolPos) {
      delete q;
      continue;
    }
    TToolPos* pos = q->ToolPos;
    if (!result) result = std::make_unique<TToolPosProxy>();
    result->Add(pos);
    // The object is machined by this stroke: its proxies leave every step of
    // the group, this one's included.
    if (TNC_Obj* owner = pos->Owner)
      for (TRefNode* n = owner->ToolPositions.Head(); n; n = n->Next()) {
        auto* tp = static_cast<TToolPos*>(n);
        if (!tp->Proxy) continue;
        const TRefList* from = tp->Proxy->Parent();
        delete tp->Proxy;
        if (Queue) Queue->Changed(from);
      }
    if (Proxies.Head() == q) delete q;
  }
  if (!result) return;
  const TNC_Obj* mainOwner = result->ToolPos->Owner;
  for (TRefNode* m = MergedSteps.Head(); m; m = m->Next()) {
    auto* merged = static_cast<TStep*>(m);
    TToolPos* alt = nullptr;
    TPlaceSet places;
    for (TRefNode* n = merged->Proxies.Head(); n; n = n->Next()) {
      TToolPos* tp = static_cast<TToolPosProxy*>(n)->ToolPos;
      if (!tp) continue;
      if (tp->PlaceNr < places.size()) places.set(tp->PlaceNr);
      if (!alt && tp->Owner == mainOwner) alt = tp;
    }
    if (!alt) throw EAssertionFailed("error in Minimizer: merged step without the stroke's object");
    alt->PlaceSet = places;
    alt->Selectable = true;
  }
  Callback(std::move(result));
}

// -------------------------------------------------------------------- TGroup

Integer TGroup::Compare(const TToolPos* AKey, const TToolPos* Pos) const {
  if (Integer r = CompareInt(AKey->OrderKey, Pos->OrderKey)) return r;
  if (Integer r = CompareInt(AKey->Feed, Pos->Feed)) return r;
  if (Integer r = CompareEps(AKey->EndDepth, Pos->EndDepth)) return r;
  if (!AKey->Owner || !Pos->Owner) return 0;
  return AKey->Owner->CompareObject(Pos->Owner);
}

TGroup::TGroup() = default;
TGroup::~TGroup() = default;

std::unique_ptr<TBaseStep> TGroup::CreateChild(TToolPos* Pos) {
  auto step = std::make_unique<TStep>();
  step->Start(Pos);
  return step;
}

void TGroup::Insert(TToolPos* Pos) {
  if (!FIndex && !Children.Head()) FIndex = std::make_unique<TStepIndex>(Eps);
  if (FIndex && (FIndex->Steps.size() != static_cast<std::size_t>(Children.Size()) || !FIndex->Take(Pos)))
    FIndex.reset();
  if (!FIndex) {
    TBaseStep::Insert(Pos);
    return;
  }
  // The first step not below Pos, as the walk would stop at it.
  auto it = FIndex->Steps.lower_bound(Pos);
  TBaseStep* at = it == FIndex->Steps.end() ? nullptr : it->second;
  if (at && at->Compare(at->Key, Pos) == 0) {
    at->Insert(Pos);
    return;
  }
  TBaseStep* child = AddChild(Pos, at);
  FIndex->Steps.emplace_hint(it, child->Key, child);
}

void TGroup::Execute(const TProxyCallback& Callback) {
  // The steps go one by one from here on; the index has served.
  FIndex.reset();
  SetActive(true);
  try {
    TStepQueue queue(Children);
    while (Children.Head()) {
      // a. The step with the most proxies, the first of equal ones.
      TStep* picked = queue.Most();
      if (!picked) throw EAssertionFailed("error in Minimizer: a step outside the queue");
      const Integer most = picked->Proxies.Size();
      queue.Remove(picked);
      // b. Steps with the same objects describe the same stroke from another
      // head position.
      for (const Integer seq : MergesFor(queue, *picked, most)) {
        TStep* s = queue.StepAt(seq);
        queue.Remove(s);
        Children.Remove(s);
        s->SetActive(false);
        picked->MergedSteps.Append(s);
      }
      // c.
      picked->Queue = &queue;
      try {
        picked->Execute(Callback);
      } catch (...) {
        picked->Queue = nullptr;
        throw;
      }
      Children.Delete(picked);
    }
  } catch (...) {
    try {
      SetActive(false);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  SetActive(false);
}

// -------------------------------------------------------- TInternalMinimizer

std::unique_ptr<TBaseStep> TInternalMinimizer::CreateChild(TToolPos* Pos) {
  auto group = std::make_unique<TGroup>();
  group->SetMinimizer(Minimizer);
  group->Start(Pos);
  return group;
}

void TInternalMinimizer::Execute(const TProxyCallback& Callback) {
  for (TRefNode* n = Children.Head(); n; n = n->Next()) static_cast<TBaseStep*>(n)->Execute(Callback);
}

// ------------------------------------------------------------ TRealMinimizer

TRealMinimizer::TRealMinimizer(TMachine* AMachine)
    : TMinimizer(AMachine), Root(std::make_unique<TInternalMinimizer>()) {
  Root->SetMinimizer(this);
}

TRealMinimizer::~TRealMinimizer() {
  Results.Clear();
  Root.reset();
}

void TRealMinimizer::Add(TToolPos* Pos) {
  if (Pos) Root->Insert(Pos);
}

void TRealMinimizer::Execute() {
  Root->Execute([this](std::unique_ptr<TToolPosProxy> P) { Results.Append(P.release()); });
  for (TRefNode* n = Results.Head(); n; n = n->Next()) {
    auto* p = static_cast<TToolPosProxy*>(n);
    if (!p->ToolPos || !p->ToolPos->Owner) continue;
    p->ToolPos->Owner->SetCurrentToolPos(p->ToolPos);
    p->ToolPos->Owner->SetToolPosSet(p->PlaceSet);
  }
}

}  // namespace kl

#include "machine/Minimizer.h"

#include <algorithm>
#include <cmath>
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

// ----------------------------------------------------------------- TBaseStep

void TBaseStep::ActiveChanged() {
  for (TRefNode* n = Children.Head(); n; n = n->Next())
    if (auto* c = dynamic_cast<TBaseStep*>(n)) c->SetActive(Active);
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
  std::unique_ptr<TBaseStep> child = CreateChild(Pos);
  if (!child) throw EAssertionFailed("error in Minimizer");
  child->SetMinimizer(Minimizer);
  child->SetActive(Active);
  if (n)
    Children.PlaceBefore(child.release(), n);
  else
    Children.Append(child.release());
}

void TBaseStep::SetActive(bool A) {
  if (A == Active) return;
  Active = A;
  ActiveChanged();
}

void TBaseStep::SetMinimizer(TRealMinimizer* M) {
  Minimizer = M;
  for (TRefNode* n = Children.Head(); n; n = n->Next())
    if (auto* c = dynamic_cast<TBaseStep*>(n)) c->SetMinimizer(M);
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
  if (Integer r = CompareEps(AKey->StartPoint.x, Pos->StartPoint.x)) return r;
  if (Integer r = CompareEps(AKey->StartPoint.y, Pos->StartPoint.y)) return r;
  return CompareEps(AKey->StartPoint.z, Pos->StartPoint.z);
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
        if (tp->Proxy) delete tp->Proxy;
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

std::unique_ptr<TBaseStep> TGroup::CreateChild(TToolPos* Pos) {
  auto step = std::make_unique<TStep>();
  step->Start(Pos);
  return step;
}

void TGroup::Execute(const TProxyCallback& Callback) {
  SetActive(true);
  try {
    while (Children.Head()) {
      // a. The step with the most proxies, the first of equal ones.
      TStep* picked = nullptr;
      Integer most = -1;
      for (TRefNode* n = Children.Head(); n; n = n->Next()) {
        auto* s = static_cast<TStep*>(n);
        if (s->Proxies.Size() > most) {
          most = s->Proxies.Size();
          picked = s;
        }
      }
      // b. Steps with the same objects describe the same stroke from another
      // head position.
      for (TRefNode* n = Children.Head(); n;) {
        TRefNode* next = n->Next();
        auto* s = static_cast<TStep*>(n);
        if (s != picked && s->Proxies.Size() == most && SameObjects(*picked, *s)) {
          Children.Remove(s);
          s->SetActive(false);
          picked->MergedSteps.Append(s);
        }
        n = next;
      }
      // c.
      picked->Execute(Callback);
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

// Step ordering: gathers the tool positions of the drillings into strokes of
// a multi-spindle head. Positions with the same head position form one
// stroke; the owner of the stroke's position with the smallest place number
// keeps that position, with the set of all places working in the stroke, as
// its current one. The other objects of the stroke end without a current
// position.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TRealMinimizer;
class TStepIndex;
class TStepQueue;

// Receives each finished stroke.
using TProxyCallback = std::function<void(std::unique_ptr<TToolPosProxy> Proxy)>;

class TMinimizer {
public:
  explicit TMinimizer(TMachine* AMachine) : Machine(AMachine) {}
  virtual ~TMinimizer() = default;
  TMinimizer(const TMinimizer&) = delete;
  TMinimizer& operator=(const TMinimizer&) = delete;

  virtual void Add(TToolPos* Pos) = 0;
  virtual void Execute() = 0;

  TMachine* Machine;
};

// A node of the classification tree; its children stay sorted ascending by
// Compare.
class TBaseStep : public TRefNode {
public:
  std::string ClassName() const override { return "TBaseStep"; }

  bool Active = false;
  TRefList Children;
  TToolPos* Key = nullptr;  // the position the node was made for
  TRealMinimizer* Minimizer = nullptr;

  // Every child takes the node's state.
  virtual void ActiveChanged();
  // -1, 0 or 1 for Key below, equal to or above Pos; 0 here.
  virtual Integer Compare(const TToolPos* AKey, const TToolPos* Pos) const;
  // A new child node for Pos (already holding Pos), or none.
  virtual std::unique_ptr<TBaseStep> CreateChild(TToolPos* Pos);
  // Into the child that compares equal, else into a new child placed in
  // order; EAssertionFailed "error in Minimizer" when none can be made.
  virtual void Insert(TToolPos* Pos);
  virtual void Execute(const TProxyCallback& Callback) = 0;

  void SetActive(bool A);
  void SetMinimizer(TRealMinimizer* M);
  // A node made for a position starts with it: Key := Pos, then
  // Insert (Pos).
  void Start(TToolPos* Pos);

protected:
  // A new child for Pos with this node's minimizer and state, linked before
  // Before (appended for none).
  TBaseStep* AddChild(TToolPos* Pos, TRefNode* Before);
};

// One head position: the proxies of the positions reached from it, sorted
// by place number.
class TStep : public TBaseStep {
public:
  std::string ClassName() const override { return "TStep"; }

  TRefList MergedSteps;        // steps describing the same objects
  TToolPosProxyList Proxies;
  // The running group's choice of the next stroke, told of every proxy this
  // step frees in another step; none outside a group's execution.
  TStepQueue* Queue = nullptr;

  void ActiveChanged() override;
  // StartPoint X, then Y, then Z, each within Eps.
  Integer Compare(const TToolPos* AKey, const TToolPos* Pos) const override;
  std::unique_ptr<TBaseStep> CreateChild(TToolPos* Pos) override;
  void Insert(TToolPos* Pos) override;
  void Execute(const TProxyCallback& Callback) override;
};

// One class of interchangeable operations.
class TGroup : public TBaseStep {
public:
  TGroup();
  ~TGroup() override;
  std::string ClassName() const override { return "TGroup"; }

  // OrderKey, Feed, EndDepth within Eps, then the owners' CompareObject.
  Integer Compare(const TToolPos* AKey, const TToolPos* Pos) const override;
  std::unique_ptr<TBaseStep> CreateChild(TToolPos* Pos) override;
  // The step is found by a search over the steps sorted by head position
  // for as long as the head positions seen fall into classes that Eps
  // keeps apart; the walk of the base class finds the same step, in time
  // growing with the number of steps.
  void Insert(TToolPos* Pos) override;
  // Strokes with the most positions first; steps describing the same
  // objects are merged into them.
  void Execute(const TProxyCallback& Callback) override;

private:
  std::unique_ptr<TStepIndex> FIndex;  // none once the search cannot be trusted
};

// The root of the tree.
class TInternalMinimizer : public TBaseStep {
public:
  std::string ClassName() const override { return "TInternalMinimizer"; }

  std::unique_ptr<TBaseStep> CreateChild(TToolPos* Pos) override;
  void Execute(const TProxyCallback& Callback) override;
};

class TRealMinimizer : public TMinimizer {
public:
  explicit TRealMinimizer(TMachine* AMachine);
  ~TRealMinimizer() override;

  void Add(TToolPos* Pos) override;
  // Runs the tree; then every stroke's main position becomes its owner's
  // current position with the stroke's place set.
  void Execute() override;

  std::unique_ptr<TInternalMinimizer> Root;
  TToolPosProxyList Results;
};

}  // namespace kl

// Intrusive doubly linked lists whose nodes know their list, and a bounded
// stack of untyped pointers.
#pragma once
#include <memory>
#include <string>
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TStream;
class TRefList;

class ERootError : public Exception {
public:
  using Exception::Exception;
};

// A list node. A node belongs to at most one list, which owns it; deleting a
// linked node unlinks it first. Subclasses add data, override Load/Store
// (same field order) and Reverse, and register their class name so that
// streams can recreate them.
class TRefNode : public TPersistent {
public:
  TRefNode() = default;
  ~TRefNode() override;
  TRefNode(const TRefNode&) = delete;
  TRefNode& operator=(const TRefNode&) = delete;

  std::string ClassName() const override { return "TRefNode"; }

  // Virtual constructor: a new, unlinked node of this node's own class. The
  // default makes it through the class registry under ClassName(); node
  // classes that are not registered override it.
  virtual std::unique_ptr<TRefNode> Create() const;
  // Reads the node's own data (the base has none); called right after the
  // node was created for a stream.
  virtual void Load(TStream& Stream);
  // Writes the node's own data (the base writes nothing).
  virtual void Store(TStream& Stream) const;
  // List.Append(this) / List.Insert(this); nothing for no list.
  virtual void AppendTo(TRefList* List);
  virtual void InsertIn(TRefList* List);
  // Links this node after / before Node in Node's list; nothing when Node is
  // absent or unlinked.
  virtual void PlaceAfterNode(TRefNode* Node);
  virtual void PlaceBeforeNode(TRefNode* Node);
  // Unlinks this node from its list (ownership goes to the caller).
  virtual void RemoveIt();
  // Called on every node when its list is reversed.
  virtual void Reverse();

  TRefList* Parent() const { return FParent; }
  TRefNode* Next() const { return FNext; }
  TRefNode* Prev() const { return FPrev; }

private:
  friend class TRefList;
  TRefList* FParent = nullptr;
  TRefNode* FNext = nullptr;
  TRefNode* FPrev = nullptr;
};

// An owning list of TRefNode with 1-based positions. Append/Insert take
// ownership of an unlinked node; Remove gives it back; Delete frees it.
class TRefList : public TPersistent {
public:
  TRefList() = default;
  ~TRefList() override;
  TRefList(const TRefList&) = delete;
  TRefList& operator=(const TRefList&) = delete;

  std::string ClassName() const override { return "TRefList"; }

  // Virtual constructor: a new, empty list of this list's own class (through
  // the class registry for subclasses that do not override it).
  virtual std::unique_ptr<TRefList> Create() const;
  // Reads the stream form (count, then class name and data per node) and
  // appends every node read. On a failure the nodes read so far stay.
  virtual void Load(TStream& Stream);
  // Writes the stream form.
  virtual void Store(TStream& Stream) const;
  // Removes and frees the nodes, from the tail.
  virtual void Clear();
  // Forgets all nodes without unlinking or freeing them; for nodes that were
  // handed over wholesale.
  virtual void Reset();
  // Link Node at the end / the front. Nothing for no node; a node that is
  // already linked raises ERootError.
  virtual void Append(TRefNode* Node);
  virtual void Insert(TRefNode* Node);
  // Links Node directly after After (After absent: at the front) / before
  // Before (Before absent: at the front).
  virtual void PlaceAfter(TRefNode* Node, TRefNode* After);
  virtual void PlaceBefore(TRefNode* Node, TRefNode* Before);
  // Unlinks and frees / only unlinks Node. Nothing for no node or an empty
  // list; a node of another list raises ERootError.
  virtual void Delete(TRefNode* Node);
  virtual void Remove(TRefNode* Node);
  // The N-th node from the head (1-based), or none.
  virtual TRefNode* Nth(Integer N) const;
  // 1-based position of Node, 0 when it is not in this list.
  virtual Integer Posn(const TRefNode* Node) const;
  // Reverses the order; every node's Reverse hook runs once.
  virtual void Reverse();

  // Moves Node and every node after it into a new list of this list's class.
  std::unique_ptr<TRefList> Split(TRefNode* Node);

  TRefNode* Head() const { return FHead; }
  TRefNode* Tail() const { return FTail; }
  Integer Size() const { return FSize; }

protected:
  // Deep copy: Dest (a TRefList) is cleared and receives a copy of each node,
  // made with the node's Create and Assign.
  void AssignTo(TPersistent* Dest) const override;

private:
  void CheckUnlinked(const TRefNode* Node) const;
  void Unlink(TRefNode* Node);
  void ClearNodes();

  TRefNode* FHead = nullptr;
  TRefNode* FTail = nullptr;
  Integer FSize = 0;
};

// One node in the stream form: short-string class name, then the node data.
// Reading recreates the node through the class registry (EClassNotFound for
// an unknown name).
std::unique_ptr<TRefNode> ReadRefNode(TStream& Stream);
void WriteRefNode(TStream& Stream, const TRefNode* Node);

// A growable stack of untyped pointers with 16-bit bookkeeping; entries are
// 1-based.
class TPointerStack : public TPersistent {
public:
  static constexpr Word MaxStackSize = 16380;

  // Raises ERootError "PointerStack: Max > MaxStackSize" above MaxStackSize.
  explicit TPointerStack(Integer Size = 0);
  ~TPointerStack() override;
  TPointerStack(const TPointerStack&) = delete;
  TPointerStack& operator=(const TPointerStack&) = delete;

  std::string ClassName() const override { return "TPointerStack"; }

  // Stores the status word that GetStatus hands out once.
  virtual void Error(Word Status);

  // Pushes P, growing a full stack (0 -> 8, doubling below 8190, then
  // MaxStackSize); returns the new SP. A full stack of MaxStackSize raises
  // ERootError "PointerStack: Size > MaxStackSize".
  Word Push(void* P);
  void* Pop();      // none when empty
  void* PeekTop() const;
  // Entry I (1..capacity; entries above SP may be stale), or none.
  void* Peek(Word I) const;
  void Poke(void* P, Word I);
  void Clear() { FSP = 0; }
  // New zero-filled array of N entries; the first SP entries are kept, SP is
  // cut to N. Raises ERootError above MaxStackSize.
  bool Resize(Integer N);
  Word GetStatus();

  Word SP() const { return FSP; }
  bool IsEmpty() const { return FSP == 0; }
  Word Size() const { return FSize; }

private:
  void Grow();

  std::unique_ptr<void*[]> FItems;
  Word FSP = 0;
  Word FSize = 0;
  Word FStatus = 0;
};

}  // namespace kl

#include "geometry/Reflists.h"

#include <algorithm>
#include <cstring>
#include "platform/Streams.h"

namespace kl {

// ---------------------------------------------------------------- TRefNode

TRefNode::~TRefNode() {
  // Unlinks through the list: from a destructor a subclass RemoveIt is out of reach.
  if (FParent) FParent->Remove(this);
}

std::unique_ptr<TRefNode> TRefNode::Create() const {
  if (ClassName() == "TRefNode") return std::make_unique<TRefNode>();
  return CreateClassAs<TRefNode>(ClassName());
}

void TRefNode::Load(TStream&) {}

void TRefNode::Store(TStream&) const {}

void TRefNode::AppendTo(TRefList* List) {
  if (List) List->Append(this);
}

void TRefNode::InsertIn(TRefList* List) {
  if (List) List->Insert(this);
}

void TRefNode::PlaceAfterNode(TRefNode* Node) {
  if (Node && Node->FParent) Node->FParent->PlaceAfter(this, Node);
}

void TRefNode::PlaceBeforeNode(TRefNode* Node) {
  if (Node && Node->FParent) Node->FParent->PlaceBefore(this, Node);
}

void TRefNode::RemoveIt() {
  if (FParent) FParent->Remove(this);
}

void TRefNode::Reverse() {}

// ---------------------------------------------------------------- TRefList

TRefList::~TRefList() { ClearNodes(); }

std::unique_ptr<TRefList> TRefList::Create() const {
  if (ClassName() == "TRefList") return std::make_unique<TRefList>();
  return CreateClassAs<TRefList>(ClassName());
}

void TRefList::Load(TStream& Stream) {
  const Integer count = Stream.ReadInteger();
  // Nodes are read one at a time, so a wrong count ends in a read error, not
  // in a large allocation.
  for (Integer i = 0; i < count; ++i) {
    std::unique_ptr<TRefNode> node = ReadRefNode(Stream);
    Append(node.release());
  }
}

void TRefList::Store(TStream& Stream) const {
  Stream.WriteInteger(FSize);
  for (TRefNode* n = FHead; n; n = n->FNext) WriteRefNode(Stream, n);
}

void TRefList::ClearNodes() {
  while (FTail) {
    TRefNode* n = FTail;
    Unlink(n);
    delete n;
  }
}

void TRefList::Clear() { ClearNodes(); }

void TRefList::Reset() {
  FHead = nullptr;
  FTail = nullptr;
  FSize = 0;
}

void TRefList::CheckUnlinked(const TRefNode* Node) const {
  // Relinking a linked node would corrupt both lists involved.
  if (Node->FParent || Node->FNext || Node->FPrev)
    throw ERootError("RefList: node is already linked");
}

void TRefList::Append(TRefNode* Node) {
  if (!Node) return;
  CheckUnlinked(Node);
  Node->FParent = this;
  Node->FNext = nullptr;
  Node->FPrev = FTail;
  if (FTail)
    FTail->FNext = Node;
  else
    FHead = Node;
  FTail = Node;
  ++FSize;
}

void TRefList::Insert(TRefNode* Node) {
  if (!Node) return;
  CheckUnlinked(Node);
  Node->FParent = this;
  Node->FPrev = nullptr;
  Node->FNext = FHead;
  if (FHead)
    FHead->FPrev = Node;
  else
    FTail = Node;
  FHead = Node;
  ++FSize;
}

void TRefList::PlaceAfter(TRefNode* Node, TRefNode* After) {
  if (!Node || Node == After) return;
  if (!After) {
    Insert(Node);
    return;
  }
  if (After->FParent != this) throw ERootError("RefList: node is not in this list");
  if (After == FTail) {
    Append(Node);
    return;
  }
  CheckUnlinked(Node);
  Node->FParent = this;
  Node->FPrev = After;
  Node->FNext = After->FNext;
  After->FNext->FPrev = Node;
  After->FNext = Node;
  ++FSize;
}

void TRefList::PlaceBefore(TRefNode* Node, TRefNode* Before) {
  if (!Node || Node == Before) return;
  if (!Before || Before == FHead) {
    Insert(Node);
    return;
  }
  if (Before->FParent != this) throw ERootError("RefList: node is not in this list");
  CheckUnlinked(Node);
  Node->FParent = this;
  Node->FNext = Before;
  Node->FPrev = Before->FPrev;
  Before->FPrev->FNext = Node;
  Before->FPrev = Node;
  ++FSize;
}

void TRefList::Unlink(TRefNode* Node) {
  if (Node->FPrev)
    Node->FPrev->FNext = Node->FNext;
  else
    FHead = Node->FNext;
  if (Node->FNext)
    Node->FNext->FPrev = Node->FPrev;
  else
    FTail = Node->FPrev;
  Node->FParent = nullptr;
  Node->FNext = nullptr;
  Node->FPrev = nullptr;
  --FSize;
}

void TRefList::Remove(TRefNode* Node) {
  if (!Node || FSize == 0) return;
  if (Node->FParent != this) throw ERootError("RefList: node is not in this list");
  Unlink(Node);
}

void TRefList::Delete(TRefNode* Node) {
  if (!Node || FSize == 0) return;
  if (Node->FParent != this) throw ERootError("RefList: node is not in this list");
  Unlink(Node);
  delete Node;
}

TRefNode* TRefList::Nth(Integer N) const {
  if (N <= 0 || N > FSize) return nullptr;
  TRefNode* n = FHead;
  while (--N > 0 && n) n = n->FNext;
  return n;
}

Integer TRefList::Posn(const TRefNode* Node) const {
  if (!Node || Node->FParent != this) return 0;
  Integer i = 1;
  for (TRefNode* n = FHead; n; n = n->FNext, ++i)
    if (n == Node) return i;
  return 0;
}

void TRefList::Reverse() {
  if (FSize == 0) return;
  TRefNode* oldTail = FTail;
  oldTail->Reverse();
  while (oldTail != FHead) {
    TRefNode* n = oldTail->FPrev;
    Remove(n);
    n->Reverse();
    Append(n);
  }
}

std::unique_ptr<TRefList> TRefList::Split(TRefNode* Node) {
  std::unique_ptr<TRefList> result = Create();
  if (Node && Node->FParent != this) throw ERootError("RefList: node is not in this list");
  while (Node) {
    TRefNode* next = Node->FNext;
    Remove(Node);
    result->Append(Node);
    Node = next;
  }
  return result;
}

void TRefList::AssignTo(TPersistent* Dest) const {
  auto* dest = dynamic_cast<TRefList*>(Dest);
  if (!dest) throw EInvalidCast();
  if (dest == this) return;
  dest->Clear();
  for (TRefNode* n = FHead; n; n = n->FNext) {
    std::unique_ptr<TRefNode> copy = n->Create();
    copy->Assign(n);
    dest->Append(copy.release());
  }
}

// ---------------------------------------------------------------- streams

std::unique_ptr<TRefNode> ReadRefNode(TStream& Stream) {
  const Byte len = Stream.ReadByte();
  std::string name(len, '\0');
  if (len) Stream.ReadBuffer(name.data(), len);
  std::unique_ptr<TRefNode> node = CreateClassAs<TRefNode>(name);
  node->Load(Stream);
  return node;
}

void WriteRefNode(TStream& Stream, const TRefNode* Node) {
  const std::string name = Node->ClassName();
  if (name.size() > 255) throw EWriteError("Class name too long for a stream: " + name);
  Stream.WriteByte(static_cast<Byte>(name.size()));
  if (!name.empty()) Stream.WriteBuffer(name.data(), name.size());
  Node->Store(Stream);
}

// ---------------------------------------------------------------- TPointerStack

namespace {
const char* const kMaxMsg = "PointerStack: Max > MaxStackSize";
const char* const kSizeMsg = "PointerStack: Size > MaxStackSize";
}  // namespace

TPointerStack::TPointerStack(Integer Size) {
  if (Size < 0 || Size > MaxStackSize) throw ERootError(kMaxMsg);
  FSize = static_cast<Word>(Size);
  if (FSize) FItems = std::make_unique<void*[]>(FSize);  // value-initialised: all none
}

TPointerStack::~TPointerStack() {
  FItems.reset();
  FSize = 0;
  FSP = 0;
}

void TPointerStack::Error(Word Status) { FStatus = Status; }

Word TPointerStack::GetStatus() {
  const Word s = FStatus;
  FStatus = 0;
  return s;
}

void TPointerStack::Grow() {
  Integer n;
  if (FSize == 0)
    n = 8;
  else if (FSize > MaxStackSize - 1)
    throw ERootError(kSizeMsg);
  else if (FSize < 8190)
    n = FSize * 2;
  else
    n = MaxStackSize;
  Resize(n);
}

Word TPointerStack::Push(void* P) {
  if (FSP >= FSize) Grow();
  FItems[FSP] = P;
  return ++FSP;
}

void* TPointerStack::Pop() {
  if (FSP == 0) return nullptr;
  return FItems[--FSP];
}

void* TPointerStack::PeekTop() const { return FSP ? FItems[FSP - 1] : nullptr; }

void* TPointerStack::Peek(Word I) const {
  if (I == 0 || I > FSize) return nullptr;
  return FItems[I - 1];
}

void TPointerStack::Poke(void* P, Word I) {
  if (I >= 1 && I <= FSize) FItems[I - 1] = P;
}

bool TPointerStack::Resize(Integer N) {
  if (N < 0 || N > MaxStackSize) throw ERootError(kMaxMsg);
  std::unique_ptr<void*[]> items;
  if (N) items = std::make_unique<void*[]>(N);
  if (FSP > N) FSP = static_cast<Word>(N);
  std::copy(FItems.get(), FItems.get() + FSP, items.get());
  FItems = std::move(items);
  FSize = static_cast<Word>(N);
  return true;
}

}  // namespace kl

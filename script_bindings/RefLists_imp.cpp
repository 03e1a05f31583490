/*
 * Opens the linked lists, their nodes and the pointer stack to scripts. Apart from the
 * registration itself, the work lies in two conversions: calls that link or unlink a node move its
 * ownership between script and list, and stack entries are turned from script values into raw
 * pointers and back. Ownership is kept in the set behind ScriptAdopt and ScriptRelease, and it is
 * adjusted after the list operation, when the node's parent shows the outcome.
 */
#include "script_bindings/RefLists_imp.h"

#include "geometry/Reflists.h"
#include "platform/Streams.h"

namespace kl {

namespace {

// A node linked into a list belongs to the list; one taken out of its list
// belongs to the script that took it.
void HandedToList(const TRefNode* n) {
  // Only a node that has a parent after the call is given up; one the list did not take remains
  // with the script.
  if (n && n->Parent()) ScriptRelease(WholeObject(n));
}
void TakenFromList(const TRefNode* n) {
  // The mirror case: a node that still has a parent was not taken out, so it is not adopted and
  // the list goes on owning it.
  if (n && !n->Parent()) ScriptAdopt(WholeObject(n));
}

// Pointer parameters take opaque pointer values, objects or Null; a number
// is refused before anything is called.
void PointerArg(TScriptCall& call, std::size_t i, void*& p) { p = PointerFromScript(call.Args[i]); }

}  // namespace

TBindingCounts RegisterRefLists_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);

  // Routines.
  b.Routine("ReadRefNode", &ReadRefNode);
  b.Routine("WriteRefNode", &WriteRefNode);

  // TPointerStack.
  b.Method("TPointerStack", "Error", +[](TPointerStack* s, Integer status) {
    s->Error(static_cast<Word>(status));
  });
  b.Constructor("TPointerStack", "Create",
                +[](Integer capacity) { return std::make_unique<TPointerStack>(capacity); });
  // Push is bound by hand because its parameter is declared as Any and has to pass through
  // PointerFromScript. The conversion comes before the stack is touched, so a refused value leaves
  // the stack as it was.
  b.AddMethod(
      "TPointerStack", "Push", TCallKind::Method,
      [](TScriptCall& call) {
        void* p;
        PointerArg(call, 0, p);
        call.Result = TScriptValue(static_cast<int>(call.SelfAs<TPointerStack>()->Push(p)));
      },
      {{TScriptType::Any, false}}, TScriptType::Integer);
  // A pushed object does not come back as an object. Push stores its bare address, and Pop wraps
  // that address as an opaque pointer value, or as Null when the address is null.
  b.Method("TPointerStack", "Pop", +[](TPointerStack* s) { return PointerToScript(s->Pop()); });
  b.Method("TPointerStack", "PeekTop",
           +[](TPointerStack* s) { return PointerToScript(s->PeekTop()); });
  b.Method("TPointerStack", "Peek", +[](TPointerStack* s, Integer i) {
    return PointerToScript(s->Peek(static_cast<Word>(i)));
  });
  // The pointer is argument 0 and the index argument 1, in the order of the parameter list below.
  // Both are converted before Poke runs.
  b.AddMethod(
      "TPointerStack", "Poke", TCallKind::Method,
      [](TScriptCall& call) {
        void* p;
        PointerArg(call, 0, p);
        const Integer i = call.Args[1].AsInteger();
        call.SelfAs<TPointerStack>()->Poke(p, static_cast<Word>(i));
      },
      {{TScriptType::Any, false}, {TScriptType::Integer, false}}, TScriptType::Void);
  b.Method("TPointerStack", "SP", +[](TPointerStack* s) { return static_cast<Integer>(s->SP()); });
  b.Method("TPointerStack", "GetStatus",
           +[](TPointerStack* s) { return static_cast<Integer>(s->GetStatus()); });
  b.Method("TPointerStack", "Clear", &TPointerStack::Clear);
  b.Method("TPointerStack", "Resize", &TPointerStack::Resize);
  b.Method("TPointerStack", "IsEmpty", &TPointerStack::IsEmpty);

  // TRefList.
  b.SlotConstructor("TRefList", "Create", +[](TRefList*) {});
  // The body of a slot constructor receives a list that already exists: Create has nothing to add
  // to it, while Load fills it from the stream.
  b.SlotConstructor("TRefList", "Load", +[](TRefList* l, TStream& s) { l->Load(s); });
  b.Method("TRefList", "Store", &TRefList::Store);
  b.Method("TRefList", "Clear", &TRefList::Clear);
  b.Method("TRefList", "Reset", &TRefList::Reset);
  b.Method("TRefList", "Append", +[](TRefList* l, TRefNode* n) {
    l->Append(n);
    HandedToList(n);
  });
  b.Method("TRefList", "Insert", +[](TRefList* l, TRefNode* n) {
    l->Insert(n);
    HandedToList(n);
  });
  b.Method("TRefList", "PlaceAfter", +[](TRefList* l, TRefNode* n, TRefNode* after) {
    l->PlaceAfter(n, after);
    HandedToList(n);
  });
  b.Method("TRefList", "PlaceBefore", +[](TRefList* l, TRefNode* n, TRefNode* before) {
    l->PlaceBefore(n, before);
    HandedToList(n);
  });
  // Delete makes no change to the ownership set, so the script does not become the owner of the
  // node. Remove, in contrast, hands the node to the script.
  b.Method("TRefList", "Delete", &TRefList::Delete);
  b.Method("TRefList", "Remove", +[](TRefList* l, TRefNode* n) {
    l->Remove(n);
    TakenFromList(n);
  });
  b.Method("TRefList", "Nth", &TRefList::Nth);
  b.Method("TRefList", "Posn", &TRefList::Posn);
  b.Method("TRefList", "Reverse", &TRefList::Reverse);
  b.Method("TRefList", "Split", &TRefList::Split);

  // TRefNode.
  b.SlotConstructor("TRefNode", "Create", +[](TRefNode*) {});
  b.SlotConstructor("TRefNode", "Load", +[](TRefNode* n, TStream& s) { n->Load(s); });
  b.Method("TRefNode", "Store", &TRefNode::Store);
  // These are the list calls seen from the node. The node is the object called on, and it is its
  // ownership that changes, not that of the list.
  b.Method("TRefNode", "AppendTo", +[](TRefNode* n, TRefList* l) {
    n->AppendTo(l);
    HandedToList(n);
  });
  b.Method("TRefNode", "InsertIn", +[](TRefNode* n, TRefList* l) {
    n->InsertIn(l);
    HandedToList(n);
  });
  // The list is not named here, it follows from the neighbour. Should the node have no parent
  // afterwards, it stays with the script.
  b.Method("TRefNode", "PlaceAfterNode", +[](TRefNode* n, TRefNode* after) {
    n->PlaceAfterNode(after);
    HandedToList(n);
  });
  b.Method("TRefNode", "PlaceBeforeNode", +[](TRefNode* n, TRefNode* before) {
    n->PlaceBeforeNode(before);
    HandedToList(n);
  });
  b.Method("TRefNode", "RemoveIt", +[](TRefNode* n) {
    n->RemoveIt();
    TakenFromList(n);
  });
  b.Method("TRefNode", "Reverse", &TRefNode::Reverse);

  // Classes.
  b.Class<ERootError>("ERootError");
  // TPersistent, the base of these three classes, is registered by RegisterScriptStandIns, which
  // runs before the units.
  TUnitBinder::Constructible<TPointerStack>(b.Class<TPointerStack, TPersistent>("TPointerStack"));
  TUnitBinder::Constructible<TRefList>(b.Class<TRefList, TPersistent>("TRefList"));
  TUnitBinder::Constructible<TRefNode>(b.Class<TRefNode, TPersistent>("TRefNode"));

  // Constants.
  b.Constant("MaxStackSize", TScriptValue(static_cast<int>(TPointerStack::MaxStackSize)));
  // This value is a literal, while MaxStackSize is read from the class, so it does not follow a
  // change in TPointerStack.
  b.Constant("InitStackSize", TScriptValue(8));

  // Properties.
  b.Property("TPointerStack", "Size",
             +[](TPointerStack* s) { return static_cast<Integer>(s->Size()); });
  // The links and the size have no setters. Scripts change a list through the methods above, which
  // also keep the ownership up to date.
  b.Property("TRefList", "Size", &TRefList::Size);
  b.Property("TRefList", "Head", &TRefList::Head);
  b.Property("TRefList", "Tail", &TRefList::Tail);
  b.Property("TRefNode", "Parent", &TRefNode::Parent);
  b.Property("TRefNode", "Next", &TRefNode::Next);
  b.Property("TRefNode", "Prev", &TRefNode::Prev);
  return b.Counts();
}

}  // namespace kl

/*
 * Exercises linked lists, their nodes and the pointer stack from scripts. List tests join nodes in
 * different ways and then read the links back, while the ownership tests follow a node from the
 * script to the list and back again. What may be freed depends on that: a node in a list is the
 * list's, and a removed one is the script's. The stack tests cover its size limit, growth and
 * status.
 */
#include "script_bindings/RefLists_imp.h"

#include <gtest/gtest.h>
#include "tests/script_bindings/BindingFixture.h"

namespace kl::test {
namespace {

using RefListsBindings = TBindingFixture;

TEST(RefListsBindingCounts, RegistersTheUnitsNames) {
  TScriptRegistry reg;
  RegisterScriptStandIns(reg);
  const TBindingCounts c = RegisterRefLists_imp(reg);
  EXPECT_EQ(c.Routines, 2);
  EXPECT_EQ(c.Methods, 36);
  EXPECT_EQ(c.Classes, 4);
  EXPECT_EQ(c.Constants, 2);
  EXPECT_EQ(c.Properties, 7);
  ASSERT_NE(reg.FindConstant("MAXSTACKSIZE", kScopeExpression), nullptr);
  // The value is read as text here; other tests add it in formulas, so a change to it affects
  // their totals too.
  EXPECT_EQ(reg.FindConstant("MAXSTACKSIZE", kScopeAll)->Value.AsString(), "16380");
  EXPECT_EQ(reg.FindConstant("INITSTACKSIZE", kScopeAll)->Value.AsString(), "8");
}

TEST_F(RefListsBindings, ListsAndNodes) {
  EXPECT_EQ(Text("l := TRefList.Create; Result := not Assigned(l.Head) and not Assigned(l.Tail)"
                 " and (l.Size = 0); l.Free;"),
            "1");
  // Insert puts c in front of a and b, giving c, a, b. Positions count from 1, so Posn(b) is 3 and
  // Nth(2) is a.
  EXPECT_EQ(Text("l := TRefList.Create; a := TRefNode.Create; b := TRefNode.Create;"
                 "l.Append(a); b.AppendTo(l); c := TRefNode.Create; l.Insert(c);"
                 "Result := (l.Head = c) and (l.Tail = b) and (a.Next = b) and (b.Prev = a)"
                 " and not Assigned(b.Next) and (a.Parent = l) and (l.Posn(b) = 3)"
                 " and (l.Nth(2) = a); l.Free;"),
            "1");
  // Split hands a new list to the script; Remove gives the node back.
  EXPECT_EQ(Text("l := TRefList.Create; a := TRefNode.Create; b := TRefNode.Create;"
                 "l.Append(a); l.Append(b); m1 := l.Split(b);"
                 "Result := IntToStr(l.Size) + IntToStr(m1.Size) + m1.ClassName;"
                 "l.Remove(a); a.Free; m1.Free; l.Free;"),
            "11TRefList");
}

TEST_F(RefListsBindings, NodesInAListBelongToIt) {
  EXPECT_EQ(Error("l := TRefList.Create; a := TRefNode.Create; l.Append(a);"
                  "try a.Free; finally l.Free; end;"),
            "The object of class TRefNode belongs to its owner and cannot be freed by a script");
  // Deleting frees the node; its handle then answers with an error.
  EXPECT_EQ(Text("l := TRefList.Create; a := TRefNode.Create; l.Append(a); l.Delete(a);"
                 "try Result := a.Next; except Result := 'gone'; end; l.Free;"),
            "gone");
  // RemoveIt takes the node out of the list and returns it to the script, so here a.Free is
  // allowed and the list is empty.
  EXPECT_EQ(Text("l := TRefList.Create; a := TRefNode.Create; a.InsertIn(l); a.RemoveIt;"
                 "a.Free; Result := l.Size; l.Free;"),
            "0");
  // A node already in the list is refused, as linking it twice would break the chain.
  EXPECT_NE(Error("l := TRefList.Create; a := TRefNode.Create; l.Append(a);"
                  "try l.Append(a); finally l.Free; end;"),
            "");
}

TEST_F(RefListsBindings, PointerStack) {
  // Size is the capacity asked for and SP the number of entries, so a new stack of 2 reads 2 and
  // 0.
  EXPECT_EQ(Text("s := TPointerStack.Create(2); Result := IntToStr(s.Size) + IntToStr(s.SP); s.Free;"),
            "20");
  EXPECT_NE(Error("s := TPointerStack.Create(MaxStackSize + 1);"), "");
  // Starts with no room, so the pushes have to enlarge the stack. It pushes itself simply because
  // any object will do as a pointer.
  EXPECT_EQ(Text("s := TPointerStack.Create(0); s.Push(s); s.Push(s); s.Clear;"
                 "Result := s.IsEmpty and s.Resize(4) and (s.Size = 4); s.Free;"),
            "1");
  // Error records the code as the status and does not raise a script error.
  EXPECT_EQ(Text("s := TPointerStack.Create(0); s.Error(3); Result := s.GetStatus; s.Free;"), "3");
}

}  // namespace
}  // namespace kl::test

#include "geometry/Reflists.h"

#include <gtest/gtest.h>
#include <vector>
#include "platform/Streams.h"

namespace kl {
namespace {

// A node with no data of its own.
class TFoo : public TRefNode {
public:
  std::string ClassName() const override { return "TFoo"; }
  void Assign(const TPersistent* Source) override {
    if (!dynamic_cast<const TFoo*>(Source)) TRefNode::Assign(Source);
  }
};

// A node with a value and a count of Reverse calls.
class TBar : public TRefNode {
public:
  explicit TBar(Integer v = 0) : Value(v) {}
  std::string ClassName() const override { return "TBar"; }
  void Load(TStream& S) override { Value = S.ReadInteger(); }
  void Store(TStream& S) const override { S.WriteInteger(Value); }
  void Reverse() override { ++Reversed; }
  void Assign(const TPersistent* Source) override {
    if (auto* b = dynamic_cast<const TBar*>(Source))
      Value = b->Value;
    else
      TRefNode::Assign(Source);
  }
  Integer Value;
  int Reversed = 0;
};

class RefListTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterClass("TFoo", [] { return std::make_unique<TFoo>(); });
    RegisterClass("TBar", [] { return std::make_unique<TBar>(); });
  }
  void TearDown() override {
    UnregisterClass("TFoo");
    UnregisterClass("TBar");
  }

  // Values from head to tail, checking the back links and parents on the way.
  static std::vector<Integer> Values(const TRefList& l) {
    std::vector<Integer> v;
    const TRefNode* prev = nullptr;
    for (TRefNode* n = l.Head(); n; n = n->Next()) {
      EXPECT_EQ(n->Prev(), prev);
      EXPECT_EQ(n->Parent(), &l);
      v.push_back(static_cast<TBar*>(n)->Value);
      prev = n;
    }
    EXPECT_EQ(l.Tail(), prev);
    EXPECT_EQ(static_cast<std::size_t>(l.Size()), v.size());
    return v;
  }

  static TBar* Add(TRefList& l, Integer v) {
    auto* b = new TBar(v);
    l.Append(b);
    return b;
  }
};

using V = std::vector<Integer>;

TEST_F(RefListTest, TwoNodeListStreamsToExactBytesAndReadsBack) {
  TRefList l;
  l.Append(new TFoo);
  l.Append(new TFoo);
  TMemoryStream s;
  l.Store(s);
  const std::string expected("\x02\x00\x00\x00\x04TFoo\x04TFoo", 14);
  EXPECT_EQ(s.Bytes(), expected);

  s.SetPosition(0);
  TRefList r;
  r.Load(s);
  ASSERT_EQ(r.Size(), 2);
  EXPECT_EQ(r.Nth(1)->ClassName(), "TFoo");
  EXPECT_EQ(r.Nth(2)->ClassName(), "TFoo");
  EXPECT_EQ(s.Remaining(), 0);
}

TEST_F(RefListTest, MixedClassesRoundTripWithTheirData) {
  TRefList l;
  Add(l, 7);
  l.Append(new TFoo);
  Add(l, -3);
  TMemoryStream s;
  l.Store(s);
  s.SetPosition(0);
  TRefList r;
  r.Load(s);
  ASSERT_EQ(r.Size(), 3);
  EXPECT_EQ(static_cast<TBar*>(r.Nth(1))->Value, 7);
  EXPECT_EQ(r.Nth(2)->ClassName(), "TFoo");
  EXPECT_EQ(static_cast<TBar*>(r.Nth(3))->Value, -3);
}

TEST_F(RefListTest, BadStreamsRaiseAndKeepNodesReadSoFar) {
  TRefList l;
  Add(l, 1);
  l.Append(new TFoo);
  TMemoryStream s;
  l.Store(s);
  std::string bytes = s.Bytes();

  {  // unknown class name in the second node
    std::string b = bytes;
    b.replace(b.find("TFoo"), 4, "TFox");
    TMemoryStream in(b);
    TRefList r;
    EXPECT_THROW(r.Load(in), EClassNotFound);
    EXPECT_EQ(r.Size(), 1);
  }
  {  // stream ends inside the first node's data
    TMemoryStream in(bytes.substr(0, 4 + 5 + 2));
    TRefList r;
    EXPECT_THROW(r.Load(in), EReadError);
    EXPECT_EQ(r.Size(), 0);
  }
  {  // a huge count ends with a read error, not an allocation
    std::string b = bytes;
    b[3] = '\x7f';
    TMemoryStream in(b);
    TRefList r;
    EXPECT_THROW(r.Load(in), EReadError);
    EXPECT_EQ(r.Size(), 2);
  }
}

TEST_F(RefListTest, LinkingAndPositions) {
  TRefList l;
  TBar* a = Add(l, 1);
  TBar* c = Add(l, 3);
  auto* b = new TBar(2);
  l.PlaceAfter(b, a);
  EXPECT_EQ(Values(l), (V{1, 2, 3}));
  auto* z = new TBar(0);
  l.PlaceAfter(z, nullptr);  // no anchor: front, not end
  EXPECT_EQ(Values(l), (V{0, 1, 2, 3}));
  auto* d = new TBar(4);
  l.PlaceAfter(d, c);  // after the tail
  auto* x = new TBar(9);
  l.PlaceBefore(x, c);
  EXPECT_EQ(Values(l), (V{0, 1, 2, 9, 3, 4}));
  auto* y = new TBar(8);
  y->PlaceBeforeNode(z);  // before the head
  EXPECT_EQ(Values(l), (V{8, 0, 1, 2, 9, 3, 4}));

  EXPECT_EQ(l.Nth(1), y);
  EXPECT_EQ(l.Nth(7), d);
  EXPECT_EQ(l.Nth(0), nullptr);
  EXPECT_EQ(l.Nth(8), nullptr);
  EXPECT_EQ(l.Posn(y), 1);
  EXPECT_EQ(l.Posn(c), 6);
  TBar foreign;
  EXPECT_EQ(l.Posn(&foreign), 0);
  EXPECT_EQ(l.Posn(nullptr), 0);

  x->RemoveIt();
  EXPECT_EQ(x->Parent(), nullptr);
  EXPECT_EQ(x->Next(), nullptr);
  delete x;
  l.Delete(y);
  delete c;  // a linked node unlinks itself
  EXPECT_EQ(Values(l), (V{0, 1, 2, 4}));
  l.Remove(nullptr);
  l.Insert(nullptr);
  EXPECT_EQ(l.Size(), 4);
}

TEST_F(RefListTest, RelinkingAndForeignNodesAreRefused) {
  TRefList l, m;
  TBar* a = Add(l, 1);
  TBar* b = Add(m, 2);
  EXPECT_THROW(l.Append(a), ERootError);
  EXPECT_THROW(l.Insert(b), ERootError);
  EXPECT_THROW(l.Remove(b), ERootError);
  EXPECT_THROW(l.Delete(b), ERootError);
  EXPECT_THROW(l.PlaceAfter(b, a), ERootError);
  auto fresh = std::make_unique<TBar>(5);
  EXPECT_THROW(l.PlaceBefore(fresh.get(), b), ERootError);  // anchor in m
  EXPECT_EQ(Values(l), (V{1}));
  EXPECT_EQ(Values(m), (V{2}));
}

TEST_F(RefListTest, ReverseRunsEveryHookOnce) {
  TRefList l;
  std::vector<TBar*> nodes;
  for (int i = 1; i <= 4; ++i) nodes.push_back(Add(l, i));
  l.Reverse();
  EXPECT_EQ(Values(l), (V{4, 3, 2, 1}));
  for (TBar* n : nodes) EXPECT_EQ(n->Reversed, 1);

  TRefList one;
  TBar* only = Add(one, 5);
  one.Reverse();
  EXPECT_EQ(Values(one), (V{5}));
  EXPECT_EQ(only->Reversed, 1);

  TRefList empty;
  empty.Reverse();
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(RefListTest, AssignIsADeepCopyAndSplitMovesTheRest) {
  TRefList l;
  for (int i = 1; i <= 4; ++i) Add(l, i);
  TRefList copy;
  Add(copy, 99);
  copy.Assign(&l);
  EXPECT_EQ(Values(copy), (V{1, 2, 3, 4}));
  EXPECT_NE(copy.Head(), l.Head());

  TBar target;
  EXPECT_THROW(target.Assign(&l), EInvalidCast);

  std::unique_ptr<TRefList> rest = l.Split(l.Nth(3));
  EXPECT_EQ(Values(l), (V{1, 2}));
  EXPECT_EQ(Values(*rest), (V{3, 4}));

  l.Clear();
  EXPECT_EQ(l.Size(), 0);
  EXPECT_EQ(l.Head(), nullptr);
  EXPECT_EQ(l.Tail(), nullptr);
}

TEST(PointerStackTest, GrowsInStepsUpToTheMaximum) {
  TPointerStack st(0);
  std::vector<Word> sizes;
  int x = 0;
  for (int i = 0; i < TPointerStack::MaxStackSize; ++i) {
    const Word before = st.Size();
    ASSERT_EQ(st.Push(&x + (i % 2)), i + 1);
    if (st.Size() != before) sizes.push_back(st.Size());
  }
  EXPECT_EQ(sizes, (std::vector<Word>{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
                                      16380}));
  try {
    st.Push(&x);
    FAIL() << "push onto a full stack";
  } catch (const ERootError& e) {
    EXPECT_STREQ(e.what(), "PointerStack: Size > MaxStackSize");
  }
  EXPECT_EQ(st.SP(), 16380);
  EXPECT_EQ(st.Size(), 16380);
  EXPECT_EQ(st.PeekTop(), &x + 1);
  EXPECT_EQ(st.Peek(1), &x);

  try {
    TPointerStack big(16381);
    FAIL() << "too large a stack";
  } catch (const ERootError& e) {
    EXPECT_STREQ(e.what(), "PointerStack: Max > MaxStackSize");
  }
  EXPECT_THROW(st.Resize(16381), ERootError);
  EXPECT_EQ(st.Size(), 16380);
}

TEST(PointerStackTest, EntriesPopPeekPokeResize) {
  int v[6];
  TPointerStack st(4);
  EXPECT_TRUE(st.IsEmpty());
  EXPECT_EQ(st.Pop(), nullptr);
  EXPECT_EQ(st.PeekTop(), nullptr);
  for (int i = 0; i < 5; ++i) st.Push(&v[i]);
  EXPECT_EQ(st.Size(), 8);
  EXPECT_EQ(st.Pop(), &v[4]);
  EXPECT_EQ(st.Peek(5), &v[4]);  // above SP, still readable
  EXPECT_EQ(st.Peek(8), nullptr);
  EXPECT_EQ(st.Peek(0), nullptr);
  EXPECT_EQ(st.Peek(9), nullptr);
  st.Poke(&v[5], 2);
  st.Poke(&v[5], 9);  // beyond the capacity: ignored
  EXPECT_EQ(st.Peek(2), &v[5]);
  st.Push(&v[4]);

  EXPECT_TRUE(st.Resize(2));
  EXPECT_EQ(st.SP(), 2);
  EXPECT_EQ(st.Size(), 2);
  EXPECT_EQ(st.Peek(1), &v[0]);
  EXPECT_EQ(st.Peek(2), &v[5]);
  st.Clear();
  EXPECT_TRUE(st.IsEmpty());

  st.Error(7);
  EXPECT_EQ(st.GetStatus(), 7);
  EXPECT_EQ(st.GetStatus(), 0);
}

}  // namespace
}  // namespace kl

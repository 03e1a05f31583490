#include "geometry/BaseObjs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>
#include "geometry/FastIni.h"
#include "geometry/LengUnits.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "tests/support/FakeDocument.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

using Doc = FakeDoc;

// Counts notifications of an object: its own OnChange (when it has no
// parent) and one observer.
struct Counter {
  int Changes = 0;
  int Updates = 0;
  std::vector<std::string>* Log = nullptr;
  std::string Name;
  void Watch(TChangingObject& Obj) {
    Obj.OnChange = [this](TPersistent*) {
      ++Changes;
      if (Log) Log->push_back(Name + ".change");
    };
    auto* node = new TUpdateObj();
    node->OnUpdate = [this](TPersistent*) {
      ++Updates;
      if (Log) Log->push_back(Name + ".update");
    };
    Obj.AddUpdate(node);
    Updates = 0;  // AddUpdate tells the new observer at once
  }
};

// A base object with data of its own and a version, for the stream frame.
class TVersioned : public TChangingObject {
public:
  explicit TVersioned(TBaseObject* Parent = nullptr) : TChangingObject(Parent) { FVersion = 2; }
  std::string ClassName() const override { return "TVersioned"; }
  Integer Data = 0;

protected:
  void InternalLoad(TStream& S) override {
    TChangingObject::InternalLoad(S);
    Data = S.ReadInteger();
  }
  void InternalStore(TStream& S) override {
    TChangingObject::InternalStore(S);
    S.WriteInteger(Data);
  }
};

// ---------------------------------------------------------------------------
// Change notification

TEST(BaseObjs, TenChangesInOneUpdateNotifyOnce) {
  TChangingObject obj;
  Counter c;
  c.Watch(obj);
  obj.BeginUpdate();
  for (int i = 0; i < 10; ++i) obj.Changed();
  EXPECT_EQ(c.Changes, 0);
  EXPECT_EQ(c.Updates, 0);
  obj.EndUpdate();
  EXPECT_EQ(c.Changes, 1);
  EXPECT_EQ(c.Updates, 1);
  EXPECT_FALSE(obj.ChangePending());
}

TEST(BaseObjs, ParentHearsBeforeObserversAndAbsorbsChildChanges) {
  std::vector<std::string> log;
  TChangingObject parent;
  TChangingObject child(&parent);
  Counter pc, cc;
  pc.Log = cc.Log = &log;
  pc.Name = "parent";
  cc.Name = "child";
  pc.Watch(parent);
  auto* node = new TUpdateObj();
  node->OnUpdate = [&](TPersistent* Sender) {
    EXPECT_EQ(Sender, &child);
    log.push_back("child.update");
  };
  child.AddUpdate(node);
  log.clear();

  child.Changed();
  EXPECT_EQ(log, (std::vector<std::string>{"parent.change", "parent.update", "child.update"}));

  log.clear();
  parent.BeginUpdate();
  child.Changed();
  child.Changed();
  EXPECT_EQ(log, (std::vector<std::string>{"child.update", "child.update"}));
  parent.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"child.update", "child.update", "parent.change",
                                           "parent.update"}));
}

TEST(BaseObjs, UnbalancedEndUpdateHoldsChangesBack) {
  TChangingObject obj;
  Counter c;
  c.Watch(obj);
  obj.EndUpdate();
  EXPECT_EQ(obj.UpdateCount(), -1);
  obj.Changed();
  EXPECT_EQ(c.Changes, 0);
  EXPECT_TRUE(obj.ChangePending());
  obj.BeginUpdate();
  EXPECT_EQ(c.Changes, 0);  // BeginUpdate does not release it
  obj.Changed();
  EXPECT_EQ(c.Changes, 1);
}

TEST(BaseObjs, ObserversAreToldAtOnceAndFreedWithTheObject) {
  int destroyed = 0, updates = 0;
  {
    TChangingObject obj;
    for (int i = 0; i < 2; ++i) {
      auto* node = new TUpdateObj();
      node->OnUpdate = [&](TPersistent*) { ++updates; };
      node->OnDestroy = [&, node](TPersistent* Sender) {
        EXPECT_EQ(Sender, node);
        ++destroyed;
      };
      obj.AddUpdate(node);
    }
    EXPECT_EQ(updates, 2);
    obj.AddUpdate(nullptr);
    EXPECT_EQ(obj.Updates().Size(), 2);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(BaseObjs, ObserverThatFreesItselfWhileToldIsSafe) {
  TChangingObject obj;
  int later = 0;
  auto* first = new TUpdateObj();
  obj.AddUpdate(first);
  auto* second = new TUpdateObj();
  second->OnUpdate = [&](TPersistent*) { ++later; };
  obj.AddUpdate(second);
  later = 0;
  bool armed = true;
  first->OnUpdate = [&](TPersistent*) {
    if (armed) {
      armed = false;
      delete second;  // frees the next observer while the list is walked
    }
  };
  obj.Changed();
  EXPECT_EQ(later, 0);
  EXPECT_EQ(obj.Updates().Size(), 1);
}

// ---------------------------------------------------------------------------
// Ids

TEST(BaseObjs, IdsAreNumberedAndFound) {
  EXPECT_EQ(FindBaseObjectById(0), nullptr);
  auto a = std::make_unique<TChangingObject>();
  const Cardinal id = a->Id();
  EXPECT_EQ(id, LastObjectId());
  TChangingObject b;
  EXPECT_EQ(b.Id(), id + 1);
  EXPECT_EQ(FindBaseObjectById(id), a.get());
  a.reset();
  EXPECT_EQ(FindBaseObjectById(id), nullptr);
}

TEST(BaseObjs, SetIdReplacesAnEntryThatOutlivesItsFormerHolder) {
  auto holder = std::make_unique<TChangingObject>();
  TChangingObject restored;
  const Cardinal oldId = restored.Id();
  restored.SetId(holder->Id());
  EXPECT_EQ(FindBaseObjectById(holder->Id()), &restored);
  EXPECT_EQ(FindBaseObjectById(oldId), nullptr);
  const Cardinal id = holder->Id();
  holder.reset();  // must not take the restored object's entry with it
  EXPECT_EQ(FindBaseObjectById(id), &restored);
}

TEST(BaseObjs, MapBelongsToTheMainThread) {
  EXPECT_TRUE(IsMainThread());
  bool other = true;
  std::thread t([&] { other = IsMainThread(); });
  t.join();
  EXPECT_FALSE(other);
}

TEST(BaseObjsDeathTest, ObjectsOffTheMainThreadAreCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEBUG_DEATH(
      {
        InitObjectIdMap();
        std::thread([] { TChangingObject o; }).join();
      },
      "main-thread only");
}

// ---------------------------------------------------------------------------
// Stream frame and copies

TEST(BaseObjs, StoreWritesVersionThenDataAndLoadChecksIt) {
  TVersioned a;
  a.Data = 77;
  TMemoryStream ms;
  a.Store(ms);
  EXPECT_EQ(Hex(ms.Bytes()), "02 00 00 00 4D 00 00 00");
  ms.SetPosition(0);
  TVersioned b;
  b.Load(ms);
  EXPECT_EQ(b.Data, 77);
  EXPECT_EQ(b.VersionLoad(), 2);

  TMemoryStream newer(std::string("\x03\0\0\0\x05\0\0\0", 8));
  try {
    b.Load(newer);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "incompatible_file_version");
  }
  EXPECT_EQ(b.Data, 77);
  EXPECT_EQ(b.UpdateCount(), 0);

  TMemoryStream shortStream(std::string("\x01\0\0\0\x05\0", 6));
  EXPECT_THROW(b.Load(shortStream), EReadError);
  EXPECT_EQ(b.UpdateCount(), 0);
}

TEST(BaseObjs, AssignCopiesByStreamWithOneChange) {
  TVersioned a, b;
  a.Data = 5;
  Counter c;
  c.Watch(b);
  b.Assign(&a);
  EXPECT_EQ(b.Data, 5);
  EXPECT_EQ(c.Changes, 1);

  TChangingObject plain;
  EXPECT_THROW(plain.Assign(&a), EConvertError);  // not a TVersioned
  // A descendant is copied by stream too, and plain's stream lacks the data.
  EXPECT_THROW(a.Assign(&plain), EReadError);
  EXPECT_EQ(a.UpdateCount(), 0);
}

TEST(BaseObjs, StringHelpers) {
  TMemoryStream ms;
  StreamWriteString(ms, "abc");
  StreamWriteString(ms, "");
  TStringList list;
  list.Add("x");
  list.Add("yz");
  StreamWriteStringS(ms, list);
  EXPECT_EQ(Hex(ms.Bytes()),
            "03 00 00 00 61 62 63 00 00 00 00 02 00 00 00 01 00 00 00 78 02 00 00 00 79 7A");
  ms.SetPosition(0);
  EXPECT_EQ(StreamReadString(ms), "abc");
  EXPECT_EQ(StreamReadString(ms), "");
  TStringList back;
  back.Add("old");
  StreamReadStringS(ms, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1], "yz");

  TMemoryStream negative(std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(StreamReadString(negative), "");
  TMemoryStream huge(std::string("\xFF\xFF\xFF\x7F" "ab", 6));
  EXPECT_THROW(StreamReadString(huge), EReadError);
}

// ---------------------------------------------------------------------------
// Evaluation chain and bounds

TEST(BaseObjs, EvaluationClimbsToTheRoot) {
  Doc doc;
  doc.Eval.Results["a+b"] = "3";
  TChangingObject mid(&doc.Root);
  TExpDouble leaf(&mid);
  EXPECT_EQ(leaf.Evaluate("a+b"), "3");
  TChangingObject lonely;
  EXPECT_EQ(lonely.Evaluate("a+b"), "a+b");

  leaf.SetParent(&lonely);  // the chain moves with the parent
  EXPECT_EQ(leaf.Evaluate("a+b"), "a+b");
}

TEST(BaseObjs, BoundsOfAParentlessObject) {
  PanelSizeHook = [](Integer Axis) -> Extended { return Axis == 1 ? 600 : 0; };
  TChangingObject lonely;
  EXPECT_EQ(lonely.GetMax(1), 600);  // "DX" comes back unchanged
  EXPECT_EQ(lonely.GetMin(1), 0);

  Doc doc;
  doc.Eval.Results["DX"] = "1200";
  TExpDouble child(&doc.Root);
  EXPECT_EQ(child.GetMax(1), 1200);
  doc.Root.OnEvaluate = [](const std::string&) { return std::string(); };
  EXPECT_EQ(doc.Root.GetMax(1), 0);  // the empty text reads as 0
  PanelSizeHook = nullptr;
  EXPECT_EQ(lonely.GetMax(1), 0);

  TBaseObject notChanging;
  TChangingObject orphan(&notChanging);
  EXPECT_THROW(orphan.GetMax(1), EInvalidCast);
}

TEST(BaseObjs, EvaluateAllFixesExpressionsOfASubtree) {
  Doc doc;
  doc.Eval.Results["w"] = "12";
  TExpVektor v(&doc.Root);
  v.X()->SetExpression("w");
  TExpBase text(&doc.Root);
  text.SetExpression("w");
  doc.Root.EvaluateAll();
  EXPECT_FALSE(v.X()->HasExpression());
  EXPECT_EQ(v.X()->Value(), 12);
  EXPECT_EQ(text.Expression(), "12");
}

// A dependant that records its EvaluateAll calls.
class TLogged : public TChangingObject {
public:
  TLogged(TBaseObject* Parent, int Number, std::vector<int>& Log)
      : TChangingObject(Parent), FNumber(Number), FLog(Log) {}
  void EvaluateAll() override { FLog.push_back(FNumber); }

private:
  int FNumber;
  std::vector<int>& FLog;
};

// Registration order, a dependant standing twice and removal of its first
// place hold for short lists and for long ones (a group of a large panel).
TEST(BaseObjs, DependantsKeepTheirOrderWhateverTheirNumber) {
  for (int N : {4, 40, 2000}) {
    SCOPED_TRACE(N);
    std::vector<int> Log;
    auto Parent = std::make_unique<TChangingObject>();
    std::vector<std::unique_ptr<TLogged>> Kids;
    for (int I = 0; I < N; ++I) Kids.push_back(std::make_unique<TLogged>(Parent.get(), I, Log));
    std::vector<int> Expected;
    for (int I = 0; I < N; ++I) Expected.push_back(I);
    // Kid 1 stands a second time at the end; removing it takes its first place.
    Parent->AddEvaluateAll(Kids[1].get());
    Parent->RemoveEvaluateAll(Kids[1].get());
    Expected.erase(Expected.begin() + 1);
    Expected.push_back(1);
    // Every third kid goes, from the back, the front and the middle alike.
    for (int I = N - 1; I >= 0; I -= 3) {
      Kids[I].reset();
      std::erase(Expected, I);
    }
    for (int I = 0; I < N; I += 6)
      if (Kids[I]) {
        Kids[I].reset();
        std::erase(Expected, I);
      }
    // A dependant moved to itself again goes to the end.
    ASSERT_TRUE(Kids[2]);
    Kids[2]->SetParent(Parent.get());
    std::erase(Expected, 2);
    Expected.push_back(2);
    Parent->RemoveEvaluateAll(nullptr);
    Parent->EvaluateAll();
    EXPECT_EQ(Log, Expected);
    // The parent goes first: the kids it still holds are let go.
    Parent.reset();
    for (auto& K : Kids) {
      if (K) {
        EXPECT_EQ(K->GetParent(), nullptr);
      }
    }
  }
}

TEST(BaseObjs, ChildOutlivingItsParentIsDetached) {
  auto parent = std::make_unique<TChangingObject>();
  TExpDouble child(parent.get());
  parent.reset();
  EXPECT_EQ(child.GetParent(), nullptr);
  child.SetValue(3);  // must not reach the freed parent
  EXPECT_EQ(child.Value(), 3);
}

// ---------------------------------------------------------------------------
// Number texts

TEST(NumberTexts, TextToRealByLocale) {
  struct Case {
    char Decimal;
    const char* Text;
    bool Ok;
    Extended Value;
  };
  const Case cases[] = {
      {'.', "12.5", true, 12.5L},   {',', "12,5", true, 12.5L},  {',', "12.5", true, 12.5L},
      {'.', "12,5", false, 0},      {'.', " -3e2 ", true, -300}, {'.', "", true, 0},
      {'.', "   ", true, 0},        {'.', "5.", true, 5},        {',', "5,", true, 5},
      {'.', ".5", true, 0.5L},      {'.', "+1.5E-1", true, 0.15L}, {'.', ".", false, 0},
      {'.', "1e", false, 0},        {'.', "DX", false, 0},       {'.', "1.5.3", false, 0},
      {',', "1,5,3", false, 0},     {'.', "1e99999", false, 0},  {'.', "0x10", false, 0},
  };
  for (const Case& c : cases) {
    SeparatorsGuard g(c.Decimal, c.Decimal == ',' ? ';' : ',');
    Extended v = -1;
    EXPECT_EQ(TextToReal(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
}

TEST(NumberTexts, TextToInt) {
  struct Case {
    const char* Text;
    bool Ok;
    Integer Value;
  };
  const Case cases[] = {
      {"42", true, 42},          {" -7 ", true, -7},          {"+3", true, 3},
      {"$1F", true, 31},         {"0x1f", true, 31},          {"1Fh", true, 31},
      {"$FFFFFFFF", true, -1},   {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},  {"", false, 0},              {"  ", false, 0},
      {"1.5", false, 0},         {"h", false, 0},             {"$", false, 0},
      {"12a", false, 0},         {"$100000000", false, 0},
  };
  for (const Case& c : cases) {
    Integer v = -99;
    EXPECT_EQ(TextToInt(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
}

TEST(NumberTexts, NativeAndInternationalForms) {
  SeparatorsGuard g(',', ';');
  EXPECT_EQ(MakeNativeString("  max(1,5;2) "), "max(1.5,2)");
  EXPECT_EQ(MakeInternationalString("max(1.5,2)"), "max(1,5;2)");
  // Long expressions keep their whole text.
  const std::string longText = std::string(300, 'a') + ",5";
  EXPECT_EQ(MakeNativeString(longText), std::string(300, 'a') + ".5");
  EXPECT_EQ(MakeInternationalString(MakeNativeString(longText)), longText);
}

// ---------------------------------------------------------------------------
// Expression-valued parameters

TEST(ExpParams, DoubleStreamsToTheFixedBytes) {
  Doc doc;
  doc.Eval.Results["DX/2"] = "300";
  TExpDouble d(&doc.Root);
  d.SetValue(12.5);
  d.SetExpression("DX/2");
  ASSERT_TRUE(d.HasExpression());
  TMemoryStream ms;
  d.Store(ms);
  EXPECT_EQ(Hex(ms.Bytes()), "00 00 00 00 00 00 00 00 00 00 29 40 04 00 00 00 44 58 2F 32");
  ms.SetPosition(0);
  TExpDouble back(&doc.Root);
  Counter c;
  c.Watch(back);
  back.Load(ms);
  EXPECT_EQ(c.Changes + c.Updates, 0);  // loading notifies nobody
  EXPECT_EQ(back.Expression(), "DX/2");
  EXPECT_TRUE(back.HasExpression());
  EXPECT_EQ(back.Value(), 300);

  // A long expression comes back whole.
  const std::string longExpr = "DX/2" + std::string(296, ' ') + "+0";
  doc.Eval.Results[longExpr] = "1";
  d.SetExpression(longExpr);
  TMemoryStream ls;
  d.Store(ls);
  ls.SetPosition(0);
  back.Load(ls);
  EXPECT_EQ(back.Expression(), longExpr);
}

TEST(ExpParams, StreamBodiesOfTheOtherTypes) {
  SeparatorsGuard g(',', ';');
  TMemoryStream ms;
  TExpExtended e;
  e.SetValue(1);
  e.SetExpression("a;b,5");  // no evaluator: the text itself comes back
  e.Store(ms);
  TExpInteger i;
  i.SetValue(-2);
  i.Store(ms);
  TExpBoolean b;
  b.SetValue(true);
  b.Store(ms);
  TPosRef p(nullptr, 2, 0.5, "");
  p.Store(ms);
  EXPECT_EQ(Hex(ms.Bytes()),
            "00 00 00 00 00 00 00 00 00 00 00 80 FF 3F 05 00 00 00 61 2C 62 2E 35 "
            "00 00 00 00 FE FF FF FF 00 00 00 00 "
            "00 00 00 00 01 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 E0 3F 00 00 00 00 02 00 00 00");
  ms.SetPosition(0);
  TExpExtended e2;
  e2.Load(ms);
  EXPECT_EQ(e2.Expression(), "a;b,5");
  TExpInteger i2;
  i2.Load(ms);
  EXPECT_EQ(i2.Value(), -2);
  TExpBoolean b2;
  b2.Load(ms);
  EXPECT_TRUE(b2.Value());
  TPosRef p2;
  p2.Load(ms);
  EXPECT_EQ(p2.RefType(), 2);
  EXPECT_EQ(p2.Value(), 0.5);
}

TEST(ExpParams, PlainNumberIsTakenAsValueInBothSeparatorSettings) {
  for (char dec : {'.', ','}) {
    SeparatorsGuard g(dec, dec == ',' ? ';' : ',');
    Doc doc;
    TExpDouble d(&doc.Root);
    d.SetExpression(dec == ',' ? "12,5" : "12.5");
    EXPECT_FALSE(d.HasExpression());
    EXPECT_EQ(d.Value(), 12.5);
    d.SetExpression("12.5");
    EXPECT_EQ(d.Value(), 12.5);
    EXPECT_EQ(doc.Eval.Calls, 0);  // plain numbers are not evaluated
  }
}

TEST(ExpParams, UncomputableExpressionIsDroppedWithOneChange) {
  Doc doc;
  doc.Eval.Results["a"] = "4";
  TExpDouble d(&doc.Root);
  d.SetExpression("a");
  EXPECT_EQ(d.Value(), 4);
  Counter c;
  c.Watch(d);
  d.OnChange = [&](TPersistent*) { ++c.Changes; };
  d.SetExpression("nonsense");
  EXPECT_FALSE(d.HasExpression());
  EXPECT_EQ(d.Expression(), "");
  EXPECT_EQ(c.Changes, 1);
  EXPECT_EQ(c.Updates, 1);
  EXPECT_EQ(d.Value(), 4);  // the stored value stays
  d.SetExpression("nonsense");
  EXPECT_EQ(c.Changes, 1);  // nothing changed this time
}

TEST(ExpParams, FailedReadingsByType) {
  Doc doc;
  doc.Eval.Results["v"] = "7";
  TExpDouble d(&doc.Root);
  TExpInteger i(&doc.Root);
  TExpBoolean b(&doc.Root);
  TExpString s(&doc.Root);
  for (TExpBase* p : std::initializer_list<TExpBase*>{&d, &i, &b, &s}) p->SetExpression("v");
  EXPECT_EQ(d.Value(), 7);
  EXPECT_EQ(i.Value(), 7);
  EXPECT_TRUE(b.Value());
  EXPECT_EQ(s.Value(), "7");
  doc.Eval.Results.erase("v");  // the variable is gone
  EXPECT_EQ(d.Value(), 0);      // the empty text reads as 0
  EXPECT_EQ(i.Value(), 7);      // keeps its last value
  EXPECT_TRUE(b.Value());
  EXPECT_TRUE(d.HasExpression());

  doc.Eval.Results["v"] = "0";
  EXPECT_FALSE(b.Value());
  // A real number is taken rounded, halves to even; a text that is no
  // number keeps the last value.
  for (const auto& [Text, Whole] : std::vector<std::pair<const char*, Integer>>{
           {"2.5", 2}, {"2.6", 3}, {"-7.5", -8}, {"Fehler", -8}, {"1E10", -8}}) {
    doc.Eval.Results["v"] = Text;
    EXPECT_EQ(i.Value(), Whole) << Text;
  }
}

// A value beyond the range of the number a parameter keeps fails as a
// failing evaluation (0/0) does: the text is dropped, the stored value
// stays, and the parameter's own evaluation gives the empty text. What the
// type holds is taken.
TEST(ExpParams, ValuesBeyondTheStoredTypeFailAsAFailedEvaluation) {
  Doc doc;
  // The document's evaluator gives the value texts of the engine; plain
  // numbers come back unchanged.
  doc.Eval.Results["1e308*1e308"] = "1E616";
  doc.Eval.Results["2*1E9"] = "2000000000";
  doc.Eval.Results["3*1E9"] = "3000000000";
  doc.Eval.Results["big"] = "1E300";
  const struct {
    const char* Text;
    bool Double, Extended, Integer;  // taken by each type
  } Cases[] = {
      {"0/0", false, false, false},  // the failing evaluation they must match
      {"1e999", false, true, false},
      {"1e308*1e308", false, true, false},
      {"-1e4000", false, true, false},
      {"1e99999", false, false, false},  // beyond any real
      {"1e300", true, true, false},
      {"big", true, true, false},
      {"2*1E9", true, true, true},
      {"3*1E9", true, true, false},
      {"-2147483648", true, true, true},
      {"2147483648", true, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TExpDouble d(&doc.Root);
    TPosRef p(&doc.Root);
    TExpExtended e(&doc.Root);
    TExpInteger i(&doc.Root);
    doc.Eval.Results["a"] = "7";
    for (TExpBase* x : std::initializer_list<TExpBase*>{&d, &p, &e, &i}) {
      x->SetExpression("7");  // the value
      x->SetExpression("a");  // and an expression that a failure drops
    }
    const auto Check = [&](TExpBase& X, bool Taken, auto Value) {
      SCOPED_TRACE(X.ClassName());
      int Changes = 0;
      X.OnChange = [&](TPersistent*) { ++Changes; };
      X.SetExpression(C.Text);
      EXPECT_EQ(Changes, 1);
      if (Taken) {
        EXPECT_NE(X.Evaluate(C.Text), "");
        return;
      }
      EXPECT_EQ(X.Evaluate(C.Text), "");
      EXPECT_FALSE(X.HasExpression());
      EXPECT_EQ(Value(), 7);  // the last good value stays
    };
    Check(d, C.Double, [&] { return d.Value(); });
    Check(p, C.Double, [&] { return p.Value(); });
    Check(e, C.Extended, [&] { return e.Value(); });
    Check(i, C.Integer, [&] { return i.Value(); });
    if (C.Double) {
      EXPECT_TRUE(std::isfinite(d.Value()));
    }
  }
  // The texts are read as Extended and then narrowed.
  const Double E300 = static_cast<Double>(1e300L);
  TExpDouble d(&doc.Root);
  d.SetExpression("1e300");
  EXPECT_EQ(d.Value(), E300);
  TExpExtended e(&doc.Root);
  e.SetExpression("-1e4000");
  EXPECT_FALSE(e.HasExpression());
  EXPECT_EQ(e.Value(), -1e4000L);
  e.SetExpression("1e308*1e308");
  EXPECT_EQ(e.Value(), 1e616L);
  // An expression whose value leaves the range later reads as one that
  // failed: 0, as the empty text reads.
  d.SetExpression("big");
  EXPECT_EQ(d.Value(), E300);
  doc.Eval.Results["big"] = "1E999";
  EXPECT_EQ(d.Value(), 0);
  EXPECT_TRUE(d.HasExpression());
}

TEST(ExpParams, WritingValueRemovesExpressionWithOneChange) {
  Doc doc;
  doc.Eval.Results["a"] = "4";
  TExpInteger i(&doc.Root);
  i.SetExpression("a");
  Counter c;
  c.Watch(i);
  i.OnChange = [&](TPersistent*) { ++c.Changes; };
  i.SetValue(4);
  EXPECT_FALSE(i.HasExpression());
  EXPECT_EQ(c.Changes, 1);
  i.SetValue(4);
  EXPECT_EQ(c.Changes, 1);
  i.SetValue(5);
  EXPECT_EQ(c.Changes, 2);

  TExpBoolean b(&doc.Root);
  b.SetExpression("3");  // a whole number is a value
  EXPECT_TRUE(b.Value());
  EXPECT_FALSE(b.HasExpression());
}

TEST(ExpParams, TextValueOfTheBase) {
  Doc doc;
  doc.Eval.Results["a"] = "4";
  TExpBase e(&doc.Root);
  EXPECT_EQ(e.Value(), "");
  e.SetValue("a");
  EXPECT_EQ(e.Value(), "4");
  EXPECT_EQ(e.Expression(), "a");
}

TEST(ExpParams, FeedAndItsOlderForm) {
  TExpFeed f;
  EXPECT_EQ(f.Value(), 100);
  EXPECT_EQ(f.OldValue(), 0);
  const struct {
    Integer Stored, Value, Old;
  } cases[] = {{3, 30, 3}, {0, 100, 0}, {50, 50, 5}, {120, 120, 2}};
  for (const auto& c : cases) {
    TMemoryStream ms;
    ms.WriteInteger(0);
    ms.WriteInteger(c.Stored);
    StreamWriteString(ms, "");
    ms.SetPosition(0);
    TExpFeed g;
    g.Load(ms);
    EXPECT_EQ(g.Value(), c.Value) << c.Stored;
    EXPECT_EQ(g.OldValue(), c.Old) << c.Stored;
  }
  f.SetOldValue(7);
  EXPECT_EQ(f.Value(), 70);
}

TEST(ExpParams, StringParameterStoresItsValueAsText) {
  SeparatorsGuard g(',', ';');
  Doc doc;
  doc.Eval.Results["name"] = "Board";
  TExpString s(&doc.Root);
  s.SetValue("  a.b,c;d  ");
  TMemoryStream ms;
  s.Store(ms);
  EXPECT_EQ(s.Value(), "  a.b,c;d  ");  // storing changes nothing in memory
  ms.SetPosition(0);
  TExpString back;
  back.Load(ms);
  EXPECT_EQ(back.Value(), "a,b,c;d");
  EXPECT_FALSE(back.HasExpression());

  s.SetExpression("name");
  ASSERT_TRUE(s.HasExpression());
  TMemoryStream ms2;
  s.Store(ms2);
  EXPECT_EQ(Hex(ms2.Bytes()), "00 00 00 00 05 00 00 00 42 6F 61 72 64");
  ms2.SetPosition(0);
  back.Load(ms2);
  EXPECT_EQ(back.Value(), "Board");
  EXPECT_FALSE(back.HasExpression());
}

TEST(ExpParams, AssignCopiesDirectly) {
  Doc doc;
  doc.Eval.Results["a"] = "9";
  TPosRef src(&doc.Root, 1, 4, "a");
  src.SetAxis(2);
  TPosRef dst(&doc.Root);
  Counter c;
  c.Watch(dst);
  dst.OnChange = [&](TPersistent*) { ++c.Changes; };
  dst.Assign(&src);
  EXPECT_EQ(c.Changes, 1);
  EXPECT_EQ(dst.RefType(), 1);
  EXPECT_EQ(dst.Expression(), "a");
  EXPECT_EQ(dst.Axis(), 0);

  TExpDouble plain(&doc.Root);
  plain.Assign(&src);  // a position is a real parameter
  EXPECT_EQ(plain.Value(), 9);
  TExpInteger other;
  EXPECT_THROW(other.Assign(&plain), EConvertError);
}

TEST(ExpParams, SwapWith) {
  Doc doc;
  doc.Eval.Results["a"] = "1";
  doc.Eval.Results["b"] = "2";
  TExpDouble x(&doc.Root), y(&doc.Root);
  x.SetValue(5);
  y.SetExpression("b");
  x.SwapWith(&y);
  EXPECT_EQ(x.Expression(), "b");
  EXPECT_EQ(x.Value(), 2);
  EXPECT_FALSE(y.HasExpression());
  EXPECT_EQ(y.Value(), 5);

  TExpInteger i(&doc.Root);
  i.SetValue(8);
  i.SetExpression("a");
  x.SwapWith(&i);  // another class: expressions only
  EXPECT_EQ(x.Expression(), "a");
  EXPECT_EQ(i.Expression(), "b");

  TPosRef p(nullptr, 2, 1, ""), q(nullptr, 1, 3, "");
  p.SwapWith(&q);
  EXPECT_EQ(p.RefType(), 1);
  EXPECT_EQ(p.Value(), 3);
  EXPECT_EQ(q.RefType(), 2);

  TChangingObject notExp;
  try {
    x.SwapWith(&notExp);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid class");
  }
  EXPECT_EQ(x.UpdateCount(), 0);
}

// ---------------------------------------------------------------------------
// Positions and points

// Bounds per axis: X 0..600, Y 100..300, Z 0..20.
class TBox : public TChangingObject {
public:
  Extended GetMin(Integer Axis) override { return Axis == 2 ? 100 : 0; }
  Extended GetMax(Integer Axis) override { return Axis == 1 ? 600 : Axis == 2 ? 300 : 20; }
};

TEST(Positions, ChangeRefTypeKeepsThePlace) {
  TPosRef p(nullptr, 0, 100, "");
  p.ChangeRefType(2, 0, 600);
  EXPECT_EQ(p.Value(), 500);
  EXPECT_EQ(p.GetRefPos(0, 600), 100);
  TPosRef q(nullptr, 0, 100, "");
  q.ChangeRefType(1, 0, 600);
  EXPECT_EQ(q.Value(), -200);
  EXPECT_EQ(q.GetRefPos(0, 600), 100);
  q.ChangeRefType(7, 0, 600);  // any other type counts from the low end
  EXPECT_EQ(q.Value(), 100);
  EXPECT_EQ(q.RefType(), 7);
}

TEST(Positions, SetRelUsesItsOwnAxis) {
  TBox box;
  TPointRef pt(&box);
  pt.PosY()->SetPosRef(2, 0, "");
  pt.PosY()->SetRel(250);  // Y runs 100..300: 50 below the high end
  EXPECT_EQ(pt.PosY()->RefType(), 2);
  EXPECT_EQ(pt.PosY()->Value(), 50);
  EXPECT_EQ(pt.Ref().y, 250);
}

TEST(Points, RefOldAndRange) {
  TBox box;
  TPointRef pt(&box);
  EXPECT_EQ(pt.Pos(1)->Axis(), 1);
  EXPECT_EQ(pt.Pos(3)->Axis(), 3);
  EXPECT_THROW(pt.Pos(0), ERangeError);
  try {
    pt.Pos(4);
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Index out of range");
  }

  pt.ChangeRefAll(1, 2, 0);
  pt.SetRelPos(TVektor{400, 120, 5});
  EXPECT_EQ(pt.PosX()->RefType(), 1);
  EXPECT_EQ(pt.PosX()->Value(), 100);
  EXPECT_EQ(pt.PosY()->Value(), 180);
  const TVektor r = pt.Ref();
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 120);
  EXPECT_EQ(r.z, 5);

  pt.PosY()->SetRefType(0);
  const TPointRefOld old = pt.Old();
  EXPECT_EQ(old.Y.RefType, 2);
  EXPECT_EQ(old.X.RefType, 1);
  TPointRef back(&box);
  back.SetOld(old);
  EXPECT_EQ(back.PosY()->RefType(), 0);
  EXPECT_TRUE(EqualPoint(&pt, &back));
  back.PosZ()->SetValue(5 + 1e-9);
  EXPECT_FALSE(EqualPoint(&pt, &back));
}

TEST(Points, CompositesStreamChildByChild) {
  TPointRef pt;
  pt.PosX()->SetPosRef(1, 2.5, "");
  TMemoryStream ms;
  pt.Store(ms);
  EXPECT_EQ(ms.Bytes().size(), 4u + 3 * (4 + 8 + 4 + 4));
  ms.SetPosition(0);
  TPointRef back;
  back.Load(ms);
  EXPECT_TRUE(EqualPoint(&pt, &back));

  TAttach a;
  a.Typ()->SetValue(3);
  a.Distance()->SetValue(1.5);
  a.Flying()->SetValue(true);
  TAttach copy;
  copy.Assign(&a);
  EXPECT_EQ(copy.Typ()->Value(), 3);
  EXPECT_EQ(copy.Distance()->Value(), 1.5);
  EXPECT_TRUE(copy.Flying()->Value());

  TExpVektor v;
  Counter c;
  c.Watch(v);
  v.SetVektor(TVektor{1, 2, 3});
  EXPECT_EQ(c.Changes, 1);  // three children, one change of the vector
  TMemoryStream vs;
  v.Store(vs);
  vs.SetPosition(0);
  TExpVektor w;
  w.Load(vs);
  EXPECT_EQ(w.Vektor().z, 3);
}

// ---------------------------------------------------------------------------
// INI forms

TEST(IniForms, WriteAndReadBack) {
  TMemIniFile ini("");
  Doc doc;
  doc.Eval.Results["a"] = "2";
  TPointRef pt(&doc.Root);
  pt.PosX()->SetPosRef(2, 1.23456, "");
  pt.PosY()->SetExpression("a");
  pt.WriteIni(ini, "S", "P");
  EXPECT_EQ(ini.ReadString("S", "PXExp", "?"), "");
  EXPECT_EQ(ini.ReadString("S", "PXVal", "?"), "1.235");
  EXPECT_EQ(ini.ReadString("S", "PXRef", "?"), "2");
  EXPECT_EQ(ini.ReadString("S", "PYExp", "?"), "a");

  TPointRef back(&doc.Root);
  back.ReadIni(ini, "S", "P");
  EXPECT_EQ(back.PosX()->RefType(), 2);
  EXPECT_EQ(back.PosX()->Value(), 1.235);
  EXPECT_EQ(back.PosY()->Expression(), "a");

  TAttach at;
  at.Flying()->SetValue(true);
  at.WriteIni(ini, "S", "A");
  EXPECT_EQ(ini.ReadString("S", "AFlyingVal", "?"), "1");
  EXPECT_EQ(ini.ReadString("S", "ATypVal", "?"), "0");
}

// A stored number beyond a Double's range (a palette entry written by
// hand) counts as no number: the value stays as for a missing key.
TEST(IniForms, NumbersBeyondADoubleAreNoNumbers) {
  TMemIniFile ini("");
  ini.WriteString("S", "DVal", "1e999");
  ini.WriteString("S", "EVal", "1e999");
  ini.WriteString("S", "PXVal", "-1e4000");
  ini.WriteString("S", "PY", "1e300");
  TExpDouble d;
  d.SetValue(3);
  d.ReadIni(ini, "S", "D");
  EXPECT_EQ(d.Value(), 3);
  TExpExtended e;
  e.ReadIni(ini, "S", "E");
  EXPECT_EQ(e.Value(), 1e999L);  // an Extended holds it
  TPointRef pt;
  pt.PosX()->SetValue(4);
  pt.ReadIni(ini, "S", "P");
  EXPECT_EQ(pt.PosX()->Value(), 4);
  EXPECT_EQ(pt.PosY()->Value(), static_cast<Double>(1e300L));
  EXPECT_EQ(ini.ReadDouble("S", "DVal", 9), 9);
}

TEST(IniForms, OlderKeys) {
  TMemIniFile ini("");
  ini.WriteString("S", "D", "4");       // oldest form: the bare key
  ini.WriteString("S", "F", "5");       // a feed stored in tenths
  ini.WriteString("S", "EVal", "8");
  ini.WriteString("S", "E", "3");       // overridden by EVal
  TExpDouble d;
  d.ReadIni(ini, "S", "D");
  EXPECT_EQ(d.Value(), 4);
  TExpFeed f;
  f.ReadIni(ini, "S", "F");
  EXPECT_EQ(f.Value(), 50);
  TExpInteger e;
  e.ReadIni(ini, "S", "E");
  EXPECT_EQ(e.Value(), 8);
}

// ---------------------------------------------------------------------------
// Length-unit switches

TEST(UnitObservers, SwitchReachesEveryUnitObserverOnce) {
  TLengUnit& unit = MainLengUnit();
  unit.SetOnChange(LengUnitChanged);
  std::vector<TPersistent*> senders;
  TChangingObject obj;
  auto* a = new TUnitUpdateObj();
  auto* b = new TUnitUpdateObj();
  a->OnUpdate = [&](TPersistent* s) { senders.push_back(s); };
  obj.AddUpdate(a);
  senders.clear();
  b->OnUpdate = [&](TPersistent* s) { senders.push_back(s); };

  unit.SetUnitId(1);
  EXPECT_EQ(senders, (std::vector<TPersistent*>{&unit, &unit}));
  unit.SetUnitId(1);
  EXPECT_EQ(senders.size(), 2u);

  delete b;  // leaves the unit's list
  unit.SetUnitId(0);
  EXPECT_EQ(senders.size(), 3u);
  unit.SetOnChange(nullptr);
}

}  // namespace
}  // namespace kl

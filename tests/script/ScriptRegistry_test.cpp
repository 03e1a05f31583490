/*
 * Runs script text against a registry full of small host classes, records and routines, and checks
 * both the script's answer and the C++ state behind it. RegisterTestNames fills a registry;
 * TFixture joins that registry to an engine and two live objects, and its Run wraps a body in a
 * script function F and calls it. Host objects reach scripts through variable getters that wrap a
 * pointer, so a script write shows up in the C++ field. TVarFixture adds a fixed preamble of
 * var-parameter routines and a callback-backed user variable. The destruction counter is static
 * and shared by the tests.
 */
#include "script/ScriptRegistry.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include "platform/SysUtils.h"
#include "script/ScriptEngine.h"

using namespace kl;

namespace {

struct TVek {
  Extended x = 0, y = 0, z = 0;
};

class ENotGood : public Exception {
public:
  using Exception::Exception;
};

class TPart {
public:
  // Virtual, so deleting a derived object through a TPart pointer is well defined. The count also
  // rises for derived objects and for parts that live on the stack or in a fixture.
  virtual ~TPart() { ++destroyed; }
  virtual std::string Kind() const { return "part"; }
  Extended Diameter = 0;
  // Three elements, so the valid indexes are 0 to 2; tests rely on both the size and the starting
  // values.
  std::vector<Extended> Values{1, 2, 3};
  TVek Pos;
  // A plain link that is not owned: the destructor leaves the target alone.
  TPart* Next = nullptr;
  // Shared ownership: the part keeps a handler reference alive, and a test may hold a second one
  // after the part drops its own.
  std::shared_ptr<TScriptRoutineRef> OnChange;
  static int destroyed;
};
int TPart::destroyed = 0;

class TDrill : public TPart {
public:
  std::string Kind() const override { return "drill"; }
};

// A class whose parent is not its first base, so pointers move when cast.
struct TPadding {
  virtual ~TPadding() = default;
  // With this base first, the TPart base sits at a non-zero offset, so a TOffset pointer and its
  // TPart pointer hold different addresses.
  char pad[24] = {};
};
class TOffset : public TPadding, public TPart {
public:
  std::string Kind() const override { return "offset"; }
};

TScriptValue Str(const std::string& s) { return TScriptValue(s); }

// The registrations a binding unit would make.
void RegisterTestNames(TScriptRegistry& reg) {
  // Record kind and creator, routines, methods, event types, classes,
  // constants, properties, variables.
  reg.RegisterRecordType<TVek>("TVek").Field("x", &TVek::x, reg).Field("y", &TVek::y, reg).Field("z", &TVek::z, reg);
  // Lets a script use the bare type name as an expression, as in v := TVek, to get a new record.
  reg.RegisterRecordCreator("TVek");
  reg.RegisterRoutine(
      "VLen",
      [](TScriptCall& c) {
        const TVek* v = c.Registry->UnwrapRecord<TVek>(c.Args[0]);
        if (!v) return;  // no record: the call is skipped
        // MakeVek(3, 4) has z = 0, so this gives sqrt(9 + 16 + 0) = 5. On the early return above,
        // Result is left untouched and the script sees an empty value.
        c.Result = TScriptValue(std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z));
      },
      {{TScriptType::Record}}, TScriptType::Extended);
  reg.RegisterRoutine(
      "MakeVek",
      [](TScriptCall& c) {
        c.Result = c.Registry->WrapRecord(TVek{c.Args[0].AsReal(), c.Args[1].AsReal(), 0});
      },
      {{TScriptType::Extended}, {TScriptType::Extended}}, TScriptType::Record);
  // The trailing scope ties this name to macros, so an engine whose mask is kScopeExpression
  // cannot find it. The other registrations here name no scope.
  reg.RegisterRoutine(
      "Dangerous", [](TScriptCall& c) { c.Result = TScriptValue(1); }, {}, TScriptType::Integer,
      kScopeMacro);
  // Returns text where a sine would be a number, so a test can tell at once which of the two was
  // called.
  reg.RegisterRoutine(
      "Sin", [](TScriptCall& c) { c.Result = Str("mine"); }, {{TScriptType::Any}},
      TScriptType::String);

  // Registered once on TPart but usable for TDrill.Create too: c.Class is the class named in the
  // script, and its own Factory decides what is built.
  reg.RegisterMethod("TPart", "Create", TCallKind::Constructor, [](TScriptCall& c) {
    c.Result = c.Registry->WrapRaw(c.Class->Factory(), c.Class);
  });
  // Kind is virtual, so asking for the object as a TPart still yields the override's text.
  reg.RegisterMethod("TPart", "Kind", TCallKind::Method, [](TScriptCall& c) {
    c.Result = Str(c.SelfAs<TPart>()->Kind());
  });
  // A class method must not touch an instance. c.Class is the class it was called for, not the one
  // it was registered on, so TDrill.GetItemName gives "name of TDrill".
  reg.RegisterMethod("TPart", "GetItemName", TCallKind::ClassMethod, [](TScriptCall& c) {
    c.Result = Str("name of " + c.Class->Name);
  });
  reg.RegisterMethod("TPart", "Fail", TCallKind::Method,
                     [](TScriptCall&) { throw ENotGood("bad thing"); });
  // The true in the parameter list marks a var parameter: the result goes back through Args[0], so
  // a script variable holding 21 holds 42 after the call.
  reg.RegisterMethod(
      "TPart", "Twice", TCallKind::Method,
      [](TScriptCall& c) { c.Args[0] = TScriptValue(c.Args[0].AsInteger() * 2); },
      {{TScriptType::Integer, true}}, TScriptType::Void);
  // RawArgs takes no parameter list, and the arguments arrive last first. AddVar('a', 1, 'b')
  // therefore builds "3:" and then b, 1, a.
  reg.RegisterMethod("TPart", "AddVar", TCallKind::RawArgs, [](TScriptCall& c) {
    std::string s = IntToStr(c.ArgCount()) + ":";
    for (auto& a : c.Args) s += a.AsString();
    c.Result = Str(s);
  });
  reg.RegisterMethod("TPart", "Fire", TCallKind::Method,
                     [](TScriptCall& c) {
                       auto* p = c.SelfAs<TPart>();
                       // A part without a handler ignores the event and leaves Result unset.
                       if (!p->OnChange) return;
                       std::vector<TScriptValue> args{c.Args[0]};
                       c.Result = p->OnChange->Invoke(args);
                     },
                     {{TScriptType::Integer}});
  reg.RegisterEventType("TChangeEvent", {{TScriptType::Integer}}, TScriptType::Void);

  // The members above were registered under the name TPart before this call binds the name to a
  // C++ type.
  TScriptClass& part = reg.RegisterClass<TPart>("TPart");
  // The cast to void* drops the type, so each factory must return a pointer to exactly the class
  // whose entry it is stored in; WrapRaw pairs the pointer with that entry.
  part.Factory = [] { return static_cast<void*>(new TPart); };
  TScriptClass& drill = reg.RegisterClass<TDrill, TPart>("TDrill");
  drill.Factory = [] { return static_cast<void*>(new TDrill); };
  // The second template argument names TPart as the script parent, although TPadding is the first
  // C++ base. Unwrapping therefore has to adjust the address.
  reg.RegisterClass<TOffset, TPart>("TOffset");

  reg.RegisterConstant("MaxItems", TScriptValue(99));
  reg.RegisterConstant("Cent", TScriptValue::Currency(0.01L));

  reg.RegisterProperty(
      "TPart", "Diameter",
      [](TScriptCall& c) { c.Result = TScriptValue(c.SelfAs<TPart>()->Diameter); },
      [](TScriptCall& c) { c.SelfAs<TPart>()->Diameter = c.Args[0].AsReal(); });
  // The closing arguments declare one index and make this the default property, so ThePart[2]
  // means ThePart.Values[2].
  reg.RegisterProperty(
      "TPart", "Values",
      [](TScriptCall& c) {
        auto* p = c.SelfAs<TPart>();
        int i = c.Args[0].AsInteger();
        // The negative test comes first and size() is cast to int, so the comparison is signed.
        // With three values, 0 to 2 pass and 7 throws.
        if (i < 0 || i >= static_cast<int>(p->Values.size())) throw Exception("List index out of bounds (" + IntToStr(i) + ")");
        c.Result = TScriptValue(p->Values[i]);
      },
      [](TScriptCall& c) {
        auto* p = c.SelfAs<TPart>();
        // In a setter the new value is Args[0] and the index follows it, whereas the getter finds
        // the index in Args[0].
        int i = c.Args[1].AsInteger();
        if (i < 0 || i >= static_cast<int>(p->Values.size())) throw Exception("List index out of bounds (" + IntToStr(i) + ")");
        p->Values[i] = c.Args[0].AsReal();
      },
      1, true);
  reg.RegisterProperty(
      "TPart", "Pos", [](TScriptCall& c) { c.Result = c.Registry->WrapRecord(c.SelfAs<TPart>()->Pos); },
      [](TScriptCall& c) {
        // A value that holds no record, such as nil, leaves Pos as it was.
        if (const TVek* v = c.Registry->UnwrapRecord<TVek>(c.Args[0])) c.SelfAs<TPart>()->Pos = *v;
      });
  // A null Next is wrapped as Null, and nil unwraps to a null pointer, so a script can both test
  // the link and clear it.
  reg.RegisterProperty(
      "TPart", "Next", [](TScriptCall& c) { c.Result = c.Registry->WrapObject(c.SelfAs<TPart>()->Next); },
      [](TScriptCall& c) { c.SelfAs<TPart>()->Next = c.Registry->UnwrapObject<TPart>(c.Args[0]); });
  // The null setter makes the property read-only, so assigning to it in a script raises an error.
  // The getter wraps the object's own address, which lets a script compare it with ThePart.
  reg.RegisterProperty(
      "TPart", "Self", [](TScriptCall& c) { c.Result = c.Registry->WrapObject(c.SelfAs<TPart>()); },
      nullptr);
  // Assigning nil stores an empty reference, which is what Fire tests for.
  reg.RegisterProperty(
      "TPart", "OnChange", [](TScriptCall& c) { c.Result = TScriptValue::Routine(c.SelfAs<TPart>()->OnChange); },
      [](TScriptCall& c) { c.SelfAs<TPart>()->OnChange = c.Args[0].RoutineRef(); }, 0, false,
      TScriptType::Event);
}

struct TFixture {
  // Declared before the engine, which takes its address: the registry is built first and destroyed
  // last. The getters registered below capture this, so a fixture must stay where it was
  // constructed.
  TScriptRegistry reg;
  TDCScripter eng{&reg};
  TPart part;
  TDrill drill;
  Extended counter = 0;

  TFixture() {
    RegisterTestNames(reg);
    reg.RegisterVariable(
        "ThePart", [this] { return reg.WrapObject(&part); }, [](const TScriptValue&) {});
    // Wrapped through a TPart pointer on purpose: scripts must still see the class TDrill, so
    // wrapping has to find the object's real class.
    reg.RegisterVariable(
        "TheDrill", [this] { return reg.WrapObject(static_cast<TPart*>(&drill)); }, nullptr);
    // Reads and writes the member directly, so a script assignment is visible in counter and a
    // change made in C++ is visible to the next read.
    reg.RegisterVariable(
        "Counter", [this] { return TScriptValue(counter); },
        [this](const TScriptValue& v) { counter = v.AsReal(); });
  }
  TScriptValue Run(const std::string& body) {
    eng.SetScriptText("function F: Variant;\n" + body + "\n");
    return eng.CallNoParamsMethod("F");
  }
  std::string RunStr(const std::string& body) { return Run(body).AsString(); }
};

TEST(ScriptRegistryTest, ObjectsPropertiesAndMethods) {
  TFixture f;
  f.part.Diameter = 8;
  EXPECT_EQ(f.RunStr("begin ThePart.Diameter := ThePart.Diameter * 2; Result := ThePart.Diameter; end;"), "16");
  EXPECT_EQ(static_cast<double>(f.part.Diameter), 16.0);
  // Indexed and default property.
  EXPECT_EQ(f.RunStr("begin ThePart.Values[1] := 20; Result := ThePart.Values[1] + ThePart[2]; end;"), "23");
  // The script wrote to the host's vector. Its own answer was 20 from index 1 plus the untouched 3
  // from index 2, hence 23.
  EXPECT_EQ(static_cast<double>(f.part.Values[1]), 20.0);
  EXPECT_EQ(f.RunStr("begin ThePart[0] := 7; Result := ThePart.Values[0]; end;"), "7");
  // Member chains.
  f.part.Next = &f.drill;
  EXPECT_EQ(f.RunStr("begin ThePart.Next.Diameter := 5; Result := ThePart.Next.Kind; end;"), "drill");
  EXPECT_EQ(static_cast<double>(f.drill.Diameter), 5.0);
  // A method on a base pointer reaches the override; names ignore case.
  EXPECT_EQ(f.RunStr("begin Result := thedrill.KIND + TheDrill.ClassName; end;"), "drillTDrill");
  // nil crosses as Null and back.
  EXPECT_EQ(f.RunStr("begin ThePart.Next := nil; Result := ThePart.Next = nil; end;"), "1");
  EXPECT_EQ(f.part.Next, nullptr);
  // Booleans read back as text are "1" and "0".
  EXPECT_EQ(f.RunStr("begin Result := Assigned(ThePart.Next); end;"), "0");
  // Identity: one object, one handle.
  EXPECT_EQ(f.RunStr("begin Result := ThePart = ThePart.Self; end;"), "1");
  EXPECT_EQ(f.RunStr("begin Result := ThePart = TheDrill; end;"), "0");
  // Host variables.
  EXPECT_EQ(f.RunStr("begin Counter := Counter + 2.5; Result := Counter; end;"), "2.5");
  // var parameter of a host method.
  EXPECT_EQ(f.RunStr("var n: Integer; begin n := 21; ThePart.Twice(n); Result := n; end;"), "42");
  // Raw-argument method: count and arguments last first.
  EXPECT_EQ(f.RunStr("begin Result := ThePart.AddVar('a', 1, 'b'); end;"), "3:b1a");
  // Constants.
  EXPECT_EQ(f.RunStr("begin Result := MaxItems + 1; end;"), "100");
  EXPECT_EQ(f.RunStr("begin Result := Cent * 3; end;"), "0.03");
}

TEST(ScriptRegistryTest, ConstructorsAndClassMethods) {
  TFixture f;
  // Other tests add to this static counter. The fixture's own parts die only at the end of the
  // test, so from here on the checks see just the objects the script frees.
  TPart::destroyed = 0;
  EXPECT_EQ(f.RunStr("var p; begin p := TDrill.Create; Result := p.Kind + p.ClassName; p.Free; end;"), "drillTDrill");
  EXPECT_EQ(TPart::destroyed, 1);
  // The function form Free(p) must work like p.Free. The counter is not reset, so the total
  // becomes 2.
  EXPECT_EQ(f.RunStr("var p; begin p := TPart.Create; p.Diameter := 3; Result := p.Diameter; Free(p); end;"), "3");
  EXPECT_EQ(TPart::destroyed, 2);
  EXPECT_EQ(f.RunStr("begin Result := TDrill.GetItemName + '/' + TheDrill.GetItemName; end;"), "name of TDrill/name of TDrill");
  // The cast changes only the type the script sees; the virtual call still reaches TDrill.
  EXPECT_EQ(f.RunStr("begin Result := TPart(TheDrill).Kind; end;"), "drill");
  // Using a freed object is an error, never a crash.
  try {
    f.Run("var p; begin p := TPart.Create; p.Free; Result := p.Diameter; end;");
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("freed"), std::string::npos);
  }
  // The second Free must stop at the dead handle instead of deleting the object again.
  EXPECT_THROW(f.Run("var p; begin p := TPart.Create; p.Free; p.Free; end;"), EScriptError);
  // An instance method on a class reference needs an object.
  EXPECT_THROW(f.Run("begin Result := TPart.Kind; end;"), EScriptError);
}

TEST(ScriptRegistryTest, ObjectsFreedByTheHostAnswerWithAnError) {
  TFixture f;
  auto* p = new TPart;
  // Only Grab calls this getter. Use reads the handle kept in the script global, so it does not
  // wrap the pointer again after the delete.
  f.reg.RegisterVariable("Temp", [&] { return f.reg.WrapObject(p); }, nullptr);
  f.eng.SetScriptText("var Keep; procedure Grab; begin Keep := Temp; end; function Use: Variant; begin Result := Keep.Diameter; end;");
  f.eng.CallNoParamsMethod("Grab");
  EXPECT_EQ(f.eng.CallNoParamsMethod("Use").AsString(), "0");
  // The registry must be told before the memory goes away; this is what turns the handle held in
  // Keep into an error.
  f.reg.ObjectFreed(p);
  delete p;
  EXPECT_THROW(f.eng.CallNoParamsMethod("Use"), EScriptError);
}

TEST(ScriptRegistryTest, LivenessThroughAnObjectIdMap) {
  TScriptRegistry reg;
  RegisterTestNames(reg);
  // A stand-in for the object id map: id to object.
  std::map<Int64, TPart*> ids;
  // Both callbacks are set on TPart alone, yet they also serve the TDrill wrapped below, so they
  // are taken from the parent class.
  reg.ClassEntry("TPart").IdOf = [&](void* p) {
    for (auto& [id, obj] : ids)
      if (obj == p) return id;
    // Written as Int64 because a lambda with several returns must deduce one type; a plain 0 would
    // not compile beside id.
    return Int64(0);
  };
  // Needs the id and the address to match. The address alone would accept a new object placed in
  // the memory of an old one.
  reg.ClassEntry("TPart").IsAlive = [&](void* p, Int64 id) {
    auto it = ids.find(id);
    return it != ids.end() && it->second == p;
  };
  TDrill drill;
  ids[7] = &drill;
  // The handle records the id current at this moment, 7, and keeps it.
  TScriptValue v = reg.WrapObject(&drill);
  EXPECT_EQ(reg.UnwrapObject<TPart>(v), &drill);
  // Gone from the map: the handle answers with an error.
  ids.erase(7);
  EXPECT_THROW(reg.UnwrapObject<TPart>(v), EScriptError);
  // The same memory under a new id is another object.
  ids[8] = &drill;
  // The map now holds only 8 for this address, while v still carries 7, so the lookup fails.
  // Wrapping again picks up 8, and that handle works.
  EXPECT_THROW(reg.UnwrapObject<TPart>(v), EScriptError);
  EXPECT_EQ(reg.UnwrapObject<TPart>(reg.WrapObject(&drill)), &drill);
}

TEST(ScriptRegistryTest, PointersFollowTheClassChain) {
  TScriptRegistry reg;
  RegisterTestNames(reg);
  TOffset o;
  // Starts from the inner TPart address, so wrapping must recover the enclosing TOffset and its
  // class.
  TScriptValue v = reg.WrapObject(static_cast<TPart*>(&o));
  EXPECT_EQ(v.ObjectHandle()->Class()->Name, "TOffset");
  // This check and the next expect two different addresses from one handle, one for each requested
  // type.
  EXPECT_EQ(reg.UnwrapObject<TPart>(v), static_cast<TPart*>(&o));
  EXPECT_EQ(reg.UnwrapObject<TOffset>(v), &o);
  // An object of another branch is refused.
  TPart plain;
  // The object is a TPart but no TDrill. A wrong class throws, unlike the values below that hold
  // no object and give a null pointer.
  EXPECT_THROW(reg.UnwrapObject<TDrill>(reg.WrapObject(&plain)), EScriptError);
  // Values that are no objects give nil.
  EXPECT_EQ(reg.UnwrapObject<TPart>(TScriptValue::Null()), nullptr);
  EXPECT_EQ(reg.UnwrapObject<TPart>(TScriptValue(5)), nullptr);
  EXPECT_EQ(reg.UnwrapObject<TPart>(TScriptValue("x")), nullptr);
  EXPECT_TRUE(reg.WrapObject(static_cast<TPart*>(nullptr)).IsNull());

  TFixture f;
  TOffset off;
  off.Diameter = 4;
  f.reg.RegisterVariable("Off", [&] { return f.reg.WrapObject(&off); }, nullptr);
  // Diameter and Kind are registered for TPart, so each access must land on the TPart base inside
  // TOffset. A wrong offset would miss the field, which goes from 4 to 5.
  EXPECT_EQ(f.RunStr("begin Off.Diameter := Off.Diameter + 1; Result := Off.Kind; end;"), "offset");
  EXPECT_EQ(static_cast<double>(off.Diameter), 5.0);
}

TEST(ScriptRegistryTest, Records) {
  TFixture f;
  f.part.Pos = {1, 2, 3};
  // Records are shared by reference inside the script.
  EXPECT_EQ(f.RunStr("var v, w; begin v := TVek; w := v; w.x := 9; Result := v.x; end;"), "9");
  // A creator gives a zeroed record.
  EXPECT_EQ(f.RunStr("var v; begin v := TVek; Result := v.x + v.y + v.z; end;"), "0");
  // A record read from the host is a copy.
  EXPECT_EQ(f.RunStr("var v; begin v := ThePart.Pos; v.x := 100; Result := ThePart.Pos.x; end;"), "1");
  EXPECT_EQ(static_cast<double>(f.part.Pos.x), 1.0);
  // Assigning a record copies it into the host.
  EXPECT_EQ(f.RunStr("var v; begin v := MakeVek(3, 4); ThePart.Pos := v; v.x := 0; Result := VLen(ThePart.Pos); end;"), "5");
  // Still 3 after the script set v.x to 0: the host holds its own copy. That is also why VLen gave
  // 5 and not 4.
  EXPECT_EQ(static_cast<double>(f.part.Pos.x), 3.0);
  // A record argument without an object skips the call.
  EXPECT_TRUE(f.Run("begin Result := VLen(nil); end;").IsEmpty());
  // An object that is no record fails with the interface-cast error.
  try {
    f.Run("begin Result := VLen(ThePart); end;");
    FAIL();
  } catch (const EScriptError& e) {
    // The hex escape ends after FC because t is no hex digit. The bytes are compared as they are,
    // so this source must not be changed to a UTF-8 sequence.
    EXPECT_EQ(std::string(e.what()), "Schnittstelle nicht unterst\xFCtzt");  // the program's text, Windows-1252
  }
  EXPECT_THROW(f.Run("var v; begin v := TVek; Result := v.w; end;"), EScriptError);
}

TEST(ScriptRegistryTest, HostExceptionsReachTheScript) {
  TFixture f;
  // ENotGood is never registered, yet the script can name it in an except clause and read its
  // class name and message.
  EXPECT_EQ(f.RunStr("begin try ThePart.Fail; except on E: ENotGood do Result := E.ClassName + ': ' + E.Message; end; end;"),
            "ENotGood: bad thing");
  try {
    f.Run("begin\n  Result := 1;\n  ThePart.Fail;\nend;");
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_EQ(e.ExceptClassName(), "ENotGood");
    EXPECT_EQ(std::string(e.what()), "bad thing");
    EXPECT_EQ(e.Line(), 4);
    EXPECT_EQ(e.Column(), 11);
  }
  EXPECT_THROW(f.Run("begin Result := ThePart.Values[7]; end;"), EScriptError);
  // Conversion errors.
  EXPECT_THROW(f.Run("begin ThePart.Diameter := 'abc'; end;"), EScriptError);
  // Read-only property, unknown member, wrong argument count.
  EXPECT_THROW(f.Run("begin ThePart.Self := nil; end;"), EScriptError);
  EXPECT_THROW(f.Run("begin Result := ThePart.Nope; end;"), EScriptError);
  EXPECT_THROW(f.Run("begin ThePart.Twice; end;"), EScriptError);
  EXPECT_THROW(f.Run("begin Result := MakeVek(1); end;"), EScriptError);
  EXPECT_THROW(f.Run("var n; begin n := nil; Result := n.Kind; end;"), EScriptError);
}

TEST(ScriptRegistryTest, DuplicatesAreRefusedAndRegisteredNamesShadowBuiltIns) {
  TFixture f;
  // Names are compared without regard to case. A refused registration returns false and leaves the
  // first one in force, so MaxItems is still 99 below.
  EXPECT_FALSE(f.reg.RegisterConstant("MAXITEMS", TScriptValue(1)));
  EXPECT_FALSE(f.reg.RegisterRoutine("vlen", [](TScriptCall&) {}));
  EXPECT_FALSE(f.reg.RegisterMethod("TPart", "kind", TCallKind::Method, [](TScriptCall&) {}));
  // The same method name is allowed on a derived class and hides the parent's there: TheDrill
  // answers "own" while ThePart still answers "part".
  EXPECT_TRUE(f.reg.RegisterMethod("TDrill", "Kind", TCallKind::Method, [](TScriptCall& c) { c.Result = Str("own"); }));
  // Had this replaced the first entry, Counter would have lost both its getter and its setter.
  EXPECT_FALSE(f.reg.RegisterVariable("Counter", nullptr, nullptr));
  EXPECT_FALSE(f.reg.RegisterProperty("TPart", "Other", nullptr, nullptr, 1, true));  // a second default
  EXPECT_EQ(f.RunStr("begin Result := MaxItems; end;"), "99");
  EXPECT_EQ(f.RunStr("begin Result := TheDrill.Kind + ThePart.Kind; end;"), "ownpart");
  EXPECT_EQ(f.RunStr("begin Result := Sin(0); end;"), "mine");
}

TEST(ScriptRegistryTest, ScopeLimitsTheNamesAnEngineSees) {
  TFixture f;
  // The engine's initial mask includes macro names, so the call works before the mask is narrowed.
  EXPECT_EQ(f.eng.Evaluate("Dangerous").AsString(), "1");
  f.eng.SetScopeMask(kScopeExpression);
  // Rules out user variables as another way to resolve the name, so the hidden routine has to end
  // in an error.
  f.eng.OnGetUserVarID = nullptr;
  EXPECT_THROW(f.eng.Evaluate("Dangerous"), EScriptError);
  EXPECT_EQ(f.eng.Evaluate("MaxItems").AsString(), "99");
}

TEST(ScriptRegistryTest, ScriptHandlersForHostEvents) {
  TFixture f;
  f.eng.SetScriptText(
      "var Seen: Integer;\n"
      "procedure Changed(N: Integer);\n"
      "begin\n"
      "  Seen := Seen + N;\n"
      "end;\n"
      "function Hook: Variant;\n"
      "begin\n"
      "  ThePart.OnChange := Changed;\n"
      "  ThePart.Fire(5);\n"
      "  Result := Seen;\n"
      "end;\n");
  EXPECT_EQ(f.eng.CallNoParamsMethod("Hook").AsString(), "5");
  ASSERT_TRUE(f.part.OnChange);
  std::vector<TScriptValue> args{TScriptValue(10)};
  // The host calls the handler while no script is running. Script globals keep their values
  // between calls, so Seen goes from 5 to 15.
  f.part.OnChange->Invoke(args);
  EXPECT_EQ(f.eng.Evaluate("Seen").AsString(), "15");
  // Resetting the engine ends its handlers; a script may keep its own.
  auto kept = f.part.OnChange;
  EXPECT_EQ(f.RunStr("var H; begin H := @F; ThePart.OnChange := nil; Result := 1; end;"), "1");
  EXPECT_FALSE(f.part.OnChange);
  EXPECT_THROW(kept->Invoke(args), EScriptError);
  // A handler outlives its engine only as an error.
  std::shared_ptr<TScriptRoutineRef> ref;
  {
    // The inner scope destroys this engine while ref and the part still hold its handler. The
    // registry is shared, so ThePart is visible here too.
    TDCScripter other(&f.reg);
    other.SetScriptText("procedure P(N: Integer); begin end; begin ThePart.OnChange := @P; end.");
    other.Run();
    ref = f.part.OnChange;
  }
  ASSERT_TRUE(ref);
  std::vector<TScriptValue> a{TScriptValue(1)};
  EXPECT_THROW(ref->Invoke(a), EScriptError);
  f.part.OnChange.reset();
  // Event types, too, are found regardless of case.
  EXPECT_NE(f.reg.FindEventType("tchangeevent"), nullptr);
}

TEST(ScriptRegistryTest, ReentrantEvaluationOnTheSameEngine) {
  TFixture f;
  TDCScripter* eng = &f.eng;
  // Calls back into the engine that is still running F. The nested text gives 2 * 5 + 1 = 11, and
  // F then adds its local 4 for 15, so the inner run must leave F's locals intact.
  f.reg.RegisterRoutine(
      "EvalText", [eng](TScriptCall& c) { c.Result = eng->Evaluate(c.Args[0].AsString()); },
      {{TScriptType::String}});
  f.eng.SetScriptText(
      "function Twice(N: Integer): Integer; begin Result := 2 * N; end;\n"
      "function F: Variant; var local: Integer; begin local := 4; Result := EvalText('Twice(5) + 1') + local; end;\n");
  EXPECT_EQ(f.eng.CallNoParamsMethod("F").AsString(), "15");
}

}  // namespace

namespace {

// Routines with var parameters, beside a user-variable table.
struct TVarFixture : TFixture {
  std::map<std::string, Extended> userVars;
  std::vector<std::string> names;
  TVarFixture() {
    // Leaving id untouched tells the engine that the name is unknown. Only UV, in any case, gets
    // an id, and 0 is a valid one.
    eng.OnGetUserVarID = [this](const std::string& name, int& id) {
      if (UpperCase(name) != "UV") return;
      id = 0;
    };
    // Both accessors ignore the name and id they are given because UV is the only user variable.
    // Reading it before any write creates the entry with 0.
    eng.OnGetUserVar = [this](const std::string&, int, TScriptValue& v) { v = TScriptValue(userVars["UV"]); };
    eng.OnSetUserVar = [this](const std::string&, int, const TScriptValue& v) { userVars["UV"] = v.AsReal(); };
  }
  TScriptValue RunWith(const std::string& body) {
    eng.SetScriptText(
        "var G: Integer;\n"
        "const K = 3;\n"
        "procedure Inc10(var V); begin V := V + 1; G := G * 10; end;\n"
        "procedure Twice(var A, B); begin A := A + 1; B := B * 10; end;\n"
        "procedure Pass(var V); begin Inc10(V); end;\n"
        "procedure Down(var N, Steps); begin if N > 0 then begin N := N - 1; Steps := Steps + 1; Down(N, Steps); end; end;\n"
        "procedure IncIt(var V); begin Inc(V, 2); end;\n"
        "procedure Dbl(var V); begin ThePart.Twice(V); end;\n"
        "function F: Variant;\n" +
        body + "\n");
    return eng.CallNoParamsMethod("F");
  }
};

}  // namespace

// A var parameter is the caller's variable itself: every write reaches it at
// once, so a second name for the same variable sees it.
TEST(ScriptVarParameters, WriteThroughAtOnceWhereverBound) {
  TVarFixture f;
  // Passing one variable under two names shows whether writes go through at once. Twice on a
  // variable holding 1 gives (1 + 1) * 10 = 20; with private copies, B would still start from 1
  // and give 10. Inc10(G) checks the same through the global, since G * 10 must already see V + 1.
  struct {
    const char* what;
    const char* body;
    const char* result;
  } cases[] = {
      {"global", "begin G := 1; Inc10(G); Result := G; end;", "20"},
      {"local twice", "var L: Integer; begin L := 1; Twice(L, L); Result := L; end;", "20"},
      {"record field", "var R; begin R := MakeVek(1, 0); Twice(R.x, R.x); Result := R.x; end;", "20"},
      {"user variable", "begin UV := 1; Twice(UV, UV); Result := UV; end;", "20"},
      {"host property", "begin ThePart.Diameter := 1; Twice(ThePart.Diameter, ThePart.Diameter); Result := ThePart.Diameter; end;", "20"},
      {"indexed and default property", "begin ThePart.Values[1] := 1; Twice(ThePart.Values[1], ThePart[1]); Result := ThePart.Values[1]; end;", "20"},
      {"host variable", "begin Counter := 1; Twice(Counter, Counter); Result := Counter; end;", "20"},
      {"passed on", "begin G := 1; Pass(G); Result := G; end;", "20"},
      {"recursion", "var N, S: Integer; begin N := 5; S := 0; Down(N, S); Result := IntToStr(N) + '/' + IntToStr(S); end;", "0/5"},
      {"builtin on a var parameter", "var L: Integer; begin L := 1; IncIt(L); Result := L; end;", "3"},
      {"host method on a var parameter", "begin G := 4; Dbl(G); Result := G; end;", "8"},
      {"global seen by the callee", "var L: Integer; begin G := 1; L := 1; Twice(L, G); Result := IntToStr(L) + '/' + IntToStr(G); end;", "2/10"},
  };
  // All cases share one fixture: each run loads the script anew, but the part and the counter keep
  // what earlier cases wrote. The checks after the loop use this to confirm that the host fields
  // changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.RunWith(c.body).AsString(), c.result);
  }
  EXPECT_EQ(static_cast<double>(f.part.Values[1]), 20.0);
  EXPECT_EQ(static_cast<double>(f.counter), 20.0);
}

TEST(ScriptVarParameters, OnlyVariablesMayBePassed) {
  TVarFixture f;
  struct {
    const char* body;  // line 10 of the script
    const char* message;
    // Counted from 1 in the body. In "begin Inc10(1)" the argument is at 13; for an expression the
    // position is that of the operator, so G + 1 reports 15; for a property it is that of the
    // member name.
    int column;
  } cases[] = {
      {"begin Inc10(1); end;", "Variable required", 13},
      {"begin Inc10(G + 1); end;", "Variable required", 15},  // at the operator
      {"begin Inc10(K); end;", "Constant object cannot be passed as var parameter", 13},
      {"begin Inc10(MaxItems); end;", "Constant object cannot be passed as var parameter", 13},
      {"begin Inc10(ThePart.Self); end;", "Cannot assign to the read-only property 'Self'", 21},
      {"begin Inc10(IntToStr(1)); end;", "Variable required", 13},
      {"begin Twice(G, 2); end;", "Variable required", 16},
      {"begin Inc(3); end;", "Variable required", 11},
      {"begin ThePart.Twice(2 + 1); end;", "Variable required", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      f.RunWith(c.body);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EScriptError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.Line(), 10);
      EXPECT_EQ(e.Column(), c.column);
    }
  }
}

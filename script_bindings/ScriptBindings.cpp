/*
 * Holds what the binding units share and starts them. Two locked tables keep, by address, which
 * objects belong to scripts and which opaque pointer values are still in use. The unit binder
 * turns each entry into a call on the registry and counts it as accepted or refused.
 * RegisterScriptBindings runs the units once on the global registry and then sets the hook through
 * which destroyed objects leave the registry and the ownership table.
 */
#include "script_bindings/ScriptBindings.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include "geometry/Realwrld.h"
#include "platform/Classes.h"
#include "platform/IniFiles.h"
#include "platform/StringList.h"
#include "platform/Streams.h"
#include "script_bindings/BaseObjs_imp.h"
#include "script_bindings/Geobase_imp.h"
#include "script_bindings/GLOBAL_imp.h"
#include "script_bindings/KelmDocs_imp.h"
#include "script_bindings/Konturen_imp.h"
#include "script_bindings/RefLists_imp.h"
#include "script_bindings/TypeBase_imp.h"
#include "script_bindings/TYPEDISP_imp.h"
#include "script_bindings/TYPEITEM_imp.h"
#include "script_bindings/TypeBohr_imp.h"
#include "script_bindings/TypeCnt0_imp.h"
#include "script_bindings/TypeCnt1_imp.h"
#include "script_bindings/TypeCnt2_imp.h"
#include "script_bindings/TypeDIN_imp.h"
#include "script_bindings/TypePock_imp.h"
#include "script_bindings/TypeSaug_imp.h"

namespace kl {

namespace {

// The set holds bare addresses and does not keep the objects alive. An address therefore has to
// leave the set when its object dies, or a new object at the same place would count as owned by a
// script.
struct TOwned {
  std::mutex Lock;
  std::unordered_set<const void*> Objects;
};

// Created on first use, so it is available however early an object is adopted. The order of its
// destruction depends on that first use, see RegisterScriptBindings.
TOwned& Owned() {
  static TOwned o;
  return o;
}

// The references are weak, so the table finds a value scripts still hold but does not prolong its
// life.
struct TPointers {
  std::mutex Lock;
  std::unordered_map<void*, std::weak_ptr<TScriptRecord>> Values;
};

TPointers& Pointers() {
  static TPointers p;
  return p;
}

// The list a script creates as "TStringList"; "TStrings" makes the plain one.
class TScriptStringList : public TStringList {};

}  // namespace

// --- ownership -------------------------------------------------------------

void ScriptAdopt(const void* Obj) {
  if (!Obj) return;
  std::lock_guard<std::mutex> g(Owned().Lock);
  Owned().Objects.insert(Obj);
}

// Releasing an address that is not in the set, or null, changes nothing, so callers need not ask
// ScriptOwns first.
void ScriptRelease(const void* Obj) {
  std::lock_guard<std::mutex> g(Owned().Lock);
  Owned().Objects.erase(Obj);
}

// Compares the address only and does not read the object behind it.
bool ScriptOwns(const void* Obj) {
  std::lock_guard<std::mutex> g(Owned().Lock);
  return Owned().Objects.count(Obj) != 0;
}

// Runs as the destruction hook. Ownership is dropped for each destroyed object, whether a script
// owned it or not, since erasing an unknown address has no effect.
void ScriptObjectDestroyed(const void* Obj) {
  KelmDocDestroyed(Obj);
  ScriptRegistry().ObjectFreed(Obj);
  ScriptRelease(Obj);
}

// --- opaque pointers ---------------------------------------------------------

TScriptValue PointerToScript(void* P) {
  // Null gets no record of its own, so a script can compare the result with Null.
  if (!P) return TScriptValue::Null();
  TScriptRegistry& reg = ScriptRegistry();
  TPointers& ps = Pointers();
  // The lock is held from the search to the entry of the new value. Two threads asking for the
  // same address thus cannot create two different values for it.
  std::lock_guard<std::mutex> g(ps.Lock);
  if (auto it = ps.Values.find(P); it != ps.Values.end()) {
    // Taking a strong reference tests and holds the record in one step, so it cannot vanish
    // between the test and the return. While a script holds the value, the same address yields the
    // same record.
    if (auto r = it->second.lock()) return TScriptValue::Record(r);
  }
  // Forget the values scripts no longer hold before adding one.
  for (auto it = ps.Values.begin(); it != ps.Values.end();)
    it = it->second.expired() ? ps.Values.erase(it) : std::next(it);
  // The local value keeps the new record alive while the table stores its weak reference. An
  // expired entry for the same address was removed by the loop above.
  TScriptValue v = reg.WrapRecord(TScriptPointer{P});
  ps.Values[P] = v.RecordRef();
  return v;
}

// Accepts nil, a live object or a value made by PointerToScript. Numbers, strings and other
// records end in the exception at the bottom.
void* PointerFromScript(const TScriptValue& V) {
  switch (V.Kind()) {
    case TScriptValueKind::Null:
    case TScriptValueKind::Empty:
      return nullptr;
    case TScriptValueKind::Object: {
      auto h = V.ObjectHandle();
      // The handle can outlive its object, so it is asked before the address is taken from it.
      if (!h->Alive())
        throw EScriptError("Access to a freed object of class " + h->Class()->Name, 0, 0,
                           "EAccessViolation");
      return h->Object();
    }
    case TScriptValueKind::Record: {
      auto r = V.RecordRef();
      // The C++ type decides, not the name of the record type. A TVektor record, for instance,
      // fails this test and is refused below.
      if (r->Type()->Type == std::type_index(typeid(TScriptPointer)))
        return static_cast<TScriptPointer*>(r->Data())->P;
      break;
    }
    default:
      break;
  }
  throw EScriptError("A pointer is expected, not a value of type " + V.KindName(), 0, 0,
                     "EInvalidCast");
}

// --- conversions -------------------------------------------------------------

namespace bind {

// Does not return; scripts see the error under the class name EAccessViolation.
void NilObjectError() {
  throw EScriptError("An object is expected, not nil", 0, 0, "EAccessViolation");
}

// Climbs from the object's class to the wanted one and converts the address at each step, since a
// base part need not start at the address of the whole object. For a TKreis wanted as TElement, P
// is converted to TBogen, then to TElement, and returned. If both classes are the same, P comes
// back unchanged.
void* UpCast(const TScriptClass* From, void* P, const TScriptClass* To) {
  for (const TScriptClass* c = From; c; c = c->Parent) {
    if (c == To) return P;
    // Without a conversion function the address of the parent part is unknown, so the search ends
    // here and is reported as a failed cast.
    if (!c->ToParent) break;
    P = c->ToParent(P);
  }
  throw EScriptError("Class " + From->Name + " is no " + To->Name, 0, 0, "EInvalidCast");
}

}  // namespace bind

// --- the unit binder -----------------------------------------------------------

namespace {

// These names form the keys in Signature, so two types with the same name here would share one
// signature.
const char* TypeName(TScriptType t) {
  switch (t) {
    case TScriptType::Any: return "OleVariant";
    case TScriptType::Integer: return "Integer";
    case TScriptType::Cardinal: return "Cardinal";
    case TScriptType::Word: return "Word";
    case TScriptType::SmallInt: return "Smallint";
    case TScriptType::Boolean: return "Boolean";
    case TScriptType::Extended: return "Extended";
    case TScriptType::Double: return "Double";
    case TScriptType::String: return "String";
    case TScriptType::Pointer: return "Pointer";
    case TScriptType::Object: return "TObject";
    case TScriptType::Record: return "IDispatch";
    case TScriptType::Event: return "TMethod";
    case TScriptType::Void: return "";
  }
  return "";
}

}  // namespace

// Builds a text key from parameters and result and gives equal keys the same name. A var Integer
// and a String with result Boolean give "var Integer;String;:Boolean".
std::string TUnitBinder::Signature(const std::vector<TScriptParam>& Params, TScriptType Result) {
  std::string key;
  for (const TScriptParam& p : Params) {
    if (p.IsVar) key += "var ";
    key += TypeName(p.Type);
    key += ';';
  }
  key += ':';
  key += TypeName(Result);
  // The number advances on each call, even for a known key, so the names may have gaps. If next_
  // is 5, a new key gets _T5; the same key again uses up _T6 but still returns _T5, and the next
  // new key gets _T7.
  std::string name = "_T" + std::to_string(next_++);
  // emplace leaves an existing entry alone, so the name returned is the one given first.
  auto ins = signatures_.emplace(key, name);
  return ins.first->second;
}

void TUnitBinder::AddRoutine(const std::string& Name, TScriptEntry Entry,
                             std::vector<TScriptParam> Params, TScriptType Result,
                             unsigned Scope) {
  // The signature has to be built before Params is moved into the registry, as the vector may be
  // empty afterwards. AddMethod keeps the same order.
  std::string sig = Signature(Params, Result);
  if (reg_.RegisterRoutine(Name, std::move(Entry), std::move(Params), Result, Scope, sig))
    ++counts_.Routines;
  else
    ++counts_.Refused;
}

void TUnitBinder::AddMethod(const std::string& Owner, const std::string& Name, TCallKind Kind,
                            TScriptEntry Entry, std::vector<TScriptParam> Params,
                            TScriptType Result, unsigned Scope) {
  std::string sig = Signature(Params, Result);
  if (reg_.RegisterMethod(Owner, Name, Kind, std::move(Entry), std::move(Params), Result, Scope,
                          sig))
    ++counts_.Methods;
  else
    ++counts_.Refused;
}

void TUnitBinder::AddVariable(const std::string& Name, std::function<TScriptValue()> Get,
                              std::function<void(const TScriptValue&)> Set, unsigned Scope) {
  if (reg_.RegisterVariable(Name, std::move(Get), std::move(Set), Scope))
    ++counts_.Variables;
  else
    ++counts_.Refused;
}

// Keeps a replaced global object alive until the program ends, so that references to it from
// elsewhere do not dangle. Nothing is taken out again, and null is ignored.
void RetireGlobalObject(std::shared_ptr<void> Old) {
  static std::vector<std::shared_ptr<void>> retired;
  if (Old) retired.push_back(std::move(Old));
}

// Properties are registered with type Any and macro scope throughout; the caller can choose
// neither.
void TUnitBinder::AddProperty(const std::string& Owner, const std::string& Name,
                              TScriptEntry Getter, TScriptEntry Setter, int IndexCount,
                              bool IsDefault) {
  if (reg_.RegisterProperty(Owner, Name, std::move(Getter), std::move(Setter), IndexCount,
                            IsDefault, TScriptType::Any, kScopeMacro))
    ++counts_.Properties;
  else
    ++counts_.Refused;
}

void TUnitBinder::Constant(const std::string& Name, const TScriptValue& Value) {
  if (reg_.RegisterConstant(Name, Value, kScopeAll))
    ++counts_.Constants;
  else
    ++counts_.Refused;
}

// Event types are not part of the tally, so a refusal would not show in the counts.
void TUnitBinder::EventType(const std::string& Name, std::vector<TScriptParam> Params,
                            TScriptType Result) {
  reg_.RegisterEventType(Name, std::move(Params), Result);
}

// Registers a routine named like the record that returns a new record of the given kind. It counts
// under RecordCreators, not under Routines.
void TUnitBinder::RecordCreator(const std::string& RecordName, const std::string& KindName) {
  // The entry runs long after the binder is gone, so it captures the registry's address and a copy
  // of the name, not the binder.
  TScriptRegistry* reg = &reg_;
  std::vector<TScriptParam> none;
  // With no parameters the key is ":IDispatch", so the record creators of one binder share a
  // signature.
  std::string sig = Signature(none, TScriptType::Record);
  if (reg_.RegisterRoutine(
          RecordName,
          [reg, KindName](TScriptCall& call) { call.Result = reg->NewRecord(KindName); }, none,
          TScriptType::Record, kScopeAll, sig))
    ++counts_.RecordCreators;
  else
    ++counts_.Refused;
}

TScriptRecordType& VektorRecordType(TScriptRegistry& Reg) {
  TScriptRecordType& t = Reg.RegisterRecordType<TVektor>("__TVektor__Wrapper");
  // Several units may ask for this type. The fields are added on the first call only; otherwise x,
  // y and z would appear twice.
  if (t.Fields.empty())
    t.Field("x", &TVektor::x, Reg).Field("y", &TVektor::y, Reg).Field("z", &TVektor::z, Reg);
  return t;
}

TScriptRecordType& PolarRecordType(TScriptRegistry& Reg) {
  TScriptRecordType& t = Reg.RegisterRecordType<TPolar>("__TPolar__Wrapper");
  // The same guard as for TVektor, here for r, phi and rho.
  if (t.Fields.empty())
    t.Field("r", &TPolar::r, Reg).Field("phi", &TPolar::phi, Reg).Field("rho", &TPolar::rho, Reg);
  return t;
}

// --- stand-ins -------------------------------------------------------------------

void RegisterScriptStandIns(TScriptRegistry& Reg) {
  TScriptRegistry& reg = Reg;
  TUnitBinder b(reg);
  reg.RegisterRecordType<TScriptPointer>("Pointer");

  // The string list: Create makes the class it is called on (a list class
  // of a later unit through its factory).
  auto listCreate = [&reg](TScriptCall& call) {
    // The classes are looked up when a script calls Create, because they are registered only
    // further down, after this lambda is made.
    const TScriptClass* strings = reg.FindClass("TStrings");
    const TScriptClass* plain = reg.FindClass("TStringList");
    // A derived class with a factory makes its own object. No class, or one without a factory,
    // falls through to the plain list.
    if (call.Class && call.Class != strings && call.Class != plain && call.Class->Factory) {
      void* obj = call.Class->Factory();
      ScriptAdopt(obj);
      call.Result = reg.WrapRaw(obj, call.Class);
      return;
    }
    // Called on TStringList this makes a TScriptStringList; in the remaining cases it makes a
    // TStringList that scripts see as TStrings.
    const bool derived = call.Class && call.Class->Name == "TStringList";
    TStringList* l = derived ? new TScriptStringList : new TStringList;
    ScriptAdopt(l);
    const TScriptClass* cls = reg.FindClass(derived ? "TStringList" : "TStrings");
    call.Result = reg.WrapRaw(l, cls);
  };
  // Create is bound once, to TStrings; call.Class tells the entry which class it was called on.
  b.AddMethod("TStrings", "Create", TCallKind::Constructor, listCreate, {}, TScriptType::Object);
  b.Method("TStrings", "Add", +[](TStringList* l, const std::string& s) { return l->Add(s); });
  b.Method("TStrings", "Clear", +[](TStringList* l) { l->Clear(); });
  b.Method("TStrings", "IndexOf",
           +[](TStringList* l, const std::string& s) { return l->IndexOf(s); });
  b.EventType("TNotifyEvent", {{TScriptType::Object, false}});

  b.Class<TPersistent>("TPersistent");
  TScriptClass& strings = b.Class<TStringList>("TStrings");
  TUnitBinder::Constructible<TStringList>(strings);
  // A C++ type of its own keeps this script class distinct from TStrings, which already stands for
  // TStringList.
  TScriptClass& list = b.Class<TScriptStringList, TStringList>("TStringList");
  TUnitBinder::Constructible<TScriptStringList>(list);
  b.Class<TStream>("TStream");
  b.Class<TCustomIniFile>("TCustomIniFile");
  b.Class<TRealWorld>("TRealWorld");

  b.Property("TStrings", "Count", +[](TStringList* l) { return l->Count(); });
  b.Property(
      "TStrings", "Text", +[](TStringList* l) { return l->Text(); },
      +[](TStringList* l, const std::string& s) { l->SetText(s); });
  // The closing true makes Strings the default property, so a script can index the list directly.
  b.IndexedProperty(
      "TStrings", "Strings", +[](TStringList* l, Integer i) { return l->Strings(i); },
      +[](TStringList* l, Integer i, const std::string& s) { l->SetString(i, s); }, true);
}

// --- start-up ------------------------------------------------------------------

std::vector<std::pair<std::string, TBindingCounts>> RegisterBindingUnits(TScriptRegistry& Reg) {
  // Has to come first, because units name classes such as TPersistent as bases.
  RegisterScriptStandIns(Reg);
  // Braced initialisers run in order: the units start in the order listed.
  return {
      {"BaseObjs_imp", RegisterBaseObjs_imp(Reg)},
      {"RefLists_imp", RegisterRefLists_imp(Reg)},
      {"Geobase_imp", RegisterGeobase_imp(Reg)},
      {"GLOBAL_imp", RegisterGLOBAL_imp(Reg)},
      {"Konturen_imp", RegisterKonturen_imp(Reg)},
      {"TypeBase_imp", RegisterTypeBase_imp(Reg)},
      {"TYPEDISP_imp", RegisterTYPEDISP_imp(Reg)},
      {"TYPEITEM_imp", RegisterTYPEITEM_imp(Reg)},
      {"TypeBohr_imp", RegisterTypeBohr_imp(Reg)},
      {"TypeCnt0_imp", RegisterTypeCnt0_imp(Reg)},
      {"TypeCnt1_imp", RegisterTypeCnt1_imp(Reg)},
      {"TypeCnt2_imp", RegisterTypeCnt2_imp(Reg)},
      {"TypeDIN_imp", RegisterTypeDIN_imp(Reg)},
      {"TypePock_imp", RegisterTypePock_imp(Reg)},
      {"TypeSaug_imp", RegisterTypeSaug_imp(Reg)},
      {"KelmDocs_imp", RegisterKelmDocs_imp(Reg)},
  };
}

// Further calls return at once, so entries are not registered twice and a single exit handler is
// installed.
void RegisterScriptBindings() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterBindingUnits(ScriptRegistry());
  // The hook uses the registry and the ownership set; it is taken away at
  // exit before they are destroyed, since objects of longer-lived statics
  // may still be freed then.
  Owned();
  // Exit handlers and destructors of statics run in reverse order. As both tables exist before
  // atexit is called, the handler removes the hook before they are destroyed; moving these calls
  // below it would turn that round.
  Pointers();
  std::atexit([] { SetObjectDestroyedHook(nullptr); });
  // Set last, when the registry is filled and both tables exist, since the hook reaches into them.
  SetObjectDestroyedHook(ScriptObjectDestroyed);
}

}  // namespace kl

// The frame of the script bindings of the professional edition: the start-up
// that runs the binding units in their fixed order, the ownership of objects
// that scripts create, the opaque pointer values, the stand-ins for the class
// library's types, and the conversions that turn a host routine, method or
// property into a registry entry (argument conversion, records handed in
// place, a skipped call for a record argument without an object, var
// parameters written back, results wrapped).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>
#include "geometry/Geobase.h"
#include "script/ScriptRegistry.h"

namespace kl {

struct TPosRefOld;
struct TPointRefOld;

// Runs the registration of every binding unit in its fixed order and
// installs the destruction hook that lets handles to freed host objects
// answer with a script error. Called once, as the last step of the
// professional edition's start-up.
void RegisterScriptBindings();

// What one binding unit registered.
struct TBindingCounts {
  int Routines = 0;
  int Methods = 0;
  int Properties = 0;
  int Constants = 0;
  int Classes = 0;
  int RecordCreators = 0;
  int Variables = 0;
  // Names the registry refused because an earlier unit registered them.
  int Refused = 0;
};

// Runs the binding units on Reg in their start-up order (the stand-ins
// first) and gives what each registered, by unit name.
std::vector<std::pair<std::string, TBindingCounts>> RegisterBindingUnits(TScriptRegistry& Reg);

// --- ownership -------------------------------------------------------------

// Objects a script created (registered constructors, new results) belong to
// it until a bound call hands them to a host owner. Keys are the address of
// the whole object.
void ScriptAdopt(const void* Obj);
void ScriptRelease(const void* Obj);
bool ScriptOwns(const void* Obj);
// The destruction hook: marks the handles of Obj freed and forgets it.
void ScriptObjectDestroyed(const void* Obj);

// Address of the whole object, the key of handles and of ownership.
template <class T>
const void* WholeObject(const T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(p);
  else
    return p;
}

// An object a script hands to a host owner: it must be the script's, and
// passes to the host; one the host owns elsewhere is a script error (two
// owners would free it twice). Nil gives none.
template <class T>
std::unique_ptr<T> TakeFromScript(T* Obj, const std::string& What) {
  if (!Obj) return nullptr;
  const void* key = WholeObject(Obj);
  if (!ScriptOwns(key))
    throw EScriptError("The object given to " + What +
                           " belongs to another owner and cannot be taken over",
                       0, 0, "EInvalidOperation");
  ScriptRelease(key);
  return std::unique_ptr<T>(Obj);
}

// An object a global held before a script assigned it another one: kept
// alive until the program ends, since host code may still hold it.
void RetireGlobalObject(std::shared_ptr<void> Old);

// --- opaque pointer values ---------------------------------------------------

// An untyped host pointer as scripts see it: a value they store, compare and
// hand back, never a number. One value per pointer while scripts hold it, so
// two reads of the same pointer compare equal.
struct TScriptPointer {
  void* P = nullptr;
};
TScriptValue PointerToScript(void* P);
// The pointer a value stands for: an opaque pointer value, an object (its
// address) or Null/empty (nil). Anything else raises a script error.
void* PointerFromScript(const TScriptValue& V);

// --- the stand-ins ------------------------------------------------------------

// The string list that scripts create as "TStringList"; "TStrings" makes the
// plain list.
class TStringList;

// Registers the class library's types that bound signatures name (string
// lists, streams, settings files, the drawing world, TNotifyEvent).
void RegisterScriptStandIns(TScriptRegistry& Reg = ScriptRegistry());

// --- conversions ---------------------------------------------------------------

namespace bind {

// Raised by an argument conversion when a record argument holds no object:
// the call is skipped and the result stays empty.
struct TSkipCall {};

template <class T>
inline constexpr bool IsRecord = false;
template <>
inline constexpr bool IsRecord<TVektor> = true;
template <>
inline constexpr bool IsRecord<TPolar> = true;
template <>
inline constexpr bool IsRecord<TCylind> = true;
template <>
inline constexpr bool IsRecord<TFRect> = true;
template <>
inline constexpr bool IsRecord<TPosRefOld> = true;
template <>
inline constexpr bool IsRecord<TPointRefOld> = true;
template <>
inline constexpr bool IsRecord<TRect> = true;

template <class T>
inline constexpr bool IsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                 std::is_same_v<T, std::string>;

template <class T>
constexpr TScriptType ScalarType() {
  if constexpr (std::is_same_v<T, bool>)
    return TScriptType::Boolean;
  else if constexpr (std::is_same_v<T, long double>)
    return TScriptType::Extended;
  else if constexpr (std::is_floating_point_v<T>)
    return TScriptType::Double;
  else if constexpr (std::is_same_v<T, std::string>)
    return TScriptType::String;
  else if constexpr (std::is_same_v<T, Word> || std::is_same_v<T, Byte>)
    return TScriptType::Word;
  else if constexpr (std::is_same_v<T, Cardinal>)
    return TScriptType::Cardinal;
  else
    return TScriptType::Integer;
}

[[noreturn]] void NilObjectError();

// One parameter of a bound routine: its declaration, where the converted
// argument lives during the call, how it is handed to the routine and how a
// var parameter is written back.
template <class P, class = void>
struct Conv;

// Scalars by value or const reference.
template <class P>
struct Conv<P, std::enable_if_t<IsScalar<std::remove_cvref_t<P>> &&
                                (!std::is_lvalue_reference_v<P> ||
                                 std::is_const_v<std::remove_reference_t<P>>)>> {
  using D = std::remove_cvref_t<P>;
  using S = D;
  static TScriptParam Param() { return {ScalarType<D>(), false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) { s = r.FromScript<D>(v); }
  static P Pass(S& s) { return s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// Scalars by reference: var parameters.
template <class P>
struct Conv<P&, std::enable_if_t<IsScalar<P> && !std::is_const_v<P>>> {
  using S = P;
  static TScriptParam Param() { return {ScalarType<P>(), true}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) { s = r.FromScript<P>(v); }
  static P& Pass(S& s) { return s; }
  static void Back(S& s, TScriptValue& v, TScriptRegistry& r) { v = r.ToScript(s); }
};

// Records, in any form: handed in place, so a routine that changes its
// record argument changes the script's record. No object: the call is
// skipped.
template <class P>
struct Conv<P, std::enable_if_t<IsRecord<std::remove_cvref_t<P>>>> {
  using D = std::remove_cvref_t<P>;
  using S = D*;
  static TScriptParam Param() { return {TScriptType::Record, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
    s = r.UnwrapRecord<D>(v);
    if (!s) throw TSkipCall{};
  }
  static P Pass(S& s) { return *s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// An open array of points given as one record.
template <>
struct Conv<std::span<const TVektor>> {
  using S = TVektor*;
  static TScriptParam Param() { return {TScriptType::Record, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
    s = r.UnwrapRecord<TVektor>(v);
    if (!s) throw TSkipCall{};
  }
  static std::span<const TVektor> Pass(S& s) { return {s, 1}; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// An open array of points the routine fills, given as one record.
template <>
struct Conv<std::span<TVektor>> {
  using S = TVektor*;
  static TScriptParam Param() { return {TScriptType::Record, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
    s = r.UnwrapRecord<TVektor>(v);
    if (!s) throw TSkipCall{};
  }
  static std::span<TVektor> Pass(S& s) { return {s, 1}; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// An open array of reals given as one var real.
template <>
struct Conv<std::span<long double>> {
  using S = long double;
  static TScriptParam Param() { return {TScriptType::Extended, true}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) { s = r.FromScript<S>(v); }
  static std::span<long double> Pass(S& s) { return {&s, 1}; }
  static void Back(S& s, TScriptValue& v, TScriptRegistry& r) { v = r.ToScript(s); }
};

// Objects: nil for Null, empty, numbers and strings.
template <class C>
struct Conv<C*, std::enable_if_t<std::is_class_v<C>>> {
  using S = C*;
  static TScriptParam Param() { return {TScriptType::Object, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
    s = r.UnwrapObject<std::remove_const_t<C>>(v);
  }
  static C* Pass(S& s) { return s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// Objects the routine takes by reference: nil is an error.
template <class C>
struct Conv<C&, std::enable_if_t<std::is_class_v<C> && !IsScalar<std::remove_const_t<C>> &&
                                 !IsRecord<std::remove_const_t<C>>>> {
  using S = C*;
  static TScriptParam Param() { return {TScriptType::Object, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
    s = r.UnwrapObject<std::remove_const_t<C>>(v);
    if (!s) NilObjectError();
  }
  static C& Pass(S& s) { return *s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};

// var object parameters.
template <class C>
struct Conv<C*&, std::enable_if_t<std::is_class_v<C>>> {
  using S = C*;
  static TScriptParam Param() { return {TScriptType::Object, true}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry& r) { s = r.UnwrapObject<C>(v); }
  static C*& Pass(S& s) { return s; }
  static void Back(S& s, TScriptValue& v, TScriptRegistry& r) { v = r.WrapObject(s); }
};

// Values handed on unchanged.
template <>
struct Conv<TScriptValue> {
  using S = TScriptValue;
  static TScriptParam Param() { return {TScriptType::Any, false}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry&) { s = v; }
  static TScriptValue Pass(S& s) { return s; }
  static void Back(S&, TScriptValue&, TScriptRegistry&) {}
};
template <>
struct Conv<const TScriptValue&> : Conv<TScriptValue> {};
// var variant parameters.
template <>
struct Conv<TScriptValue&> {
  using S = TScriptValue;
  static TScriptParam Param() { return {TScriptType::Any, true}; }
  static void Load(S& s, const TScriptValue& v, TScriptRegistry&) { s = v; }
  static TScriptValue& Pass(S& s) { return s; }
  static void Back(S& s, TScriptValue& v, TScriptRegistry&) { v = s; }
};

// Results.
template <class R>
TScriptType ResultType() {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<D>)
    return TScriptType::Void;
  else if constexpr (std::is_same_v<D, TScriptValue>)
    return TScriptType::Any;
  else if constexpr (IsScalar<D>)
    return ScalarType<D>();
  else if constexpr (IsRecord<D>)
    return TScriptType::Record;
  else
    return TScriptType::Object;
}

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

// A new object that the caller owns: the script owns it now.
template <class T>
TScriptValue AdoptResult(TScriptRegistry& r, std::unique_ptr<T> p) {
  if (!p) return TScriptValue::Null();
  ScriptAdopt(WholeObject(p.get()));
  return r.WrapObject(p.release());
}

template <class R>
TScriptValue ToResult(TScriptRegistry& r, R&& v) {
  using D = std::remove_cvref_t<R>;
  if constexpr (IsUniquePtr<D>::value)
    return AdoptResult(r, std::move(v));
  else if constexpr (IsRecord<D>)
    return r.WrapRecord(v);
  else
    return r.ToScript(v);
}

template <class... A>
std::vector<TScriptParam> Params() {
  return {Conv<A>::Param()...};
}

// Converts the arguments from index First on, calls F with Pre... and them,
// writes var parameters back and sets the result. A record argument without
// an object skips the call.
template <class R, class... A, class F, class... Pre>
void Invoke(TScriptCall& call, std::size_t first, F&& f, Pre&&... pre) {
  TScriptRegistry& reg = *call.Registry;
  std::tuple<typename Conv<A>::S...> st{};
  try {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (Conv<A>::Load(std::get<I>(st), call.Args[first + I], reg), ...);
    }(std::index_sequence_for<A...>{});
  } catch (TSkipCall&) {
    return;
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      f(std::forward<Pre>(pre)..., Conv<A>::Pass(std::get<I>(st))...);
    } else {
      call.Result = ToResult(reg, f(std::forward<Pre>(pre)..., Conv<A>::Pass(std::get<I>(st))...));
    }
    (Conv<A>::Back(std::get<I>(st), call.Args[first + I], reg), ...);
  }(std::index_sequence_for<A...>{});
}

// Traits of what can be bound: plain functions and member functions.
template <class F>
struct Fn;
template <class R, class... A>
struct Fn<R (*)(A...)> {
  using Result = R;
  static std::vector<TScriptParam> Parameters() { return Params<A...>(); }
  static TScriptEntry Routine(R (*f)(A...)) {
    return [f](TScriptCall& call) { Invoke<R, A...>(call, 0, f); };
  }
};
template <class C, class R, class... A>
struct Fn<R (C::*)(A...)> {
  using Result = R;
  using Class = C;
  static std::vector<TScriptParam> Parameters() { return Params<A...>(); }
  static TScriptEntry Method(R (C::*f)(A...)) {
    return [f](TScriptCall& call) {
      C* self = call.SelfAs<C>();
      Invoke<R, A...>(call, 0, [self, f](auto&&... a) -> R {
        return (self->*f)(std::forward<decltype(a)>(a)...);
      });
    };
  }
};
template <class C, class R, class... A>
struct Fn<R (C::*)(A...) const> {
  using Result = R;
  using Class = C;
  static std::vector<TScriptParam> Parameters() { return Params<A...>(); }
  static TScriptEntry Method(R (C::*f)(A...) const) {
    return [f](TScriptCall& call) {
      const C* self = call.SelfAs<C>();
      Invoke<R, A...>(call, 0, [self, f](auto&&... a) -> R {
        return (self->*f)(std::forward<decltype(a)>(a)...);
      });
    };
  }
};

// A plain function whose first parameter is the object stands for a method.
template <class C, class R, class... A>
TScriptEntry SelfRoutine(R (*f)(C*, A...)) {
  return [f](TScriptCall& call) {
    C* self = call.SelfAs<C>();
    Invoke<R, A...>(call, 0, f, self);
  };
}
template <class C, class R, class... A>
std::vector<TScriptParam> SelfParams(R (*)(C*, A...)) {
  return Params<A...>();
}
template <class C, class R, class... A>
TScriptType SelfResultType(R (*)(C*, A...)) {
  return ResultType<R>();
}

// The pointer to class To of an object given as a pointer to class From.
void* UpCast(const TScriptClass* From, void* P, const TScriptClass* To);

}  // namespace bind

// Registers the names of one binding unit: every entry gets the unit's
// default scope unless given, and a signature type named after the order of
// first use ("_T0", "_T1", ...; a repeated signature reuses its first name).
class TUnitBinder {
public:
  explicit TUnitBinder(TScriptRegistry& Reg = ScriptRegistry()) : reg_(Reg) {}
  TScriptRegistry& Registry() const { return reg_; }
  const TBindingCounts& Counts() const { return counts_; }

  // --- classes -----------------------------------------------------------
  // Registers T under Name below Parent. Scripts free only objects of
  // classes that register a constructor (see Constructible).
  template <class T, class Parent = void>
  TScriptClass& Class(const std::string& Name) {
    TScriptClass& c = reg_.RegisterClass<T, Parent>(Name);
    c.Destroy = nullptr;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      c.Factory = [] { return static_cast<void*>(new T()); };
    ++counts_.Classes;
    return c;
  }
  // Lets scripts free the objects of T that they own.
  template <class T>
  static void Constructible(TScriptClass& c) {
    const std::string name = c.Name;
    c.Destroy = [name](void* p) {
      T* t = static_cast<T*>(p);
      const void* key = WholeObject(t);
      if (!ScriptOwns(key))
        throw EScriptError("The object of class " + name +
                               " belongs to its owner and cannot be freed by a script",
                           0, 0, "EInvalidOperation");
      ScriptRelease(key);
      delete t;
    };
  }

  // --- routines ----------------------------------------------------------
  template <class F>
  void Routine(const std::string& Name, F f, unsigned Scope = kScopeMacro) {
    using T = bind::Fn<decltype(+f)>;
    AddRoutine(Name, T::Routine(+f), T::Parameters(), bind::ResultType<typename T::Result>(),
               Scope);
  }
  void AddRoutine(const std::string& Name, TScriptEntry Entry, std::vector<TScriptParam> Params,
                  TScriptType Result, unsigned Scope = kScopeMacro);

  // --- methods -----------------------------------------------------------
  // A member function (virtual ones dispatch on the object's class), or a
  // plain function taking the object first.
  template <class F>
  void Method(const std::string& Owner, const std::string& Name, F f) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      using T = bind::Fn<F>;
      AddMethod(Owner, Name, TCallKind::Method, T::Method(f), T::Parameters(),
                bind::ResultType<typename T::Result>());
    } else {
      AddMethod(Owner, Name, TCallKind::Method, bind::SelfRoutine(+f), bind::SelfParams(+f),
                bind::SelfResultType(+f));
    }
  }
  // A constructor bound directly: a plain function making the object (a
  // unique_ptr or a new pointer the script then owns).
  template <class F>
  void Constructor(const std::string& Owner, const std::string& Name, F f) {
    using T = bind::Fn<decltype(+f)>;
    AddMethod(Owner, Name, TCallKind::Constructor, T::Routine(+f), T::Parameters(),
              TScriptType::Object);
  }
  // A constructor bound by slot: makes an object of the class it is called
  // on through that class's factory, as a pointer to Base, then runs Init
  // on it (nothing constructed when a record argument holds no object).
  template <class Base, class... A>
  void SlotConstructor(const std::string& Owner, const std::string& Name,
                       void (*Init)(Base*, A...)) {
    TScriptRegistry* reg = &reg_;
    const TScriptClass* base = &reg_.ClassEntry(Owner);
    AddMethod(
        Owner, Name, TCallKind::Constructor,
        [reg, base, Init](TScriptCall& call) {
          const TScriptClass* cls = call.Class ? call.Class : base;
          const TScriptClass* maker = cls;
          while (maker && !maker->Factory) maker = maker->Parent;
          if (!maker || !maker->InheritsFrom(base))
            throw EScriptError("Class " + cls->Name + " cannot be created by a script", 0, 0,
                               "EInvalidOperation");
          bind::Invoke<void, A...>(call, 0, [&](auto&&... a) {
            void* raw = maker->Factory();
            Base* obj = static_cast<Base*>(bind::UpCast(maker, raw, base));
            try {
              Init(obj, std::forward<decltype(a)>(a)...);
            } catch (...) {
              delete obj;
              throw;
            }
            call.Result = bind::AdoptResult(*reg, std::unique_ptr<Base>(obj));
          });
        },
        bind::Params<A...>(), TScriptType::Object);
  }
  void AddMethod(const std::string& Owner, const std::string& Name, TCallKind Kind,
                 TScriptEntry Entry, std::vector<TScriptParam> Params, TScriptType Result,
                 unsigned Scope = kScopeMacro);

  // --- properties --------------------------------------------------------
  // Getter: a member function or a plain function of the object; setter:
  // the same with the new value (nullptr: read-only).
  template <class G, class S = std::nullptr_t>
  void Property(const std::string& Owner, const std::string& Name, G Get, S Set = nullptr) {
    TScriptEntry setter;
    if constexpr (!std::is_null_pointer_v<S>) setter = MakeEntry(Set);
    AddProperty(Owner, Name, MakeEntry(Get), setter, 0, false);
  }
  // Indexed: getter (object, index), setter (object, index, value); the
  // engine hands the setter the new value first and the index second.
  template <class G, class S = std::nullptr_t>
  void IndexedProperty(const std::string& Owner, const std::string& Name, G Get, S Set = nullptr,
                       bool IsDefault = false) {
    TScriptEntry setter;
    if constexpr (!std::is_null_pointer_v<S>) {
      TScriptEntry inner = MakeEntry(Set);
      setter = [inner](TScriptCall& call) {
        // (value, index) -> (index, value)
        std::swap(call.Args[0], call.Args[1]);
        inner(call);
      };
    }
    AddProperty(Owner, Name, MakeEntry(Get), setter, 1, IsDefault);
  }
  void AddProperty(const std::string& Owner, const std::string& Name, TScriptEntry Getter,
                   TScriptEntry Setter, int IndexCount, bool IsDefault);

  // --- variables -----------------------------------------------------------
  // A host global of a scalar type, read and written at once.
  template <class T>
  void Variable(const std::string& Name, T& Global, unsigned Scope = kScopeMacro) {
    TScriptRegistry* reg = &reg_;
    AddVariable(
        Name, [reg, &Global] { return reg->ToScript(Global); },
        [reg, &Global](const TScriptValue& v) { Global = reg->FromScript<T>(v); }, Scope);
  }
  // A host global that owns its object. It takes only a live object of
  // class T (or a descendant) that the script owns, which then passes to the
  // host; the object it held before stays alive until the program ends.
  // Assigning the object it already holds changes nothing.
  template <class T>
  void OwningVariable(const std::string& Name, std::unique_ptr<T>& Global,
                      unsigned Scope = kScopeMacro) {
    TScriptRegistry* reg = &reg_;
    AddVariable(
        Name, [reg, &Global] { return reg->WrapObject(Global.get()); },
        [reg, &Global, Name](const TScriptValue& v) {
          T* obj = ObjectForGlobal<T>(*reg, Name, v);
          if (obj == Global.get()) return;
          std::unique_ptr<T> taken = TakeFromScript(obj, Name);
          RetireGlobalObject(std::shared_ptr<void>(std::move(Global)));
          Global = std::move(taken);
        },
        Scope);
  }
  // The object a script assigns to an object global: nil, another class or
  // a value that is no object is a script error.
  template <class T>
  static T* ObjectForGlobal(TScriptRegistry& Reg, const std::string& Name,
                            const TScriptValue& V) {
    T* obj = nullptr;
    if (V.Kind() == TScriptValueKind::Object) {
      try {
        obj = Reg.UnwrapObject<T>(V);
      } catch (const EScriptError&) {
        obj = nullptr;
      }
    }
    if (!obj)
      throw EScriptError(Name + " takes only a live object of its own class", 0, 0,
                         "EInvalidCast");
    return obj;
  }
  void AddVariable(const std::string& Name, std::function<TScriptValue()> Get,
                   std::function<void(const TScriptValue&)> Set, unsigned Scope = kScopeMacro);

  // --- constants, event types, record kinds ------------------------------
  void Constant(const std::string& Name, const TScriptValue& Value);
  void EventType(const std::string& Name, std::vector<TScriptParam> Params,
                 TScriptType Result = TScriptType::Void);
  // The record creator: a routine named after the record returning a new
  // zeroed wrapped record of the kind.
  void RecordCreator(const std::string& RecordName, const std::string& KindName);

private:
  template <class F>
  static TScriptEntry MakeEntry(F f) {
    if constexpr (std::is_member_function_pointer_v<F>)
      return bind::Fn<F>::Method(f);
    else
      return bind::SelfRoutine(+f);
  }
  std::string Signature(const std::vector<TScriptParam>& Params, TScriptType Result);

  TScriptRegistry& reg_;
  TBindingCounts counts_;
  int next_ = 0;
  std::map<std::string, std::string> signatures_;
};

// The record kinds shared by the units: registered once with their fields.
TScriptRecordType& VektorRecordType(TScriptRegistry& Reg);
TScriptRecordType& PolarRecordType(TScriptRegistry& Reg);

// The property value of a host field or getter given by reference to a
// record: a new wrapped copy.
template <class R>
TScriptValue RecordCopy(TScriptRegistry& Reg, const R& Rec) {
  return Reg.WrapRecord(Rec);
}

}  // namespace kl

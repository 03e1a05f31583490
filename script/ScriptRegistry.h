// The registry of host names that scripts see: classes with their methods
// and properties, routines, variables, constants, event types and record
// kinds; and the wrapping of host objects and records into script values.
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>
#include "script/ScriptValue.h"

namespace kl {

class TScriptRegistry;

// Which engines see a registered name: an engine sees an entry when its
// scope mask and the entry's scope share a bit. Document expressions see
// only side-effect-free names; macros see everything.
constexpr unsigned kScopeExpression = 1;
constexpr unsigned kScopeMacro = 2;
constexpr unsigned kScopeAll = kScopeExpression | kScopeMacro;

// Declared parameter and result types; arguments are converted to them
// before a host entry runs.
enum class TScriptType {
  Any,  // passed unchanged (OleVariant)
  Integer,
  Cardinal,
  Word,
  SmallInt,
  Boolean,
  Extended,
  Double,
  String,
  Pointer,
  Object,  // a host object; Null, empty, numbers and strings give nil
  Record,  // a wrapped record (IDispatch)
  Event,   // a routine reference (a handler written in the script)
  Void
};

struct TScriptParam {
  TScriptType Type = TScriptType::Any;
  bool IsVar = false;
};

enum class TCallKind {
  Routine,      // the arguments
  Method,       // the object, then the arguments
  ClassMethod,  // the class reference, then the arguments
  Constructor,  // the class reference and the arguments; result: the new object
  RawArgs       // the object, the count, the arguments last first, a result
};

// One call into the host. Args hold the script's arguments converted to the
// declared types (in reverse order for RawArgs); an entry may change an
// argument of a var parameter and the engine writes it back.
struct TScriptCall {
  void* Self = nullptr;                  // Method/RawArgs: the object, as the owner class
  const TScriptClass* Class = nullptr;   // ClassMethod/Constructor: the class named in the script
  std::vector<TScriptValue> Args;
  TScriptValue Result;
  TScriptRegistry* Registry = nullptr;

  template <class T>
  T* SelfAs() const {
    return static_cast<T*>(Self);
  }
  int ArgCount() const { return static_cast<int>(Args.size()); }
};

using TScriptEntry = std::function<void(TScriptCall&)>;

struct TScriptMethod {
  std::string Name;
  TCallKind Kind = TCallKind::Routine;
  TScriptEntry Entry;
  std::vector<TScriptParam> Params;
  TScriptType ResultType = TScriptType::Void;
  std::string SignatureType;  // the signature's type name, kept for reference
  const TScriptClass* Owner = nullptr;
  unsigned Scope = kScopeAll;
};

// A property; the getter gets the index in Args (indexed properties), the
// setter gets the new value first and the index second.
struct TScriptProperty {
  std::string Name;
  TScriptEntry Getter;
  TScriptEntry Setter;  // empty: read-only
  int IndexCount = 0;
  bool IsDefault = false;
  TScriptType Type = TScriptType::Any;
  const TScriptClass* Owner = nullptr;
  unsigned Scope = kScopeAll;
};

class TScriptClass {
public:
  std::string Name;
  const TScriptClass* Parent = nullptr;
  bool Registered = false;  // known through a class registration (not just mentioned)
  // Turns a pointer to this class into a pointer to its parent class.
  std::function<void*(void*)> ToParent;
  // Frees an object of this class (Free from a script).
  std::function<void(void*)> Destroy;
  // An identity of a live object taken when it is wrapped (e.g. its object
  // id), and the question whether the object with that identity still
  // exists (e.g. through the object id map). The object pointer they get is
  // a pointer to this class; IsAlive must not read through it.
  std::function<Int64(void*)> IdOf;
  std::function<bool(void*, Int64)> IsAlive;
  // Makes a new object of this class for virtual constructors.
  std::function<void*()> Factory;

  const TScriptMethod* FindMethod(const std::string& key, unsigned scope) const;
  const TScriptProperty* FindProperty(const std::string& key, unsigned scope) const;
  const TScriptProperty* DefaultProperty(unsigned scope) const;
  bool InheritsFrom(const TScriptClass* other) const;

private:
  friend class TScriptRegistry;
  std::unordered_map<std::string, TScriptMethod> methods_;
  std::unordered_map<std::string, TScriptProperty> properties_;
  const TScriptProperty* default_ = nullptr;
};

// The script value of one host object; all values of the same object share
// it. A handle whose object was freed answers with a script error.
class TScriptObjectHandle {
public:
  TScriptObjectHandle(TScriptRegistry* reg, void* obj, const TScriptClass* cls);
  ~TScriptObjectHandle();
  void* Object() const { return object_; }
  const TScriptClass* Class() const { return class_; }
  TScriptRegistry* Registry() const { return registry_; }
  bool Alive() const;
  void MarkFreed() { freed_ = true; }
  // The object as a pointer to the given class (walks the parent chain);
  // raises when it is no such object or freed.
  void* As(const TScriptClass* cls) const;

private:
  TScriptRegistry* registry_;
  void* object_;
  const TScriptClass* class_;
  Int64 id_ = 0;
  bool freed_ = false;
};

struct TScriptRecordField {
  std::string Name;
  std::function<TScriptValue(const void*)> Get;
  std::function<void(void*, const TScriptValue&)> Set;
};

class TScriptRecord;

class TScriptRecordType {
public:
  std::string Name;
  std::vector<TScriptRecordField> Fields;
  std::function<std::shared_ptr<TScriptRecord>()> Create;  // a zeroed record
  std::type_index Type = typeid(void);

  const TScriptRecordField* FindField(const std::string& name) const;
  // Adds a read/write field bound to a member of the record R.
  template <class R, class F>
  TScriptRecordType& Field(const std::string& name, F R::*member, TScriptRegistry& reg);
};

// A wrapped record: a reference-counted copy that scripts share.
class TScriptRecord {
public:
  explicit TScriptRecord(const TScriptRecordType* type) : type_(type) {}
  virtual ~TScriptRecord() = default;
  const TScriptRecordType* Type() const { return type_; }
  virtual void* Data() = 0;
  virtual const void* Data() const = 0;

private:
  const TScriptRecordType* type_;
};

template <class R>
class TScriptRecordOf : public TScriptRecord {
public:
  explicit TScriptRecordOf(const TScriptRecordType* type, const R& v = R{})
      : TScriptRecord(type), Value(v) {}
  void* Data() override { return &Value; }
  const void* Data() const override { return &Value; }
  R Value;
};

struct TScriptVariable {
  std::string Name;
  std::function<TScriptValue()> Get;
  std::function<void(const TScriptValue&)> Set;
  unsigned Scope = kScopeAll;
};

struct TScriptConstant {
  std::string Name;
  TScriptValue Value;
  unsigned Scope = kScopeAll;
};

struct TScriptEventType {
  std::string Name;
  std::vector<TScriptParam> Params;
  TScriptType ResultType = TScriptType::Void;
};

// Upper-case key of a name (ASCII; script names are case-insensitive).
std::string ScriptKey(const std::string& name);

class TScriptRegistry {
public:
  TScriptRegistry() = default;
  TScriptRegistry(const TScriptRegistry&) = delete;
  TScriptRegistry& operator=(const TScriptRegistry&) = delete;

  // Classes. T is the host class, P its registered parent (void for a root).
  template <class T, class P = void>
  TScriptClass& RegisterClass(const std::string& name);
  // The entry of a class name, created on first mention (methods may be
  // registered before the class itself).
  TScriptClass& ClassEntry(const std::string& name);
  const TScriptClass* FindClass(const std::string& name, unsigned scope = kScopeAll) const;
  const TScriptClass* ClassOfType(const std::type_index& t) const;

  // Each returns false and keeps the first when the name is already
  // registered for the owner.
  bool RegisterRoutine(const std::string& name, TScriptEntry entry,
                       std::vector<TScriptParam> params = {},
                       TScriptType result = TScriptType::Any, unsigned scope = kScopeAll,
                       const std::string& signature = "");
  bool RegisterMethod(const std::string& owner, const std::string& name, TCallKind kind,
                      TScriptEntry entry, std::vector<TScriptParam> params = {},
                      TScriptType result = TScriptType::Any, unsigned scope = kScopeAll,
                      const std::string& signature = "");
  bool RegisterProperty(const std::string& owner, const std::string& name, TScriptEntry getter,
                        TScriptEntry setter, int indexCount = 0, bool isDefault = false,
                        TScriptType type = TScriptType::Any, unsigned scope = kScopeAll);
  bool RegisterVariable(const std::string& name, std::function<TScriptValue()> getter,
                        std::function<void(const TScriptValue&)> setter,
                        unsigned scope = kScopeAll);
  bool RegisterConstant(const std::string& name, const TScriptValue& value,
                        unsigned scope = kScopeAll);
  bool RegisterEventType(const std::string& name, std::vector<TScriptParam> params,
                         TScriptType result = TScriptType::Void);
  // A record kind R with its fields; a second registration of the same
  // record kind returns the first.
  template <class R>
  TScriptRecordType& RegisterRecordType(const std::string& name);
  // A routine of the record's name, without parameters, returning a new
  // zeroed record.
  bool RegisterRecordCreator(const std::string& recordName, unsigned scope = kScopeAll);

  const TScriptMethod* FindRoutine(const std::string& key, unsigned scope) const;
  const TScriptVariable* FindVariable(const std::string& key, unsigned scope) const;
  const TScriptConstant* FindConstant(const std::string& key, unsigned scope) const;
  const TScriptEventType* FindEventType(const std::string& name) const;
  const TScriptRecordType* FindRecordType(const std::string& name) const;
  const TScriptRecordType* RecordTypeOf(const std::type_index& t) const;
  // Changes with every registration (engines cache lookups against it).
  unsigned Generation() const { return generation_; }

  // Objects. Wrapping keeps identity: one object, one handle.
  template <class T>
  TScriptValue WrapObject(T* obj);
  TScriptValue WrapRaw(void* obj, const TScriptClass* cls);
  // The object a script value stands for, as T*; nil for Null, empty,
  // numbers and strings; raises for an object of another class or a freed one.
  template <class T>
  T* UnwrapObject(const TScriptValue& v) const;
  // The host tells that an object is gone; its handle answers with an error.
  void ObjectFreed(const void* obj);

  // Records.
  template <class R>
  TScriptValue WrapRecord(const R& rec);
  // The record a value holds, or nullptr when it holds no object; raises
  // for an object that is no wrapped record or a record of another kind.
  template <class R>
  R* UnwrapRecord(const TScriptValue& v) const;
  TScriptValue NewRecord(const std::string& recordName) const;

  // Value conversions between host types and script values.
  template <class T>
  TScriptValue ToScript(const T& v);
  template <class T>
  T FromScript(const TScriptValue& v) const;

  // Converts an argument to a declared type.
  TScriptValue Convert(const TScriptValue& v, TScriptType type) const;

  void ForgetHandle(const void* obj, const TScriptObjectHandle* h);

private:
  const TScriptClass* RequireClass(const std::type_index& t, const char* what) const;
  void* RecordData(const TScriptValue& v, const std::type_index& t) const;

  std::map<std::string, std::unique_ptr<TScriptClass>> classes_;
  std::unordered_map<std::type_index, TScriptClass*> classByType_;
  std::unordered_map<std::string, TScriptMethod> routines_;
  std::unordered_map<std::string, TScriptVariable> variables_;
  std::unordered_map<std::string, TScriptConstant> constants_;
  std::unordered_map<std::string, TScriptEventType> eventTypes_;
  std::map<std::string, std::unique_ptr<TScriptRecordType>> recordTypes_;
  std::unordered_map<std::type_index, TScriptRecordType*> recordByType_;
  unsigned generation_ = 1;

  mutable std::recursive_mutex handlesLock_;
  std::unordered_map<const void*, std::weak_ptr<TScriptObjectHandle>> handles_;
};

// The one registry of the program.
TScriptRegistry& ScriptRegistry();

// The error raised when a value that is an object but no wrapped record is
// given where a record is expected.
[[noreturn]] void ScriptInterfaceCastError();

// ---------------------------------------------------------------------------

template <class T, class P>
TScriptClass& TScriptRegistry::RegisterClass(const std::string& name) {
  TScriptClass& c = ClassEntry(name);
  if (c.Registered) return c;
  c.Registered = true;
  ++generation_;
  classByType_[std::type_index(typeid(T))] = &c;
  if constexpr (!std::is_void_v<P>) {
    static_assert(std::is_base_of_v<P, T>, "the parent must be a base class");
    c.Parent = RequireClass(typeid(P), "parent class");
    c.ToParent = [](void* p) -> void* { return static_cast<P*>(static_cast<T*>(p)); };
  }
  if constexpr (std::is_destructible_v<T>) {
    c.Destroy = [](void* p) { delete static_cast<T*>(p); };
  }
  return c;
}

template <class T>
TScriptValue TScriptRegistry::WrapObject(T* obj) {
  if (!obj) return TScriptValue::Null();
  using U = std::remove_const_t<T>;
  U* o = const_cast<U*>(obj);
  if constexpr (std::is_polymorphic_v<U>) {
    auto it = classByType_.find(std::type_index(typeid(*o)));
    if (it != classByType_.end()) return WrapRaw(dynamic_cast<void*>(o), it->second);
  }
  return WrapRaw(static_cast<void*>(o), RequireClass(typeid(U), "class"));
}

template <class T>
T* TScriptRegistry::UnwrapObject(const TScriptValue& v) const {
  if (v.Kind() != TScriptValueKind::Object) return nullptr;
  return static_cast<T*>(v.ObjectHandle()->As(RequireClass(typeid(T), "class")));
}

template <class R>
TScriptRecordType& TScriptRegistry::RegisterRecordType(const std::string& name) {
  auto it = recordByType_.find(std::type_index(typeid(R)));
  if (it != recordByType_.end()) return *it->second;
  auto t = std::make_unique<TScriptRecordType>();
  t->Name = name;
  t->Type = typeid(R);
  TScriptRecordType* raw = t.get();
  t->Create = [raw]() { return std::make_shared<TScriptRecordOf<R>>(raw); };
  recordByType_[typeid(R)] = raw;
  recordTypes_[ScriptKey(name)] = std::move(t);
  ++generation_;
  return *raw;
}

template <class R>
TScriptValue TScriptRegistry::WrapRecord(const R& rec) {
  auto it = recordByType_.find(std::type_index(typeid(R)));
  if (it == recordByType_.end())
    throw EScriptError(std::string("Record type not registered: ") + typeid(R).name());
  return TScriptValue::Record(std::make_shared<TScriptRecordOf<R>>(it->second, rec));
}

template <class R>
R* TScriptRegistry::UnwrapRecord(const TScriptValue& v) const {
  return static_cast<R*>(RecordData(v, typeid(R)));
}

template <class T>
TScriptValue TScriptRegistry::ToScript(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return TScriptValue(v);
  } else if constexpr (std::is_enum_v<T>) {
    return TScriptValue(static_cast<int>(v));
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) >= 4 && std::is_unsigned_v<T>) {
      if (v > 0x7fffffff) return TScriptValue(static_cast<Extended>(v));
    }
    return TScriptValue(static_cast<int>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return TScriptValue(static_cast<Extended>(v));
  } else if constexpr (std::is_convertible_v<T, std::string>) {
    return TScriptValue(std::string(v));
  } else if constexpr (std::is_same_v<T, TScriptValue>) {
    return v;
  } else if constexpr (std::is_pointer_v<T>) {
    return WrapObject(v);
  } else {
    return WrapRecord(v);
  }
}

template <class T>
T TScriptRegistry::FromScript(const TScriptValue& v) const {
  if constexpr (std::is_same_v<T, bool>) {
    return v.AsBoolean();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(v.AsInteger());
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) >= 4 && std::is_unsigned_v<T>) return static_cast<T>(v.AsInt64());
    return static_cast<T>(v.AsInteger());
  } else if constexpr (std::is_floating_point_v<T>) {
    // Objects keep what scripts hand them and write it to documents, whose
    // readers take finite numbers only.
    const Extended r = v.AsReal();
    if (!std::isfinite(static_cast<T>(r))) ScriptRealNotHeld(r);
    return static_cast<T>(r);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.AsString();
  } else if constexpr (std::is_same_v<T, TScriptValue>) {
    return v;
  } else if constexpr (std::is_pointer_v<T>) {
    return UnwrapObject<std::remove_pointer_t<T>>(v);
  } else {
    const T* r = UnwrapRecord<T>(v);
    return r ? *r : T{};
  }
}

template <class R, class F>
TScriptRecordType& TScriptRecordType::Field(const std::string& name, F R::*member,
                                            TScriptRegistry& reg) {
  TScriptRegistry* r = &reg;
  Fields.push_back(TScriptRecordField{
      name,
      [r, member](const void* d) { return r->ToScript(static_cast<const R*>(d)->*member); },
      [r, member](void* d, const TScriptValue& v) {
        static_cast<R*>(d)->*member = r->FromScript<F>(v);
      }});
  return *this;
}

}  // namespace kl

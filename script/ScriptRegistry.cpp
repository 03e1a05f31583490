/*
 * Holds the tables through which scripts reach host routines, classes, variables, constants and
 * records, plus the handles that stand for host objects inside script values. Registration turns a
 * name into its ScriptKey, refuses a key already taken and raises generation_, which makes names
 * cached in the syntax tree resolve again. Routine, variable, constant and member lookups also
 * filter by a scope bit mask. A host object enters through WrapRaw, which records one current
 * handle per address in handles_; TScriptObjectHandle::As later checks that the object is alive
 * and walks its class chain to the pointer wanted.
 */
#include "script/ScriptRegistry.h"

namespace kl {

// Changes only the ASCII letters a to z, whatever the locale: "Wert_1" becomes "WERT_1", while a
// byte such as \xFC stays as it is. Two names are the same to the registry exactly when their keys
// are equal.
std::string ScriptKey(const std::string& name) {
  std::string k = name;
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

void ScriptInterfaceCastError() {
  // The \xFC escape ends at the 't' because that is no hex digit; a letter from a to f in its
  // place would be read as part of the escape.
  throw EScriptError("Schnittstelle nicht unterst\xFCtzt", 0, 0, "EIntfCastError");
}

// --- TScriptClass ----------------------------------------------------------

const TScriptMethod* TScriptClass::FindMethod(const std::string& key, unsigned scope) const {
  // Goes from the class to its ancestors, so the nearest match wins. An entry without a common
  // scope bit does not end the search: if the class has the method under scope 2 and its parent
  // under scope 1, a search with scope 1 finds the parent's. The key must already be in ScriptKey
  // form.
  for (const TScriptClass* c = this; c; c = c->Parent) {
    auto it = c->methods_.find(key);
    if (it != c->methods_.end() && (it->second.Scope & scope)) return &it->second;
  }
  return nullptr;
}

const TScriptProperty* TScriptClass::FindProperty(const std::string& key, unsigned scope) const {
  for (const TScriptClass* c = this; c; c = c->Parent) {
    auto it = c->properties_.find(key);
    if (it != c->properties_.end() && (it->second.Scope & scope)) return &it->second;
  }
  return nullptr;
}

// A default property hidden by its scope does not block an inherited one.
const TScriptProperty* TScriptClass::DefaultProperty(unsigned scope) const {
  for (const TScriptClass* c = this; c; c = c->Parent)
    if (c->default_ && (c->default_->Scope & scope)) return c->default_;
  return nullptr;
}

// A class counts as inheriting from itself; a null argument gives false.
bool TScriptClass::InheritsFrom(const TScriptClass* other) const {
  for (const TScriptClass* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// --- TScriptObjectHandle ---------------------------------------------------

TScriptObjectHandle::TScriptObjectHandle(TScriptRegistry* reg, void* obj, const TScriptClass* cls)
    : registry_(reg), object_(obj), class_(cls) {
  void* p = obj;
  // Takes the identity from the nearest class that has IdOf. ToParent converts the pointer at each
  // step, since a base part may lie at another address than the whole object, and each hook
  // expects a pointer to its own class. The object must still exist here.
  for (const TScriptClass* c = cls; c; c = c->Parent) {
    if (c->IdOf) {
      id_ = c->IdOf(p);
      break;
    }
    if (!c->ToParent) break;
    p = c->ToParent(p);
  }
}

TScriptObjectHandle::~TScriptObjectHandle() {
  // Runs when the last reference to the handle goes, and takes the entry for this address out of
  // handles_ unless a newer handle owns it.
  if (registry_) registry_->ForgetHandle(object_, this);
}

// The freed_ mark decides first, before any hook is called. After that the nearest class with
// IsAlive answers, given the id_ taken at construction so that another object at the same address
// can be told apart. Without such a hook the object counts as alive until it is marked.
bool TScriptObjectHandle::Alive() const {
  if (freed_) return false;
  void* p = object_;
  for (const TScriptClass* c = class_; c; c = c->Parent) {
    if (c->IsAlive) return c->IsAlive(p, id_);
    if (!c->ToParent) break;
    p = c->ToParent(p);
  }
  return true;
}

void* TScriptObjectHandle::As(const TScriptClass* cls) const {
  if (!Alive())
    throw EScriptError("Access to a freed object of class " + class_->Name, 0, 0,
                       "EAccessViolation");
  // Only upward conversion works: the walk starts at the class the object was wrapped as, so
  // asking for a descendant of it ends in the cast error.
  void* p = object_;
  for (const TScriptClass* c = class_; c; c = c->Parent) {
    if (c == cls) return p;
    if (!c->ToParent) break;
    p = c->ToParent(p);
  }
  throw EScriptError("Object of class " + class_->Name + " is no " + cls->Name, 0, 0,
                     "EInvalidCast");
}

// --- TScriptRecordType -----------------------------------------------------

const TScriptRecordField* TScriptRecordType::FindField(const std::string& name) const {
  // Both sides are compared as keys, so case does not matter; of two fields with equal keys the
  // first is returned.
  std::string key = ScriptKey(name);
  for (const auto& f : Fields)
    if (ScriptKey(f.Name) == key) return &f;
  return nullptr;
}

// --- TScriptRegistry -------------------------------------------------------

TScriptRegistry& ScriptRegistry() {
  // Built on the first call, which C++ makes thread-safe, so registrations running during static
  // initialisation already find it.
  static TScriptRegistry registry;
  return registry;
}

// Creates the entry on demand, so members can be registered before their class. It does not set
// Registered, and FindClass hides an entry until that is set. The reference stays valid as the
// table grows because the entry is held by unique_ptr.
TScriptClass& TScriptRegistry::ClassEntry(const std::string& name) {
  std::string key = ScriptKey(name);
  auto it = classes_.find(key);
  if (it != classes_.end()) return *it->second;
  auto c = std::make_unique<TScriptClass>();
  c->Name = name;
  TScriptClass& ref = *c;
  classes_[key] = std::move(c);
  ++generation_;
  return ref;
}

const TScriptClass* TScriptRegistry::FindClass(const std::string& name, unsigned) const {
  auto it = classes_.find(ScriptKey(name));
  if (it == classes_.end() || !it->second->Registered) return nullptr;
  return it->second.get();
}

const TScriptClass* TScriptRegistry::ClassOfType(const std::type_index& t) const {
  auto it = classByType_.find(t);
  return it == classByType_.end() ? nullptr : it->second;
}

const TScriptClass* TScriptRegistry::RequireClass(const std::type_index& t,
                                                  const char* what) const {
  const TScriptClass* c = ClassOfType(t);
  // t.name() is implementation-defined and may be a mangled name.
  if (!c) throw EScriptError(std::string("Unregistered ") + what + ": " + t.name());
  return c;
}

bool TScriptRegistry::RegisterRoutine(const std::string& name, TScriptEntry entry,
                                      std::vector<TScriptParam> params, TScriptType result,
                                      unsigned scope, const std::string& signature) {
  std::string key = ScriptKey(name);
  // The first registration wins; a duplicate changes nothing, not even generation_.
  if (routines_.count(key)) return false;
  TScriptMethod m;
  m.Name = name;
  m.Kind = TCallKind::Routine;
  m.Entry = std::move(entry);
  m.Params = std::move(params);
  m.ResultType = result;
  m.Scope = scope;
  m.SignatureType = signature;
  routines_.emplace(key, std::move(m));
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterMethod(const std::string& owner, const std::string& name,
                                     TCallKind kind, TScriptEntry entry,
                                     std::vector<TScriptParam> params, TScriptType result,
                                     unsigned scope, const std::string& signature) {
  TScriptClass& c = ClassEntry(owner);
  std::string key = ScriptKey(name);
  if (c.methods_.count(key)) return false;
  TScriptMethod m;
  m.Name = name;
  m.Kind = kind;
  m.Entry = std::move(entry);
  m.Params = std::move(params);
  m.ResultType = result;
  m.Scope = scope;
  m.SignatureType = signature;
  // Owner points at the heap entry from ClassEntry, which does not move when further classes are
  // added.
  m.Owner = &c;
  c.methods_.emplace(key, std::move(m));
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterProperty(const std::string& owner, const std::string& name,
                                       TScriptEntry getter, TScriptEntry setter, int indexCount,
                                       bool isDefault, TScriptType type, unsigned scope) {
  TScriptClass& c = ClassEntry(owner);
  std::string key = ScriptKey(name);
  if (c.properties_.count(key)) return false;
  // A second default property for the same class is refused as a whole, not stored as an ordinary
  // one. A default in a parent class does not count here.
  if (isDefault && c.default_) return false;
  TScriptProperty p;
  p.Name = name;
  p.Getter = std::move(getter);
  p.Setter = std::move(setter);
  p.IndexCount = indexCount;
  p.IsDefault = isDefault;
  p.Type = type;
  p.Owner = &c;
  p.Scope = scope;
  auto ins = c.properties_.emplace(key, std::move(p));
  // Must point at the stored element; p has been moved from.
  if (isDefault) c.default_ = &ins.first->second;
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterVariable(const std::string& name,
                                       std::function<TScriptValue()> getter,
                                       std::function<void(const TScriptValue&)> setter,
                                       unsigned scope) {
  std::string key = ScriptKey(name);
  if (variables_.count(key)) return false;
  variables_.emplace(key, TScriptVariable{name, std::move(getter), std::move(setter), scope});
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterConstant(const std::string& name, const TScriptValue& value,
                                       unsigned scope) {
  std::string key = ScriptKey(name);
  if (constants_.count(key)) return false;
  constants_.emplace(key, TScriptConstant{name, value, scope});
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterEventType(const std::string& name, std::vector<TScriptParam> params,
                                        TScriptType result) {
  std::string key = ScriptKey(name);
  if (eventTypes_.count(key)) return false;
  eventTypes_.emplace(key, TScriptEventType{name, std::move(params), result});
  ++generation_;
  return true;
}

bool TScriptRegistry::RegisterRecordCreator(const std::string& recordName, unsigned scope) {
  const TScriptRecordType* t = FindRecordType(recordName);
  if (!t) throw EScriptError("Record type not registered: " + recordName);
  // The lambda keeps the bare pointer t, so the record type must stay registered as long as the
  // routine can be called. Each call creates a new record. The result is false if a routine
  // already has this name.
  return RegisterRoutine(
      recordName, [t](TScriptCall& call) { call.Result = TScriptValue::Record(t->Create()); }, {},
      TScriptType::Record, scope);
}

// Expects a finished key, as FindVariable and FindConstant do; FindEventType and FindRecordType
// take the name as written and convert it themselves.
const TScriptMethod* TScriptRegistry::FindRoutine(const std::string& key, unsigned scope) const {
  auto it = routines_.find(key);
  if (it == routines_.end() || !(it->second.Scope & scope)) return nullptr;
  return &it->second;
}

const TScriptVariable* TScriptRegistry::FindVariable(const std::string& key,
                                                     unsigned scope) const {
  auto it = variables_.find(key);
  if (it == variables_.end() || !(it->second.Scope & scope)) return nullptr;
  return &it->second;
}

const TScriptConstant* TScriptRegistry::FindConstant(const std::string& key,
                                                     unsigned scope) const {
  auto it = constants_.find(key);
  if (it == constants_.end() || !(it->second.Scope & scope)) return nullptr;
  return &it->second;
}

const TScriptEventType* TScriptRegistry::FindEventType(const std::string& name) const {
  auto it = eventTypes_.find(ScriptKey(name));
  return it == eventTypes_.end() ? nullptr : &it->second;
}

const TScriptRecordType* TScriptRegistry::FindRecordType(const std::string& name) const {
  auto it = recordTypes_.find(ScriptKey(name));
  return it == recordTypes_.end() ? nullptr : it->second.get();
}

const TScriptRecordType* TScriptRegistry::RecordTypeOf(const std::type_index& t) const {
  auto it = recordByType_.find(t);
  return it == recordByType_.end() ? nullptr : it->second;
}

TScriptValue TScriptRegistry::NewRecord(const std::string& recordName) const {
  const TScriptRecordType* t = FindRecordType(recordName);
  if (!t) throw EScriptError("Record type not registered: " + recordName);
  return TScriptValue::Record(t->Create());
}

void* TScriptRegistry::RecordData(const TScriptValue& v, const std::type_index& t) const {
  switch (v.Kind()) {
    case TScriptValueKind::Record: {
      auto r = v.RecordRef();
      // The type must match exactly, since the caller will treat the raw data as type t. The
      // pointer returned leads into the record and is usable only while something still holds that
      // record.
      if (r->Type()->Type != t)
        throw EScriptError("Record of type " + r->Type()->Name + " given where another is expected",
                           0, 0, "EIntfCastError");
      return r->Data();
    }
    case TScriptValueKind::Object:
    case TScriptValueKind::Class:
    case TScriptValueKind::Routine:
      ScriptInterfaceCastError();
    default:
      // Remaining kinds give nullptr instead of an error, so the caller must be ready for it.
      return nullptr;
  }
}

TScriptValue TScriptRegistry::WrapRaw(void* obj, const TScriptClass* cls) {
  if (!obj) return TScriptValue::Null();
  // Held from lookup to storing, so two threads wrapping the same object end up with the same
  // handle. The mutex has to be recursive: if h below turns out to be the last reference, its
  // destructor calls ForgetHandle, which locks again.
  std::lock_guard<std::recursive_mutex> lock(handlesLock_);
  auto it = handles_.find(obj);
  if (it != handles_.end()) {
    auto h = it->second.lock();
    // A different class at the same address is a new object in old memory.
    if (h && h->Class() == cls && h->Alive()) return TScriptValue::Object(h);
  }
  auto h = std::make_shared<TScriptObjectHandle>(this, obj, cls);
  // Replaces an expired or outdated entry. Script values may still hold the old handle; it just is
  // no longer the one found for this address.
  handles_[obj] = h;
  return TScriptValue::Object(h);
}

void TScriptRegistry::ObjectFreed(const void* obj) {
  std::lock_guard<std::recursive_mutex> lock(handlesLock_);
  auto it = handles_.find(obj);
  if (it == handles_.end()) return;
  // Values that still hold the handle now get the access error from As instead of a stale pointer.
  if (auto h = it->second.lock()) h->MarkFreed();
  handles_.erase(it);
}

void TScriptRegistry::ForgetHandle(const void* obj, const TScriptObjectHandle* h) {
  std::lock_guard<std::recursive_mutex> lock(handlesLock_);
  auto it = handles_.find(obj);
  if (it == handles_.end()) return;
  auto cur = it->second.lock();
  // Called from a handle's destructor, the weak reference has normally expired and cur is empty.
  // If WrapRaw has since stored a new handle for the address, cur is that one and must stay.
  if (!cur || cur.get() == h) handles_.erase(it);
}

TScriptValue TScriptRegistry::Convert(const TScriptValue& v, TScriptType type) const {
  using K = TScriptValueKind;
  switch (type) {
    case TScriptType::Any:
    case TScriptType::Void:
    case TScriptType::Event:
      return v;
    case TScriptType::Integer:
    case TScriptType::SmallInt:
    case TScriptType::Word:
      // SmallInt and Word are not narrowed to 16 bits here: 70000 stays 70000.
      return TScriptValue(static_cast<int>(v.AsInteger()));
    case TScriptType::Cardinal:
    case TScriptType::Pointer: {
      Int64 i = v.AsInt64();
      // Values that fit a signed 32-bit integer stay integers, including negative ones; larger
      // ones become real numbers, so 4294967295 keeps its value instead of turning into -1.
      if (i >= -2147483648LL && i <= 2147483647LL) return TScriptValue(static_cast<int>(i));
      return TScriptValue(static_cast<Extended>(i));
    }
    case TScriptType::Boolean:
      return TScriptValue(v.AsBoolean());
    case TScriptType::Extended:
    case TScriptType::Double:
      return TScriptValue(v.AsReal());
    case TScriptType::String:
      return TScriptValue(v.AsString());
    case TScriptType::Object:
      if (v.Kind() == K::Object) return v;
      // A value of another kind silently becomes Null, whereas the Record case below raises an
      // error for an object or class.
      return TScriptValue::Null();
    case TScriptType::Record:
      if (v.Kind() == K::Record) return v;
      if (v.Kind() == K::Object || v.Kind() == K::Class) ScriptInterfaceCastError();
      return TScriptValue();
  }
  // Reached only for a type the switch does not name; the value passes unchanged.
  return v;
}

}  // namespace kl

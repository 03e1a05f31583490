// Persistent objects and the registry of streamable classes, keyed by the
// exact class name that files store.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/Types.h"

namespace kl {

// Told with the object's address when an object without an object id is
// destroyed, so that script handles to it can answer with an error instead of
// reaching freed memory. Nothing is installed by default; it is set once at
// start-up, before any worker thread runs.
using TObjectDestroyedHook = void (*)(const void* Obj);
void SetObjectDestroyedHook(TObjectDestroyedHook Hook);
void NotifyObjectDestroyed(const void* Obj);

class TPersistent {
public:
  virtual ~TPersistent();
  // The stored class name ("TKontur", ...); every streamable class overrides it.
  virtual std::string ClassName() const { return "TPersistent"; }
  // Copies Source into this object; the default asks Source.AssignTo and
  // raises "Cannot assign a <Source> to a <this>" when nobody knows how.
  virtual void Assign(const TPersistent* Source);

protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

using TClassFactory = std::function<std::unique_ptr<TPersistent>()>;

// Registers (or replaces) the factory for a class name. Names compare exactly.
void RegisterClass(const std::string& name, TClassFactory factory);
void UnregisterClass(const std::string& name);
bool IsClassRegistered(const std::string& name);
// Creates a new object of the named class; raises EClassNotFound
// ("Class <name> not found").
std::unique_ptr<TPersistent> CreateClass(const std::string& name);

// Creates the named class and checks that it is a T; raises EClassNotFound
// when the class is unknown or of the wrong kind.
template <class T>
std::unique_ptr<T> CreateClassAs(const std::string& name) {
  auto p = CreateClass(name);
  if (auto* t = dynamic_cast<T*>(p.get())) {
    p.release();
    return std::unique_ptr<T>(t);
  }
  throw EClassNotFound("Class " + name + " is not of the expected kind");
}

}  // namespace kl

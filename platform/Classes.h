// Persistent objects and the registry of streamable classes, keyed by the
// exact class name that files store.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/Types.h"

namespace kl {

class TPersistent {
public:
  virtual ~TPersistent() = default;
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

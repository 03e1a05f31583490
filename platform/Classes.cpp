#include "platform/Classes.h"

#include <atomic>
#include <map>
#include <mutex>

namespace kl {

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, TClassFactory> factories;
};

// Created on first use: registration happens explicitly at start-up.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

[[noreturn]] void AssignError(const TPersistent* source, const TPersistent* dest) {
  const std::string src = source ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + src + " to a " + dest->ClassName());
}

std::atomic<TObjectDestroyedHook> DestroyedHook{nullptr};

}  // namespace

void SetObjectDestroyedHook(TObjectDestroyedHook Hook) { DestroyedHook.store(Hook); }

void NotifyObjectDestroyed(const void* Obj) {
  if (TObjectDestroyedHook h = DestroyedHook.load(std::memory_order_relaxed)) h(Obj);
}

TPersistent::~TPersistent() { NotifyObjectDestroyed(this); }

void TPersistent::Assign(const TPersistent* Source) {
  if (!Source) AssignError(nullptr, this);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const { AssignError(this, Dest); }

void RegisterClass(const std::string& name, TClassFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.factories[name] = std::move(factory);
}

void UnregisterClass(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.factories.erase(name);
}

bool IsClassRegistered(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.factories.count(name) != 0;
}

std::unique_ptr<TPersistent> CreateClass(const std::string& name) {
  TClassFactory f;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.factories.find(name);
    if (it != r.factories.end()) f = it->second;
  }
  // The factory runs outside the lock: constructors may look up classes too.
  if (!f) throw EClassNotFound("Class " + name + " not found");
  auto p = f();
  if (!p) throw EClassNotFound("Class " + name + " not found");
  return p;
}

}  // namespace kl

// The program body shared by the editions: the single-instance check, the
// start-up sequence of the subsystems and the long-lived objects, the event
// loop and the shut-down in the reverse order.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kl {

class TGlobalStore;
class TKelmDoc;

struct TEdition {
  // The program's name without extension ("Kelmora", "KL_Pro").
  std::string ProgramName;
  // The mark the about box shows ("" or "Pro").
  std::string Mark;
  // The edition's own registrations, run last among the start-up steps.
  std::function<void()> RegisterExtras;
};

// The edition the running program was started as.
const TEdition& CurrentEdition();

// The start-up document, published for the scripts that read or replace it;
// none before start-up and after shut-down.
extern TKelmDoc* StartupKelmDoc;

// Every subsystem and object of the program, set up in the order of the
// units by Start and taken down by Stop. When $KELMORA_STARTUP_LOG names a
// file, each step appends one line to it.
class TApplicationShell {
public:
  explicit TApplicationShell(TEdition Edition);
  ~TApplicationShell();
  TApplicationShell(const TApplicationShell&) = delete;
  TApplicationShell& operator=(const TApplicationShell&) = delete;

  // The unit start-ups, the GUI hooks, the title and the objects.
  void Start();
  // Writes the settings back and stops the worker, destroys the objects
  // last-created-first and then releases the subsystems. Idempotent.
  void Stop();

  TGlobalStore* GlobalStore() const { return FGlobalStore; }

private:
  void Step(const std::string& Name);
  void CreateObjects();
  // Keeps Object as one of the program's objects, destroyed by Stop in the
  // reverse order of creation; Done runs just before it goes.
  template <class T>
  T* Own(const std::string& Name, std::unique_ptr<T> Object, std::function<void()> Done = {}) {
    T* raw = Object.get();
    FObjects.push_back({Name, std::shared_ptr<T>(std::move(Object)), std::move(Done)});
    return raw;
  }
  // A step that owns no object of its own, only its shut-down.
  void Own(const std::string& Name, std::function<void()> Done) {
    FObjects.push_back({Name, nullptr, std::move(Done)});
  }

  struct TOwned {
    std::string Name;
    std::shared_ptr<void> Object;
    std::function<void()> Done;
  };

  TEdition FEdition;
  bool FStarted = false;
  std::vector<TOwned> FObjects;
  TGlobalStore* FGlobalStore = nullptr;
};

// The whole program: QApplication, single-instance check, Start, loop, Stop.
int RunApplication(int argc, char** argv, const TEdition& Edition);

}  // namespace kl

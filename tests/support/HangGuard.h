// Guards test code that would never return if the fault it tests came back
// (a script that does not end, run on the thread that has to run it): past
// a generous bound the test program ends with a failure that names the
// code, so that CTest counts the test failed and goes on with the others.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kl::test {

class THangGuard {
public:
  explicit THangGuard(std::string What, std::chrono::seconds Bound = std::chrono::seconds(120))
      : FWhat(std::move(What)), FWatch([this, Bound] {
          std::unique_lock<std::mutex> L(FLock);
          if (FDone.wait_for(L, Bound, [this] { return FEnded; })) return;
          std::fprintf(stderr, "Failure: %s did not end within %lld s\n", FWhat.c_str(),
                       static_cast<long long>(Bound.count()));
          std::fflush(stderr);
          std::_Exit(1);
        }) {}
  ~THangGuard() {
    {
      std::lock_guard<std::mutex> L(FLock);
      FEnded = true;
    }
    FDone.notify_all();
    FWatch.join();
  }
  THangGuard(const THangGuard&) = delete;
  THangGuard& operator=(const THangGuard&) = delete;

private:
  std::string FWhat;
  std::mutex FLock;
  std::condition_variable FDone;
  bool FEnded = false;
  std::thread FWatch;  // last: it starts when the rest is made
};

}  // namespace kl::test

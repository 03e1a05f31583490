// Runs test code on a thread with a small stack, where deep recursion that
// an 8 MB main stack would hide crashes at once.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>
#include <cstddef>
#include <exception>

namespace kl {

// Runs f on a thread of its own with a stack of the given size. An exception
// that leaves f is raised again in the calling test, which it fails; left in
// the thread it would end the whole test program.
template <class F>
void OnStackOf(std::size_t bytes, F f) {
  struct Job {
    F& Body;
    std::exception_ptr Error;
  } job{f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  auto body = [](void* p) -> void* {
    Job& j = *static_cast<Job*>(p);
    try {
      j.Body();
    } catch (...) {
      j.Error = std::current_exception();
    }
    return nullptr;
  };
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, body, &job), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  if (job.Error) std::rethrow_exception(job.Error);
}

}  // namespace kl

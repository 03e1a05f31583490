// Runs test code on a thread with a small stack, where deep recursion that
// an 8 MB main stack would hide crashes at once.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>
#include <cstddef>

namespace kl {

// Runs f on a thread of its own with a stack of the given size.
template <class F>
void OnStackOf(std::size_t bytes, F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  auto body = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, body, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace kl

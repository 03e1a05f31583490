// Cost per call of the intersection routines and the quartic solver; none of
// them allocates.
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include "geometry/Geobase.h"

using namespace kl;

// Counts heap allocations so that each benchmark can report them per call.
// The replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> gAllocs{0};

void* operator new(std::size_t N) {
  ++gAllocs;
  if (void* P = std::malloc(N ? N : 1)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace {

// Reports the allocations made inside the timed loop ("allocs" must be 0).
struct AllocCounter {
  benchmark::State& State;
  long Start = gAllocs.load();
  explicit AllocCounter(benchmark::State& S) : State(S) {}
  ~AllocCounter() {
    State.counters["allocs"] =
        benchmark::Counter(static_cast<double>(gAllocs.load() - Start), benchmark::Counter::kAvgIterations);
  }
};

void BM_Equ4G(benchmark::State& State) {
  AllocCounter Allocs(State);
  Extended X1, X2, X3, X4;
  Extended E = 24;
  for (auto _ : State) {
    benchmark::DoNotOptimize(E);
    benchmark::DoNotOptimize(Equ4G(1, -10, 35, -50, E, X1, X2, X3, X4));
    benchmark::DoNotOptimize(X1);
  }
}
BENCHMARK(BM_Equ4G);

void BM_X_GerGer(benchmark::State& State) {
  AllocCounter Allocs(State);
  Extended X, Y;
  Extended C = -2;
  for (auto _ : State) {
    benchmark::DoNotOptimize(C);
    benchmark::DoNotOptimize(X_GerGer(0.6L, 0.8L, C, -0.8L, 0.6L, 1, X, Y));
  }
}
BENCHMARK(BM_X_GerGer);

void BM_X_KrsKrs(benchmark::State& State) {
  AllocCounter Allocs(State);
  Extended X1, Y1, X2, Y2;
  Extended R = 5;
  for (auto _ : State) {
    benchmark::DoNotOptimize(R);
    benchmark::DoNotOptimize(X_KrsKrs(0, 0, R, 8, 1, 5, X1, Y1, X2, Y2));
  }
}
BENCHMARK(BM_X_KrsKrs);

void BM_Schnitt_SS(benchmark::State& State) {
  AllocCounter Allocs(State);
  TVektor S;
  Integer N;
  TVektor A1 = Vektor(0, 0), A2 = Vektor(10, 1), B1 = Vektor(5, -5), B2 = Vektor(4, 5);
  for (auto _ : State) {
    benchmark::DoNotOptimize(A1);
    benchmark::DoNotOptimize(Schnitt_SS(A1, A2, B1, B2, 0.001L, S, N));
  }
}
BENCHMARK(BM_Schnitt_SS);

void BM_Schnitt_SB(benchmark::State& State) {
  AllocCounter Allocs(State);
  TVektor S1, S2;
  Integer N;
  TVektor L1 = Vektor(-20, 3), L2 = Vektor(20, 4);
  for (auto _ : State) {
    benchmark::DoNotOptimize(L1);
    benchmark::DoNotOptimize(Schnitt_SB(L1, L2, Vektor(10, 0), Vektor(-10, 0), Vektor(0, 0), 10,
                                        Pi, 0.001L, S1, S2, N));
  }
}
BENCHMARK(BM_Schnitt_SB);

void BM_Schnitt_BB(benchmark::State& State) {
  AllocCounter Allocs(State);
  TVektor S1, S2;
  Integer N;
  TVektor M2 = Vektor(10, 0);
  for (auto _ : State) {
    benchmark::DoNotOptimize(M2);
    benchmark::DoNotOptimize(Schnitt_BB(Vektor(10, 0), Vektor(-10, 0), Vektor(20, 0), Vektor(0, 0),
                                        Vektor(0, 0), M2, 10, 10, Pi, Pi, 0.001L, S1, S2, N));
  }
}
BENCHMARK(BM_Schnitt_BB);

void BM_X_EllKrs(benchmark::State& State) {
  AllocCounter Allocs(State);
  Extended X[4], Y[4];
  Extended R = 2.5L;
  for (auto _ : State) {
    benchmark::DoNotOptimize(R);
    benchmark::DoNotOptimize(
        X_EllKrs(4, 2, 1, 1, R, X[0], Y[0], X[1], Y[1], X[2], Y[2], X[3], Y[3]));
  }
}
BENCHMARK(BM_X_EllKrs);

void BM_Schnitt_EB_Prim(benchmark::State& State) {
  AllocCounter Allocs(State);
  std::array<TVektor, 4> S;
  const TVektor M = Vektor(1, 2), A = Polar2Kart(3, 0.5L), B = Polar2Kart(1, 0.5L + Pi05);
  TVektor C = Vektor(1, 2);
  for (auto _ : State) {
    benchmark::DoNotOptimize(C);
    benchmark::DoNotOptimize(Schnitt_EB_Prim(M, A, B, C, 2, S));
  }
}
BENCHMARK(BM_Schnitt_EB_Prim);

}  // namespace

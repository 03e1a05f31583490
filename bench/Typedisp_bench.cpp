// A panel's display list of 10,000 objects: drawing it through the recording
// canvas, and picking in it, which must stay interactive (well below a
// millisecond per pick).
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "geometry/Realwrld.h"
#include "items/Typedisp.h"
#include "platform/RecordingCanvas.h"

using namespace kl;

namespace {

constexpr int kObjects = 10000;

// Lines, circles, drillings and arcs spread over a 2000 × 1000 panel.
void Fill(TDispList& List) {
  for (int i = 0; i < kObjects; ++i) {
    const Extended X = (i % 100) * 20, Y = (i / 100) * 10;
    switch (i % 4) {
      case 0:
        List.Append(std::make_unique<TDispLine>(0, clNavy, 0, Vektor(X, Y, 5), Vektor(X + 15, Y, 5),
                                                Vektor(X, Y), Vektor(X + 15, Y)));
        break;
      case 1:
        List.Append(std::make_unique<TDispCir>(0, -1, clNavy, 0, 0, 3, Vektor(X + 5, Y + 5)));
        break;
      case 2:
        List.Append(std::make_unique<TDispBohrung>(0, Vektor(X + 5, Y + 5), 10, 2.5L, 0, 180, -1,
                                                   true));
        break;
      default:
        List.Append(std::make_unique<TDispArc>(0, clNavy, 0, 0, Pi05, Vektor(X + 8, Y),
                                               Vektor(X, Y), Vektor(X + 8, Y), Vektor(X, Y)));
        break;
    }
  }
}

struct Scene {
  TRecordingCanvas Canvas{1600, 1000};
  TRealWorld World{false, true};
  TDispList List;
  Scene() {
    World.SetCanvas(&Canvas);
    World.SetScreenRect(TRect{0, 0, 1600, 1000});
    World.SetWorldLimits(TFRect{Vektor(0, 0), Vektor(2000, 1000)});
    Fill(List);
  }
};

void BM_DrawDisplayList(benchmark::State& State) {
  Scene S;
  for (auto _ : State) {
    S.Canvas.Clear();
    S.List.Draw(S.World);
    benchmark::DoNotOptimize(S.Canvas.Calls.size());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
  // Canvas calls per drawing: recording them is most of the time.
  State.counters["calls"] = static_cast<double>(S.Canvas.Calls.size());
}
BENCHMARK(BM_DrawDisplayList)->Unit(benchmark::kMillisecond);

void BM_PickOne(benchmark::State& State) {
  Scene S;
  const Extended Tolerance = PickTolerance(S.World);
  int i = 0;
  for (auto _ : State) {
    const TVektor P = Vektor((i * 37) % 2000, (i * 53) % 1000);
    benchmark::DoNotOptimize(S.List.PickOne(P, Tolerance));
    ++i;
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
}
BENCHMARK(BM_PickOne)->Unit(benchmark::kMillisecond);

}  // namespace

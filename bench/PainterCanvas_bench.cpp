// Painting a panel of 1,000 display objects through the Qt painter adapter
// into a full-HD backing image: a redraw must stay well under 50 ms.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <memory>
#include "editor/PainterCanvas.h"
#include "geometry/Realwrld.h"
#include "items/Typedisp.h"

using namespace kl;

namespace {

constexpr int kObjects = 1000;

// Lines, circles, drillings and arcs spread over a 2000 × 1000 panel.
void Fill(TDispList& List) {
  for (int i = 0; i < kObjects; ++i) {
    const Extended X = (i % 40) * 50, Y = (i / 40) * 40;
    switch (i % 4) {
      case 0:
        List.Append(std::make_unique<TDispLine>(0, clNavy, 0, Vektor(X, Y, 5), Vektor(X + 40, Y, 5),
                                                Vektor(X, Y), Vektor(X + 40, Y)));
        break;
      case 1:
        List.Append(std::make_unique<TDispCir>(0, -1, clNavy, 0, 0, 12, Vektor(X + 20, Y + 20)));
        break;
      case 2:
        List.Append(std::make_unique<TDispBohrung>(0, Vektor(X + 20, Y + 20), 10, 5.0L, 0, 180, -1,
                                                   true));
        break;
      default:
        List.Append(std::make_unique<TDispArc>(0, clNavy, 0, 0, Pi05, Vektor(X + 30, Y),
                                               Vektor(X, Y), Vektor(X + 30, Y), Vektor(X, Y)));
        break;
    }
  }
}

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "PainterCanvas_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

void BM_PaintThroughQtAdapter(benchmark::State& State) {
  App();
  TImageBitmap Image(1920, 1080);
  TRealWorld World{false, true};
  World.SetCanvas(Image.Canvas());
  World.SetScreenRect(TRect{0, 0, 1920, 1080});
  World.SetWorldLimits(TFRect{Vektor(0, 0), Vektor(2000, 1000)});
  TDispList List;
  Fill(List);
  for (auto _ : State) {
    TCanvas& C = *Image.Canvas();
    C.Brush = TBrush{12632256, bsSolid};
    C.FillRect(TRect{0, 0, 1920, 1080});
    List.Draw(World);
    benchmark::DoNotOptimize(Image.Image().constBits());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
}
BENCHMARK(BM_PaintThroughQtAdapter)->Unit(benchmark::kMillisecond);

}  // namespace

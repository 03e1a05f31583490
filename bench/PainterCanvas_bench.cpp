// Painting a panel of 1,000 display objects, and a document of 1,000 items,
// through the Qt painter adapter into a full-HD backing image: a redraw
// must stay well under 50 ms.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <memory>
#include "editor/PainterCanvas.h"
#include "geometry/Realwrld.h"
#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"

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

// A document of 1,000 items (lines and drillings on a 2000 x 1000 panel)
// drawn as the editor draws it: the backing image filled, then the
// document's own drawing through its viewport.
void BM_PaintDocumentOf1000Items(benchmark::State& State) {
  App();
  InitObjectIdMap();
  RegisterKonturClasses();
  InitItemSubsystem();
  KnownUnits = std::make_unique<TStringList>();
  {
    TKelmDoc Doc;
    Doc.ItemPanel()->Dim()->SetVektor(Vektor(2000, 1000, 19));
    Doc.BeginUpdate();
    for (int i = 0; i < kObjects; ++i) {
      const Double X = (i % 40) * 50 + 5, Y = (i / 40) * 40 + 5;
      if (i % 2 == 0) {
        auto L = std::make_unique<TItemLine>();
        L->P0()->SetRef(Vektor(X, Y, 0));
        L->P1()->SetRef(Vektor(X + 40, Y + 20, 0));
        Doc.AddItem(L.release());
      } else {
        auto D = NewItem<TItemBohrung>(nullptr);
        D->Pos()->PosX()->SetPosRef(0, X + 20, "");
        D->Pos()->PosY()->SetPosRef(0, Y + 20, "");
        D->Depth()->SetValue(10);
        Doc.AddItem(D.release());
      }
    }
    Doc.EndUpdate();
    TRealWorld& World = Doc.RealWorld();
    World.SetBackBuffer(std::make_unique<TImageBitmap>());
    World.SetScreenSize(1920, 1080);
    Doc.CalcScale();
    auto* Image = static_cast<TImageBitmap*>(World.BackBuffer());
    for (auto _ : State) {
      TCanvas& C = *Image->Canvas();
      C.Brush = TBrush{12632256, bsSolid};
      C.FillRect(TRect{0, 0, 1920, 1080});
      Doc.Draw(C, 1920, 1080);
      benchmark::DoNotOptimize(Image->Image().constBits());
    }
    State.counters["displayObjects"] = Doc.DispList().Count();
  }
  KnownUnits.reset();
  DoneItemSubsystem();
  State.SetItemsProcessed(State.iterations() * kObjects);
}
BENCHMARK(BM_PaintDocumentOf1000Items)->Unit(benchmark::kMillisecond);

}  // namespace

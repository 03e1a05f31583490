// Reading large R12 DXF drawings, generated with a fixed seed into a
// temporary folder: the document's DXF model reads a drawing of 100,000
// LINEs and 50,000 ARCs (about 20 MB); the picture reader of the geometry
// layer reads pictures of a tenth of and of the most elements it takes
// (MaxDxfPictureElements lines and arcs) into a contour, and refuses a
// picture whose blocks expand to a million lines.
//
// Panel imports of drawings with many names, 2,000 and 20,000 of them, each
// read by the document's DXF model and imported by both dialects as the
// editor does: blocks inserted once each at scale 2 (every insert reported,
// each with its own block name), and lines each on a layer of its own. Names
// are found without walking the tables and reports are tallied in constant
// time, so ten times the names take about ten times as long.
//
// Drawings of the panel and many drillings whose X is written as a valid
// number or as "nan", read by both readers and imported: a number that is
// not finite is told from its own text, so the two drawings read in about
// the same time and ten times the drillings take about ten times as long.
//
//   DxfRead_bench --write-dxf=PATH       only writes the drawing (for comparisons)
//   DxfRead_bench --write-picture=PATH   only writes the largest picture
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include "document/KlDxfImport.h"
#include "document/NvDXFUtils.h"
#include "geometry/BaseObjs.h"
#include "geometry/DxfDatei.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "items/Typeitem.h"
#include "tests/support/DxfDrawings.h"

using namespace kl;

namespace {

std::string MakePicture(int Count) {
  std::mt19937 Rng(20261214);
  std::uniform_real_distribution<double> Coord(-5000, 5000), Rad(1, 500), Ang(0, 360);
  std::string Out;
  Out.reserve(static_cast<std::size_t>(Count) * 160 + 1024);
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "HEADER");
  AppendDxfGroup(Out, 9, "$ACADVER");
  AppendDxfGroup(Out, 1, "AC1009");
  AppendDxfGroup(Out, 9, "$EXTMIN");
  AppendDxfReal(Out, 10, -5000);
  AppendDxfReal(Out, 20, -5000);
  AppendDxfReal(Out, 30, 0);
  AppendDxfGroup(Out, 9, "$EXTMAX");
  AppendDxfReal(Out, 10, 5000);
  AppendDxfReal(Out, 20, 5000);
  AppendDxfReal(Out, 30, 0);
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "ENTITIES");
  for (int I = 0; I < Count; ++I) {
    const bool Line = I % 3 != 2;
    AppendDxfGroup(Out, 0, Line ? "LINE" : "ARC");
    AppendDxfGroup(Out, 8, "CONTOUR_" + std::to_string(I % 7));
    AppendDxfGroup(Out, 62, std::to_string(1 + I % 9));
    AppendDxfReal(Out, 10, Coord(Rng));
    AppendDxfReal(Out, 20, Coord(Rng));
    AppendDxfReal(Out, 30, 0);
    if (Line) {
      AppendDxfReal(Out, 11, Coord(Rng));
      AppendDxfReal(Out, 21, Coord(Rng));
      AppendDxfReal(Out, 31, 0);
    } else {
      AppendDxfReal(Out, 40, Rad(Rng));
      AppendDxfReal(Out, 50, Ang(Rng));
      AppendDxfReal(Out, 51, Ang(Rng));
    }
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "EOF");
  return Out;
}

constexpr int DrawingEntities = 150000;
const int PictureEntities = static_cast<int>(MaxDxfPictureElements);

// A picture of a drilling head drawn to be expensive: a polyline of 996
// points in a block, placed ten times in the next block, four levels, and
// the last block placed ten times: a million lines if it were drawn.
std::string MakeExpandingPicture() {
  std::string Out;
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "BLOCKS");
  AppendDxfGroup(Out, 0, "BLOCK");
  AppendDxfGroup(Out, 2, "B0");
  AppendDxfGroup(Out, 0, "POLYLINE");
  for (int I = 0; I < 996; ++I) {
    AppendDxfGroup(Out, 0, "VERTEX");
    AppendDxfReal(Out, 10, I);
    AppendDxfReal(Out, 20, I % 2 * 5);
  }
  AppendDxfGroup(Out, 0, "SEQEND");
  AppendDxfGroup(Out, 0, "ENDBLK");
  for (int B = 1; B <= 3; ++B) {
    AppendDxfGroup(Out, 0, "BLOCK");
    AppendDxfGroup(Out, 2, "B" + std::to_string(B));
    for (int I = 0; I < 10; ++I) {
      AppendDxfGroup(Out, 0, "INSERT");
      AppendDxfGroup(Out, 2, "B" + std::to_string(B - 1));
      AppendDxfReal(Out, 20, I * 10);
    }
    AppendDxfGroup(Out, 0, "ENDBLK");
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "ENTITIES");
  AppendDxfGroup(Out, 0, "INSERT");
  AppendDxfGroup(Out, 2, "B3");
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "EOF");
  return Out;
}

void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream F(Path, std::ios::binary);
  F.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

void WritePicture(const std::string& Path, int Count) { WriteFile(Path, MakePicture(Count)); }

// The generated picture in a temporary folder of its own, removed again.
class TPictureFile {
public:
  explicit TPictureFile(const std::string& Data)
      : FDir(std::filesystem::temp_directory_path() / ("kl_dxfbench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FDir);
    Path = (FDir / "PICTURE.DXF").string();
    WriteFile(Path, Data);
  }
  ~TPictureFile() { std::filesystem::remove_all(FDir); }
  TPictureFile(const TPictureFile&) = delete;
  TPictureFile& operator=(const TPictureFile&) = delete;
  std::string Path;

private:
  std::filesystem::path FDir;
};

template <class Load>
void MeasureLoad(benchmark::State& State, const std::string& Data, Load&& LoadAndCount) {
  const TPictureFile Picture(Data);
  std::size_t Items = 0;
  for (auto _ : State) {
    Items = LoadAndCount(Picture.Path);
    benchmark::DoNotOptimize(Items);
  }
  State.counters["entities"] = static_cast<double>(Items);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(Picture.Path)));
}

// The largest picture the reader takes: read, and read and turned into a
// contour as a machine picture is; the contour also at a tenth of the size.
void BM_DxfLoadFromFile(benchmark::State& State) {
  MeasureLoad(State, MakePicture(PictureEntities), [](const std::string& Path) {
    TDxfFile F;
    F.LoadFromFile(Path);
    return F.Items().size();
  });
}
BENCHMARK(BM_DxfLoadFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadDxfKontur(benchmark::State& State) {
  MeasureLoad(State, MakePicture(static_cast<int>(State.range(0))), [](const std::string& Path) {
    return static_cast<std::size_t>(LoadDxfKontur(Path)->Size());
  });
}
BENCHMARK(BM_LoadDxfKontur)->Arg(PictureEntities / 10)->Arg(PictureEntities)->Unit(benchmark::kMillisecond);

// A picture whose blocks would expand to a million lines, refused.
void BM_DxfRefuseExpandingPicture(benchmark::State& State) {
  MeasureLoad(State, MakeExpandingPicture(), [](const std::string& Path) {
    try {
      LoadDxfKontur(Path);
    } catch (const EDxfFileError&) {
      return std::size_t(0);
    }
    std::fprintf(stderr, "the expanding picture was read\n");
    std::abort();
  });
}
BENCHMARK(BM_DxfRefuseExpandingPicture)->Unit(benchmark::kMillisecond);

void BM_NvDxfLoadFromFile(benchmark::State& State) {
  MeasureLoad(State, MakePicture(DrawingEntities), [](const std::string& Path) {
    nvdxf::TDxfFile F;
    F.LoadFromFile(Path);
    return static_cast<std::size_t>(F.Entities.Count());
  });
}
BENCHMARK(BM_NvDxfLoadFromFile)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------- many names

void StartItems() {
  static const bool Started = [] {
    InitObjectIdMap();
    RegisterKonturClasses();
    InitItemSubsystem();
    return true;
  }();
  (void)Started;
}

void MeasureModelRead(benchmark::State& State, const std::string& Data) {
  MeasureLoad(State, Data, [](const std::string& Path) {
    nvdxf::TDxfFile F;
    F.LoadFromFile(Path);
    return static_cast<std::size_t>(F.Entities.Count());
  });
}

// An import as the editor makes it: the dialect's loader reads the file and
// makes the panel, the reports go to a list as they go to the editor's box.
void MeasureImport(benchmark::State& State, const std::string& Data, int64_t Dialect) {
  StartItems();
  FDxfFactor = 1;
  std::vector<std::string> Lines;
  const nvdxf::TDxfReportHook OldHook = nvdxf::DxfReportHook;
  nvdxf::DxfReportHook = [&Lines](const std::string& Cls, const std::string& Msg) {
    Lines.push_back(Cls + ": " + Msg);
  };
  const TPictureFile File(Data);
  std::size_t Items = 0;
  for (auto _ : State) {
    Lines.clear();
    std::unique_ptr<TItemPlatte> P = Dialect == 0 ? nvdxf::TDxfPanelLoader1().Load(File.Path)
                                                  : nvdxf::TDxfPanelLoader2().Load(File.Path);
    Items = static_cast<std::size_t>(P->Elements().Count());
    benchmark::DoNotOptimize(Items);
  }
  nvdxf::DxfReportHook = OldHook;
  State.counters["items"] = static_cast<double>(Items);
  State.counters["report lines"] = static_cast<double>(Lines.size());
}

void BM_NvDxfReadScaledInserts(benchmark::State& State) {
  MeasureModelRead(State, ScaledInsertsDxf(static_cast<int>(State.range(0))));
}
BENCHMARK(BM_NvDxfReadScaledInserts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Range 0 is the dialect (0 or 1), range 1 the number of names.
void BM_DxfImportScaledInserts(benchmark::State& State) {
  MeasureImport(State, ScaledInsertsDxf(static_cast<int>(State.range(1))), State.range(0));
}
BENCHMARK(BM_DxfImportScaledInserts)
    ->ArgsProduct({{0, 1}, {2000, 20000}})
    ->Unit(benchmark::kMillisecond);

void BM_NvDxfReadLayers(benchmark::State& State) {
  MeasureModelRead(State, LayersDxf(static_cast<int>(State.range(0))));
}
BENCHMARK(BM_NvDxfReadLayers)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DxfImportLayers(benchmark::State& State) {
  MeasureImport(State, LayersDxf(static_cast<int>(State.range(1))), State.range(0));
}
BENCHMARK(BM_DxfImportLayers)->ArgsProduct({{0, 1}, {2000, 20000}})->Unit(benchmark::kMillisecond);

// ------------------------------------------- numbers that are no numbers

// Range 0: the drillings' X is 9.5 (0) or nan (1); range 1: how many.
std::string DrillingsOf(const benchmark::State& State) {
  return DrillingsDxf(static_cast<int>(State.range(1)), State.range(0) == 0 ? "9.5" : "nan");
}

// The picture reader, up to near the most elements it takes.
void BM_DxfReadDrillings(benchmark::State& State) {
  MeasureLoad(State, DrillingsOf(State), [](const std::string& Path) {
    TDxfFile F;
    F.LoadFromFile(Path);
    return F.Items().size();
  });
}
BENCHMARK(BM_DxfReadDrillings)->ArgsProduct({{0, 1}, {8000, 80000}})->Unit(benchmark::kMillisecond);

void BM_NvDxfReadDrillings(benchmark::State& State) { MeasureModelRead(State, DrillingsOf(State)); }
BENCHMARK(BM_NvDxfReadDrillings)->ArgsProduct({{0, 1}, {10000, 100000}})->Unit(benchmark::kMillisecond);

// Imported by the first dialect: every drilling of X nan is a report.
void BM_DxfImportDrillings(benchmark::State& State) { MeasureImport(State, DrillingsOf(State), 0); }
BENCHMARK(BM_DxfImportDrillings)->ArgsProduct({{0, 1}, {4000, 40000}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* Drawing = "--write-dxf=";
  const char* Picture = "--write-picture=";
  for (int I = 1; I < argc; ++I) {
    if (std::strncmp(argv[I], Drawing, std::strlen(Drawing)) == 0) {
      WritePicture(argv[I] + std::strlen(Drawing), DrawingEntities);
      return 0;
    }
    if (std::strncmp(argv[I], Picture, std::strlen(Picture)) == 0) {
      WritePicture(argv[I] + std::strlen(Picture), PictureEntities);
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

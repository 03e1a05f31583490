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

using namespace kl;

namespace {

void Group(std::string& Out, int Code, const std::string& Value) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "%3d", Code);
  Out += Buf;
  Out += "\r\n";
  Out += Value;
  Out += "\r\n";
}

void Real(std::string& Out, int Code, double V) {
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%.6f", V);
  Group(Out, Code, Buf);
}

std::string MakePicture(int Count) {
  std::mt19937 Rng(20261214);
  std::uniform_real_distribution<double> Coord(-5000, 5000), Rad(1, 500), Ang(0, 360);
  std::string Out;
  Out.reserve(static_cast<std::size_t>(Count) * 160 + 1024);
  Group(Out, 0, "SECTION");
  Group(Out, 2, "HEADER");
  Group(Out, 9, "$ACADVER");
  Group(Out, 1, "AC1009");
  Group(Out, 9, "$EXTMIN");
  Real(Out, 10, -5000);
  Real(Out, 20, -5000);
  Real(Out, 30, 0);
  Group(Out, 9, "$EXTMAX");
  Real(Out, 10, 5000);
  Real(Out, 20, 5000);
  Real(Out, 30, 0);
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "SECTION");
  Group(Out, 2, "ENTITIES");
  for (int I = 0; I < Count; ++I) {
    const bool Line = I % 3 != 2;
    Group(Out, 0, Line ? "LINE" : "ARC");
    Group(Out, 8, "CONTOUR_" + std::to_string(I % 7));
    Group(Out, 62, std::to_string(1 + I % 9));
    Real(Out, 10, Coord(Rng));
    Real(Out, 20, Coord(Rng));
    Real(Out, 30, 0);
    if (Line) {
      Real(Out, 11, Coord(Rng));
      Real(Out, 21, Coord(Rng));
      Real(Out, 31, 0);
    } else {
      Real(Out, 40, Rad(Rng));
      Real(Out, 50, Ang(Rng));
      Real(Out, 51, Ang(Rng));
    }
  }
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "EOF");
  return Out;
}

constexpr int DrawingEntities = 150000;
const int PictureEntities = static_cast<int>(MaxDxfPictureElements);

// A picture of a drilling head drawn to be expensive: a polyline of 996
// points in a block, placed ten times in the next block, four levels, and
// the last block placed ten times: a million lines if it were drawn.
std::string MakeExpandingPicture() {
  std::string Out;
  Group(Out, 0, "SECTION");
  Group(Out, 2, "BLOCKS");
  Group(Out, 0, "BLOCK");
  Group(Out, 2, "B0");
  Group(Out, 0, "POLYLINE");
  for (int I = 0; I < 996; ++I) {
    Group(Out, 0, "VERTEX");
    Real(Out, 10, I);
    Real(Out, 20, I % 2 * 5);
  }
  Group(Out, 0, "SEQEND");
  Group(Out, 0, "ENDBLK");
  for (int B = 1; B <= 3; ++B) {
    Group(Out, 0, "BLOCK");
    Group(Out, 2, "B" + std::to_string(B));
    for (int I = 0; I < 10; ++I) {
      Group(Out, 0, "INSERT");
      Group(Out, 2, "B" + std::to_string(B - 1));
      Real(Out, 20, I * 10);
    }
    Group(Out, 0, "ENDBLK");
  }
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "SECTION");
  Group(Out, 2, "ENTITIES");
  Group(Out, 0, "INSERT");
  Group(Out, 2, "B3");
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "EOF");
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

// The panel outline, 600 x 400 x 19, in the panel colour on the layer PL (a
// panel line in either dialect).
void Outline(std::string& Out) {
  Group(Out, 0, "POLYLINE");
  Group(Out, 8, "PL");
  Group(Out, 62, "7");
  Group(Out, 66, "1");
  Group(Out, 70, "1");
  Real(Out, 39, -19);
  for (const auto& [X, Y] : std::vector<std::pair<double, double>>{{0, 0}, {600, 0}, {600, 400}, {0, 400}}) {
    Group(Out, 0, "VERTEX");
    Group(Out, 8, "PL");
    Real(Out, 10, X);
    Real(Out, 20, Y);
  }
  Group(Out, 0, "SEQEND");
}

// N blocks B0, B1, ..., each inserted once at scale 2.
std::string MakeScaledInserts(int N) {
  std::string Out;
  Group(Out, 0, "SECTION");
  Group(Out, 2, "BLOCKS");
  for (int I = 0; I < N; ++I) {
    Group(Out, 0, "BLOCK");
    Group(Out, 2, "B" + std::to_string(I));
    Group(Out, 70, "0");
    Real(Out, 10, 0);
    Real(Out, 20, 0);
    Group(Out, 0, "CIRCLE");
    Group(Out, 62, "5");
    Real(Out, 10, 50);
    Real(Out, 20, 50);
    Real(Out, 39, -10);
    Real(Out, 40, 4);
    Group(Out, 0, "ENDBLK");
  }
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "SECTION");
  Group(Out, 2, "ENTITIES");
  Outline(Out);
  for (int I = 0; I < N; ++I) {
    Group(Out, 0, "INSERT");
    Group(Out, 2, "B" + std::to_string(I));
    Real(Out, 10, I % 500);
    Real(Out, 20, I / 500);
    Real(Out, 41, 2);
  }
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "EOF");
  return Out;
}

// N layers 15_L0, 15_L1, ... in the milling colour, a milled line drawn on
// each by its layer's colour.
std::string MakeLayers(int N) {
  std::string Out;
  Group(Out, 0, "SECTION");
  Group(Out, 2, "TABLES");
  Group(Out, 0, "TABLE");
  Group(Out, 2, "LAYER");
  Group(Out, 70, std::to_string(N));
  for (int I = 0; I < N; ++I) {
    Group(Out, 0, "LAYER");
    Group(Out, 2, "15_L" + std::to_string(I));
    Group(Out, 70, "0");
    Group(Out, 62, "1");
    Group(Out, 6, "CONTINUOUS");
  }
  Group(Out, 0, "ENDTAB");
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "SECTION");
  Group(Out, 2, "ENTITIES");
  Outline(Out);
  for (int I = 0; I < N; ++I) {
    Group(Out, 0, "LINE");
    Group(Out, 8, "15_L" + std::to_string(I));
    Real(Out, 10, 10 + I % 500);
    Real(Out, 20, 10 + I % 300);
    Real(Out, 11, 20 + I % 500);
    Real(Out, 21, 30 + I % 300);
    Real(Out, 39, -3);
  }
  Group(Out, 0, "ENDSEC");
  Group(Out, 0, "EOF");
  return Out;
}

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
void MeasureImport(benchmark::State& State, const std::string& Data) {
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
    std::unique_ptr<TItemPlatte> P = State.range(0) == 0 ? nvdxf::TDxfPanelLoader1().Load(File.Path)
                                                         : nvdxf::TDxfPanelLoader2().Load(File.Path);
    Items = static_cast<std::size_t>(P->Elements().Count());
    benchmark::DoNotOptimize(Items);
  }
  nvdxf::DxfReportHook = OldHook;
  State.counters["items"] = static_cast<double>(Items);
  State.counters["report lines"] = static_cast<double>(Lines.size());
}

void BM_NvDxfReadScaledInserts(benchmark::State& State) {
  MeasureModelRead(State, MakeScaledInserts(static_cast<int>(State.range(0))));
}
BENCHMARK(BM_NvDxfReadScaledInserts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Range 0 is the dialect (0 or 1), range 1 the number of names.
void BM_DxfImportScaledInserts(benchmark::State& State) {
  MeasureImport(State, MakeScaledInserts(static_cast<int>(State.range(1))));
}
BENCHMARK(BM_DxfImportScaledInserts)
    ->ArgsProduct({{0, 1}, {2000, 20000}})
    ->Unit(benchmark::kMillisecond);

void BM_NvDxfReadLayers(benchmark::State& State) {
  MeasureModelRead(State, MakeLayers(static_cast<int>(State.range(0))));
}
BENCHMARK(BM_NvDxfReadLayers)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DxfImportLayers(benchmark::State& State) {
  MeasureImport(State, MakeLayers(static_cast<int>(State.range(1))));
}
BENCHMARK(BM_DxfImportLayers)->ArgsProduct({{0, 1}, {2000, 20000}})->Unit(benchmark::kMillisecond);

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

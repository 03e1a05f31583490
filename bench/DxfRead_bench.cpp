// Reading large R12 DXF drawings, generated with a fixed seed into a
// temporary folder: the document's DXF model reads a drawing of 100,000
// LINEs and 50,000 ARCs (about 20 MB); the picture reader of the geometry
// layer reads the largest picture it takes (MaxDxfPictureElements lines and
// arcs) into a contour, and refuses a picture whose blocks expand to a
// million lines.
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
#include "document/NvDXFUtils.h"
#include "geometry/DxfDatei.h"
#include "geometry/Konturen.h"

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
// contour as a machine picture is.
void BM_DxfLoadFromFile(benchmark::State& State) {
  MeasureLoad(State, MakePicture(PictureEntities), [](const std::string& Path) {
    TDxfFile F;
    F.LoadFromFile(Path);
    return F.Items().size();
  });
}
BENCHMARK(BM_DxfLoadFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadDxfKontur(benchmark::State& State) {
  MeasureLoad(State, MakePicture(PictureEntities), [](const std::string& Path) {
    return static_cast<std::size_t>(LoadDxfKontur(Path)->Size());
  });
}
BENCHMARK(BM_LoadDxfKontur)->Unit(benchmark::kMillisecond);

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

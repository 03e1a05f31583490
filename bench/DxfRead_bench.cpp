// Reading a large R12 DXF picture: 100,000 LINEs and 50,000 ARCs (about
// 20 MB), generated with a fixed seed into a temporary folder, with the
// picture reader of the geometry layer and with the document's DXF model.
//
//   DxfRead_bench --write-dxf=PATH   only writes the file (for comparisons)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include "document/NvDXFUtils.h"
#include "geometry/DxfDatei.h"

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

std::string MakePicture() {
  std::mt19937 Rng(20261214);
  std::uniform_real_distribution<double> Coord(-5000, 5000), Rad(1, 500), Ang(0, 360);
  std::string Out;
  Out.reserve(24 << 20);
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
  for (int I = 0; I < 150000; ++I) {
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

void WritePicture(const std::string& Path) {
  const std::string Data = MakePicture();
  std::ofstream F(Path, std::ios::binary);
  F.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// The generated picture in a temporary folder of its own, removed again.
class TPictureFile {
public:
  TPictureFile()
      : FDir(std::filesystem::temp_directory_path() / ("kl_dxfbench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FDir);
    Path = (FDir / "PICTURE.DXF").string();
    WritePicture(Path);
  }
  ~TPictureFile() { std::filesystem::remove_all(FDir); }
  TPictureFile(const TPictureFile&) = delete;
  TPictureFile& operator=(const TPictureFile&) = delete;
  std::string Path;

private:
  std::filesystem::path FDir;
};

template <class Load>
void MeasureLoad(benchmark::State& State, Load&& LoadAndCount) {
  const TPictureFile Picture;
  std::size_t Items = 0;
  for (auto _ : State) {
    Items = LoadAndCount(Picture.Path);
    benchmark::DoNotOptimize(Items);
  }
  State.counters["entities"] = static_cast<double>(Items);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(Picture.Path)));
}

void BM_DxfLoadFromFile(benchmark::State& State) {
  MeasureLoad(State, [](const std::string& Path) {
    TDxfFile F;
    F.LoadFromFile(Path);
    return F.Items().size();
  });
}
BENCHMARK(BM_DxfLoadFromFile)->Unit(benchmark::kMillisecond);

void BM_NvDxfLoadFromFile(benchmark::State& State) {
  MeasureLoad(State, [](const std::string& Path) {
    nvdxf::TDxfFile F;
    F.LoadFromFile(Path);
    return static_cast<std::size_t>(F.Entities.Count());
  });
}
BENCHMARK(BM_NvDxfLoadFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* Flag = "--write-dxf=";
  for (int I = 1; I < argc; ++I)
    if (std::strncmp(argv[I], Flag, std::strlen(Flag)) == 0) {
      WritePicture(argv[I] + std::strlen(Flag));
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// DXF drawings with many names, which the import benchmarks time and the
// import tests check: blocks each inserted once at scale 2 (each insert a
// report of its own), lines each on a layer of its own, and drillings whose
// X is written as the caller says. Header-only: the benchmarks include it as
// well. R12 groups, CR LF lines.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kl {

// One group: the code right-aligned in three characters, then the value.
inline void AppendDxfGroup(std::string& Out, int Code, const std::string& Value) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "%3d", Code);
  Out += Buf;
  Out += "\r\n";
  Out += Value;
  Out += "\r\n";
}

inline void AppendDxfReal(std::string& Out, int Code, double V) {
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%.6f", V);
  AppendDxfGroup(Out, Code, Buf);
}

// The panel outline, 600 x 400 x 19, in the panel colour on the layer PL (a
// panel line in either dialect).
inline void AppendDxfOutline(std::string& Out) {
  AppendDxfGroup(Out, 0, "POLYLINE");
  AppendDxfGroup(Out, 8, "PL");
  AppendDxfGroup(Out, 62, "7");
  AppendDxfGroup(Out, 66, "1");
  AppendDxfGroup(Out, 70, "1");
  AppendDxfReal(Out, 39, -19);
  for (const auto& [X, Y] : std::vector<std::pair<double, double>>{{0, 0}, {600, 0}, {600, 400}, {0, 400}}) {
    AppendDxfGroup(Out, 0, "VERTEX");
    AppendDxfGroup(Out, 8, "PL");
    AppendDxfReal(Out, 10, X);
    AppendDxfReal(Out, 20, Y);
  }
  AppendDxfGroup(Out, 0, "SEQEND");
}

// N blocks B0, B1, ..., each inserted once at scale 2.
inline std::string ScaledInsertsDxf(int N) {
  std::string Out;
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "BLOCKS");
  for (int I = 0; I < N; ++I) {
    AppendDxfGroup(Out, 0, "BLOCK");
    AppendDxfGroup(Out, 2, "B" + std::to_string(I));
    AppendDxfGroup(Out, 70, "0");
    AppendDxfReal(Out, 10, 0);
    AppendDxfReal(Out, 20, 0);
    AppendDxfGroup(Out, 0, "CIRCLE");
    AppendDxfGroup(Out, 62, "5");
    AppendDxfReal(Out, 10, 50);
    AppendDxfReal(Out, 20, 50);
    AppendDxfReal(Out, 39, -10);
    AppendDxfReal(Out, 40, 4);
    AppendDxfGroup(Out, 0, "ENDBLK");
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "ENTITIES");
  AppendDxfOutline(Out);
  for (int I = 0; I < N; ++I) {
    AppendDxfGroup(Out, 0, "INSERT");
    AppendDxfGroup(Out, 2, "B" + std::to_string(I));
    AppendDxfReal(Out, 10, I % 500);
    AppendDxfReal(Out, 20, I / 500);
    AppendDxfReal(Out, 41, 2);
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "EOF");
  return Out;
}

// N layers 15_L0, 15_L1, ... in the milling colour, a milled line drawn on
// each by its layer's colour.
inline std::string LayersDxf(int N) {
  std::string Out;
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "TABLES");
  AppendDxfGroup(Out, 0, "TABLE");
  AppendDxfGroup(Out, 2, "LAYER");
  AppendDxfGroup(Out, 70, std::to_string(N));
  for (int I = 0; I < N; ++I) {
    AppendDxfGroup(Out, 0, "LAYER");
    AppendDxfGroup(Out, 2, "15_L" + std::to_string(I));
    AppendDxfGroup(Out, 70, "0");
    AppendDxfGroup(Out, 62, "1");
    AppendDxfGroup(Out, 6, "CONTINUOUS");
  }
  AppendDxfGroup(Out, 0, "ENDTAB");
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "ENTITIES");
  AppendDxfOutline(Out);
  for (int I = 0; I < N; ++I) {
    AppendDxfGroup(Out, 0, "LINE");
    AppendDxfGroup(Out, 8, "15_L" + std::to_string(I));
    AppendDxfReal(Out, 10, 10 + I % 500);
    AppendDxfReal(Out, 20, 10 + I % 300);
    AppendDxfReal(Out, 11, 20 + I % 500);
    AppendDxfReal(Out, 21, 30 + I % 300);
    AppendDxfReal(Out, 39, -3);
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "EOF");
  return Out;
}

// The panel outline and N vertical drillings (colour 5 on the layer VD, a
// drilling in either dialect), 8 mm across and 12 deep, each with its X
// written as XText ("nan" makes every one a report).
inline std::string DrillingsDxf(int N, const std::string& XText) {
  std::string Out;
  AppendDxfGroup(Out, 0, "SECTION");
  AppendDxfGroup(Out, 2, "ENTITIES");
  AppendDxfOutline(Out);
  for (int I = 0; I < N; ++I) {
    AppendDxfGroup(Out, 0, "CIRCLE");
    AppendDxfGroup(Out, 8, "VD");
    AppendDxfGroup(Out, 62, "5");
    AppendDxfReal(Out, 39, -12);
    AppendDxfGroup(Out, 10, XText);
    AppendDxfReal(Out, 20, 10 + I % 380);
    AppendDxfReal(Out, 30, 0);
    AppendDxfReal(Out, 40, 4);
  }
  AppendDxfGroup(Out, 0, "ENDSEC");
  AppendDxfGroup(Out, 0, "EOF");
  return Out;
}

}  // namespace kl

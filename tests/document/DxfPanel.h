// Shared by the DXF panel import and export tests: the item registry, a
// small user palette, the [DXF] settings put back after each test, a report
// recorder, and helpers that build drawings entity by entity.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/KlDxfImport.h"
#include "document/NvDXFUtils.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "platform/Streams.h"
#include "tests/support/TestFiles.h"

namespace kl::nvdxf::test {

// SetUp stores the global DXF settings, the user palette and the report hook before replacing
// them, and TearDown puts them back, so a test may change any of these settings freely.
class DxfPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    InitItemSubsystem();
    Dir = MakeTempDir("dxfpanel");
    // Filled by position, so the order must match the members of TSaved. Eight of them are Integer
    // colours in a row, and swapping two would still compile but restore the wrong values.
    Saved = TSaved{FDxfType,        FDxfFactor,     FDxfMinHeight,  FSwitchCorrection,
                   FDxfUseBlocks,   FColorPanel,    FColorGroove,   FColorVertical,
                   FColorHorizontal, FColorStart,   FColorMilling,  FColorPocket,
                   FColorRunfield};
    FDxfType = 0;
    FDxfFactor = 1;
    FDxfMinHeight = 5;
    FSwitchCorrection = false;
    FDxfUseBlocks = false;
    // Panel and Runfield share 7, and Groove and Start share 2, so the colour alone does not tell
    // these pairs apart.
    FColorPanel = 7;
    FColorGroove = 2;
    FColorVertical = 5;
    FColorHorizontal = 3;
    FColorStart = 2;
    FColorMilling = 1;
    FColorPocket = 6;
    FColorRunfield = 7;
    // The palette gives new drillings tool type 4 and new contours feed 70.
    WriteBytes((Dir / "PALETTE.INI").string(),
               "[TItemBohrung]\r\nBType=4\r\n[TItemKontur]\r\nFeed=70\r\n");
    // The previous palette is moved out rather than destroyed, since TearDown moves the same
    // object back.
    SavedUserIni = std::move(UserIni);
    UserIni = std::make_unique<TMyIniFile>((Dir / "PALETTE.INI").string());
    OldHook = DxfReportHook;
    // The hook captures this fixture, so it must not outlive the test. Each report is kept as one
    // text, class first, such as "Cls: Msg".
    DxfReportHook = [this](const std::string& Cls, const std::string& Msg) {
      Reports.push_back(Cls + ": " + Msg);
    };
  }
  void TearDown() override {
    DxfReportHook = OldHook;
    UserIni = std::move(SavedUserIni);
    FDxfType = Saved.Type;
    FDxfFactor = Saved.Factor;
    FDxfMinHeight = Saved.MinHeight;
    FSwitchCorrection = Saved.Switch;
    FDxfUseBlocks = Saved.Blocks;
    FColorPanel = Saved.Panel;
    FColorGroove = Saved.Groove;
    FColorVertical = Saved.Vertical;
    FColorHorizontal = Saved.Horizontal;
    FColorStart = Saved.Start;
    FColorMilling = Saved.Milling;
    FColorPocket = Saved.Pocket;
    FColorRunfield = Saved.Runfield;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    std::error_code Ec;
    // With the error code passed in, a folder that cannot be deleted does not throw out of
    // TearDown.
    std::filesystem::remove_all(Dir, Ec);
  }

  std::string Tmp(const std::string& Name) const { return (Dir / Name).string(); }

  // The [DXF] settings as they were before the test.
  struct TSaved {
    Integer Type;
    Extended Factor, MinHeight;
    Boolean Switch, Blocks;
    Integer Panel, Groove, Vertical, Horizontal, Start, Milling, Pocket, Runfield;
  } Saved{};
  std::unique_ptr<TMyIniFile> SavedUserIni;
  TDxfReportHook OldHook;
  std::vector<std::string> Reports;
  std::filesystem::path Dir;
};

// ------------------------------------------------------- drawing helpers

inline TDxfLine* AddLine(TDxfFile& F, TVektor A, TVektor B, Integer Color, const std::string& Layer,
                         Extended Thickness = 0) {
  auto L = std::make_unique<TDxfLine>();
  L->Point = A;
  L->Point2 = B;
  L->Color = Color;
  L->Layer = Layer;
  L->Thickness = Thickness;
  // The raw pointer is taken before the move empties L. It does not own the line, which now
  // belongs to the drawing.
  TDxfLine* Raw = L.get();
  F.AddEntity(std::move(L));
  return Raw;
}

inline TDxfCircle* AddCircle(TDxfFile& F, TVektor C, Extended R, Integer Color,
                             const std::string& Layer, Extended Thickness = 0) {
  auto E = std::make_unique<TDxfCircle>();
  E->Point = C;
  E->Radius = R;
  E->Color = Color;
  E->Layer = Layer;
  E->Thickness = Thickness;
  TDxfCircle* Raw = E.get();
  F.AddEntity(std::move(E));
  return Raw;
}

// A polyline through the points (X, Y, bulge in Z).
template <class T = TDxfPolyline>
std::unique_ptr<T> MakeCurve(const std::vector<TVektor>& Points, bool Closed, Integer Color,
                             const std::string& Layer, Extended Thickness = 0) {
  auto C = std::make_unique<T>();
  for (const TVektor& P : Points) {
    auto V = std::make_unique<TDxfVertex>();
    // Z carries the bulge and not a height, so {100, 0, 1} becomes a vertex at (100, 0, 0) with
    // bulge 1, in DXF a half circle to the next vertex.
    V->Point = TVektor{P.x, P.y, 0};
    V->Bulge = P.z;
    C->AddVertex(std::move(V));
  }
  if (Closed) C->SetClosed();
  // Reads the first vertex unconditionally, so Points must hold at least one entry.
  C->Point = C->Vertex(0)->Point;
  C->Color = Color;
  C->Layer = Layer;
  C->Thickness = Thickness;
  return C;
}

template <class T = TDxfPolyline>
T* AddCurve(TDxfFile& F, const std::vector<TVektor>& Points, bool Closed, Integer Color,
            const std::string& Layer, Extended Thickness = 0) {
  auto C = MakeCurve<T>(Points, Closed, Color, Layer, Thickness);
  T* Raw = C.get();
  F.AddEntity(std::move(C));
  return Raw;
}

// The 600 x 400 x 19 outline at the origin in the panel colour.
inline void AddOutline(TDxfFile& F, Extended DX = 600, Extended DY = 400, Extended DZ = 19) {
  // The contour is closed by repeating the first point, not by the closed flag. Colour 7 is the
  // FColorPanel value from SetUp, and the thickness is the negative panel depth, -19 by default.
  AddCurve(F, {{0, 0, 0}, {DX, 0, 0}, {DX, DY, 0}, {0, DY, 0}, {0, 0, 0}}, false, 7, "0", -DZ);
}

// The items of a list of class T, in order.
template <class T>
std::vector<T*> ItemsOf(TItemGruppe& G) {
  // Looks only at the direct elements of G, not inside nested groups. The cast also accepts
  // classes derived from T, and the pointers stay owned by the group.
  std::vector<T*> R;
  for (const auto& E : G.Elements().Nodes())
    if (auto* I = dynamic_cast<T*>(E.get())) R.push_back(I);
  return R;
}

// Compares each axis on its own, with a difference of exactly Eps still accepted. A NaN coordinate
// fails, because its comparison is false.
inline ::testing::AssertionResult Near(const TVektor& A, const TVektor& B, Extended Eps = 1e-6L) {
  if (std::fabs(A.x - B.x) <= Eps && std::fabs(A.y - B.y) <= Eps && std::fabs(A.z - B.z) <= Eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << static_cast<double>(A.x) << "," << static_cast<double>(A.y) << ","
         << static_cast<double>(A.z) << ") != (" << static_cast<double>(B.x) << ","
         << static_cast<double>(B.y) << "," << static_cast<double>(B.z) << ")";
}

inline TVektor RefOf(TItemBase* Item, TPointRef* Ref) {
  TVektor P;
  Item->GetRefPoint(Ref, P);
  return P;
}

}  // namespace kl::nvdxf::test

// The sample panels of the default installation, built through the item
// API: the generator (tests/samples/MakeSamples.cpp) saves them into data/,
// and the tests build them again to check that the shipped files are what
// this code makes.
// Header-only: only the programs that include it link the document layer.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"

namespace kl::samples {

namespace detail {

inline void SetPanel(TKelmDoc& Doc, const char* Name, Double DX, Double DY, Double DZ) {
  TItemPanel* P = Doc.ItemPanel();
  P->SetDX(DX);
  P->SetDY(DY);
  P->SetDZ(DZ);
  Doc.ItemPlatte()->Name = Name;
}

template <class T>
T* Add(TKelmDoc& Doc, const std::function<void(T&)>& Set) {
  auto Item = NewItem<T>(nullptr);
  Set(*Item);
  T* Raw = Item.get();
  Doc.AddItem(Item.release());
  return Raw;
}

// A vertical drilling on the top face at (X, Y).
inline void Drill(TKelmDoc& Doc, Double X, Double Y, Double Diameter, Double Depth) {
  Add<TItemVert>(Doc, [&](TItemVert& D) {
    D.Pos()->PosX()->SetPosRef(0, X, "");
    D.Pos()->PosY()->SetPosRef(0, Y, "");
    D.Diameter()->SetValue(Diameter);
    D.Depth()->SetValue(Depth);
    D.Tooltype()->SetValue(0);
  });
}

// A horizontal drilling into the edge of Face (1 left, 2 front, 3 right,
// 4 back) at the position Along that edge, in the middle of the thickness.
inline void EdgeDrill(TKelmDoc& Doc, Integer Face, Double Along, Double Diameter, Double Depth) {
  Add<TItemBohrung>(Doc, [&](TItemBohrung& D) {
    D.SetSide(Face);
    const bool AlongY = Face == 1 || Face == 3;
    // The edge's own coordinate measured from the face's low or high end.
    TPosRef* Edge = AlongY ? D.Pos()->PosX() : D.Pos()->PosY();
    TPosRef* Run = AlongY ? D.Pos()->PosY() : D.Pos()->PosX();
    Edge->SetPosRef(Face <= 2 ? 0 : 2, 0, "");
    Run->SetPosRef(0, Along, "");
    D.Pos()->PosZ()->SetPosRef(1, 0, "");
    D.Diameter()->SetValue(Diameter);
    D.Depth()->SetValue(Depth);
    D.Tooltype()->SetValue(0);
  });
}

// A row of shelf-pin holes along X at Y, Grid apart, keeping Margin from
// both panel ends.
inline void ShelfRow(TKelmDoc& Doc, Double Y, Double Margin) {
  Add<TItemLochreihe>(Doc, [&](TItemLochreihe& R) {
    R.Pos()->PosX()->SetPosRef(0, Margin, "");
    R.Pos()->PosY()->SetPosRef(0, Y, "");
    R.SetRichtung(0);
    R.SetAdjType(0);
    R.SetC_Count(false);
    R.Margin()->SetValue(Margin);
    R.Grid()->SetValue(32);
    R.SetChkA(1, false);
    R.SetChkA(2, false);
    R.SetChkA(3, false);
    R.Diameter()->SetValue(5);
    R.Depth()->SetValue(12);
    R.Tooltype()->SetValue(0);
  });
}

inline TItemKontur* Contour(TKelmDoc& Doc, const TVektor& Start, Double Tool, Integer Correct) {
  return Add<TItemKontur>(Doc, [&](TItemKontur& K) {
    K.StartRef()->SetRef(Start);
    K.Diameter()->SetValue(Tool);
    K.Tooltype()->SetValue(1);
    K.Korrekt()->SetValue(Correct);
  });
}

inline void Line(TItemKontur& K, const TVektor& A, const TVektor& B) {
  auto L = NewItem<TItemLine>(nullptr);
  L->P0()->SetRef(A);
  L->P1()->SetRef(B);
  K.AddElement(std::move(L));
}

inline void Arc(TItemKontur& K, const TVektor& A, const TVektor& B, Extended Radius, bool Clockwise) {
  auto R = NewItem<TItemArc>(nullptr);
  R->SetData0(A, B, Radius, false, Clockwise);
  K.AddElement(std::move(R));
}

}  // namespace detail

// A cabinet side 720 x 560 x 19: two rows of 5 mm shelf-pin holes 37 mm
// from the front and back edges, 8 mm dowel holes for the top and the
// bottom, 5 mm holes for the connector bolts and two 8 mm dowel holes in the
// front edge.
inline void BuildSeitenwand(TKelmDoc& Doc) {
  using namespace detail;
  SetPanel(Doc, "Seitenwand", 720, 560, 19);
  ShelfRow(Doc, 37, 96);
  ShelfRow(Doc, 523, 96);
  for (const Double Y : {37.0, 69.0, 491.0, 523.0}) {
    Drill(Doc, 9.5, Y, 8, 12);
    Drill(Doc, 710.5, Y, 8, 12);
  }
  for (const Double Y : {133.0, 427.0}) {
    Drill(Doc, 34, Y, 5, 13);
    Drill(Doc, 686, Y, 5, 13);
  }
  for (const Double X : {200.0, 520.0}) EdgeDrill(Doc, 2, X, 8, 30);
}

// A door 716 x 396 x 19: a profile milled 60 mm inside the edges with
// rounded corners and a top arc, two 35 mm hinge cups 22.5 mm from the
// hinge edge, and a handle pocket.
inline void BuildTuer(TKelmDoc& Doc) {
  using namespace detail;
  SetPanel(Doc, "Tuer", 716, 396, 19);
  const Double Z = 3;  // depth of the profile
  TItemKontur* K = Contour(Doc, {60, 80, Z}, 6, 0);
  Line(*K, {60, 80, Z}, {60, 316, Z});
  Arc(*K, {60, 316, Z}, {80, 336, Z}, 20, true);
  Line(*K, {80, 336, Z}, {636, 336, Z});
  Arc(*K, {636, 336, Z}, {656, 316, Z}, 20, true);
  Line(*K, {656, 316, Z}, {656, 80, Z});
  Arc(*K, {656, 80, Z}, {636, 60, Z}, 20, true);
  Arc(*K, {636, 60, Z}, {80, 60, Z}, 600, false);
  Arc(*K, {80, 60, Z}, {60, 80, Z}, 20, true);
  for (const Double X : {100.0, 616.0}) Drill(Doc, X, 22.5, 35, 13);
  Add<TItemRT>(Doc, [](TItemRT& P) {
    P.P0()->SetRef(TVektor{358, 366, 0});
    P.Width()->SetValue(120);
    P.Height()->SetValue(24);
    P.Radius()->SetValue(6);
    P.Depth()->SetValue(10);
    P.ToolDiam()->SetValue(12);
    P.Tooltype()->SetValue(1);
    P.Pocket()->SetValue(true);
  });
}

// A cabinet bottom 564 x 540 x 19 with the groove for the back panel: 4 mm
// wide, 8 mm deep, 10 mm from the back edge, sawn through from side to
// side; four dowel holes in each end.
inline void BuildBoden(TKelmDoc& Doc) {
  using namespace detail;
  SetPanel(Doc, "Boden", 564, 540, 19);
  Add<TItemNut>(Doc, [](TItemNut& N) {
    N.P0()->SetRef(TVektor{0, 526, 8});
    N.P1()->SetRef(TVektor{564, 526, 8});
    N.Width()->SetValue(4);
    N.Tooltype()->SetValue(2);  // the saw
    N.Correct()->SetValue(0);
  });
  for (const Integer Face : {1, 3})
    for (const Double Y : {37.0, 69.0, 459.0, 491.0}) EdgeDrill(Doc, Face, Y, 8, 30);
}

// A name plate 400 x 150 x 19: engraved text, a 6 mm cutter.
inline void BuildSchild(TKelmDoc& Doc) {
  using namespace detail;
  SetPanel(Doc, "Schild", 400, 150, 19);
  Add<TItemText>(Doc, [](TItemText& T) {
    T.GetRef()->SetRef(TVektor{40, 50, 2});
    T.Text()->SetValue("Kelmora");
    T.Height()->SetValue(50);
    T.Diameter()->SetValue(6);
    T.Tooltype()->SetValue(1);
    TFont F = T.Font();
    F.Name = "DejaVu Sans";
    T.SetFont(F);
  });
}

// A shelf 564 x 520 x 19 drawn for the DXF import: four dowel holes in each
// end, a cable cut-out and a grip hole.
inline void BuildFachboden(TKelmDoc& Doc) {
  using namespace detail;
  SetPanel(Doc, "Fachboden", 564, 520, 19);
  for (const Double Y : {37.0, 69.0, 451.0, 483.0}) {
    Drill(Doc, 9.5, Y, 8, 12);
    Drill(Doc, 554.5, Y, 8, 12);
  }
  Add<TItemKT>(Doc, [](TItemKT& P) {
    P.P0()->SetRef(TVektor{282, 460, 0});
    P.Diameter()->SetValue(60);
    P.Depth()->SetValue(19);
    P.ToolDiam()->SetValue(12);
    P.Tooltype()->SetValue(1);
    P.Pocket()->SetValue(true);
  });
}

struct TSample {
  const char* FileName;  // as it lies in data/
  void (*Build)(TKelmDoc&);
};

// The sample documents, and the drawing that the DXF exporter writes.
inline const std::vector<TSample>& Documents() {
  static const std::vector<TSample> R = {{"Seitenwand.LDF", BuildSeitenwand},
                                         {"Tuer.LDF", BuildTuer},
                                         {"Boden.LDF", BuildBoden},
                                         {"Schild.LDF", BuildSchild}};
  return R;
}
inline const TSample& Drawing() {
  static const TSample R = {"Fachboden.DXF", BuildFachboden};
  return R;
}

// A document of Sample built from scratch on the current settings.
inline std::unique_ptr<TKelmDoc> Build(const TSample& Sample) {
  auto Doc = std::make_unique<TKelmDoc>();
  Doc->BeginUpdate();
  Sample.Build(*Doc);
  Doc->EndUpdate();
  return Doc;
}

}  // namespace kl::samples

// The fixture of the contour item tests: the item registry with the list,
// contour element and arc classes, the settings globals put back after each
// test, and helpers that build contour paths on a 600 x 400 x 19 panel.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/TypeBase.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/Typeitem.h"
#include "platform/Streams.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

class ContourItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    // Contours travel in documents by their element class names.
    RegisterKonturClasses();
    SavedPanel = PanelRec;
    SavedSystem = SystemRec;
    SavedSwitch = FSwitchCorrection;
    ItemRegistry = std::make_unique<TItemRegistry>();
    RegisterTypeCnt0Classes(*ItemRegistry);
    RegisterTypeitemClasses(*ItemRegistry);
    RegisterTypeCnt1Classes(*ItemRegistry);
  }
  void TearDown() override {
    ItemRegistry.reset();
    PanelRec = SavedPanel;
    SystemRec = SavedSystem;
    FSwitchCorrection = SavedSwitch;
    if (!TmpDir.empty()) std::filesystem::remove_all(TmpDir);
  }

  std::string Tmp(const std::string& Name) {
    if (TmpDir.empty()) TmpDir = MakeTempDir("contour");
    return (TmpDir / Name).string();
  }

  TPanelRec SavedPanel;
  TSystemRec SavedSystem;
  Boolean SavedSwitch = false;
  std::filesystem::path TmpDir;
};

inline std::unique_ptr<TItemPlatte> NewRoot() {
  auto Root = NewItem<TItemPlatte>(nullptr);
  Root->SetSize(600, 400, 19);
  return Root;
}

inline TItemKontur* AddPath(TItemGruppe& Parent, Integer Side = 0) {
  auto K = NewItem<TItemKontur>(nullptr);
  K->SetSide(Side);
  TItemKontur* P = K.get();
  Parent.AddElement(std::move(K));
  return P;
}

inline TItemLine* AddLine(TItemGruppe& Path, const TVektor& A, const TVektor& B) {
  auto L = NewItem<TItemLine>(nullptr);
  L->SetSide(Path.Side());
  L->P0()->SetRef(A);
  L->P1()->SetRef(B);
  TItemLine* P = L.get();
  Path.AddElement(std::move(L));
  return P;
}

// An arc about Centre with Radius from angle A0 to A1 (degrees), defined by
// centre, radius and angles.
inline TItemArc* AddArc(TItemGruppe& Path, const TVektor& Centre, Extended Radius, Extended A0,
                        Extended A1, bool Clockwise) {
  auto A = NewItem<TItemArc>(nullptr);
  A->SetSide(Path.Side());
  TItemArc* P = A.get();
  Path.AddElement(std::move(A));
  P->SetData2(Centre, Radius, A0, A1, Clockwise);
  return P;
}

inline bool Near(Extended A, Extended B, Extended Eps = 1e-6L) { return std::fabs(A - B) <= Eps; }

inline bool NearXY(const TVektor& A, const TVektor& B, Extended Eps = 1e-6L) {
  return Near(A.x, B.x, Eps) && Near(A.y, B.y, Eps);
}

inline std::string Text(const TVektor& V) {
  return "(" + std::to_string(static_cast<double>(V.x)) + ", " +
         std::to_string(static_cast<double>(V.y)) + ", " + std::to_string(static_cast<double>(V.z)) +
         ")";
}

// The record image of an item and the item read back from it.
inline std::unique_ptr<TItemBase> Reread(TItemBase& Item) {
  TMemoryStream S;
  WriteItemBase(S, &Item);
  S.SetPosition(0);
  return ReadItemBase(S, nullptr);
}

}  // namespace kl::test

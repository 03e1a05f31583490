// The large panels that the generation benchmarks time and whose programs
// the tests pin down: grids of vertical drillings, and 1,000 drillings with
// 50 closed milled contours. Shared so that what is timed is what is checked.
// Header-only: the benchmarks include it as well.
#pragma once
#include <memory>

#include "document/KelmDocs.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/Typeitem.h"

namespace kl {

// N vertical drillings × 12 of Diameter (8 mm unless told) on a grid of
// Columns columns Pitch mm apart (12 mm and 200 columns unless told), on a
// panel 2500 × 1000 × 19 at offset 300/300. The panel holds 15,000
// drillings at 12 mm; 50,000 need 6 mm and 400 columns. A grid moved back
// by ShiftY lies on a panel as much deeper.
inline std::unique_ptr<TKelmDoc> DrillGridPanel(int N, int Columns = 200, Extended Pitch = 12,
                                                Double Diameter = 8, Extended ShiftY = 0) {
  auto d = std::make_unique<TKelmDoc>();
  d->BeginUpdate();
  d->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
  d->ItemPlatte()->SetSize(2500, 1000 + ShiftY, 19);
  for (int i = 0; i < N; ++i) {
    auto b = NewItem<TItemBohrung>(nullptr);
    b->Pos()->PosX()->SetPosRef(0, static_cast<Double>(Pitch * (1 + i % Columns)), "");
    b->Pos()->PosY()->SetPosRef(0, static_cast<Double>(ShiftY + Pitch * (1 + i / Columns)), "");
    b->Depth()->SetValue(12);
    b->Diameter()->SetValue(Diameter);
    d->AddItem(b.release());
  }
  d->EndUpdate();
  return d;
}

// 1,000 vertical drillings Ø8 × 12 on a 32 mm grid of 40 columns and 50
// closed milled contours 120 × 10, on a panel 2000 × 1000 × 19 at offset
// 300/300.
inline std::unique_ptr<TKelmDoc> DrillContourPanel() {
  auto d = std::make_unique<TKelmDoc>();
  d->BeginUpdate();
  d->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
  d->ItemPlatte()->SetSize(2000, 1000, 19);
  for (int i = 0; i < 1000; ++i) {
    auto b = NewItem<TItemBohrung>(nullptr);
    b->Pos()->PosX()->SetPosRef(0, 40 + (i % 40) * 32, "");
    b->Pos()->PosY()->SetPosRef(0, 40 + (i / 40) * 32, "");
    b->Depth()->SetValue(12);
    b->Diameter()->SetValue(8);
    d->AddItem(b.release());
  }
  for (int c = 0; c < 50; ++c) {
    auto k = NewItem<TItemKontur>(nullptr);
    k->Tooltype()->SetValue(1);
    const Extended x = 100 + (c % 10) * 170, y = 860 + (c / 10) * 20;
    const TVektor p[4] = {{x, y, 5}, {x + 120, y, 5}, {x + 120, y + 10, 5}, {x, y + 10, 5}};
    for (int e = 0; e < 4; ++e) {
      auto l = NewItem<TItemLine>(nullptr);
      l->P0()->SetRef(p[e]);
      l->P1()->SetRef(p[(e + 1) % 4]);
      k->AddElement(std::move(l));
    }
    k->StartRef()->PosZ()->SetValue(5);
    d->ItemPlatte()->AddElement(std::move(k));
  }
  d->EndUpdate();
  return d;
}

}  // namespace kl

/*
 * Breaks items down into primitive calls for lines, arcs and holes. VisitItem hands an item to its
 * own AcceptItemVisitor, which calls back the visit for its class; that visit works out the
 * points, mostly by resolving references and sending them through DoTransformation, and passes
 * them to the Add methods. Most of those have empty bodies here, so a derived class receives the
 * geometry by overriding them. Groups, contours and plates feed their elements back through
 * VisitElements. The stack FDispatching is the state kept between calls.
 */
#include "items/KlItemVisitorTypes.h"

#include <array>

namespace kl {

void TItemVisitor::ReportError(const std::string& /*ItemClass*/, const std::exception& /*E*/) {}

// The three points are transformed in place, while radius, sweep and depths go on as the item gave
// them. Mind the order: GetTransferData delivers radius and sweep before the depths, AddArcElement
// takes the depths first.
void TItemVisitor::DoKonturArc(TItemKonturArc* Item) {
  TVektor C, S, E;
  Extended R = 0, A = 0, D0 = 0, D1 = 0;
  Item->GetTransferData(C, S, E, R, A, D0, D1);
  Item->DoTransformation(C, C);
  Item->DoTransformation(S, S);
  Item->DoTransformation(E, E);
  AddArcElement(Item, Item->Side(), C, S, E, D0, D1, R, A, 0, nullptr);
}

void TItemVisitor::DoKonturLine(TItemKonturLine* Item, void* Code) {
  TVektor A, B;
  Item->GetRefPoint(Item->P0(), A);
  Item->GetRefPoint(Item->P1(), B);
  Item->DoTransformation(A, A);
  Item->DoTransformation(B, B);
  AddLineElement(Item, Item->Side(), A, B, 0, Code);
}

void TItemVisitor::AddArc(TItemBase* /*Item*/, Integer /*Side*/, const TVektor& /*Centre*/,
                          const TVektor& /*Start*/, const TVektor& /*End*/,
                          Extended /*StartDepth*/, Extended /*EndDepth*/, Extended /*Radius*/,
                          Extended /*Sweep*/, Integer /*Index*/, void* /*Code*/) {}

void TItemVisitor::AddHoleOnSide(TItemBase* /*Item*/, Integer /*Side*/,
                                 const TVektor& /*Position*/, Integer /*Index*/,
                                 Extended /*Diameter*/, Extended /*Depth*/, Extended /*Angle1*/,
                                 Extended /*Angle2*/, bool /*Through*/) {}

void TItemVisitor::AddHole(TItemBase* Item, Integer Side, const TVektor& Position,
                           const TVektor& Direction, Integer Index, Extended Diameter,
                           Extended Depth, bool Through) {
  Extended A1 = 0, A2 = 0;
  SplitDirection(Side, Direction, A1, A2);
  AddHoleOnSide(Item, Side, Position, Index, Diameter, Depth, A1, A2, Through);
}

void TItemVisitor::AddArcElement(TItemBase* /*Item*/, Integer /*Side*/, const TVektor& /*Centre*/,
                                 const TVektor& /*Start*/, const TVektor& /*End*/,
                                 Extended /*StartDepth*/, Extended /*EndDepth*/,
                                 Extended /*Radius*/, Extended /*Sweep*/, Integer /*Index*/,
                                 void* /*Code*/) {}

void TItemVisitor::AddLineElement(TItemBase* /*Item*/, Integer /*Side*/, const TVektor& /*Start*/,
                                  const TVektor& /*End*/, Integer /*Index*/, void* /*Code*/) {}

void TItemVisitor::AddLine(TItemBase* /*Item*/, Integer /*Side*/, const TVektor& /*Start*/,
                           const TVektor& /*End*/, Integer /*Index*/, void* /*Code*/) {}

void TItemVisitor::AddHolePosition(TItemBase* /*Item*/, Integer /*Side*/, Extended /*X*/,
                                   Extended /*Y*/) {}

namespace {

// The holes of a drilling at P (item coordinates) with their copies.
void DrillingHoles(TItemVisitor& V, TItemBohrung* Item, const TVektor& P) {
  Item->ForEachCopy(P, [&](Integer Face, Integer Copy, const TVektor& Dir, const TVektor& Q) {
    // Copies on a face outside 0 to 5 are dropped before any point is computed.
    if (Face < 0 || Face > 5) return;
    TVektor TP, TQ;
    Item->DoTransformation(Q, TP);
    // A direction cannot go through DoTransformation directly, because a shift would be added to
    // it. Transforming foot and tip and subtracting cancels the shift: with a shift of 10 in x,
    // foot (1,2,3) and tip (1,2,4) become (11,2,3) and (11,2,4), which leaves (0,0,1).
    Item->DoTransformation(AddVektor(Q, Dir), TQ);
    V.AddHole(Item, Face, TP, SubVektor(TQ, TP), Copy, Item->Diameter()->Value(),
              Item->HoleDepth(Face), Item->Through());
  });
}

TVektor Transformed(TItemBase* Item, TPointRef* Ref) {
  TVektor P, TP;
  Item->GetRefPoint(Ref, P);
  Item->DoTransformation(P, TP);
  return TP;
}

}  // namespace

void TItemVisitor::VisitArc(TItemArc* Item) { DoKonturArc(Item); }

void TItemVisitor::VisitBohrung(TItemBohrung* Item) {
  TVektor P;
  Item->GetRefPoint(Item->Pos(), P);
  DrillingHoles(*this, Item, P);
  if (Item->Side() != 5) AddHolePosition(Item, Item->Side(), P.x, P.y);
}

void TItemVisitor::VisitCornice(TItemCornice* Item) {
  if (Item->IsLine()) {
    DoKonturLine(Item, nullptr);
    return;
  }
  // The ends are transformed before Profile builds the three arcs, so the arcs are passed on
  // without a further transformation. If Profile reports failure, the item yields no primitives.
  const TVektor A = Transformed(Item, Item->P0()), B = Transformed(Item, Item->P1());
  std::array<TItemArcPiece, 3> Arcs;
  if (!Item->Profile(A, B, Arcs)) return;
  TVektor PB;
  Item->ProjToSide(Item->Side(), B, PB);
  // One depth serves both ends of the three arcs: the distance of the end point B from its
  // projection onto the item's side.
  const Extended Depth = Abstand3(B, PB);
  for (Integer I = 0; I < 3; ++I) {
    const TItemArcPiece& Arc = Arcs[static_cast<std::size_t>(I)];
    AddArcElement(Item, Item->Side(), Arc.Centre, Arc.Start, Arc.End, Depth, Depth, Arc.Radius,
                  Arc.Sweep, I, nullptr);
  }
}

void TItemVisitor::VisitDIN(TItemDIN* /*Item*/) {}

// The callback captures Depth by reference and reads it when a piece arrives, so it sees the value
// Depth has at that moment. Line pieces carry no depth.
void TItemVisitor::VisitEllipse(TItemEllipse* Item) {
  Extended Depth = 0;
  Item->Decompose(
      [&](bool Arc, const TItemArcPiece& P) {
        if (Arc)
          AddArcElement(Item, Item->Side(), P.Centre, P.Start, P.End, Depth, Depth, P.Radius,
                        P.Sweep, 0, nullptr);
        else
          AddLineElement(Item, Item->Side(), P.Start, P.End, 0, nullptr);
      },
      Depth);
}

void TItemVisitor::VisitGruppe(TItemGruppe* Item) { Item->VisitElements(*this); }

void TItemVisitor::VisitKontur(TItemKontur* Item) { Item->VisitElements(*this); }

void TItemVisitor::VisitKonturGruppe(TItemKonturGruppe* /*Item*/) {}

void TItemVisitor::VisitKT(TItemKT* /*Item*/) {}

void TItemVisitor::VisitLine(TItemLine* Item) { DoKonturLine(Item, nullptr); }

void TItemVisitor::VisitLochreihe(TItemLochreihe* Item) {
  Item->ForEachHole([&](Integer I, const TVektor& P, const TVektor& TP) {
    DrillingHoles(*this, Item, P);
    // The hole with index 1 stands for the row: the other holes report no position, and on side 5
    // even this one does not.
    if (I == 1 && Item->Side() != 5) AddHolePosition(Item, Item->Side(), TP.x, TP.y);
  });
}

void TItemVisitor::VisitNut(TItemNut* Item) {
  const auto K = GetNutCorners(*Item);
  AddOutline(Item, Item->Side(), K[0], K[1], K[2], K[3], 0, 0, 0, 0, nullptr);
}

void TItemVisitor::VisitPanel(TItemPanel* Item) {
  const TVektor D = Item->Dim()->Vektor();
  AddRectOutline(Item, Vektor(0, 0, 0), Vektor(D.x, D.y, 0), nullptr);
}

void TItemVisitor::VisitPlatte(TItemPlatte* Item) {
  // A plate without a panel still gets its elements visited, because VisitItem ignores null.
  VisitItem(Item->Panel());
  Item->InvalidateMinMax();
  Item->VisitElements(*this);
  Item->InvalidateMinMax();
}

void TItemVisitor::VisitPolyline(TItemPolyline* Item) {
  const TVektor TR = Transformed(Item, Item->Ref());
  const std::unique_ptr<TVektorArray> A = Item->MakeTempArray();
  for (Integer I = 1; I < A->Count(); ++I)
    AddLineElement(Item, Item->Side(), AddVektor(TR, A->Punkt(I - 1)), AddVektor(TR, A->Punkt(I)),
                   I, nullptr);
}

void TItemVisitor::VisitRT(TItemRT* Item) {
  TVektor C, Q;
  Item->GetRefPoint(Item->Ref(), C);
  TVektor PC;
  Item->DoTransformation(C, PC);
  // As for drillings, the direction is the difference of two transformed points. Corners fills
  // both rings, but the outline is drawn from the bottom one, with its lines numbered 1 to 4.
  Item->DoTransformation(AddVektor(C, Item->AngleV()), Q);
  std::array<TVektor, 4> Top, Bottom;
  Item->Corners(PC, SubVektor(Q, PC), Item->Depth()->Value(), Top, Bottom);
  AddOutline(Item, Item->Side(), Bottom[0], Bottom[1], Bottom[2], Bottom[3], 1, 2, 3, 4, nullptr);
}

void TItemVisitor::VisitSaugerKontur(TItemSaugerKontur* /*Item*/) {}
void TItemVisitor::VisitSaugerKreis(TItemSaugerKreis* /*Item*/) {}
void TItemVisitor::VisitSaugerRechteck(TItemSaugerRechteck* /*Item*/) {}
void TItemVisitor::VisitSaugerTraeger(TItemSaugerTraeger* /*Item*/) {}
void TItemVisitor::VisitText(TItemText* /*Item*/) {}
void TItemVisitor::VisitTraverse(TItemTraverse* /*Item*/) {}

void TItemVisitor::VisitItem(TItemBase* Item) {
  if (!Item) return;
  // Coming back for the item being dispatched means its class chain ended
  // in the item base: dispatching again would never end.
  if (!FDispatching.empty() && FDispatching.back() == Item)
    throw Exception("no visit for an item of class " + Item->ClassName());
  FDispatching.push_back(Item);
  // The entry is popped by a destructor so that an exception from a visit does not leave the item
  // on the stack; a later visit of the same item would then be refused. Nested items pass the
  // check above because it compares just the innermost entry.
  struct TPop {
    std::vector<TItemBase*>& Stack;
    ~TPop() { Stack.pop_back(); }
  } Pop{FDispatching};
  Item->AcceptItemVisitor(*this);
}

void TItemVisitor::AddOutline(TItemBase* Item, Integer Side, const TVektor& K0, const TVektor& K1,
                              const TVektor& K2, const TVektor& K3, Integer I1, Integer I2,
                              Integer I3, Integer I4, void* Code) {
  AddLine(Item, Side, K0, K1, I1, Code);
  AddLine(Item, Side, K1, K2, I2, Code);
  AddLine(Item, Side, K2, K3, I3, Code);
  AddLine(Item, Side, K3, K0, I4, Code);
}

// Walks round from P1: (0,0,0) and (800,400,0) give the corners (0,0), (800,0), (800,400) and
// (0,400).
void TItemVisitor::AddRectOutline(TItemBase* Item, const TVektor& P1, const TVektor& P2,
                                  void* Code) {
  AddOutline(Item, 0, P1, Vektor(P2.x, P1.y, P2.z), P2, Vektor(P1.x, P2.y, P1.z), 0, 0, 0, 0,
             Code);
}

}  // namespace kl

/*
 * Turns the items of a panel program into DXF entities. The Visit methods translate whole items,
 * while lines, arcs and holes come in through the Add primitives, with correction, feed digit and
 * colour in a record behind the Code pointer. Both routes end in AddToTarget, which files the
 * entity under CurrentBlock or, without one, directly in the drawing. Item z and drawing z run in
 * opposite senses, so points pass through NegZ. Feed, correction and tool type are packed into the
 * layer name, and Save comes after the visits.
 */
#include "document/KlDxfExport.h"

#include <cmath>
#include "geometry/Global.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"
#include "platform/SysUtils.h"

namespace kl::nvdxf {

namespace {

TVektor NegZ(TVektor P) {
  P.z = -P.z;
  return P;
}

TVektor Projected(TItemBase* Item, Integer Face, const TVektor& P) {
  TVektor Q;
  Item->ProjToSide(Face, P, Q);
  return Q;
}

TVektor Absolute(TItemBase* Item, TPointRef* Ref) {
  TVektor P, Q;
  Item->GetRefPoint(Ref, P);
  Item->DoTransformation(P, Q);
  return Q;
}

// The feed digit of an item that has a feed; 0 for the others.
Integer FeedDigit(TItemBase* Item) {
  if (auto* E = dynamic_cast<TItemKonturElement*>(Item)) return E->Feed()->OldValue();
  if (auto* B = dynamic_cast<TItemBohrung*>(Item)) return B->Feed()->OldValue();
  if (auto* N = dynamic_cast<TItemNut*>(Item)) return N->Feed()->OldValue();
  if (auto* T = dynamic_cast<TItemTasche*>(Item)) return T->Feed()->OldValue();
  if (auto* K = dynamic_cast<TItemKontur*>(Item)) return K->Feed()->OldValue();
  return 0;
}

// With SwitchCorrection left and right exchange.
Integer Switched(Integer C) { return FSwitchCorrection && C > 0 ? 3 - C : C; }

// Correction 2 with feed digit 5 gives "25", correction 0 gives plain "5". The import takes the
// number apart with / 10 and % 10, so each part is held to one digit here.
std::string RecordLayer(const TDxfExportRecord& R) {
  return IntToStr((R.Correction % 10) * 10 + R.FeedDigit % 10);
}

TDxfExportRecord RecordOf(void* Code, TItemBase* Item) {
  // Code is cast unchecked: it must point to a TDxfExportRecord or be null. Null stands for an
  // element without correction, in the milling colour.
  if (Code) return *static_cast<TDxfExportRecord*>(Code);
  return TDxfExportRecord{0, FeedDigit(Item), FColorMilling};
}

// Option * 10 + feed digit, the tool type, and "_C" without clearing.
std::string PocketLayer(TItemTasche* P) {
  // Option 1, feed digit 5 and tool type 2 give "15_TT$2$", or "15_TT$2$_C" when the pocket is not
  // cleared. The import splits the name at the underscores.
  std::string L = IntToStr(P->Option()->Value() * 10 + P->Feed()->OldValue()) +
                  ToolTypeSuffix(P->Tooltype());
  if (!P->Pocket()->Value()) L += "_C";
  return L;
}

}  // namespace

std::string ToolTypeSuffix(TExpInteger* Param) {
  return "_TT$" + (Param->HasExpression() ? Param->Expression() : IntToStr(Param->Value())) + "$";
}

TDxfExporter::TDxfExporter() : File(std::make_unique<TDxfFile>()) {}

TDxfExporter::~TDxfExporter() = default;

void TDxfExporter::Save(const std::string& FileName) { File->SaveToFile(FileName); }

void TDxfExporter::AddToTarget(std::unique_ptr<TDxfItem> Entity) {
  if (CurrentBlock)
    CurrentBlock->AddEntity(std::move(Entity));
  else
    File->AddEntity(std::move(Entity));
}

void TDxfExporter::OpenBlock() {
  if (!FDxfUseBlocks) return;
  // Numbered by the blocks the file already holds: the first is Block0, and one nested in it
  // Block1, because the outer block joined the file before its contents.
  const std::string Name = "Block" + IntToStr(File->Blocks().Count());
  auto Insert = std::make_unique<TDxfInsert>();
  Insert->BlockName = Name;
  // The INSERT has to be added before CurrentBlock changes; afterwards it would land inside the
  // very block it refers to.
  AddToTarget(std::move(Insert));
  BlockStack.push_back(CurrentBlock);
  auto Block = std::make_unique<TDxfBlock>();
  Block->Name = Name;
  CurrentBlock = Block.get();
  File->AddBlock(std::move(Block));
}

void TDxfExporter::CloseBlock() {
  // A close without an open block does nothing. FDxfUseBlocks must not be turned off between open
  // and close, or CurrentBlock would stay on the inner block.
  if (!FDxfUseBlocks || BlockStack.empty()) return;
  CurrentBlock = BlockStack.back();
  BlockStack.pop_back();
}

template <class F>
void TDxfExporter::InBlock(F Body) {
  OpenBlock();
  try {
    Body();
  } catch (...) {
    // Without this, a failing item would leave CurrentBlock on its block and later entities would
    // end up there.
    CloseBlock();
    throw;
  }
  CloseBlock();
}

TDxfPolyline* TDxfExporter::AddRectPolyline(const TVektor& Extrusion, Integer Color,
                                            const std::array<TVektor, 4>& Corners,
                                            const std::string& Layer) {
  auto P = std::make_unique<TDxfPolyline>();
  P->SetClosed();
  P->Extrusion = Extrusion;
  P->Color = Color;
  P->Layer = Layer;
  // The dot product with a unit extrusion is the plane's height: (0, 0, 1) and a corner at z = -5
  // give -5. The vertices drop their own z below, so all four corners must share that plane.
  P->Elevation = static_cast<Double>(SkalarProdukt3D(Extrusion, Corners[0]));
  for (const TVektor& C : Corners) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = DxfWcsToOcs(C, Extrusion);
    V->Point.z = 0;
    P->AddVertex(std::move(V));
  }
  TDxfPolyline* Raw = P.get();
  AddToTarget(std::move(P));
  return Raw;
}

void TDxfExporter::AddArc(TItemBase* Item, Integer Side, const TVektor& Centre,
                          const TVektor& Start, const TVektor& End, Extended /*StartDepth*/,
                          Extended EndDepth, Extended Radius, Extended Sweep, Integer /*Index*/,
                          void* Code) {
  const TDxfExportRecord R = RecordOf(Code, Item);
  TVektor C = NegZ(Projected(Item, Side, Centre));
  TVektor S = NegZ(Projected(Item, Side, Start));
  TVektor E = NegZ(Projected(Item, Side, End));
  // A DXF arc always runs counter-clockwise.
  if (Sweep < 0) std::swap(S, E);
  const TVektor N = DxfFaceExtrusion(Side);
  // The angles below are measured in the arc's own plane, so centre and ends must be converted
  // before GetAngle gets them.
  C = DxfWcsToOcs(C, N);
  S = DxfWcsToOcs(S, N);
  E = DxfWcsToOcs(E, N);
  auto A = std::make_unique<TDxfArc>();
  A->Extrusion = N;
  A->Color = R.Color;
  A->Point = C;
  A->Thickness = -EndDepth;
  A->Radius = Radius;
  A->SetStartAngle(GetAngle(C, S));
  // On a full circle start and end coincide, and an end angle would leave no sweep at all, so the
  // sweep is set directly.
  if (std::fabs(Sweep) >= Pi2 - 1e-9L)
    A->SetSweep(Pi2);
  else
    A->SetEndAngle(GetAngle(C, E));
  A->Layer = RecordLayer(R);
  AddToTarget(std::move(A));
}

void TDxfExporter::AddHole(TItemBase* Item, Integer /*Side*/, const TVektor& Position,
                           const TVektor& Direction, Integer /*Index*/, Extended Diameter,
                           Extended Depth, bool /*Through*/) {
  auto C = std::make_unique<TDxfCircle>();
  TVektor N = NegZ(Direction);
  if (AbsVektor3D(N) > 0) N = VektorNormalize(N);
  C->Extrusion = N;
  C->Point = DxfWcsToOcs(NegZ(Position), N);
  C->Radius = Diameter / 2;
  C->Thickness = -Depth;
  C->Color = FColorVertical;
  auto* B = dynamic_cast<TItemBohrung*>(Item);
  C->Layer = IntToStr(FeedDigit(Item)) + (B ? ToolTypeSuffix(B->Tooltype()) : "");
  AddToTarget(std::move(C));
}

void TDxfExporter::AddArcElement(TItemBase* Item, Integer Side, const TVektor& Centre,
                                 const TVektor& Start, const TVektor& End, Extended StartDepth,
                                 Extended EndDepth, Extended Radius, Extended Sweep,
                                 Integer Index, void* Code) {
  TDxfExportRecord R = RecordOf(Code, Item);
  AddArc(Item, Side, Centre, Start, End, StartDepth, EndDepth, Radius, Sweep, Index, &R);
}

void TDxfExporter::AddLineElement(TItemBase* Item, Integer Side, const TVektor& Start,
                                  const TVektor& End, Integer Index, void* Code) {
  TDxfExportRecord R = RecordOf(Code, Item);
  AddLine(Item, Side, Start, End, Index, &R);
}

void TDxfExporter::AddLine(TItemBase* Item, Integer Side, const TVektor& Start, const TVektor& End,
                           Integer /*Index*/, void* Code) {
  const TDxfExportRecord R = RecordOf(Code, Item);
  const TVektor PE = Projected(Item, Side, End);
  auto L = std::make_unique<TDxfLine>();
  L->Extrusion = DxfFaceExtrusion(Side);
  L->Color = R.Color;
  // A LINE keeps its points in world coordinates, so the conversion that AddArc makes is not
  // needed.
  L->Point = NegZ(Projected(Item, Side, Start));
  L->Point2 = NegZ(PE);
  // The depth is the end point's distance from its projection on the face: 5 gives a thickness of
  // -5. The start point's depth does not enter.
  L->Thickness = -Abstand3(End, PE);
  L->Layer = RecordLayer(R);
  AddToTarget(std::move(L));
}

void TDxfExporter::VisitDIN(TItemDIN* /*Item*/) {}

void TDxfExporter::VisitGruppe(TItemGruppe* Item) {
  InBlock([&] { TItemVisitor::VisitGruppe(Item); });
}

void TDxfExporter::VisitKontur(TItemKontur* Item) {
  InBlock([&] {
    // Start circle and elements share one block, since the import turns a block into a group and
    // chains the group's elements onto the contour start it finds there.
    const Integer Face = Item->Side();
    const TVektor P = Absolute(Item, Item->StartRef());
    const TVektor Q = NegZ(Projected(Item, Face, P));
    auto C = std::make_unique<TDxfCircle>();
    C->Extrusion = DxfFaceExtrusion(Face);
    C->Color = FColorStart;
    C->Point = DxfWcsToOcs(Q, C->Extrusion);
    C->Thickness = -SideGetDepth(Face, Q, P);
    if (Item->UseZLaser()->Value()) C->LineType = "DOT";
    C->Radius = Item->Diameter()->Value() / 2;
    C->Layer = IntToStr(Item->Feed()->OldValue() + Switched(Item->Korrekt()->Value()) * 10) +
               ToolTypeSuffix(Item->Tooltype());
    AddToTarget(std::move(C));
    TItemVisitor::VisitKontur(Item);
  });
}

void TDxfExporter::VisitKonturGruppe(TItemKonturGruppe* /*Item*/) {}

void TDxfExporter::VisitKT(TItemKT* Item) {
  const Integer Face = Item->Side();
  const TVektor P = NegZ(Absolute(Item, Item->Ref()));
  auto C = std::make_unique<TDxfCircle>();
  C->Extrusion = DxfFaceExtrusion(Face);
  C->Point = DxfWcsToOcs(P, C->Extrusion);
  C->Radius = Item->Diameter()->Value() / 2;
  C->Thickness = -Item->Depth()->Value();
  C->Color = FColorPocket;
  C->Layer = PocketLayer(Item);
  AddToTarget(std::move(C));
}

void TDxfExporter::VisitLochreihe(TItemLochreihe* Item) {
  InBlock([&] { TItemVisitor::VisitLochreihe(Item); });
}

void TDxfExporter::VisitNut(TItemNut* Item) {
  if (Item->Side() != 0) return;
  const TVektor P0 = Absolute(Item, Item->P0());
  const TVektor P1 = Absolute(Item, Item->P1());
  const TVektor D = SubVektor(P1, P0);
  const Extended L = std::hypot(D.x, D.y);
  // Ends that coincide in x and y give no direction, and 1 / L could not be formed.
  if (L <= 1e-12L) return;
  const TVektor U = MultVektor(1 / L, D);
  const Extended HalfLength = L / 2;
  const Extended HalfWidth = Item->Width()->Value() / 2;
  TVektor N{0, 0, 1};
  const Extended Slope = Item->Slope()->Value();
  if (Slope != 0) {
    // The upright normal is tilted about x by the slope, then turned about z into the groove's
    // direction. A slope of 30 leaves N.z at 0.866, from which the import computes 30 again.
    Extended A = -Slope * GradPi;
    if (Item->SlopeInvert()) A = -A;
    N = DrehVektor3D(1, A, N);
    N = DrehVektor3D(3, Kart2Polar3D(U).phi, N);
  }
  const std::string Suffix = ToolTypeSuffix(Item->Tooltype());
  const Integer F = Item->Feed()->OldValue();
  // A groove without width becomes a LINE, whose layer also carries the correction; the rectangle
  // below has the feed digit alone. The depth travels in the points' z, and no thickness is set.
  if (std::fabs(Item->Width()->Value()) <= 1e-12) {
    auto Line = std::make_unique<TDxfLine>();
    Line->Layer = IntToStr(F + Switched(Item->Correct()->Value()) * 10) + Suffix;
    Line->Point = DxfWcsToOcs(NegZ(P0), N);
    Line->Point2 = DxfWcsToOcs(NegZ(P1), N);
    Line->Extrusion = N;
    Line->Color = FColorGroove;
    AddToTarget(std::move(Line));
    return;
  }
  std::array<TVektor, 4> K = GetNutCorners(*Item);
  if (Slope != 0) {
    // Rebuilds the rectangle in the tilted plane around the centre of the corners: for 100 by 4
    // they lie 50 along and 2 across. They must run round in order, or the closed polyline would
    // cross itself.
    TVektor M = MultVektor(0.25L, AddVektor(AddVektor(K[0], K[1]), AddVektor(K[2], K[3])));
    M.z = 0;
    const TVektor H = U;
    const TVektor S = VektorNormalize(VektorProdukt(N, H));
    const TVektor HL = MultVektor(HalfLength, H), SW = MultVektor(HalfWidth, S);
    K = {SubVektor(SubVektor(M, HL), SW), SubVektor(AddVektor(M, HL), SW),
         AddVektor(AddVektor(M, HL), SW), AddVektor(SubVektor(M, HL), SW)};
  }
  AddRectPolyline(N, FColorGroove, K, IntToStr(F) + Suffix)->Thickness = -P0.z;
}

void TDxfExporter::VisitPanel(TItemPanel* Item) {
  TDxfExportRecord R{0, 0, FColorPanel};
  const TVektor D = Item->Dim()->Vektor();
  AddRectOutline(Item, TVektor{0, 0, D.z}, TVektor{D.x, D.y, D.z}, &R);
}

void TDxfExporter::VisitRT(TItemRT* Item) {
  std::string Layer = PocketLayer(Item);
  const Extended Radius = Item->Radius()->Value();
  if (Radius > 0.001) {
    // 5.5 becomes "R5.5" and 10 becomes "R10": the decimal point stops the loop, so the zero of 10
    // survives. A radius up to 0.001 gets no word, which the import reads as 0.
    std::string R = Format("%.3f", InvariantFormat(), {Radius});
    while (!R.empty() && R.back() == '0') R.pop_back();
    if (!R.empty() && R.back() == '.') R.pop_back();
    Layer += "_R" + R;
  }
  AddRectPolyline(DxfFaceExtrusion(Item->Side()), FColorPocket, GetRTCorners(*Item, false), Layer)
      ->Thickness = -Item->Depth()->Value();
}

void TDxfExporter::VisitSaugerKontur(TItemSaugerKontur* /*Item*/) {}
void TDxfExporter::VisitSaugerKreis(TItemSaugerKreis* /*Item*/) {}
void TDxfExporter::VisitSaugerRechteck(TItemSaugerRechteck* /*Item*/) {}
void TDxfExporter::VisitSaugerTraeger(TItemSaugerTraeger* /*Item*/) {}

void TDxfExporter::VisitText(TItemText* Item) {
  if (TItemKontur* K = Item->GetKontur()) VisitKontur(K);
}

void TDxfExporter::VisitTraverse(TItemTraverse* /*Item*/) {}

}  // namespace kl::nvdxf

// The DXF exporter: writes a panel program as a DXF drawing in the layer and
// colour conventions that import dialect 0 reads back.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "document/NvDXFUtils.h"
#include "items/KlItemVisitorTypes.h"

namespace kl::nvdxf {

// What a primitive's entity carries in its layer and colour; handed to the
// primitives through their Code pointer.
struct TDxfExportRecord {
  Integer Correction = 0;
  Integer FeedDigit = 0;
  Integer Color = 0;
};

class TDxfExporter : public TItemVisitor {
public:
  TDxfExporter();
  ~TDxfExporter() override;

  std::unique_ptr<TDxfFile> File;
  // Receives new entities; none: the file's ENTITIES.
  TDxfBlock* CurrentBlock = nullptr;
  std::vector<TDxfBlock*> BlockStack;

  // Writes the drawing; the previous file is replaced only once it is
  // complete.
  void Save(const std::string& FileName);
  void AddToTarget(std::unique_ptr<TDxfItem> Entity);
  // With [DXF] UseBlocks: an INSERT of a new block that then receives the
  // entities until CloseBlock. Without, nothing.
  void OpenBlock();
  void CloseBlock();
  // A closed POLYLINE through the corners: its own point stays (0, 0), its
  // elevation is the first corner's height along Extrusion, and its vertices
  // carry no layer of their own.
  TDxfPolyline* AddRectPolyline(const TVektor& Extrusion, Integer Color,
                                const std::array<TVektor, 4>& Corners, const std::string& Layer);

  void AddArc(TItemBase* Item, Integer Side, const TVektor& Centre, const TVektor& Start,
              const TVektor& End, Extended StartDepth, Extended EndDepth, Extended Radius,
              Extended Sweep, Integer Index, void* Code) override;
  void AddHole(TItemBase* Item, Integer Side, const TVektor& Position, const TVektor& Direction,
               Integer Index, Extended Diameter, Extended Depth, bool Through) override;
  void AddArcElement(TItemBase* Item, Integer Side, const TVektor& Centre, const TVektor& Start,
                     const TVektor& End, Extended StartDepth, Extended EndDepth, Extended Radius,
                     Extended Sweep, Integer Index, void* Code) override;
  void AddLineElement(TItemBase* Item, Integer Side, const TVektor& Start, const TVektor& End,
                      Integer Index, void* Code) override;
  void AddLine(TItemBase* Item, Integer Side, const TVektor& Start, const TVektor& End,
               Integer Index, void* Code) override;
  void VisitDIN(TItemDIN* Item) override;
  void VisitGruppe(TItemGruppe* Item) override;
  void VisitKontur(TItemKontur* Item) override;
  void VisitKonturGruppe(TItemKonturGruppe* Item) override;
  void VisitKT(TItemKT* Item) override;
  void VisitLochreihe(TItemLochreihe* Item) override;
  void VisitNut(TItemNut* Item) override;
  void VisitPanel(TItemPanel* Item) override;
  void VisitRT(TItemRT* Item) override;
  void VisitSaugerKontur(TItemSaugerKontur* Item) override;
  void VisitSaugerKreis(TItemSaugerKreis* Item) override;
  void VisitSaugerRechteck(TItemSaugerRechteck* Item) override;
  void VisitSaugerTraeger(TItemSaugerTraeger* Item) override;
  void VisitText(TItemText* Item) override;
  void VisitTraverse(TItemTraverse* Item) override;

private:
  // Runs Body between OpenBlock and CloseBlock (also when Body fails).
  template <class F>
  void InBlock(F Body);
};

// "_TT$" and the parameter's expression text, or its value, then "$".
std::string ToolTypeSuffix(TExpInteger* Param);

}  // namespace kl::nvdxf

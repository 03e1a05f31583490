// The item visitor: walks a panel program and breaks its items down into
// lines, arcs and holes in panel coordinates. Drawing exporters derive from
// it and override the primitives and some visits.
#pragma once
#include <exception>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypeCnt2.h"
#include "items/TypeDIN.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "platform/Types.h"

namespace kl {

class TItemText;
class TItemSauger;
class TItemSaugerKontur;
class TItemSaugerKreis;
class TItemSaugerRechteck;
class TItemSaugerTraeger;
class TItemTraverse;
class TItemCustomTraverse;

// ---------------------------------------------------------------------------
// Visitor interfaces of the text, cup and console items

class IItemTextVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitText(TItemText* Item) = 0;
};

// Asked for by the cup base; the base visitor does not offer it.
class IItemSaugerVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitSauger(TItemSauger* Item) = 0;
};

class IItemSaugerKonturVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitSaugerKontur(TItemSaugerKontur* Item) = 0;
};

class IItemSaugerKreisVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitSaugerKreis(TItemSaugerKreis* Item) = 0;
};

class IItemSaugerRechteckVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitSaugerRechteck(TItemSaugerRechteck* Item) = 0;
};

class IItemSaugerTraegerVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitSaugerTraeger(TItemSaugerTraeger* Item) = 0;
};

class IItemCustomTraverseVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitCustomTraverse(TItemCustomTraverse* Item) = 0;
};

class IItemTraverseVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitTraverse(TItemTraverse* Item) = 0;
};

// ---------------------------------------------------------------------------
// Visitor base

// Visits every item class: machining items are decomposed into primitives,
// the others are ignored; the primitives do nothing. Code is a pointer the
// base always passes as none; its meaning belongs to a derived visitor.
class TItemVisitor : public virtual IItemVisitorError,
                     public virtual IItemArcVisitor,
                     public virtual IItemBohrungVisitor,
                     public virtual IItemCorniceVisitor,
                     public virtual IItemDINVisitor,
                     public virtual IItemEllipseVisitor,
                     public virtual IItemGruppeVisitor,
                     public virtual IItemKonturVisitor,
                     public virtual IItemKonturGruppeVisitor,
                     public virtual IItemKTVisitor,
                     public virtual IItemLineVisitor,
                     public virtual IItemLochreiheVisitor,
                     public virtual IItemNutVisitor,
                     public virtual IItemPanelVisitor,
                     public virtual IItemPlatteVisitor,
                     public virtual IItemPolylineVisitor,
                     public virtual IItemRTVisitor,
                     public virtual IItemSaugerKonturVisitor,
                     public virtual IItemSaugerKreisVisitor,
                     public virtual IItemSaugerRechteckVisitor,
                     public virtual IItemSaugerTraegerVisitor,
                     public virtual IItemTextVisitor,
                     public virtual IItemTraverseVisitor,
                     public virtual IItemVisitor {
public:
  TItemVisitor() = default;
  ~TItemVisitor() override = default;
  TItemVisitor(const TItemVisitor&) = delete;
  TItemVisitor& operator=(const TItemVisitor&) = delete;

  void ReportError(const std::string& ItemClass, const std::exception& E) override;
  // The decompositions of the arc and line elements, replaceable as a whole.
  virtual void DoKonturArc(TItemKonturArc* Item);
  virtual void DoKonturLine(TItemKonturLine* Item, void* Code);
  virtual void AddArc(TItemBase* Item, Integer Side, const TVektor& Centre, const TVektor& Start,
                      const TVektor& End, Extended StartDepth, Extended EndDepth,
                      Extended Radius, Extended Sweep, Integer Index, void* Code);
  virtual void AddHoleOnSide(TItemBase* Item, Integer Side, const TVektor& Position,
                             Integer Index, Extended Diameter, Extended Depth, Extended Angle1,
                             Extended Angle2, bool Through);
  // Splits the direction into the two angles of the face (degrees) and
  // hands the hole to AddHoleOnSide.
  virtual void AddHole(TItemBase* Item, Integer Side, const TVektor& Position,
                       const TVektor& Direction, Integer Index, Extended Diameter,
                       Extended Depth, bool Through);
  virtual void AddArcElement(TItemBase* Item, Integer Side, const TVektor& Centre,
                             const TVektor& Start, const TVektor& End, Extended StartDepth,
                             Extended EndDepth, Extended Radius, Extended Sweep, Integer Index,
                             void* Code);
  virtual void AddLineElement(TItemBase* Item, Integer Side, const TVektor& Start,
                              const TVektor& End, Integer Index, void* Code);
  virtual void AddLine(TItemBase* Item, Integer Side, const TVektor& Start, const TVektor& End,
                       Integer Index, void* Code);
  virtual void AddHolePosition(TItemBase* Item, Integer Side, Extended X, Extended Y);
  void VisitArc(TItemArc* Item) override;
  void VisitBohrung(TItemBohrung* Item) override;
  void VisitCornice(TItemCornice* Item) override;
  void VisitDIN(TItemDIN* Item) override;
  void VisitEllipse(TItemEllipse* Item) override;
  void VisitGruppe(TItemGruppe* Item) override;
  void VisitKontur(TItemKontur* Item) override;
  void VisitKonturGruppe(TItemKonturGruppe* Item) override;
  void VisitKT(TItemKT* Item) override;
  void VisitLine(TItemLine* Item) override;
  void VisitLochreihe(TItemLochreihe* Item) override;
  void VisitNut(TItemNut* Item) override;
  void VisitPanel(TItemPanel* Item) override;
  void VisitPlatte(TItemPlatte* Item) override;
  void VisitPolyline(TItemPolyline* Item) override;
  void VisitRT(TItemRT* Item) override;
  void VisitSaugerKontur(TItemSaugerKontur* Item) override;
  void VisitSaugerKreis(TItemSaugerKreis* Item) override;
  void VisitSaugerRechteck(TItemSaugerRechteck* Item) override;
  void VisitSaugerTraeger(TItemSaugerTraeger* Item) override;
  void VisitText(TItemText* Item) override;
  void VisitTraverse(TItemTraverse* Item) override;
  // Lets the item choose its visit. An item whose class offers nothing
  // this visitor knows comes back here from its own dispatch: that is a
  // failure of the item (an exception naming its class), never a second
  // dispatch.
  void VisitItem(TItemBase* Item) override;

  // Four lines K0-K1, K1-K2, K2-K3, K3-K0 with the indices I1..I4.
  void AddOutline(TItemBase* Item, Integer Side, const TVektor& K0, const TVektor& K1,
                  const TVektor& K2, const TVektor& K3, Integer I1, Integer I2, Integer I3,
                  Integer I4, void* Code);
  // The outline of the axis-parallel rectangle P1-P2 on face 0, indices 0.
  void AddRectOutline(TItemBase* Item, const TVektor& P1, const TVektor& P2, void* Code);

private:
  // The items being dispatched by VisitItem, innermost last.
  std::vector<TItemBase*> FDispatching;
};

}  // namespace kl

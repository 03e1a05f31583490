// DXF drawings of a panel turned into a panel program: the panel finder
// (outline, size, thickness, millimetres or inches), the panel loader base
// with the conversions of entities into items, and the two layer-naming
// dialects: 0 (the colour decides, layer words refine) and 1 (the layer
// names the kind).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "document/NvDXFUtils.h"
#include "geometry/Geobase.h"
#include "platform/Types.h"

namespace kl {
class TItemArc;
class TItemBase;
class TItemBohrung;
class TItemGruppe;
class TItemKontur;
class TItemKT;
class TItemLine;
class TItemNut;
class TItemRT;
class TItemPlatte;
}  // namespace kl

namespace kl::nvdxf {

// Evaluates the expression texts of the items a load makes (the tool type
// words of layer names) in the restricted expression scope, so that a
// drawing cannot reach system routines. The empty text: not computable.
std::string DxfEvaluate(const std::string& Text);

// True when the colour setting accepts the colour (a setting below 0
// accepts every colour).
bool DxfColorMatches(Integer Setting, Integer Color);

// ------------------------------------------------------------ panel finder

class TDxfPanelDimFinderBase : public TDxfLoader, public IDxfLineVisitor {
public:
  Extended Thickness = 0;
  TVektor MinPoint;
  TVektor MaxPoint;

  std::string ClassName() const override { return "TDxfPanelDimFinderBase"; }
  using TDxfLoader::Visit;
  void Visit(TDxfLine& Item) override { ExtendBounds(Item); }

  // An axis-parallel rectangle with the extrusion (0, 0, 1) is the outline;
  // a later one replaces an earlier one.
  void VisitCurve(TDxfCurve& Curve) override;
  // The walk, then the unit check, which may switch [DXF] Factor.
  void VisitFile(TDxfFile& AFile) override;
  // A panel line widens the extents.
  virtual void ExtendBounds(TDxfLine& Line);

  // True once an outline or a panel line was taken.
  bool Found() const { return FFound; }
  // 0 when nothing was found.
  Extended DX() const;
  Extended DY() const;
  TVektor Origin() const;

private:
  bool FFound = false;
};

// ------------------------------------------------------------- converters

class IDxfNutConverter {
public:
  virtual ~IDxfNutConverter() = default;
  virtual std::unique_ptr<TItemNut> LineToNut(TDxfLine& Line) = 0;
};

class IDxfKonturConverter {
public:
  virtual ~IDxfKonturConverter() = default;
  // The contour start at a curve's first vertex or a circle's centre.
  virtual std::unique_ptr<TItemKontur> CurveToKontur(TDxf1Point& Curve) = 0;
  virtual std::unique_ptr<TItemArc> ArcToItem(TDxfArc& Arc) = 0;
  virtual std::unique_ptr<TItemLine> LineToItem(TDxfLine& Line) = 0;
};

// ------------------------------------------------------------ loader base

class TDxfPanelLoaderBase : public TDxfLoader, public IDxfNutConverter, public IDxfKonturConverter {
public:
  TDxfPanelLoaderBase();
  ~TDxfPanelLoaderBase() override;

  std::unique_ptr<TDxfPanelDimFinderBase> DimFinder;  // made by the dialect
  TItemPlatte* Platte = nullptr;                      // only during Load
  TVektor Origin;
  TItemGruppe* CurrentGroup = nullptr;
  // The enclosing groups of the blocks being read.
  std::vector<TItemGruppe*> GroupStack;
  // Evaluates the expression texts of the new items (the tool type words)
  // while they are made; the document that loads points it at its own
  // evaluation. The new panel keeps it.
  std::function<std::string(const std::string& Text)> OnEvaluate = DxfEvaluate;

  std::string ClassName() const override { return "TDxfPanelLoaderBase"; }

  void BlockBegin() override;
  void BlockEnd() override;
  // Raises "<class>: No Instance!" without a current group.
  virtual void CheckInstance();
  // The face whose tool direction is -N: 0 and 5 for vertical, 1..4 for the
  // horizontal quarter turns; -1 when exact and N is no quarter turn;
  // without exact the nearest quarter turn.
  virtual Integer FaceFromExtrusion(const TVektor& N, bool Exact);
  // For horizontal directions the panel side nearest to the panel point P.
  virtual Integer FaceFromPosition(const TVektor& P, const TVektor& N);
  std::unique_ptr<TItemArc> ArcToItem(TDxfArc& Arc) override;
  virtual std::unique_ptr<TItemBohrung> CircleToBohrung(TDxfCircle& Circle);
  std::unique_ptr<TItemKontur> CurveToKontur(TDxf1Point& Curve) override;
  std::unique_ptr<TItemLine> LineToItem(TDxfLine& Line) override;
  std::unique_ptr<TItemNut> LineToNut(TDxfLine& Line) override;
  // The panel coordinates of the world point P, Depth added along the
  // face's tool direction.
  virtual TVektor PanelPoint(const TVektor& P, Integer Face, Extended Depth);
  // A new panel of the drawing (the caller owns it); a missing file gives
  // an empty panel. Errors of reading the file are raised.
  virtual std::unique_ptr<TItemPlatte> Load(const std::string& FileName);

protected:
  // A new item of class T that evaluates through the panel, with the
  // defaults of the user palette.
  template <class T>
  std::unique_ptr<T> NewDxfItem();
  // The effective colour of an entity of the file being read.
  Integer ColorOf(const TDxfItem& Item);
  // Adds a converted item to the current group; nothing for none.
  template <class T>
  void AddItem(std::unique_ptr<T> Item) {
    if (Item) AddItemRaw(Item.release());
  }
  void AddItemRaw(TItemBase* Item);

private:
  // Turns the finished block group into a contour when it holds a contour
  // start and the elements chain from it.
  std::unique_ptr<TItemGruppe> Chain(std::unique_ptr<TItemGruppe> G);

  // The groups being filled, innermost last.
  std::vector<std::unique_ptr<TItemGruppe>> FOpen;
};

// ---------------------------------------------------------------- dialect 0

// The layer words of dialect 0 (split at blanks and underscores).
class TDxfLayerWords {
public:
  explicit TDxfLayerWords(const std::string& Layer);
  // The rest of the first word beginning with Prefix (trimmed, upper case);
  // the empty prefix gives word 1. False when no word begins so.
  bool FindWord(const std::string& Prefix, std::string& Rest) const;
  // Word 1 as a decimal integer, 0 when it is not one.
  Integer Code() const;
  // 0..2, with SwitchCorrection 1 and 2 exchanged.
  Integer Correction() const;
  Integer PocketOption() const;
  Integer Feed() const;
  bool Clearing() const;
  Extended CornerRadius() const;
  // The tool type text, or Default without a TT word.
  std::string ToolType(const std::string& Default) const;

private:
  std::vector<std::string> FWords;
};

class TDxfPanelDimFinder1 : public TDxfPanelDimFinderBase {
public:
  std::string ClassName() const override { return "TDxfPanelDimFinder1"; }
  void VisitCurve(TDxfCurve& Curve) override;
  void ExtendBounds(TDxfLine& Line) override;
};

class TDxfPanelLoader1 : public TDxfPanelLoaderBase,
                         public IDxfArcVisitor,
                         public IDxfCircleVisitor,
                         public IDxfLineVisitor {
public:
  TDxfPanelLoader1();

  std::string ClassName() const override { return "TDxfPanelLoader1"; }
  using TDxfPanelLoaderBase::Visit;
  void Visit(TDxfArc& Item) override;
  void Visit(TDxfCircle& Item) override;
  void Visit(TDxfLine& Item) override;
  void VisitCurve(TDxfCurve& Curve) override;

  std::unique_ptr<TItemArc> ArcToItem(TDxfArc& Arc) override;
  std::unique_ptr<TItemBohrung> CircleToBohrung(TDxfCircle& Circle) override;
  std::unique_ptr<TItemLine> LineToItem(TDxfLine& Line) override;
  std::unique_ptr<TItemNut> LineToNut(TDxfLine& Line) override;

private:
  std::unique_ptr<TItemKontur> CircleToKontur(TDxfCircle& Circle);
  std::unique_ptr<TItemKT> CircleToKT(TDxfCircle& Circle);
  std::unique_ptr<TItemBohrung> LineToBohrung(TDxfLine& Line);
  std::unique_ptr<TItemNut> RectToNut(TDxfCurve& Curve);
  std::unique_ptr<TItemRT> RectToRT(TDxfCurve& Curve);
};

// ---------------------------------------------------------------- dialect 1

// The layer words of dialect 1: kind, tool type, correction.
struct TDxfLayerKind {
  explicit TDxfLayerKind(const std::string& Layer);
  std::string Kind;
  Integer ToolType = 0;
  Integer Correction = 0;
};

class TDxfPanelDimFinder2 : public TDxfPanelDimFinderBase {
public:
  std::string ClassName() const override { return "TDxfPanelDimFinder2"; }
  void VisitCurve(TDxfCurve& Curve) override;
  void ExtendBounds(TDxfLine& Line) override;

private:
  bool IsPanel(const TDxfItem& Item);
};

// A groove from an open two-vertex polyline.
class TDxfCurveToNut : public TDxfBaseVisitor, public IDxfLineVisitor {
public:
  explicit TDxfCurveToNut(IDxfNutConverter* AConverter);
  ~TDxfCurveToNut() override;
  IDxfNutConverter* Converter = nullptr;  // not owned
  std::unique_ptr<TItemNut> Result;

  std::string ClassName() const override { return "TDxfCurveToNut"; }
  void Visit(TDxfLine& Item) override { VisitLine(Item); }
  // To the converter when it handles reports (the loader: the import's tally).
  void ReportError(const std::string& ItemClass, const Exception& E) override;
  virtual void VisitLine(TDxfLine& Line);
  std::unique_ptr<TItemNut> Convert(TDxfCurve& Curve, const TDxfLayerKind& Words);
};

// A contour path from a polyline, one element per segment.
class TDxfCurveToKontur : public TDxfBaseVisitor, public IDxfArcVisitor, public IDxfLineVisitor {
public:
  explicit TDxfCurveToKontur(IDxfKonturConverter* AConverter) : Converter(AConverter) {}
  IDxfKonturConverter* Converter = nullptr;  // not owned
  TItemKontur* Current = nullptr;            // only during Convert

  std::string ClassName() const override { return "TDxfCurveToKontur"; }
  void Visit(TDxfLine& Item) override { VisitLine(Item); }
  void Visit(TDxfArc& Item) override { VisitArc(Item); }
  // To the converter when it handles reports (the loader: the import's tally).
  void ReportError(const std::string& ItemClass, const Exception& E) override;
  virtual void VisitLine(TDxfLine& Line);
  virtual void VisitArc(TDxfArc& Arc);
  std::unique_ptr<TItemKontur> Convert(TDxfCurve& Curve, const TDxfLayerKind& Words);
};

class TDxfPanelLoader2 : public TDxfPanelLoaderBase,
                         public IDxfCircleVisitor,
                         public IDxfTextVisitor {
public:
  TDxfPanelLoader2();
  ~TDxfPanelLoader2() override;

  std::unique_ptr<TDxfCurveToKontur> CurveToKonturConverter;
  std::unique_ptr<TDxfCurveToNut> CurveToNutConverter;

  std::string ClassName() const override { return "TDxfPanelLoader2"; }
  using TDxfPanelLoaderBase::Visit;
  void Visit(TDxfCircle& Item) override;
  void Visit(TDxfText& Item) override;
  void VisitCurve(TDxfCurve& Curve) override;
};

}  // namespace kl::nvdxf

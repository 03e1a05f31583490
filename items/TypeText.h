// The text item: a line of text in an outline font, engraved along the
// glyph outlines with the item's tool settings.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/KlItemVisitorTypes.h"
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "items/UTTF2Vct.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

// One closed glyph outline of a text, laid out in the text's plane: Offset
// is the glyph origin relative to the text's reference point, Points are
// relative to that origin, the text angle already applied.
struct TTextOutline {
  TVektor Offset;
  std::vector<TVektor> Points;
};

// True when V's components are ±1, ±2, ±3, each axis once.
bool IsSignedPermutation(const TVektor& V);

class TItemKontur;

class TItemText : public TItemBase {
public:
  explicit TItemText(TBaseObject* Owner = nullptr);
  ~TItemText() override;

  std::string ClassName() const override { return "TItemText"; }
  static Integer ClassItemId() { return 21; }
  static std::string ClassItemName() { return "TItemText"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemText>(); }

  void Initialize() override;

  // --- fields ---
  TExpDouble* Angle() const { return FAngle.get(); }
  TExpDouble* Diameter() const { return FDiameter.get(); }
  TExpDouble* Height() const { return FHeight.get(); }
  TExpFeed* Feed() const { return FFeed.get(); }
  TExpInteger* Tooltype() const { return FTooltype.get(); }
  TExpString* Text() const { return FText.get(); }
  const TFont& Font() const { return FFont; }
  // Font := a copy of F; the converter follows.
  void SetFont(const TFont& F);
  TTTFToVectorConverter& Converter() { return *FConverter; }
  // The images of axes 1, 2, 3 under every turn and mirror applied to the
  // item.
  const TVektor& Orientation() const { return FOrientation; }
  TPointRef* GetRef() const { return FRef.get(); }
  // The engraving path: one polyline per closed glyph outline, turned into
  // the item's orientation; built when there is none and kept until the
  // geometry changes.
  TItemKontur* GetKontur();
  // The path as it stands, none when it is not built.
  TItemKontur* EngravingPath() const { return FEngravingPath.get(); }

  // The glyph outlines of Text at Height and Angle, in the unturned text
  // plane (one entry per closed outline, in text order).
  std::vector<TTextOutline> TextOutlines();
  // The turn codes that bring Orientation back to (1, 2, 3), applied to R
  // as they are found; applying the returned codes in reverse order turns
  // an unturned path into the item's orientation. Raises EAssertionFailed
  // when Orientation is not a signed permutation.
  std::vector<Integer> NormalizeOrientation(TPointRef& R) const;

  // --- overrides ---
  void ChildChanged(TPersistent* Sender) override;
  void EvaluateAll() override;
  void DoGetVersionStore(Integer& V) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetAktPosition(const TVektor& V) override;
  void SetPriority(Integer P) override;
  void SetSelected(bool S) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  void FontChanged();
  void FreePath();

  std::unique_ptr<TExpDouble> FAngle;
  std::unique_ptr<TExpDouble> FDiameter;
  std::unique_ptr<TExpDouble> FHeight;
  std::unique_ptr<TExpFeed> FFeed;
  std::unique_ptr<TExpInteger> FTooltype;
  std::unique_ptr<TExpString> FText;
  TFont FFont;
  std::unique_ptr<TTTFToVectorConverter> FConverter;
  TVektor FOrientation{1, 2, 3};
  // Declared last: it goes first, while the parameters it may still tell
  // about its end are alive.
  std::unique_ptr<TItemKontur> FEngravingPath;
};

// The on-screen outline of a text item: the display objects of its
// engraving path, kept in a list of its own so that they outlive the path.
class TDispTextOutline : public TDispItem {
public:
  explicit TDispTextOutline(TItemText* Item);
  ~TDispTextOutline() override;
  std::string ClassName() const override { return "TDispTextOutline"; }

  void SetSelected(bool Flag) override;
  void Draw(TRealWorld& World) override;
  // The nearest object of the outline; on a hit Best becomes 0.
  bool PickDisp(const TVektor& P, Extended& Best) override;

  const TDispList& List() const { return *FList; }

private:
  std::unique_ptr<TDispList> FList;
};

// Registers TItemText (21) (item start-up).
void RegisterTypeTextClasses(TItemRegistry& Registry);

}  // namespace kl

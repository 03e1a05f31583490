// NC code items: lines of raw machine code that the builder copies into the
// program at the item's place in the machining order; two variants for
// scripts, one with a preview contour and one with a picture.
#pragma once
#include <memory>
#include <string>
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TBitmap;
class TCustomIniFile;
class TKontur;
class TItemDIN;

class IItemDINVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitDIN(TItemDIN* Item) = 0;
};

class TItemDIN : public TItemBase {
public:
  explicit TItemDIN(TBaseObject* Owner = nullptr);
  ~TItemDIN() override;

  std::string ClassName() const override { return "TItemDIN"; }
  static Integer ClassItemId() { return 23; }
  static std::string ClassItemName() { return "TItemDIN"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemDIN>(); }

  TStringList& Lines() { return FLines; }
  const TStringList& Lines() const { return FLines; }

  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  // The lines first: writing them empties the section, so the base keys
  // follow them.
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

  TStringList FLines;
};

// Code lines with a preview contour; written to documents as 27 and drawn
// only as its contour.
class TItemCNC : public TItemDIN {
public:
  explicit TItemCNC(TBaseObject* Owner = nullptr);
  ~TItemCNC() override;

  std::string ClassName() const override { return "TItemCNC"; }
  static Integer ClassItemId() { return 27; }
  static std::string ClassItemName() { return "TItemCNC"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemCNC>(); }

  // Created empty on first use.
  TKontur& Kontur();
  Integer Tooltype() const { return FTooltype; }
  // No change is signalled.
  void SetTooltype(Integer T) { FTooltype = T; }

  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TKontur> FKontur;
  Integer FTooltype = 0;
};

// Code lines with a picture for scripts; the picture is neither drawn nor
// stored, and the item stores itself under -1, which reads back as none.
class TItemDINImage : public TItemDIN {
public:
  using TItemDIN::TItemDIN;
  ~TItemDINImage() override;

  std::string ClassName() const override { return "TItemDINImage"; }
  static Integer ClassItemId() { return -1; }
  static std::string ClassItemName() { return "TItemDINImage"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemDINImage>(); }

  // None until the GUI hands one over.
  TBitmap* Image() const { return FImage.get(); }
  void SetImage(std::unique_ptr<TBitmap> Image);

private:
  std::unique_ptr<TBitmap> FImage;
};

// The priority label of an NC code item: "<priority>:<info>".
class TDispDINPrior : public TDispPriority {
public:
  using TDispPriority::TDispPriority;
  std::string ClassName() const override { return "TDispDINPrior"; }
  std::string GetValue() override;
};

// Registers TItemDIN (23) and TItemCNC (27) (item start-up).
void RegisterTypeDINClasses(TItemRegistry& Registry);

}  // namespace kl

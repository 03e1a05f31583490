// Item classes of the item-model tests: a list item with a child list, an
// extent of its own and one field, a variant registered under a foreign id,
// and an NC target that keeps the records it is given.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "geometry/BaseObjs.h"
#include "items/TypeBase.h"
#include "machine/Loadbase.h"
#include "platform/Streams.h"

namespace kl::test {

constexpr Integer TestItemId = 14;

class TTestItem : public TItemBase {
public:
  explicit TTestItem(TBaseObject* Owner = nullptr) : TItemBase(Owner), Children(this) {}

  std::string ClassName() const override { return "TTestItem"; }
  static Integer ClassItemId() { return TestItemId; }
  static std::string ClassItemName() { return "TTestItem"; }
  static std::string ClassItemCaption(Integer Id) { return Id == TestItemId ? "1.1.9|Testteil" : ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TTestItem>(); }

  // Own extent: the panel it stands for when it is the root.
  Extended Min[3] = {0, 0, 0};
  Extended Size[3] = {600, 400, 19};
  Integer Value = 0;
  bool FailStore = false;
  TItemList Children;
  std::vector<bool> ParentChangeCalls;
  Integer DrawCount = 0;

  Extended GetMin(Integer Axis) override { return Axis >= 1 && Axis <= 3 ? Min[Axis - 1] : 0; }
  Extended GetMax(Integer Axis) override {
    return Axis >= 1 && Axis <= 3 ? Min[Axis - 1] + Size[Axis - 1] : 0;
  }

  void ParentChanges(bool After) override { ParentChangeCalls.push_back(After); }

  void Draw(const TDrawTarget& Target) override {
    ++DrawCount;
    if (TxBase* Nc = Target.Nc()) Nc->AddRecord(NewNcRecord(pkDrilling, Side()));
    Children.Draw(Target);
  }

  void TurnAround(Integer Code) override {
    TItemBase::TurnAround(Code);
    if (IsTurnCode(Code)) Children.TurnAround(Code);
  }

  void ReadData(TStreamer& Streamer, Integer RecordVersion) override {
    TItemBase::ReadData(Streamer, RecordVersion);
    Value = Streamer.ReadInteger();
    Children.ReadData(Streamer);
  }

protected:
  void InternalLoad(TStream& Stream) override {
    TItemBase::InternalLoad(Stream);
    Value = Stream.ReadInteger();
    Children.Load(Stream);
  }
  void InternalStore(TStream& Stream) override {
    TItemBase::InternalStore(Stream);
    if (FailStore) throw Exception("store failed");
    Stream.WriteInteger(Value);
    Children.Store(Stream);
  }
};

// Registered under 2; stores itself under the test item's own id.
class TTestVert : public TTestItem {
public:
  using TTestItem::TTestItem;
  std::string ClassName() const override { return "TTestVert"; }
  static std::string ClassItemName() { return "TTestVert"; }
  static std::string ClassItemCaption(Integer) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TTestVert>(); }
};

// Keeps the records; never builds anything.
class TRecordTarget : public TxBase {
public:
  bool IsReady() override { return true; }
  bool SetJobName(const std::string&) override { return true; }
  std::vector<TxParRec> Records;
  bool AddRecord(const TxParRec& Rec) override {
    Records.push_back(Rec);
    return true;
  }
};

// The registry of the tests: the test item under its id, the variant under 2.
inline void RegisterTestItems() {
  InitObjectIdMap();
  ItemRegistry = std::make_unique<TItemRegistry>();
  ItemRegistry->RegisterItemClass(0, ItemClassOf<TTestItem>());
  ItemRegistry->RegisterItemClass(2, ItemClassOf<TTestVert>());
}

inline std::unique_ptr<TTestItem> NewTestItem(TBaseObject* Owner = nullptr) {
  return NewItem<TTestItem>(Owner);
}

// The record image of an item (what WriteItemBase writes).
inline std::string RecordBytes(TItemBase* Item) {
  TMemoryStream S;
  WriteItemBase(S, Item);
  return S.Bytes();
}

}  // namespace kl::test

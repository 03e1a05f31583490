// Shared by the tests of the machining items: the item registry of the
// start-up, a 600 x 400 x 19 panel root to put items on, record helpers and
// round trips through the document and the palette forms.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "items/ItemStartup.h"
#include "items/TypeBase.h"
#include "items/Typeitem.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"

namespace kl::test {

class ItemKindsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    SystemRec = TSystemRec();
    ColorRec = TColorRec();
    InitItemSubsystem();
    Root = NewItem<TItemPlatte>(nullptr);
    Root->SetSize(600, 400, 19);
  }
  void TearDown() override {
    Root.reset();
    DoneItemSubsystem();
    SystemRec = TSystemRec();
  }

  // A new item of class T on the panel.
  template <class T>
  T* Add() {
    auto Item = NewItem<T>(nullptr);
    T* Raw = Item.get();
    Root->AddElement(std::move(Item));
    return Raw;
  }

  std::unique_ptr<TItemPlatte> Root;
};

// The records an item hands the NC builder.
inline std::vector<TxParRec> RecordsOf(TItemBase& Item) {
  TRecordTarget T;
  Item.Draw(T);
  return T.Records;
}

// The item read back from its own record (owned by the caller; none for a
// record that names no class).
inline std::unique_ptr<TItemBase> ReadBack(TItemBase& Item, TBaseObject* Owner = nullptr) {
  TMemoryStream S(RecordBytes(&Item));
  return ReadItemBase(S, Owner);
}

// The palette form of Item written and read into a new item of class T.
template <class T>
std::unique_ptr<T> IniRoundTrip(TItemBase& Item, TMemIniFile& Ini) {
  Item.SaveToIni(Ini, "Item");
  auto Back = NewItem<T>(nullptr);
  Back->LoadFromIni(Ini, "Item");
  return Back;
}

inline TVektor V(const TxVec& P) { return static_cast<TVektor>(P); }

}  // namespace kl::test

// Shared by the tests of the machining items: the item registry of the
// start-up, a 600 x 400 x 19 panel root to put items on, record helpers and
// round trips through the document and the palette forms.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "items/TypeBase.h"
#include "items/Typeitem.h"
#include "machine/Loadbase.h"
#include "machine/NC_Data.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "machine/NcGenThr.h"
#include "platform/MainThreadQueue.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/machine/NcTestKinds.h"

namespace kl::test {

// A new item of class T on the panel.
template <class T>
T* AddItemTo(TItemPlatte& Root) {
  auto Item = NewItem<T>(nullptr);
  T* Raw = Item.get();
  Root.AddElement(std::move(Item));
  return Raw;
}

class ItemKindsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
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

  template <class T>
  T* Add() {
    return AddItemTo<T>(*Root);
  }

  std::unique_ptr<TItemPlatte> Root;
};

// The demo machine written by the test writer, the NC operations of the
// machine layer, the generation worker and the item registry: a panel's
// items generate a whole program.
class ItemGenerationTest : public nctest::NcFixture {
protected:
  void SetUp() override {
    NcFixture::SetUp();
    ClearNcKinds();
    RegisterNcElementKinds();
    RegisterNcDrillKinds();
    RegisterNcSpecialKinds();
    RegisterNcPocketKinds();
    InitItemSubsystem();
    InitNcGenThr();
    PumpMainThreadQueue();
    Root = NewItem<TItemPlatte>(nullptr);
    Root->SetSize(600, 400, 19);
    // Where the demo machine's stops put the panel inside its range.
    Root->Panel()->Ofs()->SetVektor(Vektor(300, 300, 0));
  }
  void TearDown() override {
    PumpMainThreadQueue();
    DoneNcGenThr();
    PumpMainThreadQueue();
    Root.reset();
    DoneItemSubsystem();
    NcFixture::TearDown();
  }

  template <class T>
  T* Add() {
    return AddItemTo<T>(*Root);
  }

  // Generates the panel under Name, inline or on the worker, and waits for
  // the job to finish; the writer's calls of the run. BeforeWait runs right
  // after Start.
  std::vector<std::string> Generate(const std::string& Name, bool OnWorker,
                                    const std::function<void()>& BeforeWait = nullptr) {
    Objects.clear();
    UseNcThreads = OnWorker;
    TTestWriter* W = Writer();
    W->ClearCalls();
    bool Done = false, Written = false;
    auto* Job = new TNcGenerator;
    Job->JobName = Name;
    Job->AddPanel([this](TxNcGen& B) { Root->Draw(B); });
    Errors.clear();
    Job->SetOnError([this](Cardinal Id, Integer Copy, Integer Code) {
      Errors.push_back(Format("%d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
    });
    Job->SetOnFinished([&](TNcGenerator* J) {
      Done = true;
      Written = J->Result();
      for (TRefNode* N = J->Builder().WorkPiece()->Objects.Head(); N; N = N->Next())
        if (auto* O = dynamic_cast<TNC_Obj*>(N))
          Objects.push_back(Describe(*O));
    });
    Job->Start();
    if (BeforeWait) BeforeWait();
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Done && std::chrono::steady_clock::now() < End) {
      PumpMainThreadQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Done);
    EXPECT_TRUE(Written);
    return W->Calls;
  }

  // Class, position and copy number; the lines of a code block.
  static std::string Describe(TNC_Obj& O) {
    std::string D = O.ClassName() + " " + TTestWriter::Arg(O.Position) + " " + std::to_string(O.CopyNr);
    if (auto* T = dynamic_cast<TNC_Txt*>(&O))
      for (Integer I = 0; I < T->Lines.Count(); ++I) D += " | " + T->Lines[I];
    return D;
  }

  std::unique_ptr<TItemPlatte> Root;
  // The NC objects of the last run: class, position and copy number.
  std::vector<std::string> Objects;
  // Item errors of the last run: "id/copy/code".
  std::vector<std::string> Errors;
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

// Little-endian record bytes, as the old document records lay them out.
struct TBytes {
  std::string S;
  TBytes& I(Integer V) { return Raw(&V, 4); }
  TBytes& D(Double V) { return Raw(&V, 8); }
  TBytes& B(Byte V) { return Raw(&V, 1); }
  TBytes& Zero(std::size_t N) {
    S.append(N, '\0');
    return *this;
  }
  TBytes& Add(const std::string& More) {
    S += More;
    return *this;
  }
  // An old position: reference type and offset.
  TBytes& Pos(Integer Type, Double Offset) { return I(Type).D(Offset); }

private:
  TBytes& Raw(const void* P, std::size_t N) {
    S.append(static_cast<const char*>(P), N);
    return *this;
  }
};

// Every record of a document image, as the document reads them; the items
// are handed to Check when given.
inline void ReadDocument(const std::string& Bytes,
                         const std::function<void(TItemBase&)>& Check = nullptr) {
  TStreamer S;
  S.OpenImage(Bytes, "test.ldf");
  while (!S.EndOfFile()) {
    std::unique_ptr<TItemBase> Item = S.ReadItem(nullptr);
    if (Item && Check) Check(*Item);
  }
}

}  // namespace kl::test

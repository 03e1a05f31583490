#include "machine/MachX.h"

#include <gtest/gtest.h>

#include <functional>

#include "machine/NC_Drill.h"
#include "machine/NC_Kontur.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

using ncbtest::AddPos;
using ncbtest::DemoMachine;
using ncbtest::TTestMachX;
using ncbtest::TTestOp;

class PerKindDispatch : public DemoMachine {
protected:
  void SetUp() override { MakeMachine(); }
};

// Every per-kind operation with an object with and without a tool position:
// the operation is called and the object's WriteTo runs only with a
// position, except for the suction cup, which is always written.
TEST_F(PerKindDispatch, TableOfKindsAndToolPositions) {
  struct Row {
    const char* op;
    TTestOp::TWriteOp write;
    bool guarded;
  };
  const std::vector<Row> rows = {
      {"WriteGroove", &TMachX::WriteGroove, true},
      {"WriteDrillingDB", &TMachX::WriteDrillingDB, true},
      {"WriteHorizontalDrilling", &TMachX::WriteHorizontalDrilling, true},
      {"WriteVerticalDrilling", &TMachX::WriteVerticalDrilling, true},
      {"WriteReservedA", &TMachX::WriteReservedA, true},
      {"WriteReservedB", &TMachX::WriteReservedB, true},
      {"WriteContour", &TMachX::WriteContour, true},
      {"WriteText", &TMachX::WriteText, true},
      {"WriteProbe", &TMachX::WriteProbe, true},
      {"WriteCirclePocket", &TMachX::WriteCirclePocket, true},
      {"WriteRectPocket", &TMachX::WriteRectPocket, true},
      {"WriteOtherObject", &TMachX::WriteOtherObject, true},
      {"WriteEdgeBanding", &TMachX::WriteEdgeBanding, true},
      {"WriteEndTrim", &TMachX::WriteEndTrim, true},
      {"WriteCornerRadius", &TMachX::WriteCornerRadius, true},
      {"WriteSuctionCup", &TMachX::WriteSuctionCup, false},
  };
  for (const Row& r : rows) {
    for (Integer place : {0, 3}) {
      SCOPED_TRACE(std::string(r.op) + " place " + std::to_string(place));
      TTestOp o;
      o.SetFace(0);
      o.WriteOp = r.write;
      if (place) o.SetCurrentToolPos(AddPos(o, place, TVektor{}));
      m->Log.clear();
      o.Write(m);
      std::vector<std::string> expected = {r.op};
      if (place || !r.guarded) {
        expected.push_back("WriteTo");
        expected.push_back("SelectPlace(" + std::to_string(place) + ",0)");
      }
      EXPECT_EQ(m->Log, expected);
      EXPECT_EQ(o.WriteToCount, (place || !r.guarded) ? 1 : 0);
    }
  }
}

// The NC classes of the system: which per-kind operation each one's Write
// calls, and that without a tool position nothing else happens (the cup is
// written all the same).
TEST_F(PerKindDispatch, TableOfTheSystemsClasses) {
  struct Row {
    const char* cls;
    std::function<std::unique_ptr<TNC_Obj>()> make;
    const char* op;
    bool minimized;
  };
  const std::vector<Row> rows = {
      {"TNC_VB", [] { return std::make_unique<TNC_VB>(); }, "WriteVerticalDrilling", true},
      {"TNC_DB", [] { return std::make_unique<TNC_DB>(); }, "WriteDrillingDB", true},
      {"TNC_HB", [] { return std::make_unique<TNC_HB>(); }, "WriteHorizontalDrilling", true},
      {"TNC_NT", [] { return std::make_unique<TNC_NT>(); }, "WriteGroove", false},
      {"TNC_KN", [] { return std::make_unique<TNC_KN>(); }, "WriteContour", false},
      {"TNC_Txt", [] { return std::make_unique<TNC_Txt>(); }, "WriteText", false},
      {"TNC_Tast", [] { return std::make_unique<TNC_Tast>(); }, "WriteProbe", false},
      {"TNC_KT", [] { return std::make_unique<TNC_KT>(); }, "WriteCirclePocket", false},
      {"TNC_RT", [] { return std::make_unique<TNC_RT>(); }, "WriteRectPocket", false},
      {"TNC_Sauger", [] { return std::make_unique<TNC_Sauger>(); }, "WriteSuctionCup", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cls);
    std::unique_ptr<TNC_Obj> o = r.make();
    EXPECT_EQ(o->ClassName(), r.cls);
    EXPECT_EQ(m->IsMinimizedClass(*o), r.minimized);
    m->Log.clear();
    const Integer cups = m->CupLines().Count();
    o->Write(m);
    ASSERT_FALSE(m->Log.empty());
    EXPECT_EQ(m->Log[0], r.op);
    const bool cup = std::string(r.cls) == "TNC_Sauger";
    EXPECT_EQ(m->Log.size(), cup ? 2u : 1u);
    EXPECT_EQ(m->CupLines().Count(), cups + (cup ? 1 : 0));
  }
}

// With a tool position the drillings are written back through their own
// WriteTo; the through drilling comes back as a vertical drilling once.
TEST_F(PerKindDispatch, DrillingsWithAToolPosition) {
  struct Row {
    std::function<std::unique_ptr<TNC_Obj>()> make;
    std::vector<std::string> log;
  };
  const std::vector<Row> rows = {
      {[] { return std::make_unique<TNC_VB>(); }, {"WriteVerticalDrilling", "SelectPlace(1,0)"}},
      {[] { return std::make_unique<TNC_HB>(); },
       {"WriteHorizontalDrilling", "SelectPlace(1,0)"}},
      {[] { return std::make_unique<TNC_DB>(); },
       {"WriteDrillingDB", "SelectPlace(1,0)", "WriteVerticalDrilling"}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TNC_Obj> o = r.make();
    SCOPED_TRACE(o->ClassName());
    o->SetFace(0);
    o->SetCurrentToolPos(AddPos(*o, 1, TVektor{}));
    m->Log.clear();
    o->Write(m);
    EXPECT_EQ(m->Log, r.log);
  }
}

TEST_F(PerKindDispatch, WriteToSelectsThePlaceAndTheFace) {
  TTestOp o;
  o.SetFace(5);
  o.SetCurrentToolPos(AddPos(o, 4, TVektor{}));
  o.WriteOp = &TMachX::WriteContour;
  o.Write(m);
  EXPECT_EQ(m->Face(), 5);
  EXPECT_EQ(m->PlaceRecord().PlaceNr, 4);
}

TEST_F(PerKindDispatch, OnlyTheDrillingsAreMinimizedByAPostProcessor) {
  TTestOp drilling(true), other;
  EXPECT_TRUE(m->IsMinimizedClass(drilling));
  EXPECT_FALSE(m->IsMinimizedClass(other));
  EXPECT_TRUE(drilling.IsMinimized(m));
  EXPECT_FALSE(other.IsMinimized(m));
  EXPECT_FALSE(drilling.IsMinimized(nullptr));
  // A machine that is no post-processor minimizes nothing.
  TTestWriter plain;
  EXPECT_FALSE(drilling.IsMinimized(&plain));
}

// A through drilling writes itself as a vertical drilling; on a writer with
// no cycle of its own the call-back ends after one round.
TEST_F(PerKindDispatch, ThroughDrillingOnAWriterWithoutCycleEnds) {
  TTestOp o(true);
  o.SetCurrentToolPos(AddPos(o, 1, TVektor{}));
  o.WriteOp = &TMachX::WriteDrillingDB;
  o.ThroughAsVertical = true;
  o.Write(m);
  EXPECT_EQ(o.WriteToCount, 1);
  EXPECT_EQ(m->Log, (std::vector<std::string>{"WriteDrillingDB", "WriteTo", "SelectPlace(1,0)",
                                               "WriteVerticalDrilling"}));
  // The object can be written again afterwards.
  m->Log.clear();
  o.Write(m);
  EXPECT_EQ(o.WriteToCount, 2);
  // Written directly as a vertical drilling it comes back once as well.
  m->Log.clear();
  o.WriteOp = &TMachX::WriteVerticalDrilling;
  o.Write(m);
  EXPECT_EQ(o.WriteToCount, 3);
  EXPECT_EQ(m->Log, (std::vector<std::string>{"WriteVerticalDrilling", "WriteTo",
                                               "SelectPlace(1,0)", "WriteVerticalDrilling"}));
}

// A writer with a cycle of its own receives the through drilling's call.
class TCycleWriter : public TTestMachX {
public:
  std::string ClassName() const override { return "TCycleWriter"; }
  int Cycles = 0;
  void WriteVerticalDrilling(TNC_Obj* O) override {
    if (O && O->ToolPosNr()) ++Cycles;
  }
};

TEST_F(PerKindDispatch, AWriterWithACycleGetsTheThroughDrilling) {
  auto w = CreateMachine(MachineClassOf<TCycleWriter>(), *Ini, "DEMO840D");
  auto* cw = static_cast<TCycleWriter*>(w.get());
  TTestOp o(true);
  o.SetCurrentToolPos(AddPos(o, 1, TVektor{}));
  o.WriteOp = &TMachX::WriteDrillingDB;
  o.ThroughAsVertical = true;
  o.Write(cw);
  EXPECT_EQ(o.WriteToCount, 1);
  EXPECT_EQ(cw->Cycles, 1);
}

TEST_F(PerKindDispatch, AFailingWriteToLeavesTheGuardClean) {
  class TFailing : public TTestOp {
  public:
    bool Fail = true;
    void WriteTo(TMachine* M) override {
      TTestOp::WriteTo(M);
      if (Fail) throw Exception("write failed");
    }
  };
  TFailing o;
  o.SetCurrentToolPos(AddPos(o, 2, TVektor{}));
  o.WriteOp = &TMachX::WriteVerticalDrilling;
  EXPECT_THROW(o.Write(m), Exception);
  o.Fail = false;
  o.Write(m);
  EXPECT_EQ(o.WriteToCount, 2);
}

}  // namespace
}  // namespace kl

#include "machine/NC_Data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/Loadbase.h"
#include "tests/machine/NcTestKinds.h"

namespace kl {
namespace {

using namespace nctest;

class PipelineTest : public NcFixture {
protected:
  // A builder holding a 600 x 400 x 19 panel and the given records.
  std::unique_ptr<TxNcGen> Builder(const std::vector<TxParRec>& Records,
                                   const std::string& Name = "PLATTE1") {
    auto g = std::make_unique<TxNcGen>();
    g->ErrorCallback = [this](Cardinal Id, Integer Copy, Integer Code) {
      errors_.push_back(Format("%d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
    };
    g->AddRecord(PanelRecord(600, 400, 19));
    for (const TxParRec& r : Records) g->AddRecord(r);
    g->SetJobName(Name);
    return g;
  }

  static std::vector<std::string> Lines(TMachine* M) {
    std::vector<std::string> v;
    for (int i = 0; i < M->ProgramLines().Count(); ++i) v.push_back(M->ProgramLines()[i]);
    return v;
  }

  static std::vector<Integer> Types(const TNC_WP& WP) {
    std::vector<Integer> v;
    for (TRefNode* n = WP.Objects.Head(); n; n = n->Next())
      v.push_back(static_cast<TNC_Obj*>(n)->ToolType);
    return v;
  }

  std::vector<std::string> errors_;
};

TEST_F(PipelineTest, AWorkpieceWithoutObjectsStillWritesAnEmptyProgram) {
  auto g = Builder({});
  TTestWriter* w = Writer();
  w->ClearCalls();
  EXPECT_TRUE(g->Generate(w));
  EXPECT_EQ(w->CallsOf("BeginProgram"), std::vector<std::string>{"BeginProgram(PLATTE1)"});
  EXPECT_EQ(w->CallsOf("EndProgram").size(), 1u);
  EXPECT_TRUE(fs::exists(ProgramFile("PLATTE1")));
  EXPECT_EQ(w->WorkpieceText(), "PLATTE1");
  EXPECT_EQ(w->PanelDim().x, 600);
}

TEST_F(PipelineTest, AnObjectWithoutPlaceIsReportedOnceAndMissingFromTheProgram) {
  TxParRec bad = Record(pkDrilling, 11, 0, TVektor{70, 60, 0}, FailingType);
  bad.CopyNr = 4;
  auto g = Builder({Record(pkDrilling, 10, 0, TVektor{50, 60, 0}), bad,
                    Record(pkProbe, 12, 0, TVektor{80, 60, 0})});
  TTestWriter* w = Writer();
  EXPECT_TRUE(g->Generate(w));
  EXPECT_EQ(errors_, std::vector<std::string>{"11/4/4"});
  EXPECT_EQ(g->WorkPiece()->ErrorCount, 1);
  EXPECT_EQ(g->WorkPiece()->WorstError, 4);
  EXPECT_EQ(g->WorkPiece()->ObjectCount(), 2);
  const std::string file = ReadBytes(ProgramFile("PLATTE1"));
  EXPECT_NE(file.find("OP 1 id=10 copy=0 face=0 type=1 at 50 60 0\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("OP 0 id=12"), std::string::npos) << file;
  EXPECT_EQ(file.find("id=11"), std::string::npos) << file;
}

TEST_F(PipelineTest, TheCheckWalkEndsWhenTheErrorsExceedTheLimit) {
  std::vector<TxParRec> recs;
  for (Cardinal id = 1; id <= 5; ++id)
    recs.push_back(Record(pkProbe, id, 0, TVektor{Extended(id), 0, 0}, FailingType));
  auto g = Builder(recs);
  g->WorkPiece()->CheckObjects(Writer(), 2);
  EXPECT_EQ(g->WorkPiece()->ErrorCount, 3);
  EXPECT_EQ(errors_, (std::vector<std::string>{"1/0/4", "2/0/4", "3/0/4"}));
  errors_.clear();
  g->WorkPiece()->CheckObjects(Writer(), -1);
  EXPECT_EQ(g->WorkPiece()->ErrorCount, 5);
  EXPECT_EQ(errors_.size(), 5u);
}

TEST_F(PipelineTest, WithoutAnyToolPlaceEveryDroppedObjectTellsItsItem) {
  SelectMachine("NOPLACE");
  ASSERT_NE(Writer(), nullptr);
  ASSERT_EQ(Writer()->Definition()->PlaceCount(), 0);
  auto g = Builder({Record(pkDrilling, 10, 0, TVektor{50, 60, 0}, RealCheckType),
                    Record(pkGroove, 11, 0, TVektor{0, 60, 0}, RealCheckType),
                    Record(pkDrilling, 12, 0, TVektor{5, 6, 0}, NoPlaceType)});
  EXPECT_TRUE(g->Generate(Writer()));
  EXPECT_EQ(errors_, (std::vector<std::string>{"10/0/1", "11/0/1", "12/0/1"}));
  EXPECT_EQ(g->WorkPiece()->ObjectCount(), 0);
}

TEST_F(PipelineTest, MultiToolTypesAreReplacedByTheirCopiesChainsFollowedCyclesRefused) {
  WriteBytes(root_ / "WORKLIST.DAT",
             "[5]\r\nCount=2\r\n1=A\r\n2=B\r\n[A]\r\nTooltype=1\r\n[B]\r\nTooltype=2\r\n"
             "[6]\r\nCount=1\r\n1=C\r\n[C]\r\nTooltype=5\r\n"
             "[8]\r\nCount=1\r\n1=D\r\n[D]\r\nTooltype=9\r\n"
             "[9]\r\nCount=1\r\n1=E\r\n[E]\r\nTooltype=8\r\n"
             "[12]\r\nCount=1\r\n1=F\r\n[F]\r\nTooltype=12\r\n");
  MultiToolFile = std::make_unique<TMyIniFile>((root_ / "WORKLIST.DAT").string());

  auto g = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0}, 5), Record(pkProbe, 2, 0, TVektor{2, 0, 0}, 3),
                    Record(pkProbe, 3, 0, TVektor{3, 0, 0}, 5)});
  g->WorkPiece()->ApplyMultiTools();
  EXPECT_EQ(Types(*g->WorkPiece()), (std::vector<Integer>{3, 1, 2, 1, 2}));
  std::vector<Cardinal> ids;
  for (TRefNode* n = g->WorkPiece()->Objects.Head(); n; n = n->Next())
    ids.push_back(static_cast<TNC_Obj*>(n)->SourceId);
  EXPECT_EQ(ids, (std::vector<Cardinal>{2, 1, 1, 3, 3}));

  // A copy whose type has a list of its own is expanded again.
  auto chain = Builder({Record(pkProbe, 1, 0, TVektor{}, 6)});
  chain->WorkPiece()->ApplyMultiTools();
  EXPECT_EQ(Types(*chain->WorkPiece()), (std::vector<Integer>{1, 2}));

  // Lists that lead back to a type they came from would never end.
  for (Integer type : {8, 12}) {
    auto cycle = Builder({Record(pkProbe, 1, 0, TVektor{}, type)});
    EXPECT_THROW(cycle->WorkPiece()->ApplyMultiTools(), ENcError) << type;
  }
}

TEST_F(PipelineTest, StoppingWhileTheProgramIsWrittenSavesNoFileAndIsNoSuccess) {
  auto g = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0}), Record(pkProbe, 2, 0, TVektor{2, 0, 0}),
                    Record(pkProbe, 3, 0, TVektor{3, 0, 0})});
  int written = 0;
  WriteHook() = [&](TNC_Obj&) {
    if (++written == 1) g->Stop();
  };
  TTestWriter* w = Writer();
  w->ClearCalls();
  EXPECT_FALSE(g->Generate(w));
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(w->CallsOf("EndProgram").empty());
  EXPECT_FALSE(fs::exists(ProgramFile("PLATTE1")));

  // Stopped before it begins: nothing is written at all.
  auto h = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "PLATTE2");
  h->Stop();
  w->ClearCalls();
  EXPECT_FALSE(h->Generate(w));
  EXPECT_TRUE(w->CallsOf("OpenOutput").empty());
}

TEST_F(PipelineTest, AnExceptionOfAStepLeavesThePipelineAndSavesNothing) {
  auto g = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0}, ThrowingType)});
  EXPECT_THROW(g->Generate(Writer()), ENcError);
  EXPECT_FALSE(fs::exists(ProgramFile("PLATTE1")));
  // The machine serves the next generation.
  auto h = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "PLATTE2");
  EXPECT_TRUE(h->Generate(Writer()));
  EXPECT_TRUE(fs::exists(ProgramFile("PLATTE2")));
}

TEST_F(PipelineTest, EachObjectIsWrittenWithItsOwnPanelAndTheProgressHookIsRemovedAfterwards) {
  auto g = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0})});
  g->AddRecord(PanelRecord(800, 300, 19));
  g->AddRecord(Record(pkProbe, 2, 0, TVektor{2, 0, 0}));
  std::vector<std::string> seen;
  WriteHook() = [&](TNC_Obj& O) {
    seen.push_back(Format("%d:%s", {static_cast<Integer>(O.SourceId),
                                    Num(CurrentMachine()->PanelDim().x)}));
  };
  TTestWriter* w = Writer();
  ASSERT_TRUE(g->Generate(w));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"1:600", "2:800"}));
  w->SetWorkPiece(g->WorkPiece()->GetWorkPiece(0));
  w->ReportProgress(1, 0);
  EXPECT_EQ(w->PanelDim().x, 600);
}

TEST_F(PipelineTest, TranslateMovesEveryObjectAlongTheAxis) {
  auto g = Builder({Record(pkProbe, 1, 0, TVektor{1, 2, 3})});
  g->WorkPiece()->TranslateAxis(2, 10);
  g->WorkPiece()->TranslateAxis(4, 10);  // no such axis
  const TVektor p = g->WorkPiece()->FirstObj()->Position;
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 12);
  EXPECT_EQ(p.z, 3);
}

}  // namespace
}  // namespace kl

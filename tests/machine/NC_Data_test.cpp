#include "machine/NC_Data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "machine/Loadbase.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kante.h"
#include "machine/NC_Kontur.h"
#include "machine/NcGenThr.h"
#include "platform/MainThreadQueue.h"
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

TEST_F(PipelineTest, TheWriterHearsOfTheSavedProgramAfterItsEnd) {
  auto g = Builder({});
  TTestWriter* w = Writer();
  w->ClearCalls();
  ASSERT_TRUE(g->Generate(w));
  const auto end = std::find(w->Calls.begin(), w->Calls.end(), "EndProgram()");
  const auto saved = std::find(w->Calls.begin(), w->Calls.end(), "AfterSaveOutput()");
  ASSERT_NE(saved, w->Calls.end()) << w->Text();
  EXPECT_LT(end, saved);
  EXPECT_EQ(w->CallsOf("AfterSaveOutput").size(), 1u);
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

TEST_F(PipelineTest, MultiToolTypesAreReplacedByTheirCopiesChainsFollowedLoopsBounded) {
  WriteBytes(root_ / "WORKLIST.DAT",
             "[5]\r\nCount=2\r\n1=A\r\n2=B\r\n[A]\r\nTooltype=1\r\n[B]\r\nTooltype=2\r\n"
             "[6]\r\nCount=1\r\n1=C\r\n[C]\r\nTooltype=5\r\n"
             "[8]\r\nCount=1\r\n1=D\r\n[D]\r\nTooltype=9\r\nPriority=10\r\n"
             "[9]\r\nCount=1\r\n1=E\r\n[E]\r\nTooltype=8\r\nPriority=100\r\n"
             "[12]\r\nCount=1\r\n1=F\r\n[F]\r\nTooltype=12\r\nPriority=3\r\n"
             "[13]\r\nCount=2\r\n1=G\r\n2=H\r\n[G]\r\nTooltype=13\r\nPriority=1\r\n"
             "[H]\r\nTooltype=13\r\nPriority=2\r\n");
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
  EXPECT_FALSE(fs::exists(root_ / "EXCEPT.TXT"));

  // Lists that lead back to a type they came from: every object is
  // expanded, a copy that would start the chain over is kept as it is,
  // the loop is logged once and the program is still written.
  struct TCase {
    Integer Type;
    std::vector<Integer> Types;
    std::vector<Integer> Priorities;  // the entries' priorities added up
  };
  const TCase Cases[] = {
      {12, {12, 12}, {3, 3}},          // its own type, from each of two objects
      {13, {13, 13, 13, 13}, {1, 2, 1, 2}},  // its own type twice, other offsets
      {8, {8, 8}, {110, 110}},         // over the list of type 9 and back
  };
  const Integer base =
      static_cast<TNC_Obj*>(Builder({Record(pkProbe, 1, 0, TVektor{}, 3)})->WorkPiece()->Objects.Head())
          ->Priority;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Type);
    fs::remove(root_ / "EXCEPT.TXT");
    auto loop = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0}, C.Type),
                         Record(pkProbe, 2, 0, TVektor{2, 0, 0}, C.Type)});
    ASSERT_NO_THROW(loop->WorkPiece()->ApplyMultiTools());
    EXPECT_EQ(Types(*loop->WorkPiece()), C.Types);
    std::vector<Integer> priorities;
    for (TRefNode* n = loop->WorkPiece()->Objects.Head(); n; n = n->Next())
      priorities.push_back(static_cast<TNC_Obj*>(n)->Priority - base);
    EXPECT_EQ(priorities, C.Priorities);
    const std::string log = ReadBytes(root_ / "EXCEPT.TXT");
    const std::string note = Format("The multi-tool list %d leads back to itself", {C.Type});
    ASSERT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << log;
  }
  auto whole = Builder({Record(pkProbe, 1, 0, TVektor{1, 0, 0}, 12)}, "LOOP");
  EXPECT_TRUE(whole->Generate(Writer()));
  EXPECT_NE(ReadBytes(ProgramFile("LOOP")).find("id=1 copy=0 face=0 type=12"), std::string::npos);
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


// A closed pocket contour that takes place 1 without the reach checks, so
// that only its own writing decides about it.
class TPlacedPocket : public TNC_KN {
public:
  void MakeToolPositions(TMachine*) override {
    WorstError = 0;
    AddToolPos(NewToolPos(1, 1, StartPoint, StartPoint, 0, 1));
  }
};

// A square pocket of side Side at the origin, for item Id and copy Copy.
std::unique_ptr<TPlacedPocket> SquarePocket(Extended Side, Cardinal Id, Integer Copy) {
  auto k = std::make_unique<TPlacedPocket>();
  k->SetFace(0);
  k->Init(TVektor{}, 50, 1, 5, 0);
  k->Correction = -1;
  k->Pocket = true;
  k->SourceId = Id;
  k->ItemId = Id;
  k->CopyNr = Copy;
  const std::vector<TVektor> pts = {{0, 0, 0}, {Side, 0, 0}, {Side, Side, 0}, {0, Side, 0}, {0, 0, 0}};
  for (std::size_t i = 1; i < pts.size(); ++i)
    k->AddElement(new TK_Gerade(0, pts[i - 1], pts[i], 5, 5, 40, 0));
  return k;
}

class WriteErrorJobTest : public PipelineTest {
protected:
  void SetUp() override {
    PipelineTest::SetUp();
    PumpMainThreadQueue();
    savedShow_ = ShowJobError;
    ShowJobError = [this](const std::string& M) { events_.push_back("shown " + M); };
    InitNcGenThr();
  }
  void TearDown() override {
    PumpMainThreadQueue();
    DoneNcGenThr();
    PumpMainThreadQueue();
    ShowJobError = savedShow_;
    PipelineTest::TearDown();
  }

  std::vector<std::string> events_;
  std::function<void(const std::string&)> savedShow_;
};

TEST_F(WriteErrorJobTest, APocketItsToolCannotClearIsReportedForItsItemAndTheOthersAreWritten) {
  // The pocket's rings are counted with the tool on place 1: the pocket is
  // made wide enough for more rings than can be cleared, or any size when
  // the tool has no diameter.
  TTestWriter* w = Writer();
  w->SelectPlace(1, 0);
  const Extended D = std::fabs(w->PlaceRecord().Diameter);
  Extended W = std::fabs(w->PlaceRecord().Raeumbreite);
  if (W == 0 || W > D) W = D / 2;
  const Extended side = 2 * (D + 70000 * W) + 100;

  UseNcThreads = true;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool onMain = true;
  bool done = false;
  Integer errorCount = -1;
  auto* job = new TNcGenerator;
  job->JobName = "POCKETJOB";
  job->AddPanel([&](TxNcGen& B) {
    B.AddRecord(PanelRecord(600, 400, 19));
    B.AddRecord(Record(pkDrilling, 10, 0, TVektor{50, 60, 0}));
    B.WorkPiece()->AddObject(SquarePocket(side, 30, 2));
    B.AddRecord(Record(pkProbe, 12, 0, TVektor{80, 60, 0}));
  });
  job->SetOnError([&](Cardinal Id, Integer Copy, Integer Code) {
    events_.push_back(Format("error %d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
    onMain = onMain && std::this_thread::get_id() == mainThread;
  });
  job->SetOnFinished([&](TNcGenerator* J) {
    events_.push_back(J->Result() ? "written" : "not written");
    errorCount = J->Builder().WorkPiece()->ErrorCount;
    onMain = onMain && std::this_thread::get_id() == mainThread;
    done = true;
  });
  w->ClearCalls();
  job->Start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < end) {
    PumpMainThreadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(events_, (std::vector<std::string>{"error 30/2/4", "written"}));
  EXPECT_EQ(errorCount, 1);
  const std::string file = ReadBytes(ProgramFile("POCKETJOB"));
  EXPECT_NE(file.find("OP 1 id=10"), std::string::npos) << file;
  EXPECT_NE(file.find("OP 0 id=12"), std::string::npos) << file;
  // Not a move of the pocket.
  EXPECT_TRUE(w->CallsOf("WriteLinearMove").empty());
  EXPECT_TRUE(w->CallsOf("WriteApproach").empty());
  EXPECT_EQ(w->CallsOf("EndProgram").size(), 1u);
}

}  // namespace
}  // namespace kl

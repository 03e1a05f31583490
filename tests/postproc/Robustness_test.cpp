#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "postproc/simulate.h"
#include "tests/postproc/SimTestSupport.h"
#include "tests/postproc/WriterTestSupport.h"
#include "tests/support/Mutator.h"

namespace kl {
namespace {

using test::TMutator;

// A program with every kind of word the simulator reads.
const char* const SeedProgram =
    "N10 G0 X0 Y0 Z50 C=AC(0)\r\n"
    "N20 G70\r\n"
    "N30 G71\r\n"
    "N40 G41 G1 X10 Y20 Z-5 F3000\r\n"
    "N50 G2 X60 Y20 CR=50 TURN=1\r\n"
    "N60 G3 X10 Y20 I-25 J0 C=DC(350)\r\n"
    "N70 TRANS X100 Y5\r\n"
    "N80 AROT Z30\r\n"
    "N90 G91 X5 C=IC(10)\r\n"
    "N100 G90 G40 X0 Y0 R-20\r\n"
    "N110 G0 Z50 C45\r\n"
    "@1 P=3\r\n"
    "@3 X=10 Y=20 A=5 D=12 F=2000\r\n"
    "@2 FACE=2\r\n"
    "@4 X=0 Y=50 Z=-10 C=90 A=5 D=20 F=1500\r\n"
    "@5 X=1 Y=2 Z=3\r\n"
    "M30\r\n";

// Mutated programs load and replay to their end: a bad drilling feed is the
// only error, and no program makes the replay hang or crash.
class SimulatorRobustness : public SimulatorTest {};

TEST_F(SimulatorRobustness, MutatedProgramsLoadAndReplay) {
  TMutator m(57);
  for (int run = 0; run < 400; ++run) {
    const std::string text = run == 0 ? std::string(SeedProgram) : m.MutateText(SeedProgram);
    test::ExpectCleanAnswer("program", static_cast<std::size_t>(run), text, [&] {
      canvas_.Clear();
      Load(wtest::ProgramLines(text), "STUB");
      if (run == 0) AttachView();
      sim_->Start();
      // Huge moves take long: the steps grow up to millions of years.
      for (Int64 t = 1000; sim_->Running() && t < (Int64{1} << 60); t *= 16) sim_->Advance(t);
      // Only a move longer than the time covered is still on its way.
      if (sim_->Running()) {
        EXPECT_GT(sim_->CurrentElement()->GetLaenge(), 1e15L) << "run " << run;
      }
      sim_->Redraw();
      sim_->Stop();
    });
  }
}


// ------------------------------------------------------------ the dialects

class WriterRobustness : public wtest::WriterTest {
protected:
  static constexpr Extended U = 999999.9L;

  // A program of every kind of line the writer makes.
  std::string Program(TMachX& M) {
    M.OpenOutput("P%12");
    M.BeginProgram("P%12");
    Drilling(100, 100, 10, 2, {1, 2, 4})->Write(&M);
    TNC_HB h;
    h.Init(TVektor{0, 50, 0}, 100, 9.5L, 8, GradFromFace(1), 0, 22, 0, 0);
    h.SetFace(1);
    Position(h, 1, {1}, TVektor{0, 50, -9.5L});
    h.Write(&M);
    M.SetFace(0);
    M.WriteApproach(100, 1, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
    M.WriteLinearMove(-1, 100, 100, 20, 5, U);
    M.WritePathMove(true, 0, 150, 70, 5, U, 100, 70, 5, -1, 100, 0);
    M.WriteEndOfObject(true, 0, 150, 70, 5);
    M.EndProgram();
    return M.ProgramLines().Text();
  }

  // Mutated programs load through the dialect's own classifier: range
  // errors are the only answer besides a program.
  void Fuzz(TMachX& M, std::uint32_t Seed) {
    const std::string seed = Program(M);
    TMutator m(Seed);
    for (int run = 0; run < 300; ++run) {
      const std::string text = run == 0 ? seed : m.MutateText(seed);
      test::ExpectCleanAnswer("program", static_cast<std::size_t>(run), text,
                              [&] { Simulate(wtest::ProgramLines(text)); });
    }
  }

  // Mutated settings files are read or refused with the file named.
  void FuzzSettings(const std::string& Section, Integer Number, const std::string& Seed) {
    TMutator m(Number);
    for (int run = 0; run < 200; ++run) {
      const std::string text = m.MutateText(Seed);
      try {
        Make(Section, Number, text);
      } catch (const EMachineFileError& e) {
        EXPECT_NE(std::string(e.what()).find(Section + "POST"), std::string::npos) << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "run " << run << ": " << e.what() << "\n" << text;
      }
    }
  }
};

// A tool whose tool list gives it no feed (no feed, plunge feed or feed per
// tooth, as a list cut short reads) cuts at feed 0 in no dialect: the first
// move with it ends the program with an error naming the tool, and no line
// of it carries the feed. The other tools write as before.
TEST_F(WriterRobustness, NoDialectWritesAMoveOfAToolWithoutFeed) {
  std::string Tools = wtest::ToolFile();
  const std::size_t First = Tools.find("Feed=4.5\r\nFeed_Z=4\r\n");
  ASSERT_NE(First, std::string::npos);
  Tools.replace(First, 20, "Feed=0\r\nFeed_Z=0\r\n");
  Tools = StringReplaceAll(Tools, "[Tool1]\r\n", "[Tool1]\r\nCaption=Ohne\r\n");
  WriteBytes(conf_ / "TEST.WKZ", Tools);
  const struct {
    const char* Section;
    Integer Number;
    const char* Settings;
  } Dialects[] = {{"MORBI", TMorbi::Number, ""},
                  {"NUM", TNum::Number, ""},
                  {"SORVIG", 14,
                   "[CYCLES]\r\nINITPROGRAM=INITPROGRAM\r\nCHANGETOOLPOS=CHANGETOOLPOS\r\n"
                   "BORINGVER=BORINGVER\r\n"},
                  {"PELKOR", 15, ""},
                  {"S840D", 16, ""}};
  for (const auto& D : Dialects) {
    SCOPED_TRACE(D.Section);
    TMachX& M = Make(D.Section, D.Number, D.Settings);
    M.OpenOutput("P1");
    M.BeginProgram("P1");
    Drilling(100, 100, 10, 2, {2})->Write(&M);
    M.SetFace(0);
    M.WriteApproach(100, 0, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
    M.WriteLinearMove(-1, 100, 100, 20, 5, U);
    const std::vector<std::string> Before = Lines();
    auto ExpectRefused = [&](const char* What, const std::function<void()>& Write) {
      SCOPED_TRACE(What);
      try {
        Write();
        ADD_FAILURE() << "written:\n" << M.ProgramLines().Text();
      } catch (const ENcError& E) {
        EXPECT_NE(std::string(E.what()).find("tool 1 \"Ohne\" on place 1"), std::string::npos) << E.what();
      }
    };
    ExpectRefused("drilling", [&] { Drilling(100, 100, 10, 1, {1})->Write(&M); });
    ExpectRefused("path", [&] {
      M.SetFace(0);
      M.WriteApproach(100, 0, 10, 20, 0, U, 5, 0, 1, TPlaceSet().set(1));
      M.WriteLinearMove(-1, 100, 100, 20, 5, U);
    });
    // Only lines without a feed came after the refused moves: the change
    // of tool and the rapid moves up to them.
    const std::vector<std::string> After = Lines();
    ASSERT_GE(After.size(), Before.size());
    EXPECT_TRUE(std::equal(Before.begin(), Before.end(), After.begin()));
    for (std::size_t I = Before.size(); I < After.size(); ++I) {
      const std::string& L = After[I];
      EXPECT_EQ(L.find("BORING"), std::string::npos) << L;
      EXPECT_EQ(L.find("G1"), std::string::npos) << L;
      EXPECT_EQ(L.find(" V"), std::string::npos) << L;
    }
  }
}

TEST_F(WriterRobustness, MutatedNumProgramsLoad) {
  Fuzz(MakeNum("[TOOLS]\r\nFIRSTVER0=11\r\n[CYCLES]\r\nCHANGETOOLPOS=CHANGETOOLPOS\r\n"
               "SETFACE=SETFACE\r\n"),
       71);
}

TEST_F(WriterRobustness, MutatedMorbiProgramsLoad) { Fuzz(MakeMorbi(), 72); }

TEST_F(WriterRobustness, MutatedSettingsFilesAreReadOrRefused) {
  FuzzSettings("NUM", TNum::Number,
               "[SYSTEM]\r\nCheckLeftRight=1\r\n[PROG]\r\nSTEPINIT=0\r\nSTEPSIZE=10\r\n"
               "COMMENTTAB=20\r\nNR=3\r\n[TOOLS]\r\nFIRSTVER0=11\r\nFIRSTHOR=1\r\n"
               "[FEED]\r\n0=100\r\n5=50\r\n[Global]\r\nNP1X=1.5\r\n[Params]\r\n"
               "AktTool=L150\r\n[CYCLES]\r\nSETDRILLS=SETDRILLS\r\n");
  FuzzSettings("M1", TMorbi::Number,
               "[NC-MODUL]\r\nHasCorrect=1\r\nCheckLR=1\r\nCanHelix=1\r\n[Global]\r\n"
               "UseOffset=1\r\nVersion=0\r\n[Feed_B]\r\n1=1000\r\n[Feed_G]\r\n9=9000\r\n");
}

}  // namespace
}  // namespace kl

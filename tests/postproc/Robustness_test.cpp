#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postproc/simulate.h"
#include "tests/postproc/SimTestSupport.h"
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

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : Text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Mutated programs load and replay to their end: a bad drilling feed is the
// only error, and no program makes the replay hang or crash.
class SimulatorRobustness : public SimulatorTest {};

TEST_F(SimulatorRobustness, MutatedProgramsLoadAndReplay) {
  TMutator m(57);
  for (int run = 0; run < 400; ++run) {
    const std::string text = run == 0 ? std::string(SeedProgram) : m.MutateText(SeedProgram);
    test::ExpectCleanAnswer("program", static_cast<std::size_t>(run), text, [&] {
      canvas_.Clear();
      Load(Lines(text), "STUB");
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

}  // namespace
}  // namespace kl

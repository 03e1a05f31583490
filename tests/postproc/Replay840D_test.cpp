// The Pelkor and the Sorvig replay of the shipped installation draw each
// drilling on its hole of the panel, on every stop, as the S840D replay
// does: the stop and the panel's offset taken off the written positions,
// each working spindle of a drill group found and its offset applied.
#include "tests/postproc/ShippedInstallation.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "tests/support/SamplePanels.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

std::string Joined(const Lines_t& Lines) {
  std::string R;
  for (const auto& L : Lines) R += L + "\n";
  return R;
}

class Replay840D : public ShippedInstallation {
protected:
  void SetUp() override {
    ShippedInstallation::SetUp();
    masBefore_ = ReadBytes(Mas());
    settingsBefore_ = ReadBytes(Settings());
  }

  void TearDown() override {
    WriteBytes(Mas(), masBefore_);
    WriteBytes(Settings(), settingsBefore_);
    TFastInifile(Settings().string()).Reload();
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", 16);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ShippedInstallation::TearDown();
  }

  fs::path Mas() const { return dir_ / "bin" / "DEMO840D.MAS"; }
  fs::path Settings() const { return dir_ / "bin" / "DEMO840D.INI"; }

  // The demo machine's post-processor settings with Line put after the
  // line After.
  void AddSetting(const std::string& After, const std::string& Line) {
    std::string s = ReadBytes(Settings());
    const std::size_t at = s.find(After);
    ASSERT_NE(at, std::string::npos) << After;
    s.insert(s.find('\n', at) + 1, Line + "\r\n");
    WriteBytes(Settings(), s);
    TFastInifile(Settings().string()).Reload();
  }

  void ReplaceSetting(const std::string& From, const std::string& To) {
    std::string s = ReadBytes(Settings());
    const std::size_t at = s.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    s.replace(at, From.size(), To);
    WriteBytes(Settings(), s);
    TFastInifile(Settings().string()).Reload();
  }

  // The demo machine's definition with each place's tool-place number set
  // by Number(head, spindle number, direction); 0 keeps the head's.
  void NumberPlaces(const std::function<int(int, int, int)>& Number) {
    std::istringstream in(masBefore_);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("[Place", 0) != 0) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end].rfind("[", 0) != 0) ++end;
      int head = 0, spindle = 0, direction = 0;
      auto value = [](const std::string& L) { return std::stoi(L.substr(L.find('=') + 1)); };
      for (std::size_t k = i + 1; k < end; ++k) {
        if (lines[k].rfind("HeadNr=", 0) == 0) head = value(lines[k]);
        if (lines[k].rfind("SpindleNr=", 0) == 0) spindle = value(lines[k]);
        if (lines[k].rfind("Direction=", 0) == 0) direction = value(lines[k]);
      }
      for (std::size_t k = i + 1; k < end; ++k)
        if (lines[k].rfind("ToolPlaceNr=", 0) == 0)
          lines[k] = "ToolPlaceNr=" + std::to_string(Number(head, spindle, direction));
    }
    std::string out;
    for (const auto& x : lines) out += x + "\r\n";
    WriteBytes(Mas(), out);
  }

  void UseWriter(Integer Number) {
    Ini->WriteInteger("DEMO840D", "POSTPROCESSOR", Number);
    SelectMachine("");
    SelectMachine("DEMO840D");
    ASSERT_NE(CurrentMachine(), nullptr);
  }

  // The panel of four vertical holes of two diameters, three spindles of
  // the drilling head among them, and a horizontal hole in the left edge,
  // at the offset 20/10 on Stop.
  void BuildHoles(Integer Stop) {
    doc_ = std::make_unique<TKelmDoc>();
    doc_->BeginUpdate();
    samples::detail::Drill(*doc_, 300, 200, 8, 12);
    samples::detail::Drill(*doc_, 100, 50, 8, 12);
    samples::detail::Drill(*doc_, 540, 350, 5, 12);
    samples::detail::Drill(*doc_, 32, 368, 8, 12);
    samples::detail::EdgeDrill(*doc_, 1, 200, 8, 30);
    doc_->ItemPanel()->Ofs()->SetVektor(Vektor(20, 10, 0));
    doc_->EndUpdate();
    doc_->SetAnschlag(Stop);
  }

  // Generates the panel on each stop and expects every drill mark of the
  // replay on its hole and every hole marked; Group is a word of the drill
  // group call.
  void ExpectMarksOnTheHoles(const std::string& Group) {
    for (const Integer Stop : {1, 2, 3, 4}) {
      SCOPED_TRACE("stop " + std::to_string(Stop));
      BuildHoles(Stop);
      const Lines_t Program = Generate("HOLES" + std::to_string(Stop));
      for (auto& I : doc_->ItemPlatte()->Elements().Nodes())
        EXPECT_EQ(I->ItemError(), 0) << I->ClassName();
      const std::string Text = Joined(Program);
      EXPECT_NE(Text.find("SETOFFSET(" + std::to_string(Stop) + ","), std::string::npos) << Text;
      EXPECT_NE(Text.find(Group), std::string::npos) << Text;
      const std::vector<TDrillMark> Marks = DrillMarks(*CurrentMachine(), Program);
      EXPECT_EQ(Marks.size(), 5u) << Text;
      EXPECT_EQ(MarksOffTheHoles(*doc_, Marks), "") << Text;
    }
  }

  std::string masBefore_, settingsBefore_;
};

// Pelkor counts its drills from fixed numbers: 101 for the first spindle
// on the top, 160 on faces 1 and 2, 150 on faces 3 and 4, and hands a drill
// group's spindles on only for those tool numbers. The demo machine is
// given that numbering of its drill places and names its tools by their
// tool-place numbers (ToolIdMode 0), so that the replay finds the spindles.
TEST_F(Replay840D, PelkorDrawsEachDrillingOnItsHoleOnEveryStop) {
  ReplaceSetting("ToolIdMode=1", "ToolIdMode=0");
  NumberPlaces([](int Head, int Spindle, int Direction) {
    if (Head == 1) return 100 + Spindle;
    if (Head == 4) return (Direction == 1 || Direction == 2 ? 160 : 150) + Spindle - 1;
    return 0;
  });
  UseWriter(15);
  EXPECT_EQ(CurrentMachine()->ClassName(), "TPelkor");
  ExpectMarksOnTheHoles("SETDRILLS(102,1,3,");
}

// Sorvig finds a spindle of the drilling head by bank and edge: the bank's
// tool (the first drill number plus the bank) with the edge counted from
// the bank's first spindle. The demo machine's drill tools each have the
// edge 1, so it is given banks of one spindle each (OFFSETV1 to OFFSETV3
// 0, 1 and 2 with the first drill number 1): spindles 1 to 3 are the tools
// 1 to 3, the three the panel's holes need.
TEST_F(Replay840D, SorvigDrawsEachDrillingOnItsHoleOnEveryStop) {
  AddSetting("FIRSTHOR=1", "OFFSETV1=0\r\nOFFSETV2=1\r\nOFFSETV3=2");
  UseWriter(14);
  EXPECT_EQ(CurrentMachine()->ClassName(), "TSorvig");
  ExpectMarksOnTheHoles("SETDRILLS(");
}

}  // namespace
}  // namespace kl

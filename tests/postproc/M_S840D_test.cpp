#include "postproc/M_S840D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "machine/MachineStartup.h"
#include "machine/Maschine.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "postproc/PostStartup.h"
#include "tests/postproc/ShippedInstallation.h"
#include "tests/support/DrillPanels.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The demo installation as it stands in tests/data/demo840d, started inline
// in a folder of its own. The shipped demo machine may change; this copy
// keeps the machine that the pinned programs below were written for.
class FrozenDemoInstallation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("s840d");
    savedThreads_ = UseNcThreads;
    StartInstallation(fs::path(KL_TEST_DATA) / "demo840d", dir_ / "bin");
    UseNcThreads = false;
  }

  void TearDown() override {
    StopInstallation();
    UseNcThreads = savedThreads_;
    SetExePath("");
    fs::remove_all(dir_);
  }

  // The program file that the document writes under Name; empty when it
  // wrote none.
  static std::string GeneratedProgram(TKelmDoc& Doc, const std::string& Name) {
    Doc.SetNCFileName(Name);
    Doc.GenerateProgram();
    PumpMainThreadQueue();
    const std::string file = ResolvePath(Doc.LastNcTextName());
    return !file.empty() && fs::exists(file) ? file : std::string();
  }

  // SHA-256 of the program text that the document writes, in hexadecimal.
  static std::string ProgramDigest(TKelmDoc& Doc, const std::string& Name) {
    const std::string file = GeneratedProgram(Doc, Name);
    if (file.empty()) return "no program";
    int status = -1;
    const std::string out = RunAndRead("sha256sum '" + file + "'", status);
    if (status != 0) return "sha256sum failed";
    return out.substr(0, out.find(' '));
  }

  fs::path dir_;
  Boolean savedThreads_ = true;
};

// The step ordering and the point ordering decide which drillings one head
// stroke takes and in which order the strokes run; these programs pin their
// results down byte for byte on large panels.
TEST_F(FrozenDemoInstallation, LargePanelsKeepTheirPrograms) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TKelmDoc>()> Make;
    const char* Digest;
  };
  const TCase cases[] = {
      {"DRILL1000", [] { return DrillGridPanel(1000); },
       "aef5dd810d1130bde5b31ef340b23210666eabbd3e9d6f1706e2343f256cee6e"},
      {"DRILL4000", [] { return DrillGridPanel(4000); },
       "bbe95d07004b26be385e5bbaf24d6eea6c4f3e48a0559185eede696d87bcb0d0"},
      {"CONTOURS", [] { return DrillContourPanel(); },
       "95a092fecc562e1f260fef42d7f5ad90b93858bb714b43e7a75b98af7e5bd734"},
      {"DRILL15000", [] { return DrillGridPanel(15000); },
       "08fd08f35c04391842a5efec796e31fb9367b94d742e9a991d16bf025cc89e21"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TKelmDoc> doc = c.Make();
    EXPECT_EQ(ProgramDigest(*doc, c.Name), c.Digest);
  }
}

// The first line in which Got differs from Expected, both as written to the
// file (CR LF), or empty when they are equal.
std::string FirstDifference(const std::string& Got, const std::string& Expected) {
  std::size_t at = 0, line = 1;
  for (;;) {
    const std::size_t g = Got.find('\n', at), e = Expected.find('\n', at);
    const std::string a = Got.substr(at, g == std::string::npos ? g : g - at);
    const std::string b = Expected.substr(at, e == std::string::npos ? e : e - at);
    if (a != b || (g == std::string::npos) != (e == std::string::npos))
      return "line " + std::to_string(line) + ": \"" + a + "\", expected \"" + b + "\"";
    if (g == std::string::npos) return "";
    at = g + 1;
    ++line;
  }
}

// An engraved text is milled as one contour per glyph outline, in the order
// of the text. The programs of the name plate sample and of a text of 1,000
// characters (the glyphs beyond the machine's reach reported, not written)
// stay as they are byte for byte: the text splits into some thousand
// contours, and the order in which they are split off and chained decides
// the program.
TEST_F(FrozenDemoInstallation, EngravedTextsKeepTheirPrograms) {
  struct TCase {
    const char* Name;
    fs::path Panel;
  };
  const TCase cases[] = {
      {"SCHILD", DemoDataDir() / "Schild.LDF"},
      {"TEXT1000", fs::path(KL_TEST_DATA) / "ldf" / "text-1000-characters.LDF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKelmDoc doc;
    doc.LoadFromFile(c.Panel.string());
    const std::string file = GeneratedProgram(doc, c.Name);
    ASSERT_FALSE(file.empty());
    const std::string expected = ReadBytes(fs::path(KL_TEST_DATA) / "nc" / (std::string(c.Name) + ".MPF"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(FirstDifference(ReadBytes(file), expected), "");
  }
}

// Items that no tool of the demo machine can make are reported one by one
// while the program is generated; each report marks the item with its error
// and its display objects of the reported copy in the error colour. The
// reports, in their order, and the marks with their texts are what the user
// sees: one case per kind of error, a mirrored copy, a row with several
// reports, and an item that the machine can make.
TEST_F(FrozenDemoInstallation, ItemErrorsKeepTheirMarksAndOrder) {
  auto Hole = [](Extended X, Extended Y, Double Diameter) {
    auto b = NewItem<TItemBohrung>(nullptr);
    b->Pos()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
    b->Pos()->PosY()->SetPosRef(0, static_cast<Double>(Y), "");
    b->Depth()->SetValue(12);
    b->Diameter()->SetValue(Diameter);
    return b;
  };
  const std::string beyondY = "Y-Maximum \xfc" "berschritten";
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TItemBase>()> Make;
    // The item's error text and, per display object, its copy and mark.
    std::string Marks;
  };
  const TCase cases[] = {
      {"machinable", [&] { return Hole(100, 50, 8); }, "[0]"},
      {"diameter", [&] { return Hole(132, 50, 7); }, "falscher Durchmesser [0 E4]"},
      {"type", [&] {
         auto b = Hole(164, 50, 8);
         b->Tooltype()->SetValue(99);
         return b;
       }, "falscher Typ [0 E1]"},
      {"reach", [&] { return Hole(1000, 1600, 8); }, beyondY + " [0 E9]"},
      {"diameter mirrored", [&] {
         auto b = Hole(200, 100, 7);
         b->SetMirX(true);
         return b;
       }, "falscher Durchmesser [0 E4] [4 E4]"},
      {"reach of the mirror copy", [&] {
         auto b = Hole(300, 150, 8);
         b->SetMirY(true);
         return b;
       }, beyondY + " [0] [2 E9]"},
      // The holes of a row are one copy: the reports of its far holes mark
      // them all.
      {"row into the far side", [&] {
         auto r = NewItem<TItemLochreihe>(nullptr);
         r->Pos()->PosX()->SetPosRef(0, 700, "");
         r->Pos()->PosY()->SetPosRef(0, 1300, "");
         r->Depth()->SetValue(12);
         r->Diameter()->SetValue(8);
         r->SetRichtung(1);
         r->SetC_Count(true);
         r->Count()->SetValue(10);
         r->Grid()->SetValue(50);
         return r;
       }, beyondY + " [0 E9] [0 E9] [0 E9] [0 E9] [0 E9] [0 E9] [0 E9] [0 E9] [0 E9] [0 E9]"},
      {"too deep", [&] {
         auto b = Hole(400, 100, 8);
         b->Depth()->SetValue(150);
         return b;
       }, "Nutzl\xe4" "nge des Werkzeugs zu kurz [0 E11]"},
  };
  const std::vector<std::string> reportsExpected = {
      "diameter 0 4",
      "type 0 1",
      "reach 0 9",
      "diameter mirrored 0 4",
      "diameter mirrored 4 4",
      "reach of the mirror copy 2 9",
      "row into the far side 0 9",
      "row into the far side 0 9",
      "row into the far side 0 9",
      "row into the far side 0 9",
      "too deep 0 11",
  };

  auto doc = std::make_unique<TKelmDoc>();
  doc->BeginUpdate();
  doc->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
  doc->ItemPlatte()->SetSize(3600, 1800, 19);
  std::map<Cardinal, std::string> names;
  std::vector<TItemBase*> items;
  for (const TCase& c : cases) {
    std::unique_ptr<TItemBase> item = c.Make();
    names[item->Id()] = c.Name;
    items.push_back(item.get());
    doc->AddItem(item.release());
  }
  doc->EndUpdate();

  // The reports in the order the generation makes them.
  std::vector<std::string> reports;
  {
    TxNcGen gen;
    gen.ErrorCallback = [&](Cardinal Id, Integer Copy, Integer Code) {
      reports.push_back(names[Id] + " " + std::to_string(Copy) + " " + std::to_string(Code));
    };
    gen.SetJobName("ERRORS");
    doc->ItemPlatte()->Draw(TDrawTarget(gen));
    EXPECT_TRUE(gen.Generate(CurrentMachine()));
  }
  EXPECT_EQ(reports, reportsExpected);

  // The marks after the document's own generation.
  doc->SetNCFileName("ERRORS");
  doc->GenerateProgram();
  PumpMainThreadQueue();
  EXPECT_TRUE(doc->HasErrors());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    TItemBase* item = items[i];
    std::string marks = item->ItemError() != 0 ? ItemErrorText(item->ItemError()) + " " : "";
    for (const auto& n : doc->DispList().Nodes()) {
      const auto* d = dynamic_cast<const TDispItem*>(n.get());
      if (!d || d->ParentItemId() != item->Id()) continue;
      marks += (marks.empty() || marks.back() == ' ' ? "[" : " [") + std::to_string(d->Kennung);
      if (d->HasError) marks += " E" + std::to_string(d->Error);
      marks += "]";
    }
    EXPECT_EQ(marks, cases[i].Marks);
  }
}

}  // namespace
}  // namespace kl

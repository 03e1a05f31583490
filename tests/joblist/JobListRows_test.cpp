// The rows of the job list without the window: rows per enabled stop, the
// grid panel height, headers and widths, documents entering, moving and
// leaving rows, cell edits, and the job-list file with the temporary job
// list.
#include "joblist/JobListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "joblist/DConsoleModule.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/joblist/JobListFixture.h"
#include "tests/support/Mutator.h"

namespace kl {
namespace {

class RowsTest : public test::JobListFixture {
protected:
  void SetUp() override {
    JobListFixture::SetUp();
    R = std::make_unique<TJobListRows>();
    R->OnShowMessage = [this](const std::string& T) { Messages.push_back(T); };
    R->SetTempJobName(TJobListRows::ReadTempJobName());
    R->SetupMachine(false);
  }
  void TearDown() override {
    R.reset();
    JobListFixture::TearDown();
  }

  // Five rows with stops "S1".."S5" of table 1.
  void FiveRows() {
    R->SetRowCount(5);
    for (Integer I = 1; I <= 5; ++I) {
      TEdgeRec E;
      E.Name = "S" + IntToStr(I);
      E.Id = I;
      E.Group = 1;
      E.Enabled = true;
      R->SetRowStop(I, std::make_unique<TAnschlag>(E));
    }
  }

  TKelmDoc* Load(Integer Row, const std::string& Name, Double DX = 600, Double DY = 400) {
    R->SetRowDocument(Row, R->LoadDocument(MakePanel(Name, DX, DY, 19)));
    return R->GetRowDocument(Row);
  }

  std::vector<std::string> Line(Integer Row) {
    std::vector<std::string> C;
    for (Integer Col = 0; Col < TJobListRows::ColCount; ++Col) C.push_back(R->Cell(Col, Row));
    return C;
  }

  std::unique_ptr<TJobListRows> R;
  std::vector<std::string> Messages;
};

TEST_F(RowsTest, OneRowPerEnabledStopNamedAfterIt) {
  ASSERT_EQ(R->GetRowCount(), 4);
  const std::vector<std::string> Names{"A links", "A rechts", "B links", "B rechts"};
  for (Integer I = 1; I <= 4; ++I) {
    EXPECT_EQ(R->Cell(0, I), Names[I - 1]);
    EXPECT_EQ(R->GetRowStop(I)->Edge.Name, Names[I - 1]);
    EXPECT_EQ(R->GetRowDocument(I), nullptr);
  }
  EXPECT_EQ(R->GetRowStop(3)->Edge.Group, 2);
  EXPECT_EQ(R->AktConfigCaption(), "\"DEMO840D\"");
  // The table covers the range and the stops.
  EXPECT_LE(R->TableRect().Min.x, -300);
  EXPECT_GE(R->TableRect().Max.x, 3300);
}

class TwoStopsTest : public RowsTest {
protected:
  void PrepareMachine() override {
    EnableEdge(2, false);
    EnableEdge(3, false);
  }
};

TEST_F(TwoStopsTest, OnlyTheEnabledStopsGiveRows) {
  ASSERT_EQ(R->GetRowCount(), 2);
  EXPECT_EQ(R->Cell(0, 1), "A links");
  EXPECT_EQ(R->Cell(0, 2), "B rechts");
}

TEST_F(RowsTest, HeadersWidthsAndUnits) {
  R->SetGridHeaders();
  EXPECT_EQ(Line(0), (std::vector<std::string>{"", "Name", "DX [mm]", "DY [mm]", "DZ [mm]", "OX [mm]",
                                                "OY [mm]", "OZ [mm]", "\xB1 X", "\xB1 Y", "#", "Info"}));
  MainLengUnit().SetUnitId(1);
  R->SetGridUnitHeaders();
  EXPECT_EQ(R->Cell(2, 0), "DX [in]");
  EXPECT_EQ(R->Cell(7, 0), "OZ [in]");
  EXPECT_EQ(R->Cell(1, 0), "Name");

  std::vector<Integer> Expected(12, 30);
  EXPECT_EQ(R->ColWidths(), Expected);
  R->ApplyColWidths(TJobListRows::DefaultColWidths);
  Expected = {28, 100, 48, 48, 48, 48, 48, 48, 20, 20, 20, 40};
  EXPECT_EQ(R->ColWidths(), Expected);
  R->ApplyColWidths("50,60");
  Expected[0] = 50;
  Expected[1] = 60;
  EXPECT_EQ(R->ColWidths(), Expected);
  R->ApplyColWidths("x,,70,1,2,3,4,5,6,7,8,9,10,11");  // non-integers keep their width
  EXPECT_EQ(R->ColWidths()[0], 50);
  EXPECT_EQ(R->ColWidths()[2], 70);
  EXPECT_EQ(R->ColWidths()[11], 9);
  // Column 11 takes the free width, at least 40.
  R->ApplyColWidths(TJobListRows::DefaultColWidths);
  EXPECT_EQ(R->InfoColumnWidth(1000, 1), 1000 - 516 - 11 + 40);
  EXPECT_EQ(R->InfoColumnWidth(300, 1), 40);
}

TEST_F(RowsTest, ALoadedDocumentIsPlacedAtItsStop) {
  TKelmDoc* Doc = Load(2, "Seite.ldf", 600, 400);
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Doc->Tag, 2);
  EXPECT_EQ(Doc->NCFileName(), IncludeTrailingPathDelimiter(LdfDir) + "PrgA rechts.SPF");
  EXPECT_EQ(Doc->Anschlag(), R->GetRowStop(2)->Edge.Id);
  EXPECT_TRUE(Doc->PosUseIt());
  EXPECT_FALSE(Doc->ShowTraverse());
  EXPECT_EQ(Doc->PosEdgeX(), 2);
  EXPECT_EQ(Line(2), (std::vector<std::string>{"A rechts", "Seite", "600.000", "400.000", "19.000",
                                               "0.000", "0.000", "0.000", "x", "", "0", ""}));
  // "A rechts" is mirrored in X by the machine definition.
  EXPECT_TRUE(R->GetRowMirrorX(2));
  EXPECT_TRUE(Doc->PosMirrorX());
  R->SetRowMirrorX(2, false);
  EXPECT_FALSE(Doc->PosMirrorX());
  EXPECT_EQ(R->Cell(8, 2), "");
  R->SetRowMirrorX(2, true);
  EXPECT_TRUE(Doc->PosMirrorX());
  EXPECT_EQ(R->Cell(8, 2), "x");
  R->Editing = true;  // the grid edits: the cells stay
  R->SetRowAnzahl(2, 7);
  EXPECT_EQ(R->GetRowAnzahl(2), 7);
  EXPECT_EQ(R->Cell(10, 2), "0");
  R->Editing = false;
}

TEST_F(RowsTest, MovingADocumentCarriesItsCount) {
  FiveRows();
  TKelmDoc* Doc = Load(2, "m.ldf");
  R->SetRowAnzahl(2, 4);
  const std::string Program = (Root / "ldf" / "PrgS2.SPF").string();
  WriteBytes(Program, "old\r\n");
  Doc->SetLastNcTextName(Program);
  R->SetRowDocument(5, Doc);
  EXPECT_EQ(R->GetRowDocument(5), Doc);
  EXPECT_EQ(R->GetRowDocument(2), nullptr);
  EXPECT_EQ(R->GetRowAnzahl(5), 4);
  EXPECT_EQ(R->GetRowAnzahl(2), 0);
  EXPECT_EQ(Doc->Tag, 5);
  EXPECT_EQ(Doc->NCFileName(), IncludeTrailingPathDelimiter(LdfDir) + "PrgS5.SPF");
  EXPECT_FALSE(std::filesystem::exists(Program));
  EXPECT_EQ(R->Cell(1, 2), "");
  EXPECT_EQ(R->Cell(1, 5), "m");

  // Emptying a row frees the document and deletes its program.
  WriteBytes(Program, "again\r\n");
  Doc->SetLastNcTextName(Program);
  R->SelectedDocument = Doc;
  R->SetRowDocument(5, nullptr);
  EXPECT_EQ(R->SelectedDocument, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Program));
  EXPECT_EQ(R->GetRowAnzahl(5), 0);
}

TEST_F(RowsTest, CellEdits) {
  TKelmDoc* Doc = Load(1, "c.ldf");
  MainLengUnit().SetUnitId(1);
  R->ApplyCellEdit(2, 1, "10");
  EXPECT_DOUBLE_EQ(Doc->ItemPanel()->DX(), 254);
  EXPECT_EQ(R->Cell(2, 1), "10.0000");
  R->ApplyCellEdit(3, 1, "abc");
  EXPECT_EQ(R->Cell(3, 1), "");
  EXPECT_DOUBLE_EQ(Doc->ItemPanel()->DY(), 400);
  R->ApplyCellEdit(5, 1, "1.5   ");
  EXPECT_DOUBLE_EQ(Doc->ItemPanel()->OX(), 38.1);
  // Sizes beyond a Double's range are no numbers: alone, or once the inch
  // factor takes them there.
  for (const char* Big : {"1e999", "-1e4000", "1e308"}) {
    R->ApplyCellEdit(3, 1, Big);
    EXPECT_EQ(R->Cell(3, 1), "") << Big;
    EXPECT_DOUBLE_EQ(Doc->ItemPanel()->DY(), 400) << Big;
  }
  MainLengUnit().SetUnitId(0);
  R->ApplyCellEdit(3, 1, "1e308");
  EXPECT_EQ(Doc->ItemPanel()->DY(), static_cast<Double>(1e308L));
  R->ApplyCellEdit(3, 1, "400");

  R->ApplyCellEdit(11, 1, "Seitenteil links");
  EXPECT_EQ(Doc->ItemPlatte()->ShortComment(), "Seitenteil links");
  R->ApplyCellEdit(8, 1, " x ");
  EXPECT_TRUE(R->GetRowMirrorX(1));
  R->ApplyCellEdit(8, 1, "  ");
  EXPECT_FALSE(R->GetRowMirrorX(1));
  R->ApplyCellEdit(10, 1, "12");
  EXPECT_EQ(R->GetRowAnzahl(1), 12);
  R->ApplyCellEdit(10, 1, "zwölf");
  EXPECT_EQ(R->GetRowAnzahl(1), 12);
  EXPECT_EQ(R->Cell(10, 1), "12");

  // A row that may not change only shows itself again.
  R->OnRowEditable = [](Integer) { return false; };
  R->ApplyCellEdit(2, 1, "999");
  EXPECT_DOUBLE_EQ(Doc->ItemPanel()->DX(), 254);
  EXPECT_EQ(R->Cell(2, 1), "254.000");
  R->ApplyCellEdit(1, 1, "");
  EXPECT_EQ(R->GetRowDocument(1), Doc);
  R->OnRowEditable = nullptr;
  // A blank name changes nothing: the row keeps its panel and the cell shows
  // its file again; an empty row stays empty.
  for (const char* Blank : {"", "   "}) {
    R->ApplyCellEdit(1, 1, Blank);
    EXPECT_EQ(R->GetRowDocument(1), Doc) << '"' << Blank << '"';
    EXPECT_EQ(R->Cell(1, 1), "c") << '"' << Blank << '"';
    R->ApplyCellEdit(1, 2, Blank);
    EXPECT_EQ(R->GetRowDocument(2), nullptr);
    EXPECT_EQ(R->Cell(1, 2), "") << '"' << Blank << '"';
  }

  // A file name typed into the name column.
  MakePanel("typed.ldf", 500, 300, 16);
  R->ApplyCellEdit(1, 2, "  " + (Root / "ldf" / "typed").string() + " ");
  ASSERT_NE(R->GetRowDocument(2), nullptr);
  EXPECT_EQ(R->Cell(1, 2), "typed");
  EXPECT_EQ(R->Cell(2, 2), "500.000");
}

TEST_F(RowsTest, AFileThatCannotBeLoadedLeavesTheRowEmpty) {
  Load(1, "x.ldf");
  WriteBytes(Root / "ldf" / "broken.ldf", "not a panel");
  for (const std::string& Name : {(Root / "ldf" / "missing.ldf").string(), (Root / "ldf" / "broken.ldf").string()}) {
    Messages.clear();
    R->ApplyCellEdit(1, 1, Name);
    EXPECT_EQ(Messages, std::vector<std::string>{"file_not_found"}) << Name;
    EXPECT_EQ(R->GetRowDocument(1), nullptr);
    EXPECT_EQ(R->Cell(1, 1), "");
  }
}

// A panel whose lines cannot settle (the only line of a divisor a typo)
// holds its values: it says so once as it comes into a row, typed or
// dropped in or with a job list read, naming the row's stop, the file and
// the circle. Moved to another row it says nothing more; a panel without a
// circle says nothing.
class CircleTest : public RowsTest {
protected:
  static std::string Told(const std::string& Stop, const std::string& File) {
    return Stop + ": " + File + "\n" + TextLookup("circular_definition") + ": N -> N -> N\n" +
           TextLookup("circular_values_held");
  }
};

TEST_F(CircleTest, APanelWithACircleSaysSoAsItComesIntoARow) {
  const std::string File = MakeCirclePanel("Kreis.ldf");
  Load(1, "Gerade.ldf");
  EXPECT_TRUE(Messages.empty());
  R->ApplyCellEdit(1, 2, File);
  EXPECT_EQ(Messages, std::vector<std::string>{Told("A rechts", File)});
  TKelmDoc* Doc = R->GetRowDocument(2);
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Doc->Variable("N"), 0);
  R->SetRowDocument(3, Doc);
  Doc->PanelChanged();
  EXPECT_EQ(Messages, std::vector<std::string>{Told("A rechts", File)});
  TStringList Lines;
  R->WriteJobList(Lines);
  Messages.clear();
  R->ReadJobList(Lines);
  EXPECT_EQ(Messages, std::vector<std::string>{Told("B links", File)});
  EXPECT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_NE(R->GetRowDocument(3), nullptr);
}

// A job list read tells the circles of all its rows in one message, row by
// row, a blank line between them.
TEST_F(CircleTest, AJobListReadTellsItsCirclesInOneMessage) {
  const std::string K1 = MakeCirclePanel("Kreis1.ldf"), K2 = MakeCirclePanel("Kreis2.ldf");
  const std::string Plain = MakePanel("Gerade.ldf", 600, 400, 19);
  struct Case {
    std::vector<std::string> Files;  // rows 1 to 4
    std::vector<std::string> Expected;
  };
  for (const Case& C : {
           Case{{K2, Plain, "", K1}, {Told("A links", K2) + "\n\n" + Told("B rechts", K1)}},
           Case{{Plain, K1, Plain, ""}, {Told("A rechts", K1)}},
           Case{{Plain, "", Plain, Plain}, {}},
       }) {
    TStringList L;
    for (std::size_t I = 0; I < C.Files.size(); ++I) L.Add(IntToStr(static_cast<Integer>(I) + 1) + "," + C.Files[I]);
    Messages.clear();
    R->ReadJobList(L);
    EXPECT_EQ(Messages, C.Expected) << L.Text();
  }
}

// A read that fails midway leaves no gathering behind: the next panel
// typed in tells its circle at once.
TEST_F(CircleTest, AReadThatFailsLeavesTheCirclesToldAtOnce) {
  const std::string File = MakeCirclePanel("Kreis.ldf");
  TStringList L;
  L.Add("1," + File);
  L.Add("2," + File);
  R->OnRowChanged = [](Integer Row) {
    if (Row == 2) throw EInOutError("row 2");
  };
  Messages.clear();
  EXPECT_THROW(R->ReadJobList(L), EInOutError);
  R->OnRowChanged = nullptr;
  Messages.clear();
  R->ApplyCellEdit(1, 4, File);
  EXPECT_EQ(Messages, std::vector<std::string>{Told("B rechts", File)});
}

// ------------------------------------------------------------ job-list file

TEST_F(RowsTest, JobListLinesAsTheExamplesShowThem) {
  TKelmDoc* Doc = Load(2, "Platte.ldf");
  Doc->SetAktFile("C:\\Teile\\Platte.ldf");
  Doc->ItemPlatte()->SetShortComment("Seitenteil");
  R->SetRowMirrorX(2, false);
  R->SetRowMirrorY(2, true);
  R->SetRowAnzahl(2, 5);
  TStringList Lines;
  R->WriteJobList(Lines);
  ASSERT_EQ(Lines.Count(), 4);
  EXPECT_EQ(Lines[1],
            "2,C:\\Teile\\Platte.ldf,\"     600.000\",\"     400.000\",\"      19.000\",\"       0.000\","
            "\"       0.000\",\"       0.000\",0,1,5,Seitenteil");
  EXPECT_EQ(Lines[2], "3,,,,,,,,0,0,0,");
  EXPECT_EQ(JobListNumber(1234567.8915L), " 1234567.892");
  EXPECT_EQ(JobListNumber(123456789012.5L), "123456789012.500");

  const std::string File = (Root / "list.klj").string();
  R->SaveJobList(File);
  const std::string Bytes = ReadBytes(File);
  EXPECT_EQ(Bytes.substr(0, 15), "1,,,,,,,,0,0,0,");
  EXPECT_EQ(Bytes.substr(15, 2), "\r\n");
  EXPECT_EQ(Bytes.size(), Lines.Text().size());
  EXPECT_EQ(Bytes.substr(Bytes.size() - 2), "\r\n");
}

TEST_F(RowsTest, PythonReadsTwelveFieldsAndTheThousandths) {
  TKelmDoc* Doc = Load(1, "teil 1.ldf", 600.125, 399.999);
  Doc->ItemPanel()->SetOZ(-0.001);
  Doc->ItemPlatte()->SetShortComment("mit \"Zitat\", Komma");
  const std::string File = (Root / "py.klj").string();
  R->SaveJobList(File);
  int Status = 0;
  const std::string Out = RunAndRead(
      "/usr/bin/python3 -c 'import csv,sys\n"
      "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"latin-1\")):\n"
      "  print(len(r), r[1], *(\"%.3f\" % float(x) if x.strip() else \"-\" for x in r[2:8]), r[11], sep=\"|\")' " +
          File,
      Status);
  ASSERT_EQ(Status, 0) << Out;
  const std::string Path = (Root / "ldf" / "teil 1.ldf").string();
  EXPECT_EQ(Out, "12|" + Path + "|600.125|399.999|19.000|0.000|0.000|-0.001|mit \"Zitat\", Komma\n" +
                     "12||-|-|-|-|-|-|\n12||-|-|-|-|-|-|\n12||-|-|-|-|-|-|\n");
}

TEST_F(RowsTest, ReadingBringsTheRowsBack) {
  TKelmDoc* Doc = Load(1, "mit blank.ldf", 600.125, 400);
  Doc->ItemPanel()->SetOY(12.345);
  Doc->ItemPlatte()->SetShortComment("Boden");
  R->SetRowMirrorX(1, true);
  R->SetRowAnzahl(1, 3);
  R->SetRowAnzahl(2, 9);
  const std::string File = (Root / "back.klj").string();
  R->SaveJobList(File);
  R->JobListName = "other.klj";

  R->NewJobList();
  EXPECT_EQ(R->GetRowDocument(1), nullptr);
  EXPECT_EQ(R->GetRowAnzahl(1), 0);
  EXPECT_EQ(R->GetRowAnzahl(2), 9);  // empty rows keep their counts
  EXPECT_EQ(R->JobListName, "");

  R->OpenJobList(File);
  TKelmDoc* Back = R->GetRowDocument(1);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->AktFile(), (Root / "ldf" / "mit blank.ldf").string());
  EXPECT_DOUBLE_EQ(Back->ItemPanel()->DX(), 600.125);
  EXPECT_DOUBLE_EQ(Back->ItemPanel()->OY(), 12.345);
  EXPECT_EQ(Back->ItemPlatte()->ShortComment(), "Boden");
  EXPECT_TRUE(R->GetRowMirrorX(1));
  EXPECT_EQ(R->GetRowAnzahl(1), 3);
  EXPECT_EQ(R->GetRowAnzahl(2), 9);
  EXPECT_EQ(R->GetRowDocument(2), nullptr);
}

// A panel named without its folder, typed or read from a job list, lies in
// the folder the file browser shows, wherever the program runs; a name
// with a folder is taken as given. The row keeps the full name, so a list
// written from it brings the row back when read anywhere else.
TEST_F(RowsTest, ARelativeNameLiesInTheBrowsersFolderAndTheRowKeepsTheFullName) {
  namespace fs = std::filesystem;
  KeepCurrentFolder Cwd;
  const fs::path Parts = Root / "ldf";
  MakePanel("p5a.ldf", 500, 300, 16);
  fs::create_directories(Parts / "Teile");
  fs::copy_file(Parts / "p5a.ldf", Parts / "Teile" / "q.ldf");
  std::string Browser = Parts.string();
  R->OnDocumentFolder = [&] { return Browser; };
  fs::current_path(Root / "tmp");
  const std::string Full = (Parts / "p5a.ldf").string();
  struct Case {
    std::string Typed, AktFile;
  } const Cases[] = {
      {"p5a.ldf", Full},
      {" p5a ", Full},
      {"Teile\\q.ldf", (Parts / "Teile" / "q.ldf").string()},
      {Full, Full},
      {"%EXEPath%\\ldf\\p5a.ldf", "%EXEPath%\\ldf\\p5a.ldf"},
  };
  for (const Case& C : Cases) {
    R->ApplyCellEdit(1, 1, C.Typed);
    ASSERT_NE(R->GetRowDocument(1), nullptr) << C.Typed;
    EXPECT_EQ(R->GetRowDocument(1)->AktFile(), C.AktFile) << C.Typed;
  }
  EXPECT_TRUE(Messages.empty());
  // Not in the browser's folder: not found, even where the current folder
  // holds it.
  fs::copy_file(Parts / "p5a.ldf", Root / "tmp" / "here.ldf");
  R->ApplyCellEdit(1, 2, "here.ldf");
  EXPECT_EQ(R->GetRowDocument(2), nullptr);
  EXPECT_EQ(Messages, std::vector<std::string>{"file_not_found"});
  Messages.clear();

  // Written with the full name; read back from elsewhere, with the browser
  // elsewhere too.
  R->ApplyCellEdit(1, 1, "p5a");
  R->SetRowAnzahl(1, 4);
  R->SetRowMirrorY(1, true);
  const std::string List = (Root / "list.klj").string();
  R->SaveJobList(List);
  EXPECT_EQ(ReadBytes(List).substr(0, 2 + Full.size()), "1," + Full);
  R->NewJobList();
  Browser = (Root / "tmp").string();
  fs::current_path("/");
  R->OpenJobList(List);
  ASSERT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_EQ(R->GetRowDocument(1)->AktFile(), Full);
  EXPECT_DOUBLE_EQ(R->GetRowDocument(1)->ItemPanel()->DX(), 500);
  EXPECT_EQ(R->GetRowAnzahl(1), 4);
  EXPECT_TRUE(R->GetRowMirrorY(1));

  // A relative name in a list lies in the browser's folder as well.
  Browser = Parts.string();
  TStringList L;
  L.SetText("1,p5a.ldf\r\n2,Teile\\q.ldf\r\n3,here.ldf\r\n");
  R->ReadJobList(L);
  ASSERT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_EQ(R->GetRowDocument(1)->AktFile(), Full);
  ASSERT_NE(R->GetRowDocument(2), nullptr);
  EXPECT_EQ(R->GetRowDocument(2)->AktFile(), (Parts / "Teile" / "q.ldf").string());
  EXPECT_EQ(R->GetRowDocument(3), nullptr);
  EXPECT_TRUE(Messages.empty());
  R->OnDocumentFolder = nullptr;
}

// A relative name read from a list is looked for in the browser's folder,
// then in the current folder, where stored and hand-written lists with
// relative names expect it; the row keeps the full name of the file found,
// and a name found in neither leaves its row empty without a word.
TEST_F(RowsTest, AListsRelativeNameIsLookedForInTheBrowsersFolderThenInTheCurrentOne) {
  namespace fs = std::filesystem;
  KeepCurrentFolder Cwd;
  const fs::path Browser = Root / "ldf";
  const fs::path Here = Root / "tmp";
  MakePanel("both.ldf", 500, 300, 16);
  MakePanel("browser.ldf", 510, 300, 16);
  fs::create_directories(Here / "Teile");
  fs::copy_file(Browser / "both.ldf", Here / "both.ldf");
  fs::copy_file(Browser / "browser.ldf", Here / "Teile" / "here.ldf");
  R->OnDocumentFolder = [&] { return Browser.string(); };
  fs::current_path(Here);
  TStringList L;
  L.SetText("1,both.ldf\r\n2,browser.ldf\r\n3,Teile\\here.ldf\r\n4,nowhere.ldf\r\n");
  R->ReadJobList(L);
  const std::string Rows[] = {(Browser / "both.ldf").string(), (Browser / "browser.ldf").string(),
                              (Here / "Teile" / "here.ldf").string(), ""};
  for (Integer Row = 1; Row <= 4; ++Row) {
    TKelmDoc* Doc = R->GetRowDocument(Row);
    EXPECT_EQ(Doc ? Doc->AktFile() : std::string(), Rows[Row - 1]) << Row;
  }
  EXPECT_TRUE(Messages.empty());
  // A name typed into a row is still looked for in the browser's folder only.
  R->ApplyCellEdit(1, 4, "Teile\\here.ldf");
  EXPECT_EQ(R->GetRowDocument(4), nullptr);
  EXPECT_EQ(Messages, std::vector<std::string>{"file_not_found"});

  // A current folder whose name Windows-1252 cannot write: the row loads
  // the file there and keeps a name that leads to it, also when the saved
  // list is read again from another folder.
  const fs::path Polish = Root / "\u0141\u00f3d\u017a";
  fs::create_directories(Polish);
  fs::copy_file(Browser / "browser.ldf", Polish / "lodz.ldf");
  fs::current_path(Polish);
  L.SetText("1,lodz.ldf\r\n");
  R->ReadJobList(L);
  ASSERT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_EQ(ResolvePath(R->GetRowDocument(1)->AktFile()), (Polish / "lodz.ldf").string());
  const std::string List = (Root / "polish.klj").string();
  R->SaveJobList(List);
  fs::current_path(Here);
  R->OpenJobList(List);
  ASSERT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_DOUBLE_EQ(R->GetRowDocument(1)->ItemPanel()->DX(), 510);
  EXPECT_EQ(Messages, std::vector<std::string>{"file_not_found"});
  R->OnDocumentFolder = nullptr;
}

TEST_F(RowsTest, LinesGoToTheirRowsByOrder) {
  const std::string Panel = MakePanel("p.ldf", 600, 400, 19);
  struct Case {
    std::string Text;
    std::vector<bool> Loaded;
  };
  for (const Case& C : {
           // More lines than rows: the fifth is ignored.
           Case{"1," + Panel + "\r\n2," + Panel + "\r\n3,\r\n4," + Panel + "\r\n5," + Panel + "\r\n",
                {true, true, false, true}},
           // Fewer lines: the rest stay empty; item 0 is not used.
           Case{"9," + Panel + "\r\n", {true, false, false, false}},
           // A missing panel file leaves its row empty without a message.
           Case{"1,C:\\nowhere\\gone.ldf\r\n2," + Panel + "\r\n", {false, true, false, false}},
       }) {
    TStringList L;
    L.SetText(C.Text);
    Messages.clear();
    R->ReadJobList(L);
    for (Integer I = 1; I <= 4; ++I)
      EXPECT_EQ(R->GetRowDocument(I) != nullptr, C.Loaded[I - 1]) << C.Text << " row " << I;
    EXPECT_TRUE(Messages.empty());
  }
}

TEST_F(RowsTest, AFirstLineWithOnlyThreeEmptiesRowOne) {
  R->SetRowMirrorX(1, true);
  R->SetRowAnzahl(1, 6);
  R->SetRowAnzahl(2, 6);
  Load(2, "p.ldf");
  R->SetRowAnzahl(2, 6);
  TStringList L;
  L.SetText("3\r\n3\r\n");
  R->ReadJobList(L);
  EXPECT_EQ(R->GetRowDocument(1), nullptr);
  EXPECT_TRUE(R->GetRowMirrorX(1));     // kept
  EXPECT_EQ(R->GetRowAnzahl(1), 6);     // was empty: stays
  EXPECT_EQ(R->GetRowDocument(2), nullptr);
  EXPECT_EQ(R->GetRowAnzahl(2), 0);     // held a document: emptied
}

TEST_F(RowsTest, FilesThatCannotBeReadOrWrittenRaise) {
  Load(1, "p.ldf");
  EXPECT_THROW(R->OpenJobList((Root / "none.klj").string()), EInOutError);
  EXPECT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_THROW(R->SaveJobList((Root / "no" / "such" / "folder.klj").string()), EInOutError);
}

TEST_F(RowsTest, TheTemporaryJobListCarriesTheRowsAcrossAMachineChange) {
  EXPECT_EQ(R->TempJobName(), IncludeTrailingPathDelimiter(TempDir) + "tempjob.klj");
  Load(3, "t.ldf", 700, 500);
  R->SetRowAnzahl(3, 2);
  R->SetupMachine(true);
  ASSERT_NE(R->GetRowDocument(3), nullptr);
  EXPECT_DOUBLE_EQ(R->GetRowDocument(3)->ItemPanel()->DX(), 700);
  EXPECT_EQ(R->GetRowAnzahl(3), 2);
  EXPECT_TRUE(std::filesystem::exists(R->TempJobName()));
}

// A length in a job list that a Double cannot hold is no number: the
// panel keeps its own, as for text that is none.
TEST_F(RowsTest, ALengthBeyondADoubleInAJobListIsNoNumber) {
  Load(1, "p.ldf", 600, 400);
  TStringList Lines;
  R->WriteJobList(Lines);
  const std::string Row = Lines[0];
  const std::string Size = JobListNumber(600);
  ASSERT_NE(Row.find(Size), std::string::npos) << Row;
  TStringList Big;
  Big.Add(Row.substr(0, Row.find(Size)) + "1e999" + Row.substr(Row.find(Size) + Size.size()));
  R->ReadJobList(Big);
  ASSERT_NE(R->GetRowDocument(1), nullptr);
  EXPECT_EQ(R->GetRowDocument(1)->ItemPanel()->DX(), 600);
  EXPECT_EQ(R->GetRowDocument(1)->ItemPanel()->DY(), 400);
}

TEST_F(RowsTest, DamagedJobListsAreHarmless) {
  Load(1, "p.ldf");
  R->SetRowAnzahl(1, 4);
  TStringList Lines;
  R->WriteJobList(Lines);
  const std::string Good = Lines.Text();
  test::TMutator M(4711);
  for (int I = 0; I < 200; ++I) {
    TStringList L;
    L.SetText(M.MutateText(Good));
    R->ReadJobList(L);
    EXPECT_LE(R->GetRowCount(), 4);
  }
}

}  // namespace
}  // namespace kl

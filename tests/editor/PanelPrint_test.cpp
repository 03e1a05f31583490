#include "editor/PanelPrint.h"

#include <QPrinter>
#include <cstdlib>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "ToolFixture.h"
#include "editor/PrintLayout.h"
#include "editor/PrintSheet.h"
#include "items/Typeitem.h"
#include "tests/support/PrintedPages.h"

namespace kl::test {
namespace {

using PanelPrintTest = ToolTest;

// Program lines that run past the first page.
std::vector<std::string> LongProgram() {
  std::vector<std::string> Lines;
  for (int I = 1; I <= 100; ++I) Lines.push_back("N" + std::to_string(I * 10) + " G1 X" + std::to_string(I));
  return Lines;
}

TEST(PanelPrintLimits, ThePanelFillsThePageWidthOrIsNarrowedToItsHeight) {
  const TPrintPage page{2480, 3508, 25, 50, 70};
  const TMarginRec margin{1, 1, 1, 1};
  struct Case {
    Extended DX, DY, DZ;
    Integer X, Y, W, H;
  };
  for (const Case c : {Case{600, 400, 19, 53, 246, 2374, 1595}, Case{400, 2000, 19, 53, 246, 629, 3086}}) {
    const TFRect r = PrintWorldLimits(c.DX, c.DY, c.DZ, 80);
    const TPrintLayoutResult l = PrintLayout(page, margin, 1, r.Max.x - r.Min.x, r.Max.y - r.Min.y, 0);
    EXPECT_EQ(l.TitleX, 53);
    EXPECT_EQ(l.TitleY, 176);
    EXPECT_EQ(l.DrawX, c.X);
    EXPECT_EQ(l.DrawY, c.Y);
    EXPECT_EQ(l.DrawWidth, c.W) << double(c.DY);
    EXPECT_EQ(l.DrawHeight, c.H) << double(c.DY);
  }
  // The oblique view reaches Z/2 right of and below the panel.
  const TFRect r = PrintWorldLimits(600, 400, 20, 100);
  EXPECT_EQ(static_cast<double>(r.Min.x), 0);
  EXPECT_EQ(static_cast<double>(r.Max.x), 610);
  EXPECT_EQ(static_cast<double>(r.Min.y), -10);
  EXPECT_EQ(static_cast<double>(r.Max.y), 400);
}

TEST_F(PanelPrintTest, APdfShowsTheFileNameThenTheProgramAndTheColoursComeBack) {
  ASSERT_NE(Doc->ItemPanel(), nullptr);
  Doc->SetAktFile("PANEL42.LDF");
  const std::vector<std::string> lines = LongProgram();
  ColorRec.BackGround = 4242;
  ColorRec.PanelTop = 4343;
  const TColorRec before = ColorRec;
  const auto pdf = Dir / "out.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintPanelTo(printer, *Doc, lines);
  }
  EXPECT_EQ(ColorRec.BackGround, before.BackGround);
  EXPECT_EQ(ColorRec.PanelTop, before.PanelTop);
  int status = 0;
  const std::string text = RunAndRead("pdftotext -layout '" + pdf.string() + "' -", status);
  ASSERT_EQ(status, 0) << text;
  std::size_t at = text.find("PANEL42.LDF");
  ASSERT_NE(at, std::string::npos) << text;
  for (const std::string& l : lines) {
    const std::size_t next = text.find(l, at);
    ASSERT_NE(next, std::string::npos) << l;
    at = next;
  }
  // More than one page: the program went on after a page break.
  EXPECT_NE(text.find('\f'), text.rfind('\f'));

  // A name kept with letters that Windows-1252 lacks is printed as spelled.
  Doc->SetAktFile("C:\\Daten\\\xD6" "fen\\\u0141\u00f3d\u017a.LDF");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintPanelTo(printer, *Doc, {"N10"});
  }
  const std::string named = RunAndRead("pdftotext '" + pdf.string() + "' -", status);
  ASSERT_EQ(status, 0) << named;
  EXPECT_NE(named.find("C:\\Daten\\\u00d6" "fen\\\u0141\u00f3d\u017a.LDF"), std::string::npos) << named;
}

// The printed panel is whole on every paper and orientation the print
// dialog offers: its outline, mapped as the print maps it, is dark all
// round on the rendered page, for a panel with its operations and a tall
// one on the default paper and the others.
TEST_F(PanelPrintTest, ThePanelIsPrintedWholeOnEveryPaperAndOrientation) {
  struct Paper {
    const char* Name;
    QPageSize::PageSizeId Id;
  } const Papers[] = {{"A4", QPageSize::A4}, {"A3", QPageSize::A3}, {"A2", QPageSize::A2}, {"Letter", QPageSize::Letter}};
  const auto Pdf = Dir / "panel.pdf";
  // A new panel made tall, then a sample with its operations.
  for (const char* Sample : {"", "Seitenwand.LDF"}) {
    if (*Sample) Doc->LoadFromFile((DemoDataDir() / Sample).string());
    TItemPanel* Panel = Doc->ItemPanel();
    ASSERT_NE(Panel, nullptr);
    if (!*Sample) {
      Panel->SetDX(400);
      Panel->SetDY(2000);
    }
    const Extended DX = Panel->DX(), DY = Panel->DY(), DZ = Panel->DZ();
    // The oblique view's silhouette: the panel's face and the thickness
    // drawn half down and half right.
    const std::vector<TVektor> Outline = {{0, DY, 0},          {DX, DY, 0},          {DX + DZ / 2, DY - DZ / 2, 0},
                                          {DX + DZ / 2, -DZ / 2, 0}, {DZ / 2, -DZ / 2, 0}, {0, 0, 0}};
    for (const Paper& P : Papers)
      for (const auto Orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const std::string Case = std::string(*Sample ? Sample : "tall panel") + " " + P.Name +
                                 (Orientation == QPageLayout::Landscape ? " landscape" : " portrait");
        SCOPED_TRACE(Case);
        QPrinter Printer(QPrinter::HighResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(Pdf.string()));
        Printer.setPageSize(QPageSize(P.Id));
        Printer.setPageOrientation(Orientation);
        PrintPanelTo(Printer, *Doc, {});
        const QImage Page = PdfPageImage(Pdf, 1, 72, Case);
        ASSERT_FALSE(Page.isNull());
        const TPrintedWorld World(Printer, PanelSheet(*Doc, {}), 72);
        const std::vector<TVektor> Missing = World.Missing(Page, Outline, 40);
        EXPECT_TRUE(Missing.empty()) << Missing.size() << " of " << Outline.size() * 41
                                     << " outline points missing, the first at "
                                     << double(Missing.front().x) << ", " << double(Missing.front().y);
      }
  }
}

// A print into a file that fails, part way through the drawing or where
// the file may not be written, says why and leaves the file as it was: the
// earlier printout, or no file at all.
TEST_F(PanelPrintTest, AFailingPrintLeavesThePdfFileAsItWas) {
  const auto Earlier = Dir / "earlier.pdf";
  WriteBytes(Earlier, "%PDF the earlier printout");
  const auto Fresh = Dir / "fresh.pdf";
  // No write permission: refused, also for root.
  const auto Locked = Dir / "locked.pdf";
  WriteBytes(Locked, "%PDF kept");
  std::filesystem::permissions(Locked, std::filesystem::perms::owner_read);
  struct Case {
    std::filesystem::path File;
    bool DrawFails;
    const char* Said;
  } const Cases[] = {
      {Earlier, true, "drawing failed"},
      {Fresh, true, "drawing failed"},
      {Locked, false, "locked.pdf"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File.string());
    TPrintSheet Sheet;
    Sheet.Title = "PANEL42.LDF";
    Sheet.Limits = PrintWorldLimits(600, 400, 19, 80);
    Sheet.Lines = {"N10 G1 X1"};
    Sheet.Draw = [&](TRealWorld&) {
      if (C.DrawFails) {
        throw Exception("drawing failed");
      }
    };
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(C.File.string()));
    const bool Existed = std::filesystem::exists(C.File);
    const std::string Before = Existed ? ReadBytes(C.File) : std::string();
    try {
      PrintSheet(Printer, Sheet);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find(C.Said), std::string::npos) << E.what();
    }
    ASSERT_EQ(std::filesystem::exists(C.File), Existed);
    if (Existed) {
      EXPECT_EQ(ReadBytes(C.File), Before);
    }
    // The printer still names the chosen file.
    EXPECT_EQ(Printer.outputFileName().toStdString(), C.File.string());
  }
}

// TMPDIR on a small file system of its own, full, while it stands.
struct TFullTemporaryFolder {
  std::filesystem::path Folder;
  std::string Why;  // why none could be mounted; empty when mounted
  std::optional<std::string> Kept;
  explicit TFullTemporaryFolder(const std::filesystem::path& At) : Folder(At) {
    std::filesystem::create_directories(Folder);
    int Status = 0;
    const std::string Out = RunAndRead("mount -t tmpfs -o size=64k tmpfs '" + Folder.string() +
                                           "' 2>&1 && { dd if=/dev/zero of='" + Folder.string() +
                                           "/fill' bs=4k 2>/dev/null; true; }",
                                       Status);
    if (Status != 0) {
      Why = "no temporary folder can be mounted here: " + Out;
      return;
    }
    if (const char* Old = std::getenv("TMPDIR")) Kept = Old;
    ::setenv("TMPDIR", Folder.c_str(), 1);
  }
  ~TFullTemporaryFolder() {
    if (!Why.empty()) return;
    Kept ? ::setenv("TMPDIR", Kept->c_str(), 1) : ::unsetenv("TMPDIR");
    if (::umount(Folder.c_str()) != 0) ADD_FAILURE() << "the temporary folder stays mounted: " << Folder;
  }
  TFullTemporaryFolder(const TFullTemporaryFolder&) = delete;
  TFullTemporaryFolder& operator=(const TFullTemporaryFolder&) = delete;
};

void SetUpPdf(QPrinter& Printer, const std::filesystem::path& File, int Copies) {
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(QString::fromStdString(File.string()));
  Printer.setCopyCount(Copies);
}

// Prints the panel with the long program into File.
void PrintInto(const std::filesystem::path& File, TKelmDoc& Doc, int Copies = 1) {
  QPrinter Printer(QPrinter::HighResolution);
  SetUpPdf(Printer, File, Copies);
  PrintPanelTo(Printer, Doc, LongProgram());
}

// The pages of one copy of that printout: as many as the printer font's
// line height gives, which differs from font to font.
int PagesPerCopy(const std::filesystem::path& File, TKelmDoc& Doc) {
  QPrinter Printer(QPrinter::HighResolution);
  SetUpPdf(Printer, File, 1);
  const TPrintLayoutResult Layout = PrintSheetLayout(Printer, PanelSheet(Doc, LongProgram()));
  return Layout.Lines.empty() ? 1 : Layout.Lines.back().Page + 1;
}

// A printout that cannot be written whole replaces nothing: the earlier
// printout stays byte for byte and the error names the file, where every
// write past 4 KiB fails. The temporary folder is not needed: on a full
// disk of its own (root only) the printout is still written whole.
TEST_F(PanelPrintTest, APrintoutReplacesTheFileOnlyWhenItIsWrittenWhole) {
  Doc->SetAktFile("PANEL42.LDF");
  const auto Folder = Dir / "prints";
  std::filesystem::create_directories(Folder);
  const auto Earlier = Folder / "earlier.pdf";
  PrintInto(Earlier, *Doc);
  const std::string Before = ReadBytes(Earlier);
  ASSERT_GT(Before.size(), 8192u);
  Doc->SetAktFile("PANEL43.LDF");
  {
    const TFileSizeLimit Limit(4096);
    try {
      PrintInto(Earlier, *Doc);
      ADD_FAILURE() << "reported as printed";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find(Earlier.string()), std::string::npos) << E.what();
    }
  }
  EXPECT_TRUE(ReadBytes(Earlier) == Before) << "the earlier printout changed";
  EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"earlier.pdf"});

  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the full temporary folder";
  {
    const TFullTemporaryFolder Tmp(Dir / "tmp");
    if (!Tmp.Why.empty()) GTEST_SKIP() << Tmp.Why;
    try {
      PrintInto(Earlier, *Doc);
    } catch (const Exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
  const std::string After = ReadBytes(Earlier);
  EXPECT_TRUE(After != Before) << "the earlier printout stayed";
  EXPECT_EQ(After.substr(After.size() - 6), "%%EOF\n");
  EXPECT_EQ(PdfInfo(Earlier).Pages, PagesPerCopy(Earlier, *Doc));
  int Status = 0;
  const std::string Text = RunAndRead("pdftotext '" + Earlier.string() + "' -", Status);
  EXPECT_NE(Text.find("PANEL43.LDF"), std::string::npos) << Text;
  EXPECT_NE(Text.find("N1000 G1 X100"), std::string::npos) << Text;
}

// Copies chosen in the print dialog are all in a PDF file, which makes
// none of its own: each copy whole, from a page of its own.
TEST_F(PanelPrintTest, EveryCopyIsPrintedIntoAPdfFile) {
  Doc->SetAktFile("PANEL42.LDF");
  const auto Pdf = Dir / "copies.pdf";
  PrintInto(Pdf, *Doc);
  const int Pages = PagesPerCopy(Pdf, *Doc);
  ASSERT_GE(Pages, 2) << "the program should run past the first page";
  ASSERT_EQ(PdfInfo(Pdf).Pages, Pages);
  PrintInto(Pdf, *Doc, 3);
  EXPECT_EQ(PdfInfo(Pdf).Pages, 3 * Pages);
  for (int Page = 1; Page <= 3 * Pages; Page += Pages) {
    int Status = 0;
    const std::string Text = RunAndRead("pdftotext -f " + std::to_string(Page) + " -l " +
                                            std::to_string(Page + Pages - 1) + " '" + Pdf.string() + "' -",
                                        Status);
    SCOPED_TRACE(Page);
    EXPECT_EQ(Text.find("PANEL42.LDF"), 0u) << Text;
    EXPECT_NE(Text.find("N10 G1 X1\n"), std::string::npos);
    EXPECT_NE(Text.find("N1000 G1 X100"), std::string::npos);
  }
}

}  // namespace
}  // namespace kl::test

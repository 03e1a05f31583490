#include "editor/PanelPrint.h"

#include <QPrinter>
#include <gtest/gtest.h>
#include "ToolFixture.h"
#include "editor/PrintLayout.h"
#include "editor/PrintSheet.h"
#include "items/Typeitem.h"

namespace kl::test {
namespace {

using PanelPrintTest = ToolTest;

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
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("N" + std::to_string(i * 10) + " G1 X" + std::to_string(i));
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

}  // namespace
}  // namespace kl::test

#include "editor/PrintSheet.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include "editor/PainterCanvas.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "platform/FileWrite.h"

namespace kl {

namespace {

struct TSheetFonts {
  QFont Text{"Courier", 10};
  QFont Title{"Courier", 14};
  TSheetFonts() {
    Text.setStyleHint(QFont::Courier);
    Text.setFixedPitch(true);
    Title.setStyleHint(QFont::Courier);
    Title.setBold(true);
  }
};

// The page of Device in its pixels with the fonts' metrics on it.
TPrintPage SheetPage(QPagedPaintDevice& Device, const TSheetFonts& Fonts) {
  const QFontMetrics fm(Fonts.Text, &Device);
  const QFontMetrics tm(Fonts.Title, &Device);
  TPrintPage page;
  const QRect pr = Device.pageLayout().paintRectPixels(Device.logicalDpiX());
  page.Width = pr.width();
  page.Height = pr.height();
  page.CharWidth = fm.averageCharWidth();
  page.CharHeight = fm.height();
  page.TitleHeight = tm.height();
  return page;
}

TPrintLayoutResult SheetLayout(const TPrintPage& Page, const TPrintSheet& Sheet) {
  const TFRect& limits = Sheet.Limits;
  return PrintLayout(Page, Margins[0], Sheet.TitleLines, limits.Max.x - limits.Min.x, limits.Max.y - limits.Min.y,
                     static_cast<Integer>(Sheet.Lines.size()));
}

// Copies times the sheet, each copy from a new page. Abort (when given)
// ends the print job when a step raises.
void PrintPages(QPagedPaintDevice& Device, const TPrintSheet& Sheet, int Copies, const std::function<void()>& Abort) {
  QPainter painter;
  if (!painter.begin(&Device)) throw Exception("The printer cannot be opened");
  try {
    const TSheetFonts fonts;
    const TPrintPage page = SheetPage(Device, fonts);
    const QFontMetrics fm(fonts.Text, &Device);
    const QFontMetrics tm(fonts.Title, &Device);
    const TPrintLayoutResult l = SheetLayout(page, Sheet);
    for (int copy = 0; copy < Copies; ++copy) {
      if (copy > 0) Device.newPage();
      painter.setPen(Qt::black);
      painter.setBrush(Qt::NoBrush);
      painter.setFont(fonts.Title);
      painter.drawText(l.TitleX, l.TitleY + Sheet.TitleLine * tm.height() + tm.ascent(), NameToQ(Sheet.Title));
      painter.setFont(fonts.Text);

      TRealWorld world(false, true);
      // A page at printer resolution reaches far past a screen's range.
      // What the clipping leaves lies on the page, and what it does not clip
      // (labels, markers) near it, as on a screen.
      world.SetDrawableRange(2.0L * std::max(page.Width, page.Height));
      TPainterCanvas canvas(painter, page.Width, page.Height);
      world.SetCanvas(&canvas);
      world.SetScreenRect(TRect{l.DrawX, l.DrawY, l.DrawX + l.DrawWidth, l.DrawY + l.DrawHeight});
      world.SetWorldLimits(Sheet.Limits);
      world.ZoomAll();
      if (Sheet.Draw) Sheet.Draw(world);
      world.SetCanvas(nullptr);

      painter.setPen(Qt::black);
      painter.setFont(fonts.Text);
      Integer current = 0;
      for (std::size_t i = 0; i < Sheet.Lines.size(); ++i) {
        if (l.Lines[i].Page != current) {
          Device.newPage();
          current = l.Lines[i].Page;
        }
        painter.drawText(l.Margins.Left, l.Lines[i].Y + fm.ascent(), ToQ(Sheet.Lines[i]));
      }
    }
  } catch (...) {
    if (Abort) Abort();
    painter.end();
    throw;
  }
  if (!painter.end()) throw Exception("The printout could not be finished");
}

// A file printed into gets a PDF made in memory with the printer's page
// and resolution.
void SetUpPdfWriter(QPdfWriter& Writer, const QPrinter& Printer) {
  Writer.setResolution(Printer.resolution());
  Writer.setPageLayout(Printer.pageLayout());
  Writer.setCreator(Printer.creator());
  Writer.setTitle(Printer.docName());
}

}  // namespace

TPrintLayoutResult PrintSheetLayout(QPrinter& Printer, const TPrintSheet& Sheet) {
  const TSheetFonts fonts;
  if (Printer.outputFileName().isEmpty()) return SheetLayout(SheetPage(Printer, fonts), Sheet);
  QBuffer Discard;
  QPdfWriter Writer(&Discard);
  SetUpPdfWriter(Writer, Printer);
  return SheetLayout(SheetPage(Writer, fonts), Sheet);
}

void PrintSheet(QPrinter& Printer, const TPrintSheet& Sheet) {
  const QString Target = Printer.outputFileName();
  if (Target.isEmpty()) {
    // A printer that makes copies itself is told their count; for the
    // others every copy is printed.
    const int Copies = Printer.supportsMultipleCopies() ? 1 : std::max(1, Printer.copyCount());
    PrintPages(Printer, Sheet, Copies, [&Printer] { Printer.abort(); });
    return;
  }
  // A file printed into is written whole or not at all, as every save: the
  // pages are made in memory (Qt's PDF output reports no failed write) and
  // replace the chosen file only once the printout is complete. A PDF file
  // makes no copies of its own: every copy is in it.
  QBuffer Pages;
  if (!Pages.open(QIODevice::WriteOnly)) throw Exception("The printer cannot be opened: " + FromQ(Target));
  {
    QPdfWriter Writer(&Pages);
    SetUpPdfWriter(Writer, Printer);
    PrintPages(Writer, Sheet, std::max(1, Printer.copyCount()), nullptr);
  }
  const QByteArray& Image = Pages.data();
  WriteFileImage(Target.toStdString(), std::string_view(Image.constData(), static_cast<std::size_t>(Image.size())));
}

namespace {

// The printer, file, paper and orientation of the last print of this run:
// the editor and the configuration editor print on one printer, whose
// set-up stays. Copies start again at one.
TPrintParams& LastPrint() {
  static TPrintParams Last;
  return Last;
}

}  // namespace

bool ChoosePrinter(QPrinter& Printer) {
  const TPrintParams& last = LastPrint();
  TPrintParams params;
  params.PrinterName = last.PrinterName;
  params.OutputFileName = last.OutputFileName;
  params.PaperWidth = last.PaperWidth;
  params.PaperHeight = last.PaperHeight;
  params.Landscape = last.Landscape;
  if (!UiServices().PrintDialog(params)) return false;
  LastPrint() = params;
  if (!params.OutputFileName.empty()) {
    // A file chosen in the dialog is a PDF file, whatever its name ends in.
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(params.OutputFileName));
  } else if (!params.PrinterName.empty()) {
    Printer.setPrinterName(ToQ(params.PrinterName));
  }
  Printer.setCopyCount(params.Copies);
  if (params.PaperWidth > 0 && params.PaperHeight > 0)
    Printer.setPageSize(QPageSize(QSizeF(params.PaperWidth, params.PaperHeight), QPageSize::Millimeter));
  Printer.setPageOrientation(params.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  return true;
}

}  // namespace kl

#include "editor/PrintSheet.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>
#include "editor/PainterCanvas.h"
#include "editor/PrintLayout.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "platform/FileWrite.h"

namespace kl {

namespace {

void PrintPages(QPrinter& Printer, const TPrintSheet& Sheet) {
  QPainter painter;
  if (!painter.begin(&Printer)) throw Exception("The printer cannot be opened");
  try {
    QFont courier("Courier", 10);
    courier.setStyleHint(QFont::Courier);
    courier.setFixedPitch(true);
    QFont title("Courier", 14);
    title.setStyleHint(QFont::Courier);
    title.setBold(true);
    const QFontMetrics fm(courier, &Printer);
    const QFontMetrics tm(title, &Printer);
    TPrintPage page;
    const QRect pr = Printer.pageLayout().paintRectPixels(Printer.resolution());
    page.Width = pr.width();
    page.Height = pr.height();
    page.CharWidth = fm.averageCharWidth();
    page.CharHeight = fm.height();
    page.TitleHeight = tm.height();
    const TFRect& limits = Sheet.Limits;
    const TPrintLayoutResult l =
        PrintLayout(page, Margins[0], Sheet.TitleLines, limits.Max.x - limits.Min.x,
                    limits.Max.y - limits.Min.y, static_cast<Integer>(Sheet.Lines.size()));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(title);
    painter.drawText(l.TitleX, l.TitleY + Sheet.TitleLine * tm.height() + tm.ascent(), ToQ(Sheet.Title));
    painter.setFont(courier);

    TRealWorld world(false, true);
    TPainterCanvas canvas(painter, page.Width, page.Height);
    world.SetCanvas(&canvas);
    world.SetScreenRect(TRect{l.DrawX, l.DrawY, l.DrawX + l.DrawWidth, l.DrawY + l.DrawHeight});
    world.SetWorldLimits(limits);
    world.ZoomAll();
    if (Sheet.Draw) Sheet.Draw(world);
    world.SetCanvas(nullptr);

    painter.setPen(Qt::black);
    painter.setFont(courier);
    Integer current = 0;
    for (std::size_t i = 0; i < Sheet.Lines.size(); ++i) {
      if (l.Lines[i].Page != current) {
        Printer.newPage();
        current = l.Lines[i].Page;
      }
      painter.drawText(l.Margins.Left, l.Lines[i].Y + fm.ascent(), ToQ(Sheet.Lines[i]));
    }
  } catch (...) {
    Printer.abort();
    painter.end();
    throw;
  }
  if (!painter.end()) throw Exception("The printout could not be finished");
}

// Puts the printer's file (a PDF file) back when the print leaves.
class TOutputFileBack {
public:
  TOutputFileBack(QPrinter& Printer) : FPrinter(Printer), FName(Printer.outputFileName()) {}
  ~TOutputFileBack() { FPrinter.setOutputFileName(FName); }
  TOutputFileBack(const TOutputFileBack&) = delete;
  TOutputFileBack& operator=(const TOutputFileBack&) = delete;

private:
  QPrinter& FPrinter;
  const QString FName;
};

}  // namespace

void PrintSheet(QPrinter& Printer, const TPrintSheet& Sheet) {
  const QString Target = Printer.outputFileName();
  if (Target.isEmpty()) {
    PrintPages(Printer, Sheet);
    return;
  }
  // A file printed into is written whole or not at all, as every save: the
  // pages go to a scratch file first, which replaces the chosen file only
  // once the print is complete.
  QTemporaryDir Scratch;
  if (!Scratch.isValid()) throw Exception("The printer cannot be opened: " + FromQ(Target));
  const QString ScratchFile = Scratch.filePath("print.pdf");
  {
    const TOutputFileBack Back(Printer);
    Printer.setOutputFileName(ScratchFile);
    PrintPages(Printer, Sheet);
  }
  QFile Pages(ScratchFile);
  if (!Pages.open(QIODevice::ReadOnly)) throw Exception("The printout could not be finished: " + FromQ(Target));
  const QByteArray Image = Pages.readAll();
  WriteFileImage(Target.toStdString(), std::string_view(Image.constData(), static_cast<std::size_t>(Image.size())));
}

bool ChoosePrinter(QPrinter& Printer) {
  TPrintParams params;
  if (!UiServices().PrintDialog(params)) return false;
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

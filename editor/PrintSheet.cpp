#include "editor/PrintSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include "editor/PainterCanvas.h"
#include "editor/PrintLayout.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"

namespace kl {

void PrintSheet(QPrinter& Printer, const TPrintSheet& Sheet) {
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
  painter.end();
}

bool ChoosePrinter(QPrinter& Printer) {
  TPrintParams params;
  if (!UiServices().PrintDialog(params)) return false;
  if (!params.PrinterName.empty()) Printer.setPrinterName(ToQ(params.PrinterName));
  Printer.setCopyCount(params.Copies);
  if (params.Landscape) Printer.setPageOrientation(QPageLayout::Landscape);
  return true;
}

}  // namespace kl

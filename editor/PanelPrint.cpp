#include "editor/PanelPrint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include "document/KelmDocs.h"
#include "editor/PainterCanvas.h"
#include "editor/PrintLayout.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/Typeitem.h"
#include "postproc/simulate.h"

namespace kl {

TFRect PrintWorldLimits(Extended DX, Extended DY, Extended DZ, Integer Scaling) {
  TFRect r = MakeFRect(TVektor{DX + DZ / 2, -DZ / 2, 0}, TVektor{0, DY, 0});
  NormalizeFRect(r);
  ScaleFRect(r, 100.0L / (Scaling != 0 ? Scaling : 80));
  return r;
}

namespace {

// The printout's colours: everything black, faces left unfilled.
class TPrintColors {
public:
  TPrintColors() : FSaved(ColorRec) {
    for (int i = 0; i < ColorCount; ++i) ColorEntry(ColorRec, i) = 0;
    ColorRec.PanelTop = -1;
    ColorRec.PanelSide = -1;
    ColorRec.Disabled = -1;
  }
  ~TPrintColors() { ColorRec = FSaved; }
  TPrintColors(const TPrintColors&) = delete;
  TPrintColors& operator=(const TPrintColors&) = delete;

private:
  TColorRec FSaved;
};

}  // namespace

void PrintPanelTo(QPrinter& Printer, TKelmDoc& Doc, const std::vector<std::string>& ProgramLines) {
  TItemPanel* panel = Doc.ItemPanel();
  if (!panel) return;
  QPainter painter;
  if (!painter.begin(&Printer)) throw Exception("The printer cannot be opened");
  try {
    TPrintColors colors;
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
    const TFRect limits = PrintWorldLimits(panel->DX(), panel->DY(), panel->DZ(), SystemRec.Scaling);
    const TPrintLayoutResult l =
        PrintLayout(page, Margins[0], 1, limits.Max.x - limits.Min.x, limits.Max.y - limits.Min.y,
                    static_cast<Integer>(ProgramLines.size()));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(title);
    painter.drawText(l.TitleX, l.TitleY + tm.ascent(), ToQ(Doc.AktFile()));
    painter.setFont(courier);

    TRealWorld world(false, true);
    TPainterCanvas canvas(painter, page.Width, page.Height);
    world.SetCanvas(&canvas);
    world.SetScreenRect(TRect{l.DrawX, l.DrawY, l.DrawX + l.DrawWidth, l.DrawY + l.DrawHeight});
    world.SetWorldLimits(limits);
    world.ZoomAll();
    DrawItemToRealWorld(Doc.ItemPlatte(), world);
    world.SetCanvas(nullptr);

    painter.setPen(Qt::black);
    painter.setFont(courier);
    Integer current = 0;
    for (std::size_t i = 0; i < ProgramLines.size(); ++i) {
      if (l.Lines[i].Page != current) {
        Printer.newPage();
        current = l.Lines[i].Page;
      }
      painter.drawText(l.Margins.Left, l.Lines[i].Y + fm.ascent(), ToQ(ProgramLines[i]));
    }
  } catch (...) {
    Printer.abort();
    painter.end();
    throw;
  }
  painter.end();
}

bool PrintPanel(TKelmDoc& Doc, const TNcView* Program) {
  if (!Doc.ItemPanel()) return false;
  TPrintParams params;
  if (!UiServices().PrintDialog(params)) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!params.PrinterName.empty()) printer.setPrinterName(ToQ(params.PrinterName));
  printer.setCopyCount(params.Copies);
  if (params.Landscape) printer.setPageOrientation(QPageLayout::Landscape);
  std::vector<std::string> lines;
  if (Program && Program->IsOpen())
    for (Integer i = 1; i <= Program->LineCount(); ++i) lines.push_back(Program->Line(i));
  PrintPanelTo(printer, Doc, lines);
  return true;
}

}  // namespace kl

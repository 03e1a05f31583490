/*
 * Prints a document's panel drawing together with its program lines. PrintPanel asks for a printer
 * and collects the lines, PrintPanelTo swaps the global colours during the job, and PanelSheet
 * bundles limits, lines and a drawing callback for PrintSheet. Without a panel nothing is printed.
 */
#include "editor/PanelPrint.h"

#include <QPrinter>
#include "document/KelmDocs.h"
#include "editor/PrintSheet.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/Typeitem.h"
#include "postproc/simulate.h"

namespace kl {

// The factor is 100 / Scaling: 80 gives 1.25, 50 gives 2, and 0 counts as 80.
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
    // Set after the loop, so that its zeros cannot overwrite them.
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

TPrintSheet PanelSheet(TKelmDoc& Doc, const std::vector<std::string>& ProgramLines) {
  const TItemPanel* panel = Doc.ItemPanel();
  TPrintSheet sheet;
  sheet.Title = Doc.AktFile();
  sheet.Limits = PrintWorldLimits(panel->DX(), panel->DY(), panel->DZ(), SystemRec.Scaling);
  sheet.Lines = ProgramLines;
  // Holds Doc by reference, so the document must outlive the sheet.
  sheet.Draw = [&Doc](TRealWorld& World) { DrawItemToRealWorld(Doc.ItemPlatte(), World); };
  return sheet;
}

void PrintPanelTo(QPrinter& Printer, TKelmDoc& Doc, const std::vector<std::string>& ProgramLines) {
  if (!Doc.ItemPanel()) return;
  // Lives until the function returns, so the old colours come back after PrintSheet has drawn.
  TPrintColors colors;
  PrintSheet(Printer, PanelSheet(Doc, ProgramLines));
}

bool PrintPanel(TKelmDoc& Doc, const TNcView* Program) {
  if (!Doc.ItemPanel()) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter(printer)) return false;
  std::vector<std::string> lines;
  if (Program && Program->IsOpen())
    for (Integer i = 1; i <= Program->LineCount(); ++i) lines.push_back(Program->Line(i));
  PrintPanelTo(printer, Doc, lines);
  return true;
}

}  // namespace kl

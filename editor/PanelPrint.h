// Printing the panel of the editor window: the document's file name as the
// title, the panel in its oblique view in black, and below it the machine
// program when it is shown.
#pragma once
#include <string>
#include <vector>
#include "editor/PrintSheet.h"
#include "geometry/Geobase.h"
#include "platform/Types.h"

class QPrinter;

namespace kl {

class TKelmDoc;
class TNcView;

// The world rectangle of the printout for a panel DX x DY x DZ: the oblique
// view's extent (X + Z/2, Y - Z/2), scaled about its centre by 100 / Scaling.
TFRect PrintWorldLimits(Extended DX, Extended DY, Extended DZ, Integer Scaling);

// What PrintPanelTo prints of the document, which has a panel: its file
// name, its panel and ProgramLines.
TPrintSheet PanelSheet(TKelmDoc& Doc, const std::vector<std::string>& ProgramLines);

// Prints the document's panel and ProgramLines onto Printer. The screen
// colours are replaced for the printout and restored on every way out; a
// failure aborts the print job and passes the exception on.
void PrintPanelTo(QPrinter& Printer, TKelmDoc& Doc, const std::vector<std::string>& ProgramLines);

// The print dialog, then the printout; Program is the shown machine
// program (none when it is not shown). False when cancelled or without a
// panel.
bool PrintPanel(TKelmDoc& Doc, const TNcView* Program);

}  // namespace kl

// Prints a drawing with a title above and text lines below it on a printer
// (or a PDF writer), laid out by PrintLayout: the editor's panel printout and
// the configuration editor's printout share it.
#pragma once
#include <QPrinter>
#include <functional>
#include <string>
#include <vector>
#include "editor/PrintLayout.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"

namespace kl {

struct TPrintSheet {
  // The title block has TitleLines lines of the title font; Title, the
  // printed file's name as the program keeps it, stands in line TitleLine
  // (0-based).
  Integer TitleLines = 1;
  Integer TitleLine = 0;
  std::string Title;
  TFRect Limits{};
  std::vector<std::string> Lines;
  // Draws into the viewport fitted to the drawing rectangle.
  std::function<void(TRealWorld& World)> Draw;
};

// Raises an Exception when the printer cannot be opened; on any failure the
// print job is aborted. A printer that prints into a file (a PDF file)
// replaces that file only with the complete printout; a failure leaves it
// as it was. The sheet is printed as many times as the printer's copy
// count asks, unless the printer makes the copies itself.
void PrintSheet(QPrinter& Printer, const TPrintSheet& Sheet);
// Where PrintSheet puts the title, the drawing and the lines on Printer's
// pages, in pixels of its paint rectangle.
TPrintLayoutResult PrintSheetLayout(QPrinter& Printer, const TPrintSheet& Sheet);

// The print dialog through the UI services; false when it was cancelled,
// otherwise Printer is set up with its choices: the printer, or the PDF
// file chosen there, with the copies, paper and orientation.
bool ChoosePrinter(QPrinter& Printer);

}  // namespace kl

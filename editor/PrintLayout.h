// The layout of a printout: margins from the [Margin1] settings and the
// printer font's metrics, the title block, the drawing rectangle that keeps
// the drawing's proportions, and the pagination of the text lines below it.
// A pure function of the page size and the font metrics, so that it can be
// checked without a printer.
#pragma once
#include <vector>
#include "geometry/Global.h"
#include "platform/Types.h"

namespace kl {

struct TPrintPage {
  Integer Width = 0, Height = 0;  // printer pixels
  Integer CharWidth = 0;          // average character width of the 10-point font
  Integer CharHeight = 0;         // character height of the 10-point font
  Integer TitleHeight = 0;        // character height of the 14-point bold font
};

struct TPrintMargins {
  Integer Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// Where one text line goes: the page it starts (0 the first) and its top.
struct TPrintLine {
  Integer Page = 0;
  Integer Y = 0;
};

struct TPrintLayoutResult {
  TPrintMargins Margins;
  // Top-left corner of the first title line.
  Integer TitleX = 0, TitleY = 0;
  // The drawing: top-left corner, width and height.
  Integer DrawX = 0, DrawY = 0, DrawWidth = 0, DrawHeight = 0;
  std::vector<TPrintLine> Lines;
};

// Margins in printer pixels, each rounded to the nearest integer: left and
// right in average character widths, top and bottom in character heights.
TPrintMargins PrintMargins(Integer CharWidth, Integer CharHeight, const TMarginRec& Margin);

// TitleLines lines of the title font stand above the drawing; the drawing
// has the world size WorldWidth x WorldHeight and is narrowed in proportion
// when it would pass the bottom margin; LineCount text lines follow it, a
// new page starting (at position 0) whenever a line would come within two
// line heights of the bottom margin.
TPrintLayoutResult PrintLayout(const TPrintPage& Page, const TMarginRec& Margin,
                               Integer TitleLines, Extended WorldWidth, Extended WorldHeight,
                               Integer LineCount);

}  // namespace kl

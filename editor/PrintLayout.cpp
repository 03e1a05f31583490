/*
 * Computes positions in printer pixels from top to bottom: margins first, then the title block,
 * the drawing below it and the text lines, which go on from the drawing's lower edge.
 */
#include "editor/PrintLayout.h"
#include <cmath>
#include "platform/Rounding.h"

namespace kl {

TPrintMargins PrintMargins(Integer CharWidth, Integer CharHeight, const TMarginRec& Margin) {
  TPrintMargins m;
  m.Left = static_cast<Integer>(Round(CharWidth * Margin.Left * 25.4L / 12));
  m.Right = static_cast<Integer>(Round(CharWidth * Margin.Right * 25.4L / 12));
  m.Top = static_cast<Integer>(Round(CharHeight * Margin.Top * 254 / 72));
  m.Bottom = static_cast<Integer>(Round(CharHeight * Margin.Bottom * 254 / 72));
  return m;
}

TPrintLayoutResult PrintLayout(const TPrintPage& Page, const TMarginRec& Margin,
                               Integer TitleLines, Extended WorldWidth, Extended WorldHeight,
                               Integer LineCount) {
  TPrintLayoutResult r;
  r.Margins = PrintMargins(Page.CharWidth, Page.CharHeight, Margin);
  r.TitleX = r.Margins.Left;
  r.TitleY = r.Margins.Top;
  const Integer y = r.Margins.Top + TitleLines * Page.TitleHeight;
  const Integer bottom = Page.Height - r.Margins.Bottom;
  Integer t = Page.Width - r.Margins.Left - r.Margins.Right;
  Integer d = 0;
  // The full width between the margins is tried first; a zero WorldWidth leaves the height at 0
  // instead of dividing by it.
  if (WorldWidth != 0) d = static_cast<Integer>(Round(std::fabs(t * WorldHeight / WorldWidth)));
  // Too tall: the height is cut to the room left and the width follows. With t 1000, a world of
  // 100 x 200 and 1500 pixels left, d drops from 2000 to 1500 and t to 750.
  if (y + d > bottom) {
    d = bottom - y;
    t = WorldHeight != 0 ? static_cast<Integer>(Round(std::fabs(d * WorldWidth / WorldHeight))) : 0;
  }
  r.DrawX = r.Margins.Left;
  r.DrawY = y;
  r.DrawWidth = t;
  r.DrawHeight = d;

  Integer page = 0;
  Integer pos = y + d;
  for (Integer i = 0; i < LineCount; ++i) {
    // With bottom 1000 and CharHeight 100, a line at 800 stays and one at 900 moves on.
    if (pos + 2 * Page.CharHeight > bottom) {
      ++page;
      pos = 0;
    }
    r.Lines.push_back({page, pos});
    pos += Page.CharHeight;
  }
  return r;
}

}  // namespace kl

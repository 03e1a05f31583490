/*
 * Maps a row to its table and a document back to the first row holding it; a null document matches
 * no empty row.
 */
#include "joblist/JobRows.h"
#include "document/KelmDocs.h"

namespace kl {

Integer RowTable(IJobRows& Rows, Integer Row) {
  const TAnschlag* stop = Rows.GetRowStop(Row);
  return stop ? stop->Edge.Group : 0;
}

Integer RowOfDocument(IJobRows& Rows, const TKelmDoc* Doc) {
  if (!Doc) return 0;
  const Integer n = Rows.GetRowCount();
  for (Integer row = 1; row <= n; ++row)
    if (Rows.GetRowDocument(row) == Doc) return row;
  return 0;
}

}  // namespace kl

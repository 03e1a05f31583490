// What the job sender, the laser projection and the table view need of the
// job-list window: its rows with their stops and documents, and a way to
// tell the window that the panel state it mirrors has changed.
#pragma once
#include "platform/Types.h"

namespace kl {

class TAnschlag;
class TKelmDoc;

class IJobRows {
public:
  virtual ~IJobRows() = default;
  // Rows are counted from 1.
  virtual Integer GetRowCount() = 0;
  virtual TAnschlag* GetRowStop(Integer Row) = 0;
  virtual TKelmDoc* GetRowDocument(Integer Row) = 0;
  // Stores the stop's remaining count and shows it in the grid.
  virtual void SetRowAnzahl(Integer Row, Integer N) = 0;
  // Ends the grid's in-place editing.
  virtual void EndGridEdit() = 0;
  // Keys, lights or menu states of the window changed: the view mirrors
  // them.
  virtual void JobStateChanged() = 0;
};

// The table (the stop's group) of a row; 0 without a stop.
Integer RowTable(IJobRows& Rows, Integer Row);
// The row that holds Doc; 0 when none does.
Integer RowOfDocument(IJobRows& Rows, const TKelmDoc* Doc);

}  // namespace kl

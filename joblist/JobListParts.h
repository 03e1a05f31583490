// What the job-list window adds to its rows for job sending, laser
// projection and the table picture: the sender, the laser and barcode
// handling, the table view with its paint box, the file browser and their
// menu items. The window's hooks that forward here are defined with it.
#pragma once
#include "joblist/JobLaser.h"
#include "joblist/JobSender.h"
#include "joblist/JobTableView.h"

class QAction;
class QFrame;
class QToolButton;

namespace kl {

class TJobListForm;
class TJobTableBox;
class TJobFileBrowser;

// The window's rows and panel as sending, laser and table view see them.
class TJobListPartsRows : public IJobTableRows {
public:
  explicit TJobListPartsRows(TJobListForm& Form) : FForm(Form) {}
  Integer GetRowCount() override;
  TAnschlag* GetRowStop(Integer Row) override;
  TKelmDoc* GetRowDocument(Integer Row) override;
  void SetRowAnzahl(Integer Row, Integer N) override;
  void EndGridEdit() override;
  void JobStateChanged() override;
  bool RowEditable(Integer Row) override;
  void SetRowDocument(Integer Row, TKelmDoc* Doc) override;
  void EditRowDocument(TKelmDoc* Doc) override;
  void SetGridRow(Integer Row) override;
  void RepaintTableView() override;
  TKelmDoc* GetSelectedDocument() override;
  void SetSelectedDocument(TKelmDoc* Doc) override;
  bool PreviewMayChange() override;

private:
  TJobListForm& FForm;
};

struct TJobListParts {
  explicit TJobListParts(TJobListForm& Form);

  TJobListPartsRows Rows;
  TJobTableView Table;
  TJobLaser Laser;
  TJobSender Sender;
  TJobTableBox* TableBox = nullptr;
  TJobFileBrowser* FileBrowser = nullptr;
  QAction* MLaserMode = nullptr;
  QAction* ActBarcodeScanner = nullptr;
  QToolButton* BtnBarcode = nullptr;
  QFrame* PnlOptBtn = nullptr;
};

}  // namespace kl

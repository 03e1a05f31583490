// The rows of the job list without their widgets: one row per enabled stop
// edge of the current machine, each with its stop and at most one panel
// document placed there, the texts of the grid's cells, the header texts
// and column widths, the cell edits, the rebuilding of the rows for the
// current machine and the job-list file (also the temporary job list that
// carries the rows across a machine change and from one run to the next).
// The job-list window is its view; other modules reach the rows through
// IJobListForm.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/KL_Modules.h"
#include "platform/Types.h"

namespace kl {

class TAnschlag;
class TKelmDoc;
class TStringList;

class TJobListRows : public IJobListForm {
public:
  static constexpr Integer ColCount = 12;
  // Column indexes.
  static constexpr Integer colStop = 0, colName = 1, colDX = 2, colOX = 5, colMirrorX = 8,
                           colMirrorY = 9, colCount = 10, colInfo = 11;
  // The grid panel shows at most this many rows whole (more scroll) and is
  // never lower than MinPlaceUseHeight pixels.
  static constexpr Integer MaxShownRows = 4, MinPlaceUseHeight = 63;
  static const char* const DefaultHeaders;
  static const char* const DefaultColWidths;

  TJobListRows();
  // Frees every row's stop and document without telling anyone.
  ~TJobListRows() override;
  TJobListRows(const TJobListRows&) = delete;
  TJobListRows& operator=(const TJobListRows&) = delete;

  // --- IJobListForm ---
  bool GetTableActive(Integer Table) override;
  void SetTableActive(Integer Table, bool Value) override;
  Integer GetRowCount() override { return static_cast<Integer>(FRows.size()); }
  TAnschlag* GetRowStop(Integer Row) override;
  TKelmDoc* GetRowDocument(Integer Row) override;
  // The row takes ownership of Doc; a document of another row moves here
  // with its count. The old document is freed and its machine program file
  // deleted. None empties the row.
  void SetRowDocument(Integer Row, TKelmDoc* Doc) override;
  bool GetRowMirrorX(Integer Row) override;
  void SetRowMirrorX(Integer Row, bool Value) override;
  bool GetRowMirrorY(Integer Row) override;
  void SetRowMirrorY(Integer Row, bool Value) override;
  // A new document with the file loaded (the caller owns it), or none after
  // the "file_not_found" message. A relative name is looked for where
  // DocumentPath says, and the document keeps the full name.
  TKelmDoc* LoadDocument(const std::string& FileName) override;

  // --- rows ---
  // Rows above N lose their stops and documents.
  void SetRowCount(Integer N);
  // The row owns the stop; none frees the old one with its document.
  void SetRowStop(Integer Row, std::unique_ptr<TAnschlag> Stop);
  Integer GetRowAnzahl(Integer Row);
  void SetRowAnzahl(Integer Row, Integer N);
  // False while the row's table is active, the single-program bit is set or
  // the row's document is edited elsewhere.
  bool RowEditable(Integer Row);
  // Rewrites the row's cells from its stop and document.
  void RefreshRow(Integer Row);
  void RefreshAllRows();
  // The row holding Doc, 0 when none does.
  Integer RowOfDocument(const TKelmDoc* Doc) const;
  // Empties every row.
  void ClearRows();
  // Applies a text typed into a cell (Col, Row > 0).
  void ApplyCellEdit(Integer Col, Integer Row, const std::string& Text);

  // Rebuilds the rows for the current machine; with SaveTemp the rows go
  // through the temporary job list.
  void SetupMachine(bool SaveTemp);

  // --- cells, headers, widths ---
  // Row 0 is the header row.
  const std::string& Cell(Integer Col, Integer Row) const;
  void SetCell(Integer Col, Integer Row, const std::string& Text);
  // While the grid edits a cell the setters of mirror flags and counts
  // leave the cells alone.
  bool Editing = false;
  // Headers from the language's "grid_head_line", then the unit headers.
  void SetGridHeaders();
  // Columns 2 to 7 get " [unit]".
  void SetGridUnitHeaders();
  const std::vector<Integer>& ColWidths() const { return FColWidths; }
  // Comma text of widths; an item that is no integer keeps its column.
  void ApplyColWidths(const std::string& Text);
  // [JobList] ColWidth of the settings.
  void ReadColWidths();
  void SetColWidth(Integer Col, Integer Width);
  // The width column 11 takes when the grid's client area is ClientWidth.
  Integer InfoColumnWidth(Integer ClientWidth, Integer GridLineWidth) const;

  // --- machine state ---
  const TFRect& TableRect() const { return FTableRect; }
  bool RasterAvailable() const { return FRasterAvailable; }
  // The tool-place configuration in double quotes, upper case.
  const std::string& AktConfigCaption() const { return FAktConfigCaption; }

  // --- documents ---
  TKelmDoc* SelectedDocument = nullptr;
  bool AutoGenerate() const { return FAutoGenerate; }
  void SetAutoGenerate(bool Value);

  // The full name of a panel file typed into a row: a relative name lies
  // in the folder OnDocumentFolder names, the current folder without one
  // (or where that is no full path); any other, and one in "%EXEPath%", is
  // kept as given.
  std::string DocumentPath(const std::string& FileName) const;
  // A relative name read from a job-list file: where DocumentPath says when
  // the file is there, otherwise in the current folder when it is there;
  // DocumentPath's name when it is in neither.
  std::string ListDocumentPath(const std::string& FileName) const;

  // --- job-list file ---
  void WriteJobList(TStringList& Lines);
  // A size or offset that is what WriteJobList writes for the panel's
  // current value keeps that value and its formula. The circles of the
  // panels read are told in one message at the end.
  void ReadJobList(const TStringList& Lines);
  // Reads or writes the file and puts it on the recent-files list. A file
  // that cannot be read or written raises EInOutError; a failed read leaves
  // the rows as they were.
  void OpenJobList(const std::string& FileName);
  void SaveJobList(const std::string& FileName);
  // [Global] TempJobName, absolute against the temporary folder.
  static std::string ReadTempJobName();
  const std::string& TempJobName() const { return FTempJobName; }
  void SetTempJobName(const std::string& Name) { FTempJobName = Name; }
  // Without the recent-files list; a missing temporary job list reads as
  // none.
  void SaveTempJobList();
  void LoadTempJobList();
  // The current job-list file ("" when none).
  std::string JobListName;
  // "Neu".
  void NewJobList();

  // --- what the window provides (each may stay empty) ---
  std::function<bool(Integer Table)> OnGetTableActive;
  std::function<void(Integer Table, bool Value)> OnSetTableActive;
  std::function<bool(Integer Row)> OnRowEditable;
  // Cells of a row (0: the headers) changed.
  std::function<void(Integer Row)> OnRowChanged;
  // The number of rows changed.
  std::function<void()> OnRowCountChanged;
  // The table view is to be painted again.
  std::function<void()> OnRepaint;
  // The laser projection follows the rows.
  std::function<void()> OnLaserUpdate;
  // A message for the user.
  std::function<void(const std::string& Text)> OnShowMessage;
  // A new document is bound to the table view.
  std::function<void(TKelmDoc* Doc)> OnBindDocument;
  // A row document is about to be freed: whoever still works on it lets it
  // go first.
  std::function<void(TKelmDoc* Doc)> OnFreeDocument;
  // The machine was set up (rows built, consoles loaded): the view fits.
  std::function<void()> OnMachineSetup;
  // A row document starts or ends a generation.
  std::function<void(TKelmDoc* Doc, bool Value)> OnGenerationNotify;
  // The folder the file browser shows, where a panel file given by a
  // relative name is looked for.
  std::function<std::string()> OnDocumentFolder;
  // A job-list file was opened or saved.
  std::function<void(const std::string& FileName)> OnAddRecentFile;

private:
  struct TRow {
    TRow();
    ~TRow();
    TRow(TRow&&) noexcept;
    TRow& operator=(TRow&&) noexcept;
    std::unique_ptr<TAnschlag> Stop;
    std::unique_ptr<TKelmDoc> Doc;
    std::array<std::string, ColCount> Cells;
  };
  TRow& RowAt(Integer Row);
  TAnschlag& StopOf(Integer Row);
  void RowChanged(Integer Row);
  void BindRowDocument(Integer Row, TKelmDoc& Doc);
  void SaveRowProgram(TKelmDoc* Doc);
  void RowsPlaced();
  void WriteLines(TStringList& Lines, const std::string& FileName);
  static void Unbind(TKelmDoc& Doc);

  std::vector<TRow> FRows;
  std::array<std::string, ColCount> FHeaders;
  std::vector<Integer> FColWidths;
  TFRect FTableRect;
  bool FRasterAvailable = false;
  std::string FAktConfigCaption;
  bool FAutoGenerate = false;
  std::string FTempJobName;
  // Set while a job list is read: the rows' circle messages gather here
  // instead of each showing its own.
  std::optional<std::string> FGatheredCircles;
};

// Text as a number: blanks at the ends ignored, the locale's decimal
// separator or ".". False when it is none, or beyond a Double's range.
bool JobListTextToNumber(const std::string& Text, Extended& Value);
// A length of the job-list file: 12 characters, right-aligned, 3 decimals.
std::string JobListNumber(Extended Value);

}  // namespace kl

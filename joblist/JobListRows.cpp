/*
 * Holds the rows of the job list, one for each enabled edge of the machine, with the stop, the
 * document and the cell texts of each. SetupMachine creates the rows and their stops; documents
 * then arrive from a typed name or a job-list file by way of LoadDocument and SetRowDocument, and
 * BindRowDocument ties them to the stop's position. Rows count from 1, with row 0 standing for the
 * headers. Each row owns its stop and document, and a document's Tag names its row. Changes are
 * reported through optional callbacks, so the rows work without a window.
 */
#include "joblist/JobListRows.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/LengUnits.h"
#include "items/Typeitem.h"
#include "joblist/DConsoleModule.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

// One entry per column in comma-text form: the stop, the name, six sizes and offsets in columns 2
// to 7, two mirror marks, the count and the info. Entries with a blank inside are quoted, because
// comma text would otherwise split them there.
const char* const TJobListRows::DefaultHeaders =
    ",Name,DX,DY,DZ,OX,OY,OZ,\"\xB1 X\",\"\xB1 Y\",   #,Info";
const char* const TJobListRows::DefaultColWidths = "28,100,48,48,48,48,48,48,20,20,20,40";

namespace {

std::string MirrorCell(bool Value) { return Value ? "x" : ""; }

}  // namespace

// Accepts the local decimal separator as well as a point: with a comma set, "12,5" and "12.5" both
// give 12.5. Blank text is refused. On false, callers must not use Value.
bool JobListTextToNumber(const std::string& Text, Extended& Value) {
  std::string S = Trim(Text);
  const char Sep = FormatSettings().DecimalSeparator;
  if (Sep != '.') std::replace(S.begin(), S.end(), Sep, '.');
  // Every such number becomes a panel size or offset, a Double: one beyond
  // its range (1e999) is no number here, as text that is none.
  return !S.empty() && TryStrToFloat(S, Value, InvariantFormat()) && FitsDouble(Value);
}

// Right-aligned in twelve places with three decimals and always a point, so 800 becomes five
// blanks and "800.000". Files therefore read the same under any local settings.
std::string JobListNumber(Extended Value) {
  return Format("%12.3f", InvariantFormat(), {Value});
}

namespace {

// A size or offset read from a job list. The list holds only numbers: one
// that is what the list writes for the current value leaves the value, and
// with it a formula (an offset DX/100) that the panel's file holds, so the
// panel goes on following its size and a save from the row's editor keeps
// the formula in the user's file. Any other number sets the value.
void SetFromJobList(TExpDouble& Param, const std::string& Item) {
  Extended V = 0;
  if (!JobListTextToNumber(Item, V)) return;
  // Compared as written text, not as numbers, because the file keeps three decimals: a panel value
  // of 12.3456 is stored as 12.346, and reading that back must not overwrite the finer value.
  if (JobListNumber(V) == JobListNumber(Param.Value())) return;
  Param.SetValue(static_cast<Double>(V));
}

}  // namespace

// A row owns its stop and document through unique_ptr, whose deletion needs the complete types;
// they are known here.
TJobListRows::TRow::TRow() = default;
TJobListRows::TRow::~TRow() = default;
TJobListRows::TRow::TRow(TRow&&) noexcept = default;
TJobListRows::TRow& TJobListRows::TRow::operator=(TRow&&) noexcept = default;

TJobListRows::TJobListRows() : FColWidths(ColCount, 30) {
  TStringList L;
  L.SetCommaText(DefaultHeaders);
  for (Integer I = 0; I < ColCount && I < L.Count(); ++I) FHeaders[I] = L[I];
}

// Unbinding comes first because the handlers set in BindRowDocument capture this object.
TJobListRows::~TJobListRows() {
  // The documents go without calling back into a window that may be gone.
  for (TRow& R : FRows)
    if (R.Doc) Unbind(*R.Doc);
  FRows.clear();
}

void TJobListRows::Unbind(TKelmDoc& Doc) {
  Doc.OnNCCodeChanged = nullptr;
  Doc.OnNotifyGeneration = nullptr;
  Doc.OnPanelChanged = nullptr;
  Doc.OnDisplayChanged = nullptr;
  Doc.OnCalcScale = nullptr;
  // Tag 0 means that the document belongs to no row; SetRowDocument reads it to recognise a move.
  Doc.Tag = 0;
}

// ------------------------------------------------------------ IJobListForm

bool TJobListRows::GetTableActive(Integer Table) {
  return OnGetTableActive ? OnGetTableActive(Table) : false;
}

void TJobListRows::SetTableActive(Integer Table, bool Value) {
  if (OnSetTableActive) OnSetTableActive(Table, Value);
}

// The checked way to a row: row 1 is FRows[0], and 0 or a number past the end throws. The
// reference does not outlast a change of the row count.
TJobListRows::TRow& TJobListRows::RowAt(Integer Row) {
  if (Row < 1 || Row > GetRowCount()) throw ERangeError("row " + IntToStr(Row) + " out of range");
  return FRows[Row - 1];
}

// For callers that cannot work without a stop; GetRowStop returns null instead of throwing.
TAnschlag& TJobListRows::StopOf(Integer Row) {
  TRow& R = RowAt(Row);
  if (!R.Stop) throw EAssertionFailed("row " + IntToStr(Row) + " has no stop");
  return *R.Stop;
}

TAnschlag* TJobListRows::GetRowStop(Integer Row) { return RowAt(Row).Stop.get(); }

TKelmDoc* TJobListRows::GetRowDocument(Integer Row) { return RowAt(Row).Doc.get(); }

bool TJobListRows::GetRowMirrorX(Integer Row) { return StopOf(Row).MirrorX; }

bool TJobListRows::GetRowMirrorY(Integer Row) { return StopOf(Row).MirrorY; }

// The stop holds the value, and the document and the cell follow it. While Editing is set the cell
// text is left alone; the same holds for the other mirror and the count.
void TJobListRows::SetRowMirrorX(Integer Row, bool Value) {
  StopOf(Row).MirrorX = Value;
  if (TKelmDoc* Doc = RowAt(Row).Doc.get()) Doc->SetPosMirrorX(Value);
  if (!Editing) SetCell(colMirrorX, Row, MirrorCell(Value));
}

void TJobListRows::SetRowMirrorY(Integer Row, bool Value) {
  StopOf(Row).MirrorY = Value;
  if (TKelmDoc* Doc = RowAt(Row).Doc.get()) Doc->SetPosMirrorY(Value);
  if (!Editing) SetCell(colMirrorY, Row, MirrorCell(Value));
}

Integer TJobListRows::GetRowAnzahl(Integer Row) { return StopOf(Row).Anzahl; }

void TJobListRows::SetRowAnzahl(Integer Row, Integer N) {
  StopOf(Row).Anzahl = N;
  if (!Editing) SetCell(colCount, Row, IntToStr(N));
}

bool TJobListRows::RowEditable(Integer Row) { return OnRowEditable ? OnRowEditable(Row) : true; }

// ------------------------------------------------------------ cells

const std::string& TJobListRows::Cell(Integer Col, Integer Row) const {
  // Row may equal the number of rows, since row 0 is the header line and the data rows start at 1.
  if (Col < 0 || Col >= ColCount || Row < 0 || Row > static_cast<Integer>(FRows.size()))
    throw ERangeError("cell out of range");
  return Row == 0 ? FHeaders[Col] : FRows[Row - 1].Cells[Col];
}

void TJobListRows::SetCell(Integer Col, Integer Row, const std::string& Text) {
  if (Col < 0 || Col >= ColCount) throw ERangeError("cell out of range");
  std::string& C = Row == 0 ? FHeaders.at(Col) : RowAt(Row).Cells[Col];
  // Unchanged text raises no notification, which spares the window a repaint.
  if (C == Text) return;
  C = Text;
  RowChanged(Row);
}

void TJobListRows::RowChanged(Integer Row) {
  if (OnRowChanged) OnRowChanged(Row);
}

// Rebuilds the texts from the stop and the document, discarding whatever was typed into the cells.
// It writes the cells directly and reports the row once at the end, where SetCell would report
// each cell.
void TJobListRows::RefreshRow(Integer Row) {
  TRow& R = RowAt(Row);
  auto& C = R.Cells;
  if (R.Stop) {
    C[colStop] = R.Stop->Edge.Name;
    C[colMirrorX] = MirrorCell(R.Stop->MirrorX);
    C[colMirrorY] = MirrorCell(R.Stop->MirrorY);
    C[colCount] = IntToStr(R.Stop->Anzahl);
  }
  TKelmDoc* Doc = R.Doc.get();
  TItemPanel* P = Doc ? Doc->ItemPanel() : nullptr;
  if (Doc && P) {
    const TLengUnit& U = MainLengUnit();
    // The cell shows the bare name: a file "door.ldf" in some folder appears as "door". The full
    // path stays in the document.
    C[colName] = ChangeFileExt(ExtractFileName(Doc->AktFile()), "");
    C[2] = U.FormatValue(P->DX());
    C[3] = U.FormatValue(P->DY());
    C[4] = U.FormatValue(P->DZ());
    C[5] = U.FormatValue(P->OX());
    C[6] = U.FormatValue(P->OY());
    C[7] = U.FormatValue(P->OZ());
    C[colInfo] = Doc->ItemPlatte() ? Doc->ItemPlatte()->ShortComment() : std::string();
  } else {
    for (Integer I = colName; I <= 7; ++I) C[I].clear();
    C[colInfo].clear();
  }
  RowChanged(Row);
}

void TJobListRows::RefreshAllRows() {
  for (Integer R = 1; R <= GetRowCount(); ++R) RefreshRow(R);
}

void TJobListRows::SetGridHeaders() {
  std::string Text = TextLookup("grid_head_line");
  // A lookup that gives back the key itself has no text for it, so the built-in headers are used.
  if (Text == "grid_head_line") Text = DefaultHeaders;
  TStringList L;
  L.SetCommaText(Text);
  for (Integer I = 0; I < ColCount && I < L.Count(); ++I) FHeaders[I] = L[I];
  SetGridUnitHeaders();
}

void TJobListRows::SetGridUnitHeaders() {
  const std::string Unit = MainLengUnit().GetName();
  for (Integer Col = 2; Col <= 7; ++Col) {
    std::string H = FHeaders[Col];
    // An earlier unit is cut off before the new one is added, so repeated calls do not pile up:
    // "DX [mm]" becomes "DX" and then "DX [inch]".
    const std::size_t P = H.find(" [");
    if (P != std::string::npos) H.erase(P);
    FHeaders[Col] = H + " [" + Unit + "]";
  }
  RowChanged(0);
}

void TJobListRows::ApplyColWidths(const std::string& Text) {
  TStringList L;
  L.SetCommaText(Text);
  for (Integer I = 0; I < ColCount && I < L.Count(); ++I) {
    Integer W = 0;
    // An entry that is no number, or one missing at the end of the list, leaves that column's
    // width as it was.
    if (TryStrToInt(Trim(L[I]), W)) FColWidths[I] = W;
  }
}

void TJobListRows::ReadColWidths() {
  ApplyColWidths(Ini ? Ini->ReadString("JobList", "ColWidth", DefaultColWidths) : DefaultColWidths);
}

void TJobListRows::SetColWidth(Integer Col, Integer Width) {
  if (Col < 0 || Col >= ColCount) throw ERangeError("column out of range");
  FColWidths[Col] = Width;
}

Integer TJobListRows::InfoColumnWidth(Integer ClientWidth, Integer GridLineWidth) const {
  Integer Sum = 0;
  for (Integer W : FColWidths) Sum += W;
  return std::max(40, ClientWidth - Sum - (ColCount - 1) * GridLineWidth + FColWidths[colInfo]);
}

// ------------------------------------------------------------ rows

void TJobListRows::SetRowCount(Integer N) {
  if (N < 0) N = 0;
  // Surplus rows are emptied one by one before the resize, so that their documents leave through
  // SetRowDocument with its callbacks instead of just being destroyed.
  for (Integer R = GetRowCount(); R > N; --R) SetRowStop(R, nullptr);
  const bool Changed = N != GetRowCount();
  FRows.resize(N);
  if (OnRowCountChanged && Changed) OnRowCountChanged();
}

// Takes ownership of the stop. Handing in the stop the row already holds is allowed and changes
// nothing.
void TJobListRows::SetRowStop(Integer Row, std::unique_ptr<TAnschlag> Stop) {
  TRow& R = RowAt(Row);
  if (Stop.get() == R.Stop.get()) {
    (void)Stop.release();  // the row already owns it
    return;
  }
  // The document leaves while the old stop is still in place, because emptying a row sets its
  // count to 0 and that needs a stop.
  SetRowDocument(Row, nullptr);
  RowAt(Row).Stop = std::move(Stop);
  if (TAnschlag* S = RowAt(Row).Stop.get()) {
    auto& C = RowAt(Row).Cells;
    C[colStop] = S->Edge.Name;
    C[colMirrorX] = MirrorCell(S->MirrorX);
    C[colMirrorY] = MirrorCell(S->MirrorY);
    RowChanged(Row);
  }
}

// Returns 0 for null and for a document held by no row.
Integer TJobListRows::RowOfDocument(const TKelmDoc* Doc) const {
  if (!Doc) return 0;
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Doc.get() == Doc) return static_cast<Integer>(I) + 1;
  return 0;
}

void TJobListRows::RowsPlaced() {
  // The console module is asked to place its consoles only when it works on this very list.
  if (TConsoleModule* M = ConsoleModule(); M && M->DocumentList() == this) {
    TStringList Scratch;
    M->PlaceConsoles(&Scratch);
  }
  if (OnRepaint) OnRepaint();
}

// Takes ownership of Doc, and null empties the row. The former document is reported, unbound and
// destroyed before the new one moves in. Passing the document already in the row does nothing.
void TJobListRows::SetRowDocument(Integer Row, TKelmDoc* Doc) {
  if (Doc == RowAt(Row).Doc.get()) return;
  // Called while the row still holds the document, so the receiver can drop its references. The
  // row is looked up again afterwards, as the callback may have changed the rows.
  if (TKelmDoc* Leaving = RowAt(Row).Doc.get(); Leaving && OnFreeDocument) OnFreeDocument(Leaving);
  TRow& R = RowAt(Row);
  if (R.Doc) {
    std::unique_ptr<TKelmDoc> Old = std::move(R.Doc);
    if (Old.get() == SelectedDocument) SelectedDocument = nullptr;
    // The program file made for the leaving document goes with it, as does the selection if it
    // pointed there.
    if (CurrentMachine() && !Old->LastNcTextName().empty()) DeleteFile(Old->LastNcTextName());
    Unbind(*Old);
  }
  if (!Doc) {
    RefreshRow(Row);
    SetRowAnzahl(Row, 0);
    RowsPlaced();
    if (OnLaserUpdate) OnLaserUpdate();
    return;
  }
  // A document of another row moves here with its count.
  const Integer From = Doc->Tag;
  // The Tag alone is not enough: the row it names must exist and really hold this document,
  // otherwise a stale number would empty the wrong row.
  const bool Moves = From > 0 && From != Row && From <= GetRowCount() && FRows[From - 1].Doc.get() == Doc;
  if (Moves) {
    // Released, not reset: the document lives on in the new row, and for a moment no row owns it.
    FRows[From - 1].Doc.release();
    RefreshRow(From);
  }
  RowAt(Row).Doc.reset(Doc);
  if (Moves) {
    // The count is copied before the source is cleared: moving a document with count 5 from row 2
    // to row 4 leaves 5 in row 4 and 0 in row 2. The old program file is removed because the
    // document gets a new file name from its new stop.
    SetRowAnzahl(Row, GetRowAnzahl(From));
    SetRowAnzahl(From, 0);
    if (!Doc->LastNcTextName().empty()) DeleteFile(Doc->LastNcTextName());
  }
  RefreshRow(Row);
  BindRowDocument(Row, *Doc);
}

// Places the document at the row's stop and attaches the handlers. The row must have a stop. All
// settings lie between BeginUpdate and EndUpdate, and EndUpdate is also reached on an exception so
// that the pair stays balanced.
void TJobListRows::BindRowDocument(Integer Row, TKelmDoc& Doc) {
  TAnschlag& S = StopOf(Row);
  Doc.BeginUpdate();
  try {
    Doc.SetShowTraverse(false);
    TConsoleModule* M = ConsoleModule();
    Doc.SetShowSauger(!(M && M->HasPositionerConfig()));
    Doc.SetAnschlag(S.Edge.Id);
    Doc.SetPosVektor(S.Edge.Pos);
    Doc.SetPosEdgeX(S.Edge.EdgeX);
    Doc.SetPosEdgeY(S.Edge.EdgeY);
    Doc.SetPosMirrorX(S.MirrorX);
    Doc.SetPosMirrorY(S.MirrorY);
    Doc.SetPosUseIt(true);
    // The program is named after the stop, not after the panel: for a stop "A" it is PrgA.SPF in
    // the folder LdfDir.
    Doc.SetNCFileName(IncludeTrailingPathDelimiter(LdfDir) + "Prg" + S.Edge.Name + ".SPF");
    Doc.Tag = Row;
    Doc.OnNCCodeChanged = [this](TPersistent* Sender) { SaveRowProgram(dynamic_cast<TKelmDoc*>(Sender)); };
    // The lambda looks up OnGenerationNotify at the time of the call, so a handler assigned to the
    // list later still takes effect for documents already bound.
    Doc.OnNotifyGeneration = [this](TKelmDoc* Sender, bool Value) {
      if (OnGenerationNotify) OnGenerationNotify(Sender, Value);
    };
    Doc.OnPanelChanged = [this](TPersistent*) { RowsPlaced(); };
    Doc.SetAutoGenerate(FAutoGenerate);
  } catch (...) {
    Doc.EndUpdate();
    throw;
  }
  // A circle in the panel's lines holds values still, which the program is
  // then made with: it is told once, when the panel comes into a row (the
  // document remembers what it told), naming the row by its stop. The
  // message comes after the recalculation, not inside it.
  std::string Circle;
  // The temporary listener writes to a local variable. The former one must be put back on every
  // way out, or the document would keep a reference to a variable that is gone.
  auto Listener = std::exchange(Doc.OnVariableCircle,
                                [&Circle](TKelmDoc*, const std::string& Message) { Circle = Message; });
  try {
    Doc.EndUpdate();
  } catch (...) {
    Doc.OnVariableCircle = std::move(Listener);
    throw;
  }
  Doc.OnVariableCircle = std::move(Listener);
  if (Circle.empty()) return;
  const std::string Told = S.Edge.Name + ": " + NameAsText(Doc.AktFile()) + "\n" + Circle;
  // While ReadJobList runs, messages are collected with a blank line between them; at other times
  // each is shown at once.
  if (FGatheredCircles) {
    if (!FGatheredCircles->empty()) *FGatheredCircles += "\n\n";
    *FGatheredCircles += Told;
  } else if (OnShowMessage) {
    OnShowMessage(Told);
  }
}

void TJobListRows::SaveRowProgram(TKelmDoc* Doc) {
  if (TMachine* M = CurrentMachine()) {
    // Called from a generation's completion: a failed write is shown, not
    // thrown into the event loop.
    try {
      M->SaveOutput();
    } catch (const Exception& E) {
      if (OnShowMessage) OnShowMessage(E.what());
    }
  }
  // The display is refreshed even when writing the program failed.
  if (Doc) Doc->DisplayChanged();
}

// The value is also kept for documents that come into a row later; BindRowDocument passes it on.
void TJobListRows::SetAutoGenerate(bool Value) {
  FAutoGenerate = Value;
  for (TRow& R : FRows)
    if (R.Doc) R.Doc->SetAutoGenerate(Value);
}

// Empties the rows but keeps them and their stops, which belong to the machine's configuration.
void TJobListRows::ClearRows() {
  for (Integer R = 1; R <= GetRowCount(); ++R) SetRowDocument(R, nullptr);
}

void TJobListRows::NewJobList() {
  ClearRows();
  JobListName.clear();
}

namespace {

// "%EXEPath%" names the program folder wherever it stands.
bool KeptAsGiven(const std::string& FileName) {
  const std::string Dir = ExtractFilePath(FileName);
  return (!Dir.empty() && !IsRelativeDir(Dir)) || SameText(FileName.substr(0, 9), "%EXEPath%");
}

// The process's current folder as the program keeps names; empty when it
// cannot be told.
std::string CurrentFolder() {
  // The overload with an error code reports a failure through Ec instead of throwing.
  std::error_code Ec;
  const std::filesystem::path Cwd = std::filesystem::current_path(Ec);
  return Ec ? std::string() : HostPathAsName(Cwd.string());
}

// A relative name in Folder; the name's folders are written as the
// folder's own.
std::string InFolder(const std::string& FileName, const std::string& Dir) {
  const std::string Folder = IncludeTrailingPathDelimiter(Dir);
  std::string Name = FileName;
  // The separators are adapted to the folder: with a folder ending in a backslash, "a/b.ldf" is
  // appended as "a\b.ldf".
  std::replace(Name.begin(), Name.end(), Folder.back() == '/' ? '\\' : '/', Folder.back());
  return Folder + Name;
}

}  // namespace

// Makes a name absolute. The document folder is used if the callback gives an absolute one, then
// the current folder; if that is unknown too, the name comes back unchanged.
std::string TJobListRows::DocumentPath(const std::string& FileName) const {
  if (KeptAsGiven(FileName)) return FileName;
  std::string Folder = OnDocumentFolder ? OnDocumentFolder() : std::string();
  if (Folder.empty() || IsRelativeDir(IncludeTrailingPathDelimiter(Folder))) Folder = CurrentFolder();
  return Folder.empty() ? FileName : InFolder(FileName, Folder);
}

std::string TJobListRows::ListDocumentPath(const std::string& FileName) const {
  const std::string Shown = DocumentPath(FileName);
  if (KeptAsGiven(FileName) || FileExists(Shown)) return Shown;
  // Stored and hand-written lists may name files relative to the folder
  // the program runs in.
  const std::string Folder = CurrentFolder();
  if (Folder.empty()) return Shown;
  const std::string Here = InFolder(FileName, Folder);
  // If the file is in neither place, the path in the document folder is returned, so that is the
  // one the caller goes on with.
  return FileExists(Here) ? Here : Shown;
}

// Returns a document the caller owns and normally hands to SetRowDocument, or null after showing a
// message.
TKelmDoc* TJobListRows::LoadDocument(const std::string& FileName) {
  auto Doc = std::make_unique<TKelmDoc>();
  if (OnBindDocument) OnBindDocument(Doc.get());
  // The row keeps the full name: the job lists, the row editor's save and
  // the recent files find the file again wherever the program runs.
  const std::string Full = DocumentPath(FileName);
  std::string Name = Full;
  // A name without extension gets ".ldf". A dot within the name can look like an extension: if
  // "door.v2" does not exist, "door.v2.ldf" is tried next.
  if (ExtractFileExt(Name).empty()) Name = ChangeFileExt(Name, ".ldf");
  if (!FileExists(Name) && !SameText(ExtractFileExt(Full), ".LDF")) Name = Full + ".ldf";
  try {
    Doc->LoadFromFile(Name);
  } catch (const Exception& E) {
    // Shown as the missing file below; the reason goes to the log.
    LogException(NameAsText(Name) + ": " + E.what());
    // An empty file name is the sign of failure that the check below relies on.
    Doc->SetAktFile("");
  }
  if (!Doc->AktFile().empty()) return Doc.release();
  Unbind(*Doc);
  Doc.reset();
  if (OnShowMessage) OnShowMessage(TextLookup("file_not_found"));
  return nullptr;
}

// Takes the text typed into a cell and passes it to the document or stop. Column 0 and the header
// row cannot be edited, and a locked row gets its former texts back.
void TJobListRows::ApplyCellEdit(Integer Col, Integer Row, const std::string& Text) {
  if (Col <= 0 || Row <= 0 || Col >= ColCount) return;
  if (!RowEditable(Row)) {
    RefreshRow(Row);
    return;
  }
  RowAt(Row).Cells[Col] = Text;
  TKelmDoc* Doc = RowAt(Row).Doc.get();
  switch (Col) {
    case colName: {
      // A blank name changes nothing: the cell shows the row's file again,
      // Ctrl+Entf is the way to empty a row.
      const std::string Name = Trim(Text);
      if (Name.empty()) {
        RefreshRow(Row);
        break;
      }
      SetRowDocument(Row, LoadDocument(Name));
      // A failed load leaves the row empty, also when it was empty before.
      RefreshRow(Row);
      break;
    }
    case 2: case 3: case 4: case 5: case 6: case 7: {
      TItemPanel* P = Doc ? Doc->ItemPanel() : nullptr;
      if (!P) {
        RefreshRow(Row);
        break;
      }
      Extended V = 0;
      // The range is checked once more after conversion, as a number that fits as typed can be too
      // large once multiplied. On failure the panel keeps its value.
      if (!JobListTextToNumber(TrimRight(Text), V) || !FitsDouble(V * MainLengUnit().GetFactor())) {
        SetCell(Col, Row, "");
        break;
      }
      // Entries are in the display unit and panels store millimetres: with a factor of 25.4, an
      // entry of 10 becomes 254.
      const Double Mm = static_cast<Double>(V * MainLengUnit().GetFactor());
      switch (Col) {
        case 2: P->SetDX(Mm); break;
        case 3: P->SetDY(Mm); break;
        case 4: P->SetDZ(Mm); break;
        case 5: P->SetOX(Mm); break;
        case 6: P->SetOY(Mm); break;
        default: P->SetOZ(Mm); break;
      }
      Doc->PanelChanged();
      // The whole row: an offset given as a formula of the size (DX/100)
      // has moved with it.
      RefreshRow(Row);
      break;
    }
    case colMirrorX:
      // Whatever is not blank counts as mirrored, not just "x"; clearing the cell switches the
      // mirror off.
      SetRowMirrorX(Row, !Trim(Text).empty());
      break;
    case colMirrorY:
      SetRowMirrorY(Row, !Trim(Text).empty());
      break;
    case colCount:
      // Text that is no whole number keeps the present count.
      SetRowAnzahl(Row, StrToIntDef(Trim(Text), GetRowAnzahl(Row)));
      break;
    case colInfo:
      if (Doc && Doc->ItemPlatte()) {
        Doc->ItemPlatte()->SetShortComment(Text);
        RowChanged(Row);
      } else {
        RefreshRow(Row);
      }
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------ machine

void TJobListRows::SetupMachine(bool SaveTemp) {
  if (SaveTemp) SaveTempJobList();
  if (TMachine* M = CurrentMachine()) {
    FAktConfigCaption = "\"" + UpperCase(ChangeFileExt(ExtractFileName(M->ConfigName()), "")) + "\"";
    if (TMaschDef* Def = M->Definition()) {
      const TGridDef& G = Def->Grid;
      // A raster needs a reference edge, a distance in both directions and an area that is not
      // flat in either.
      FRasterAvailable = G.RefEdge > 0 && G.DistX != 0 && G.DistY != 0 && G.P1.x != G.P2.x &&
                         G.P1.y != G.P2.y;
      // Starts from the machine's own limits and is widened to take in the four fields and the
      // positions of the enabled edges, so that they all fit in the table picture.
      TFRect R{MinPoint(Def->MinP, Def->MaxP), MaxPoint(Def->MinP, Def->MaxP)};
      auto Widen = [&R](const TVektor& P) {
        R.Min = MinPoint(R.Min, P);
        R.Max = MaxPoint(R.Max, P);
      };
      for (Integer F = 1; F <= 4; ++F) {
        const TFieldDef Field = Def->GetField(F);
        Widen(MinPoint(Field.Min, Field.Max));
        Widen(MaxPoint(Field.Min, Field.Max));
      }
      std::vector<TEdgeRec> Enabled;
      for (Integer E = 1; E <= Def->EdgeCount(); ++E) {
        const TEdgeRec Edge = Def->GetEdge(E);
        // Disabled edges get no row, so row and edge numbers can differ: with edges 1 and 3
        // enabled, edge 3 is row 2.
        if (!Edge.Enabled) continue;
        Widen(Edge.Pos);
        Enabled.push_back(Edge);
      }
      NormalizeFRect(R);
      FTableRect = R;
      // The count is set before the stops, since SetRowStop accepts existing rows only.
      SetRowCount(static_cast<Integer>(Enabled.size()));
      for (std::size_t K = 0; K < Enabled.size(); ++K)
        SetRowStop(static_cast<Integer>(K) + 1, std::make_unique<TAnschlag>(Enabled[K]));
    } else {
      SetRowCount(0);
    }
  }
  if (TConsoleModule* CM = ConsoleModule()) CM->LoadConfiguration();
  if (OnMachineSetup) OnMachineSetup();
  if (SaveTemp) LoadTempJobList();
  if (OnRepaint) OnRepaint();
}

// ------------------------------------------------------------ job-list file

void TJobListRows::WriteJobList(TStringList& Lines) {
  // Writes one line per row, empty rows included, because reading assigns lines to rows by their
  // position. A line holds the row number, the file, six sizes and offsets, two mirrors, the count
  // and the comment.
  Lines.Clear();
  for (Integer Row = 1; Row <= GetRowCount(); ++Row) {
    TRow& R = FRows[Row - 1];
    TStringList Items;
    Items.Add(IntToStr(Row));
    TItemPanel* P = R.Doc ? R.Doc->ItemPanel() : nullptr;
    if (R.Doc && P) {
      Items.Add(R.Doc->AktFile());
      for (Extended V : {Extended(P->DX()), Extended(P->DY()), Extended(P->DZ()),
                         Extended(P->OX()), Extended(P->OY()), Extended(P->OZ())})
        Items.Add(JobListNumber(V));
    } else {
      // Seven blanks stand for the file and the six numbers, so the mirrors stay at items 8 and 9.
      for (Integer I = 1; I <= 7; ++I) Items.Add("");
    }
    Items.Add(R.Stop && R.Stop->MirrorX ? "1" : "0");
    Items.Add(R.Stop && R.Stop->MirrorY ? "1" : "0");
    Items.Add(IntToStr(R.Stop ? R.Stop->Anzahl : 0));
    Items.Add(R.Doc && R.Doc->ItemPlatte() ? R.Doc->ItemPlatte()->ShortComment() : std::string());
    Lines.Add(Items.CommaText());
  }
}

void TJobListRows::ReadJobList(const TStringList& Lines) {
  // One message for all the rows' circles, not one box per row.
  FGatheredCircles.emplace();
  // Ends the gathering when an exception leaves the function too; otherwise later messages would
  // be collected and not shown.
  struct TEndGathering {
    TJobListRows& Rows;
    ~TEndGathering() { Rows.FGatheredCircles.reset(); }
  } EndGathering{*this};
  ClearRows();
  JobListName.clear();
  // Surplus lines are ignored, and rows without a line stay empty. The row number at the start of
  // a line is not read.
  const Integer N = std::min<Integer>(Lines.Count(), GetRowCount());
  for (Integer Row = 1; Row <= N; ++Row) {
    TStringList Items;
    Items.SetCommaText(Lines[Row - 1]);
    while (Items.Count() < ColCount) Items.Add("");
    TKelmDoc* Doc = nullptr;
    const std::string File = Items[1].empty() ? std::string() : ListDocumentPath(Items[1]);
    // A file that is not found leaves its row empty without a message, while one that fails to
    // load is reported by LoadDocument.
    if (!File.empty() && FileExists(File)) Doc = LoadDocument(File);
    if (Doc) {
      if (TItemPanel* P = Doc->ItemPanel()) {
        // The sizes stand before the offsets, so an offset given by a formula is compared after
        // the sizes it may use have been set.
        TExpDouble* const Params[] = {P->Dim()->X(), P->Dim()->Y(), P->Dim()->Z(),
                                      P->Ofs()->X(), P->Ofs()->Y(), P->Ofs()->Z()};
        for (Integer I = 0; I < 6; ++I) SetFromJobList(*Params[I], Items[2 + I]);
      }
      if (Doc->ItemPlatte()) Doc->ItemPlatte()->SetShortComment(Items[11]);
    }
    // The document enters the row with its sizes already adjusted. Mirrors and count follow,
    // because their setters pass the mirrors on to the document in the row; an item that is no
    // number leaves the stop's value.
    SetRowDocument(Row, Doc);
    Integer I = 0;
    if (TryStrToInt(Trim(Items[8]), I)) SetRowMirrorX(Row, I != 0);
    if (TryStrToInt(Trim(Items[9]), I)) SetRowMirrorY(Row, I != 0);
    if (TryStrToInt(Trim(Items[10]), I)) SetRowAnzahl(Row, I);
  }
  // The text is taken out and the gathering ended before the message is shown, so anything
  // reported meanwhile appears directly.
  const std::string Circles = std::move(*FGatheredCircles);
  FGatheredCircles.reset();
  if (!Circles.empty() && OnShowMessage) OnShowMessage(Circles);
}

void TJobListRows::OpenJobList(const std::string& FileName) {
  TStringList Lines;
  try {
    Lines.LoadFromFile(ResolvePath(FileName));
  } catch (const Exception& E) {
    // The reader's message names the file.
    throw EInOutError(E.Message());
  }
  ReadJobList(Lines);
  // Reached only after a successful read, so a list that cannot be opened is not added. The name
  // is passed on as given, not resolved.
  if (OnAddRecentFile) OnAddRecentFile(FileName);
}

void TJobListRows::WriteLines(TStringList& Lines, const std::string& FileName) {
  WriteJobList(Lines);
  try {
    Lines.SaveToFile(ResolvePath(FileName));
  } catch (const Exception& E) {
    // The writer's message names the file.
    throw EInOutError(E.Message());
  }
}

void TJobListRows::SaveJobList(const std::string& FileName) {
  TStringList Lines;
  WriteLines(Lines, FileName);
  if (OnAddRecentFile) OnAddRecentFile(FileName);
}

std::string TJobListRows::ReadTempJobName() {
  const std::string Name = Ini ? Ini->ReadString("Global", "TempJobName", "tempjob.klj") : "tempjob.klj";
  // A relative name from the settings is placed in the temporary folder; an absolute one is kept.
  return MakeAbsolutePath(Name, TempDir);
}

void TJobListRows::SaveTempJobList() {
  // Without a temporary name nothing is saved. The recent files are left untouched here, unlike in
  // SaveJobList.
  if (FTempJobName.empty()) return;
  TStringList Lines;
  WriteLines(Lines, FTempJobName);
}

void TJobListRows::LoadTempJobList() {
  // A missing file leaves the rows as they are, since ReadJobList, which clears them, is not
  // reached.
  if (FTempJobName.empty() || !FileExists(FTempJobName)) return;
  TStringList Lines;
  try {
    Lines.LoadFromFile(ResolvePath(FTempJobName));
  } catch (const Exception& E) {
    // The reader's message names the file.
    throw EInOutError(E.Message());
  }
  ReadJobList(Lines);
}

}  // namespace kl

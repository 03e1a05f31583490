// The general parameters of a panel program in one modal dialog: clearance
// move, safe heights, table fields, stop edge, the document's variables,
// globals, functions script and the panel comment. The bound length fields
// change the panel at once; everything else is written back on OK only.
#pragma once
#include <QPoint>
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "editor/BaseForm.h"
#include "platform/StringList.h"
#include "platform/Types.h"

class QCheckBox;
class QEventLoop;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace kl {

class TFormelField;
class TItemPanel;
class TKelmDoc;
class TScriptHighlighter;
struct TEdgeRec;

// --- the pure rules of the dialog ---

// The field buttons A to D pressed by the digits 1 to 4 of the text;
// "Automatik" for the text "0".
struct TFieldChoice {
  std::array<bool, 4> Pressed{};
  bool Automatik = false;
};
TFieldChoice FieldChoiceFromText(const std::string& Text);
// "0" for Automatik, else the digits of the pressed buttons ascending.
std::string FieldTextFromChoice(const TFieldChoice& Choice);

// Where the edge buttons of a machine's visible edges go in the stop-edge
// group: one place per edge given, in order.
constexpr Integer EdgeButtonSize = 20;
struct TEdgePlace {
  Integer Left = 0;
  Integer Top = 0;
  Integer Width = EdgeButtonSize;
  Integer Height = EdgeButtonSize;
};
// AreaWidth and AreaHeight tell the drawing area's size used. Sizes holds
// each button's width and height where they are not EdgeButtonSize (a
// button as wide as its edge's name): a right or front edge's button ends
// at its point by its own size.
std::vector<TEdgePlace> LayoutEdgeButtons(const std::vector<TEdgeRec>& Edges, Integer& AreaWidth,
                                          Integer& AreaHeight, const std::vector<TEdgePlace>& Sizes = {});

// A list of "name=value" lines edited as a table: row 0 holds the headings,
// row r (from 1) line r - 1; column 1 the name, column 2 the value.
class TNameValueTable {
public:
  explicit TNameValueTable(TStringList* Lines = nullptr) : FLines(Lines) {}
  void SetLines(TStringList* Lines) { FLines = Lines; }
  TStringList* Lines() const { return FLines; }

  Integer Count() const { return FLines ? FLines->Count() : 0; }
  // The number of rows with the heading, at least 2.
  Integer RowCount() const { return Count() + 1 < 2 ? 2 : Count() + 1; }
  // Empty beyond the list.
  std::string Cell(Integer Col, Integer Row) const;
  // An edit may end in an existing row or in the name column of the row
  // after the last.
  bool CanEdit(Integer Col, Integer Row) const;
  // The edit of a cell is done: a new row appends the trimmed name and "=",
  // the name column renames keeping the value, the value column sets it.
  void EndEdit(Integer Col, Integer Row, const std::string& Text);
  // Enter or Tab: the next cell; at the last row's end a new line is added.
  void NextCell(Integer& Col, Integer& Row);
  // Shift+Tab: the cell before.
  void PrevCell(Integer& Col, Integer& Row) const;
  // Ctrl+Insert, Ctrl+Delete, Ctrl+Down.
  void InsertLine(Integer Row);
  void DeleteLine(Integer Row);
  void AppendLine();
  // Moving a row exchanges the two lines.
  void MoveRow(Integer From, Integer To);

private:
  TStringList* FLines;
};

class TPanelParams : public TBaseForm {
public:
  TPanelParams();
  ~TPanelParams() override;

  // Shows the dialog for the document's panel; true when the user pressed
  // OK. Locked disables the field and stop-edge groups.
  bool Execute(TKelmDoc* Document, bool Locked);

  // The steps of Execute, so that they run without the modal loop.
  // Load opens the panel's change bracket, binds the fields and copies the
  // lists; FormShow lays out the machine's fields and edges; Apply is the
  // OK; Finish frees the bindings and closes the bracket (always).
  void Load(TKelmDoc* Document, bool Locked);
  void FormShow();
  void Apply();
  void Finish();

  // Interplay of the buttons.
  void FieldButtonClick(Integer Index);  // 0..3
  void AutomatikClick();
  void EdgeButtonClick(Integer Edge);    // 1..16
  Integer SelectedEdge() const { return FEdge; }
  // Shows the page (0 Variablen, 1 Funktionen, 2 Globale Variablen, 3
  // Kommentar); the table goes with the list pages.
  void SelectPage(Integer Page);
  // The list the table shows; none on the other pages.
  TNameValueTable& Table() { return FTable; }
  // Fills the table widget from the list.
  void RefreshGrid();
  // Key handling of the table; true when the key was used.
  bool GridKey(int Key, Qt::KeyboardModifiers Modifiers);
  bool NextFieldIsDefault() const { return FNextFieldDefault; }

  // Controls.
  QCheckBox* ChkFinX() const { return FChkFin[0]; }
  QCheckBox* ChkFinY() const { return FChkFin[1]; }
  QCheckBox* ChkFinZ() const { return FChkFin[2]; }
  TFormelField* FldFin(Integer I) const { return FFldFin[static_cast<std::size_t>(I)]; }
  TFormelField* FldSafe(Integer I) const { return FFldSafe[static_cast<std::size_t>(I)]; }
  QToolButton* FieldButton(Integer I) const { return FFieldBtn[static_cast<std::size_t>(I)]; }
  QCheckBox* ChkAutomatik() const { return FChkAuto; }
  QToolButton* EdgeButton(Integer Edge) const {
    return FEdgeBtn[static_cast<std::size_t>(Edge - 1)];
  }
  QGroupBox* GrpFields() const { return FGrpFields; }
  QGroupBox* GrpEdge() const { return FGrpEdge; }
  QTabWidget* Pages() const { return FPages; }
  QTableWidget* Grid() const { return FGrid; }
  QPlainTextEdit* FunctionsEditor() const { return FFunctions; }
  QPlainTextEdit* CommentMemo() const { return FComment; }
  TStringList& VarLines() { return FVarLines; }
  TStringList& GlobalLines() { return FGlobalLines; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildControls();
  void GridCellChanged(int Row, int Column);
  void CloseModal(Integer Result);
  // OK: closes the dialog unless the lines hold a circle.
  void OkClick();

  TKelmDoc* FDoc = nullptr;
  TItemPanel* FPanel = nullptr;
  std::array<QCheckBox*, 3> FChkFin{};
  std::array<TFormelField*, 3> FFldFin{};
  std::array<TFormelField*, 5> FFldSafe{};
  std::array<QToolButton*, 4> FFieldBtn{};
  QCheckBox* FChkAuto = nullptr;
  std::array<QToolButton*, 16> FEdgeBtn{};
  std::array<QPoint, 16> FEdgeDesign{};
  QGroupBox* FGrpFields = nullptr;
  QGroupBox* FGrpEdge = nullptr;
  QTabWidget* FPages = nullptr;
  std::array<QWidget*, 4> FPage{};
  QTableWidget* FGrid = nullptr;
  QPlainTextEdit* FFunctions = nullptr;
  TScriptHighlighter* FHighlighter = nullptr;
  QPlainTextEdit* FComment = nullptr;
  QPushButton* FBtnOK = nullptr;
  QPushButton* FBtnAbort = nullptr;
  QPushButton* FBtnNextField = nullptr;
  QToolButton* FBtnLang = nullptr;
  TStringList FVarLines;
  TStringList FGlobalLines;
  TNameValueTable FTable;
  Integer FEdge = 0;
  bool FNextFieldDefault = true;
  bool FFilling = false;
  bool FBracketOpen = false;
  Integer FModalResult = 0;
  QEventLoop* FLoop = nullptr;
};

}  // namespace kl

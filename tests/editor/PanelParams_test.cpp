/*
 * Tests the panel dialog from its plain helpers up to the whole form. The first tests call the
 * field text conversion, the edge button layout, the name/value table and the script line scanner
 * without a dialog. The fixture tests then run TPanelParams against a document: Load fills the
 * controls, the test clicks or edits, Apply writes the result back, and Finish ends the session
 * with or without Apply. Edits of lists, flags and texts wait for Apply, while a length field
 * writes to the panel as soon as it is left.
 */
#include "editor/PanelParams.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include "ToolFixture.h"
#include "editor/FormelField.h"
#include "editor/QtStrings.h"
#include "editor/ScriptHighlighter.h"
#include "machine/Cfgtypes.h"

namespace kl::test {
namespace {

// Digits 1 to 4 press buttons 0 to 3 and other characters are skipped, so "5x2" comes back as "2".
// The text is rebuilt in button order, not typing order, which turns "31" into "13". Empty text
// differs from "0": nothing is pressed, but Automatik stays off too.
TEST(PanelFieldChoice, DigitsPressButtonsAndZeroIsAutomatik) {
  struct Case {
    const char* Text;
    std::array<bool, 4> Pressed;
    bool Auto;
    const char* Back;
  } Cases[] = {{"13", {true, false, true, false}, false, "13"},
               {"31", {true, false, true, false}, false, "13"},
               {"0", {false, false, false, false}, true, "0"},
               {"", {false, false, false, false}, false, ""},
               {"1234", {true, true, true, true}, false, "1234"},
               {"5x2", {false, true, false, false}, false, "2"}};
  for (const Case& C : Cases) {
    const TFieldChoice F = FieldChoiceFromText(C.Text);
    EXPECT_EQ(F.Pressed, C.Pressed) << C.Text;
    EXPECT_EQ(F.Automatik, C.Auto) << C.Text;
    EXPECT_EQ(FieldTextFromChoice(F), C.Back) << C.Text;
  }
}

// EX is 0 for a left and 2 for a right edge; EY is 0 for front, 2 for rear and 1 for neither.
TEdgeRec Edge(Extended X, Extended Y, Integer EX, Integer EY) {
  TEdgeRec E;
  E.Pos = {X, Y, 0};
  E.EdgeX = EX;
  E.EdgeY = EY;
  return E;
}

// W and H are results: the layout sizes the map by the sides in use and places the buttons from
// offset (4, 14). X from 0 to 3000 thus becomes 4 to 4 + 175 = 179. Y runs upwards, so the rear
// edge at 1200 gets the smaller Top.
TEST(PanelEdgeLayout, MapOfTheTable) {
  Integer W = 0, H = 0;
  // Every edge on the left: 175 wide; front and rear: 120 high.
  auto P = LayoutEdgeButtons({Edge(0, 0, 0, 0), Edge(3000, 0, 0, 0), Edge(0, 1200, 0, 2)}, W, H);
  EXPECT_EQ(W, 175);
  EXPECT_EQ(H, 120);
  ASSERT_EQ(P.size(), 3u);
  EXPECT_EQ(P[0].Left, 4);
  EXPECT_EQ(P[1].Left, 179);
  EXPECT_EQ(P[0].Top, 14 + 120 - EdgeButtonSize);  // front edges sit above their point
  EXPECT_EQ(P[2].Top, 14);
  // Left and right: 195 wide, right edges end at their point; one Y: centred.
  P = LayoutEdgeButtons({Edge(0, 500, 0, 1), Edge(3000, 500, 2, 1)}, W, H);
  EXPECT_EQ(W, 195);
  EXPECT_EQ(H, 100);
  EXPECT_EQ(P[0].Left, 4);
  EXPECT_EQ(P[1].Left, 4 + 195 - EdgeButtonSize);
  EXPECT_EQ(P[0].Top, 14 + (100 - EdgeButtonSize) / 2);
  EXPECT_EQ(P[1].Top, P[0].Top);
  // A single edge is centred both ways.
  P = LayoutEdgeButtons({Edge(10, 10, 0, 0)}, W, H);
  EXPECT_EQ(P[0].Left, 4 + (175 - EdgeButtonSize) / 2);
  // Buttons as wide as their names: a right edge ends at its point, a front
  // edge sits above it by its own height, a centred one is centred by its size.
  P = LayoutEdgeButtons({Edge(0, 0, 0, 0), Edge(3000, 1200, 2, 2)}, W, H,
                        {{0, 0, 52, 24}, {0, 0, 60, 22}});
  EXPECT_EQ(P[0].Width, 52);
  // The lower end stays at 14 + 120 = 134, so a height of 24 gives Top 110. Likewise the right end
  // stays at 4 + 195 = 199, and a width of 60 gives Left 139.
  EXPECT_EQ(P[0].Top, 14 + 120 - 24);
  EXPECT_EQ(P[1].Left, 4 + 195 - 60);
  EXPECT_EQ(P[1].Top, 14);
  EXPECT_EQ(P[1].Height, 22);
  P = LayoutEdgeButtons({Edge(10, 10, 0, 0)}, W, H, {{0, 0, 61, 20}});
  EXPECT_EQ(P[0].Left, 4 + (175 - 61) / 2);
}

// The table works on the caller's list in place, so L must outlive T. Cells are addressed column
// first, with the name in column 1, the value in column 2 and rows counted from 1.
TEST(NameValueTable, EditsKeysAndRowMoves) {
  TStringList L;
  L.Add("A=1");
  L.Add("B=2");
  TNameValueTable T(&L);
  // The heading counts as a row: two lines give 3.
  EXPECT_EQ(T.RowCount(), 3);
  EXPECT_EQ(T.Cell(1, 2), "B");
  EXPECT_EQ(T.Cell(2, 1), "1");
  EXPECT_EQ(T.Cell(1, 3), "");
  // Existing rows both columns; the next row only by its name.
  EXPECT_TRUE(T.CanEdit(2, 2));
  EXPECT_TRUE(T.CanEdit(1, 3));
  EXPECT_FALSE(T.CanEdit(2, 3));
  EXPECT_FALSE(T.CanEdit(1, 4));
  // A typed name is trimmed and keeps the value behind it. A name in the row after the last adds a
  // line with an empty value; a value typed there has no name to belong to and is dropped, so the
  // count stays 3.
  T.EndEdit(1, 1, " Breite ");
  T.EndEdit(2, 2, "DX/2");
  T.EndEdit(1, 3, " C ");
  T.EndEdit(2, 4, "ignored");
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L[0], "Breite=1");
  EXPECT_EQ(L[1], "B=DX/2");
  EXPECT_EQ(L[2], "C=");
  // Enter at the end of the last row appends a line and goes there.
  Integer Col = 2, Row = 3;
  T.NextCell(Col, Row);
  EXPECT_EQ(Col, 1);
  EXPECT_EQ(Row, 4);
  EXPECT_EQ(L.Count(), 4);
  Col = 1;
  Row = 2;
  T.PrevCell(Col, Row);
  EXPECT_EQ(Col, 2);
  EXPECT_EQ(Row, 1);
  // The two lines change places; the ones between do not shift up. Otherwise "B=DX/2" would now be
  // first.
  T.MoveRow(1, 3);
  EXPECT_EQ(L[0], "C=");
  EXPECT_EQ(L[2], "Breite=1");
  T.InsertLine(2);
  EXPECT_EQ(L[1], "");
  T.DeleteLine(1);
  EXPECT_EQ(L[0], "");
  EXPECT_EQ(L.Count(), 4);
  // Empty list: one empty row below the heading.
  TStringList E;
  EXPECT_EQ(TNameValueTable(&E).RowCount(), 2);
}

// State carries an open comment from one line to the next: 0 is none, 1 a brace comment, 2 one
// opened by "(*". The caller must pass the same variable for successive lines. Plain names and
// operators yield no token, and a brace inside a string opens no comment.
TEST(ScriptHighlight, ReservedWordsCommentsStringsNumbers) {
  int State = 0;
  auto T = ScanScriptLine("Begin x := 'a{b}' + 12; // end", State);
  ASSERT_EQ(T.size(), 4u);
  EXPECT_EQ(T[0].Kind, TScriptTokenKind::Reserved);
  EXPECT_EQ(T[0].Length, 5);
  EXPECT_EQ(T[1].Kind, TScriptTokenKind::String);
  EXPECT_EQ(T[1].Start, 11);
  EXPECT_EQ(T[2].Kind, TScriptTokenKind::Number);
  EXPECT_EQ(T[3].Kind, TScriptTokenKind::Comment);
  EXPECT_EQ(State, 0);
  // A brace comment runs over lines.
  T = ScanScriptLine("if a { open", State);
  EXPECT_EQ(State, 1);
  T = ScanScriptLine("still } then", State);
  EXPECT_EQ(State, 0);
  ASSERT_EQ(T.size(), 2u);
  EXPECT_EQ(T[0].Kind, TScriptTokenKind::Comment);
  EXPECT_EQ(T[0].Length, 7);
  EXPECT_EQ(T[1].Kind, TScriptTokenKind::Reserved);
  State = 0;
  ScanScriptLine("(* x", State);
  EXPECT_EQ(State, 2);
  // A closing brace does not end a "(*" comment, so the one token runs up to "*)".
  T = ScanScriptLine("} *) Dx", State);
  EXPECT_EQ(State, 0);
  EXPECT_EQ(T.size(), 1u);  // "Dx" is no reserved word
}

class PanelParamsTest : public ToolTest {
protected:
  // Panel belongs to the document, so it can be fetched only after the base has set that up.
  void SetUp() override {
    ToolTest::SetUp();
    Panel = Doc->ItemPanel();
    ASSERT_TRUE(Panel);
  }
  TItemPanel* Panel = nullptr;
};

// Button indexes start at 0 while the digits start at 1, so adding button 1 to "13" gives "123".
// Each block uses a new dialog, which shows that the value went through the panel and not through
// leftover controls.
TEST_F(PanelParamsTest, FieldButtonsAndAutomatikOnOk) {
  Panel->Felder()->SetValue("13");
  {
    TPanelParams Dlg;
    Dlg.Load(Doc.get(), false);
    EXPECT_TRUE(Dlg.FieldButton(0)->isChecked());
    EXPECT_FALSE(Dlg.FieldButton(1)->isChecked());
    EXPECT_TRUE(Dlg.FieldButton(2)->isChecked());
    Dlg.FieldButton(1)->click();
    Dlg.Apply();
    Dlg.Finish();
  }
  EXPECT_EQ(Panel->Felder()->Value(), "123");
  {
    TPanelParams Dlg;
    Dlg.Load(Doc.get(), false);
    Dlg.ChkAutomatik()->click();
    for (Integer I = 0; I < 4; ++I) EXPECT_FALSE(Dlg.FieldButton(I)->isChecked());
    // A field button takes Automatik back.
    Dlg.FieldButton(3)->click();
    EXPECT_FALSE(Dlg.ChkAutomatik()->isChecked());
    Dlg.ChkAutomatik()->click();
    Dlg.Apply();
    Dlg.Finish();
  }
  EXPECT_EQ(Panel->Felder()->Value(), "0");
  {
    TPanelParams Dlg;
    // With true the groups are disabled, yet the stored "0" is still shown.
    Dlg.Load(Doc.get(), true);
    EXPECT_TRUE(Dlg.ChkAutomatik()->isChecked());
    EXPECT_FALSE(Dlg.GrpFields()->isEnabled());
    EXPECT_FALSE(Dlg.GrpEdge()->isEnabled());
    Dlg.Finish();
  }
  {
    TPanelParams Dlg;
    Dlg.Load(Doc.get(), false);
    // Automatik was loaded as checked, so this click clears it. With no field pressed either, the
    // result is empty text and not "0".
    Dlg.ChkAutomatik()->click();
    Dlg.Apply();
    Dlg.Finish();
  }
  EXPECT_EQ(Panel->Felder()->Value(), "");
}

// Edits made on one page must survive the change to another: "Rand" is changed before SelectPage
// and still arrives with Apply.
TEST_F(PanelParamsTest, OkWritesListsFlagsEdgeAndComment) {
  Doc->Params()->Add("Rand=5");
  Doc->Globals().Add("G1 = 3");
  TPanelParams Dlg;
  Dlg.Load(Doc.get(), false);
  EXPECT_EQ(Dlg.Pages()->currentIndex(), 0);
  ASSERT_GE(Dlg.VarLines().Count(), 1);
  EXPECT_EQ(Dlg.VarLines()[0], "Rand=5");
  EXPECT_EQ(Dlg.Grid()->item(0, 0)->text(), "Rand");
  // Table() takes column, then row, from 1; the grid items above take row, then column, from 0.
  Dlg.Table().EndEdit(2, 1, "7");
  Dlg.SelectPage(2);
  // Loading splits at the "=" and keeps the blank before it, unlike a typed name, which is
  // trimmed.
  EXPECT_EQ(Dlg.Grid()->item(0, 0)->text(), "G1 ");
  Dlg.Table().EndEdit(1, Dlg.Table().Count() + 1, "G2");
  Dlg.FunctionsEditor()->setPlainText("function F: Integer;\nbegin\n  Result := 4;\nend;");
  Dlg.CommentMemo()->setPlainText("Zeile 1\nZeile 2");
  Dlg.ChkFinY()->setChecked(false);
  Dlg.EdgeButtonClick(3);
  Dlg.Apply();
  Dlg.Finish();
  EXPECT_EQ(Doc->Params()->Values("Rand"), "7");
  EXPECT_EQ(Doc->Globals().Count(), 2);
  EXPECT_EQ(Doc->Globals()[1], "G2=");
  EXPECT_EQ(Doc->Functions().Count(), 4);
  EXPECT_EQ(Doc->ItemPlatte()->Comment().Count(), 2);
  EXPECT_EQ(Doc->ItemPlatte()->Comment()[1], "Zeile 2");
  EXPECT_EQ(Panel->UseFinY(), 0);
  EXPECT_EQ(Panel->UseFinX(), 1);
  EXPECT_EQ(Doc->Anschlag(), 3);
}

// The dialog edits copies, so leaving out Apply drops the changes. The bound lengths are the
// exception: LeaveField has already put 25 and 40 into the panel, and Finish does not take them
// back.
TEST_F(PanelParamsTest, CancelKeepsEverythingButTheBoundLengths) {
  Panel->Felder()->SetValue("2");
  Doc->SetAnschlag(1);
  Doc->Params()->Add("Rand=5");
  Doc->Globals().Add("G1 = 3");
  const std::string Comment = Doc->ItemPlatte()->Comment().Text();
  const std::string Functions = Doc->Functions().Text();
  // Counted before Load, so that a binding left behind by the dialog would show as a higher number
  // at the end.
  const Integer Observers = Panel->Fin()->X()->Updates().Size();
  {
    TPanelParams Dlg;
    Dlg.Load(Doc.get(), false);
    EXPECT_TRUE(Dlg.EdgeButton(1)->isChecked());
    Dlg.FieldButton(0)->click();
    Dlg.EdgeButtonClick(4);
    Dlg.Table().EndEdit(2, 1, "99");
    Dlg.SelectPage(2);
    Dlg.Table().DeleteLine(1);
    Dlg.FunctionsEditor()->setPlainText("procedure X; begin end;");
    Dlg.CommentMemo()->setPlainText("neu");
    Dlg.ChkFinX()->setChecked(false);
    Dlg.FldFin(0)->setText("25");
    // Marks the text as the user's input, which setText alone stands in for here, before the field
    // is left.
    Dlg.FldFin(0)->SetModified(true);
    ASSERT_TRUE(Dlg.FldFin(0)->LeaveField());
    Dlg.FldSafe(3)->setText("40");
    Dlg.FldSafe(3)->SetModified(true);
    ASSERT_TRUE(Dlg.FldSafe(3)->LeaveField());
    Dlg.Finish();  // cancelled: no Apply
  }
  EXPECT_EQ(Panel->Felder()->Value(), "2");
  EXPECT_EQ(Doc->Anschlag(), 1);
  EXPECT_EQ(Doc->Params()->Values("Rand"), "5");
  EXPECT_EQ(Doc->Globals().Count(), 1);
  EXPECT_EQ(Doc->ItemPlatte()->Comment().Text(), Comment);
  EXPECT_EQ(Doc->Functions().Text(), Functions);
  EXPECT_EQ(Panel->UseFinX(), 1);
  EXPECT_DOUBLE_EQ(double(Panel->Fin()->X()->Value()), 25.0);
  EXPECT_DOUBLE_EQ(double(Panel->GetSafetyDist(3)->Value()), 40.0);
  // The bindings are gone: the panel no longer reaches the fields.
  EXPECT_EQ(Panel->Fin()->X()->Updates().Size(), Observers);
}

TEST_F(PanelParamsTest, TableKeysMoveAndAppend) {
  Doc->Params()->Clear();
  Doc->Params()->Add("A=1");
  TPanelParams Dlg;
  Dlg.Load(Doc.get(), false);
  // Read from the dialog, so the checks below do not depend on how many lines Load makes.
  const Integer Before = Dlg.VarLines().Count();
  Dlg.Grid()->setCurrentCell(Before - 1, 1);
  EXPECT_TRUE(Dlg.GridKey(Qt::Key_Tab, Qt::NoModifier));  // past the last cell: a new line
  EXPECT_EQ(Dlg.VarLines().Count(), Before + 1);
  EXPECT_EQ(Dlg.Grid()->currentRow(), Before);
  EXPECT_EQ(Dlg.Grid()->currentColumn(), 0);
  EXPECT_TRUE(Dlg.GridKey(Qt::Key_Down, Qt::ControlModifier));
  EXPECT_EQ(Dlg.VarLines().Count(), Before + 2);
  EXPECT_TRUE(Dlg.GridKey(Qt::Key_Delete, Qt::ControlModifier));
  EXPECT_EQ(Dlg.VarLines().Count(), Before + 1);
  // False tells the caller that the key was not used by the table.
  EXPECT_FALSE(Dlg.GridKey(Qt::Key_A, Qt::NoModifier));
  Dlg.Finish();
}

}  // namespace
}  // namespace kl::test

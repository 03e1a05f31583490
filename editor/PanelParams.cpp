/*
 * Runs the panel parameter dialog on working copies and writes them back on OK. Load opens an
 * update bracket on the panel and fills the controls, FormShow fits the field and edge buttons to
 * the machine, a local event loop waits in Execute, Apply stores the edits, and Finish closes the
 * bracket on success, cancel and exception alike. One grid serves both variable pages: SelectPage
 * points FTable at the list of the page, edits go through FTable into that list, and RefreshGrid
 * rebuilds the widget from it. Table rows and columns count from 1, the widget's from 0.
 */
#include "editor/PanelParams.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include "document/KelmDocs.h"
#include "editor/ExpUpdate.h"
#include "editor/FormelField.h"
#include "editor/MsgDlg.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/ScriptHighlighter.h"
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "items/Typeitem.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "platform/SysUtils.h"

namespace kl {

// ---------------------------------------------------------------------------
// Pure rules

TFieldChoice FieldChoiceFromText(const std::string& Text) {
  TFieldChoice C;
  // Each digit from 1 to 4 presses its button and other characters are skipped, so "13" presses
  // the first and the third.
  for (char Ch : Text)
    if (Ch >= '1' && Ch <= '4') C.Pressed[static_cast<std::size_t>(Ch - '1')] = true;
  // Only the exact text "0" means automatic; "013" presses two buttons and leaves it off.
  C.Automatik = Text == "0";
  return C;
}

std::string FieldTextFromChoice(const TFieldChoice& Choice) {
  // Automatic wins over pressed buttons. Without it the digits come out in ascending order, so a
  // text read as "31" is written as "13", and no button gives an empty text.
  if (Choice.Automatik) return "0";
  std::string R;
  for (std::size_t I = 0; I < Choice.Pressed.size(); ++I)
    if (Choice.Pressed[I]) R += static_cast<char>('1' + I);
  return R;
}

std::vector<TEdgePlace> LayoutEdgeButtons(const std::vector<TEdgeRec>& Edges, Integer& AreaWidth,
                                          Integer& AreaHeight, const std::vector<TEdgePlace>& Sizes) {
  // Result, Edges and Sizes belong together by index; surplus sizes are ignored.
  std::vector<TEdgePlace> R(Edges.size());
  for (std::size_t I = 0; I < R.size() && I < Sizes.size(); ++I) {
    R[I].Width = Sizes[I].Width;
    R[I].Height = Sizes[I].Height;
  }
  // The area in which the edge points are spread. A button normally extends right of and below its
  // point, so the smaller area leaves 20 pixels for the one at the far end.
  AreaWidth = 175;
  AreaHeight = 100;
  if (Edges.empty()) return R;
  Extended MinX = Edges[0].Pos.x, MaxX = MinX, MinY = Edges[0].Pos.y, MaxY = MinY;
  bool Left = false, Right = false, Front = false, Rear = false;
  for (const TEdgeRec& E : Edges) {
    MinX = std::min(MinX, E.Pos.x);
    MaxX = std::max(MaxX, E.Pos.x);
    MinY = std::min(MinY, E.Pos.y);
    MaxY = std::max(MaxY, E.Pos.y);
    Left = Left || E.EdgeX == 0;
    Right = Right || E.EdgeX == 2;
    Front = Front || E.EdgeY == 0;
    Rear = Rear || E.EdgeY == 2;
  }
  // With edges on both sides, the right-hand buttons are pulled back to the left of their points,
  // so the points may use the full width; the height below follows the same rule.
  if (Left && Right) AreaWidth = 195;
  if (Front && Rear) AreaHeight = 120;
  // Table units per pixel. The scale is 0 when all edges share one coordinate, as a single edge
  // does; that axis is then centred, which also avoids a division by zero.
  const Extended ScaleX = (MaxX - MinX) / AreaWidth;
  const Extended ScaleY = (MaxY - MinY) / AreaHeight;
  for (std::size_t I = 0; I < Edges.size(); ++I) {
    const TEdgeRec& E = Edges[I];
    TEdgePlace& P = R[I];
    if (ScaleX == 0) {
      P.Left = 4 + (AreaWidth - P.Width) / 2;
    } else {
      // With X from 0 to 3900 on 195 pixels the scale is 20: the edge at 3900 lands at 4 + 195 =
      // 199, and a right-hand button 20 wide moves back to 179.
      P.Left = 4 + static_cast<Integer>(std::lround(static_cast<double>((E.Pos.x - MinX) / ScaleX)));
      if (E.EdgeX == 2) P.Left -= P.Width;
    }
    if (ScaleY == 0) {
      P.Top = 14 + (AreaHeight - P.Height) / 2;
    } else {
      // Y grows upwards on the table and downwards on the screen, so it is measured from MaxY.
      // With Y from 0 to 1200 on 120 pixels the edge at 0 lands at 134, and a front button 20 high
      // moves up to 114.
      P.Top = 14 + static_cast<Integer>(std::lround(static_cast<double>((MaxY - E.Pos.y) / ScaleY)));
      if (E.EdgeY == 0) P.Top -= P.Height;
    }
  }
  return R;
}

// ---------------------------------------------------------------------------
// Name and value table

std::string TNameValueTable::Cell(Integer Col, Integer Row) const {
  // Row 0 is the heading and the row after the last line is the empty input row; both give empty
  // text. This check is also what keeps FLines from being read without a list.
  if (Row < 1 || Row > Count()) return "";
  if (Col == 1) return FLines->Names(Row - 1);
  if (Col == 2) return FLines->ValueFromIndex(Row - 1);
  return "";
}

bool TNameValueTable::CanEdit(Integer Col, Integer Row) const {
  if (!FLines || Col < 1 || Col > 2) return false;
  if (Row >= 1 && Row <= Count()) return true;
  // The input row takes a name only: a value needs a line to belong to.
  return Row == Count() + 1 && Col == 1;
}

void TNameValueTable::EndEdit(Integer Col, Integer Row, const std::string& Text) {
  if (!CanEdit(Col, Row)) return;
  if (Row == Count() + 1) {
    // The new line starts with an empty value: typing "A" adds "A=".
    FLines->Add(Trim(Text) + "=");
    return;
  }
  const Integer I = Row - 1;
  // The part not edited is carried over from the old line. Names are trimmed, values are kept as
  // typed: " 20" as the value of "B=10" gives "B= 20".
  if (Col == 1)
    FLines->SetString(I, Trim(Text) + "=" + FLines->ValueFromIndex(I));
  else
    FLines->SetString(I, FLines->Names(I) + "=" + Text);
}

void TNameValueTable::NextCell(Integer& Col, Integer& Row) {
  if (Col < 2) {
    ++Col;
    return;
  }
  Col = 1;
  // RowCount() includes the heading, so RowCount() - 1 is the last row. Leaving its value cell
  // adds a line first, which gives the move a row to land on.
  if (Row >= RowCount() - 1 && FLines) AppendLine();
  ++Row;
}

void TNameValueTable::PrevCell(Integer& Col, Integer& Row) const {
  if (Col > 1) {
    --Col;
    return;
  }
  // In the first cell of the first row nothing moves.
  if (Row > 1) {
    Col = 2;
    --Row;
  }
}

void TNameValueTable::InsertLine(Integer Row) {
  if (!FLines) return;
  // Inserts above Row; a row past the end is clamped to Count() and so appends, and a row below 1
  // inserts at the top.
  const Integer I = std::clamp(Row - 1, 0, Count());
  FLines->Insert(I, "");
}

void TNameValueTable::DeleteLine(Integer Row) {
  if (Row >= 1 && Row <= Count()) FLines->Delete(Row - 1);
}

void TNameValueTable::AppendLine() {
  if (FLines) FLines->Add("");
}

void TNameValueTable::MoveRow(Integer From, Integer To) {
  if (From < 1 || To < 1 || From > Count() || To > Count() || From == To) return;
  FLines->Exchange(From - 1, To - 1);
}

// ---------------------------------------------------------------------------
// Dialog

namespace {

// These indexes follow the order in which BuildControls adds the tabs, and they index FPage too;
// the two must change together.
constexpr Integer PageVariablen = 0;
constexpr Integer PageFunktionen = 1;
constexpr Integer PageGlobale = 2;
constexpr Integer PageKommentar = 3;

TStringList LinesOf(const QPlainTextEdit* Edit) {
  TStringList L;
  // "a\nb\n" splits into "a", "b" and an empty rest, which is dropped, giving two lines. An empty
  // editor gives no lines, while blank lines in the middle are kept.
  const QStringList Parts = Edit->toPlainText().split('\n');
  for (int I = 0; I < Parts.size(); ++I) {
    // A closing line break gives no line of its own.
    if (I == Parts.size() - 1 && Parts[I].isEmpty()) break;
    L.Add(FromQ(Parts[I]));
  }
  return L;
}

void ShowLines(QPlainTextEdit* Edit, const TStringList& Lines) {
  QStringList Parts;
  for (const std::string& S : Lines) Parts << ToQ(S);
  Edit->setPlainText(Parts.join('\n'));
}

// The cell editor of the name and value table: Enter, Tab and Shift+Tab
// hand over what was typed and then move as they move without an editor.
class TCellDelegate : public QStyledItemDelegate {
public:
  TCellDelegate(QObject* Parent, std::function<void(int Key, Qt::KeyboardModifiers Modifiers)> Move)
      : QStyledItemDelegate(Parent), FMove(std::move(Move)) {}

protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    auto* Editor = qobject_cast<QWidget*>(Object);
    if (Editor && Event->type() == QEvent::KeyPress) {
      auto* K = static_cast<QKeyEvent*>(Event);
      switch (K->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
          // The order matters: the commit stores the text through cellChanged, then the editor
          // closes, and only then does the move rebuild the grid and pick the next cell. True
          // keeps the base class from moving on Tab a second time.
          emit commitData(Editor);
          emit closeEditor(Editor, QAbstractItemDelegate::NoHint);
          FMove(K->key(), K->modifiers());
          return true;
        default: break;
      }
    }
    return QStyledItemDelegate::eventFilter(Object, Event);
  }

private:
  std::function<void(int, Qt::KeyboardModifiers)> FMove;
};

// The parent widget owns the field.
TFormelField* LengField(const char* Name, QWidget* Parent) {
  auto* F = new TFormelLengField(Parent);
  F->setObjectName(Name);
  return F;
}

}  // namespace

TPanelParams::TPanelParams() {
  setObjectName("PanelParams");
  setWindowTitle(" Allgemeine Parameter");
  // These two parts come with the base form; this dialog lays out controls of its own.
  PnlCondition()->hide();
  Container()->hide();
  BuildControls();
  FormCreate();
}

TPanelParams::~TPanelParams() {
  // Covers a Load that no Finish followed, so the panel is not left in its update.
  if (FBracketOpen) Finish();
}

void TPanelParams::BuildControls() {
  auto* Main = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Main->addLayout(Top);

  auto* GrpFin = new QGroupBox(" Freifahren ", this);
  GrpFin->setObjectName("GrpFin");
  auto* FinLay = new QGridLayout(GrpFin);
  const char* FinBox[3] = {"ChkFinX", "ChkFinY", "ChkFinZ"};
  const char* FinFld[3] = {"FldFinX", "FldFinY", "FldFinZ"};
  const char* FinCap[3] = {"X:", "Y:", "Z:"};
  for (int I = 0; I < 3; ++I) {
    FChkFin[I] = new QCheckBox(FinCap[I], GrpFin);
    FChkFin[I]->setObjectName(FinBox[I]);
    FFldFin[I] = LengField(FinFld[I], GrpFin);
    FinLay->addWidget(FChkFin[I], I, 0);
    FinLay->addWidget(FFldFin[I], I, 1);
  }
  Top->addWidget(GrpFin);

  auto* GrpSafe = new QGroupBox(" Überfahrhöhe ", this);
  GrpSafe->setObjectName("GrpSafe");
  auto* SafeLay = new QGridLayout(GrpSafe);
  const char* SafeCap[5] = {"oben: ", "links:", "vorn:", "rechts:", "hinten:"};
  for (int I = 0; I < 5; ++I) {
    const std::string Name = "FldSafe" + std::to_string(I);
    FFldSafe[I] = LengField(Name.c_str(), GrpSafe);
    auto* L = new TAttachedLabel(ToQ(SafeCap[I]), GrpSafe);
    L->setObjectName(ToQ("LblSafe" + std::to_string(I)));
    SafeLay->addWidget(L, I, 0);
    SafeLay->addWidget(FFldSafe[I], I, 1);
  }
  Top->addWidget(GrpSafe);

  FGrpFields = new QGroupBox(" Felder ", this);
  FGrpFields->setObjectName("GrpFields");
  auto* FieldLay = new QGridLayout(FGrpFields);
  const char* FieldCap[4] = {"A", "B", "C", "D"};
  for (int I = 0; I < 4; ++I) {
    FFieldBtn[I] = new QToolButton(FGrpFields);
    FFieldBtn[I]->setObjectName(ToQ(std::string("BtnField") + FieldCap[I]));
    FFieldBtn[I]->setText(FieldCap[I]);
    FFieldBtn[I]->setCheckable(true);
    FFieldBtn[I]->setProperty("Tag", I + 1);
    // Two by two: 0 and 1 in the first row, 2 and 3 in the second.
    FieldLay->addWidget(FFieldBtn[I], I / 2, I % 2);
    // Connected to clicked, which setChecked does not emit, so filling the buttons in Load does
    // not clear the automatic box.
    connect(FFieldBtn[I], &QToolButton::clicked, this, [this, I] { FieldButtonClick(I); });
  }
  FChkAuto = new QCheckBox("Automatik", FGrpFields);
  FChkAuto->setObjectName("ChkAutomatik");
  FieldLay->addWidget(FChkAuto, 2, 0, 1, 2);
  connect(FChkAuto, &QCheckBox::clicked, this, [this] { AutomatikClick(); });
  Top->addWidget(FGrpFields);

  FGrpEdge = new QGroupBox(" Anschlag ", this);
  FGrpEdge->setObjectName("GrpEdge");
  FGrpEdge->setFixedSize(4 + 195 + 8, 14 + 120 + 8);
  for (int I = 0; I < 16; ++I) {
    auto* B = new QToolButton(FGrpEdge);
    B->setObjectName(ToQ("BtnEdge" + std::to_string(I + 1)));
    B->setText(ToQ(std::to_string(I + 1)));
    B->setCheckable(true);
    // One edge at a time: pressing a button releases its siblings in the group, and a pressed one
    // cannot be released by clicking it again.
    B->setAutoExclusive(true);
    B->setProperty("Tag", I + 1);
    // Start positions in two rows of eight, the ninth button opening the second row. They remain
    // where FormShow finds no machine definition.
    FEdgeDesign[I] = QPoint(4 + (I % 8) * (EdgeButtonSize + 2), 14 + (I / 8) * (EdgeButtonSize + 2));
    B->setGeometry(FEdgeDesign[I].x(), FEdgeDesign[I].y(), EdgeButtonSize, EdgeButtonSize);
    connect(B, &QToolButton::clicked, this, [this, I] { EdgeButtonClick(I + 1); });
    FEdgeBtn[I] = B;
  }
  Top->addWidget(FGrpEdge);

  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl");
  const char* PageName[4] = {"TabVariablen", "TabFunktionen", "TabGlobale", "TabKommentar"};
  const char* PageCap[4] = {"Variablen", "Funktionen", "Globale Variablen", "Kommentar"};
  for (int I = 0; I < 4; ++I) {
    FPage[I] = new QWidget(FPages);
    FPage[I]->setObjectName(PageName[I]);
    new QVBoxLayout(FPage[I]);
    FPages->addTab(FPage[I], ToQ(PageCap[I]));
  }
  // The only grid of the dialog; SelectPage moves it between the two variable pages.
  FGrid = new QTableWidget(FPage[PageVariablen]);
  FGrid->setObjectName("GridVars");
  FGrid->setColumnCount(2);
  FGrid->setHorizontalHeaderLabels({"Variable", "Wert"});
  // Keys typed in an open cell editor arrive at the same GridKey as those typed on the grid
  // itself.
  FGrid->setItemDelegate(new TCellDelegate(FGrid, [this](int Key, Qt::KeyboardModifiers Modifiers) {
    GridKey(Key, Modifiers);
  }));
  FGrid->horizontalHeader()->setStretchLastSection(true);
  // The row headings are the "#" column; dragging one moves its line.
  FGrid->verticalHeader()->setSectionsMovable(true);
  FGrid->installEventFilter(this);
  FPage[PageVariablen]->layout()->addWidget(FGrid);
  connect(FGrid, &QTableWidget::cellChanged, this, [this](int R, int C) { GridCellChanged(R, C); });
  connect(FGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int From, int To) {
            // The header counts its sections from 0, the table its rows from 1.
            FTable.MoveRow(From + 1, To + 1);
            RefreshGrid();
          });
  FFunctions = new QPlainTextEdit(FPage[PageFunktionen]);
  FFunctions->setObjectName("EdFunctions");
  FFunctions->setLineWrapMode(QPlainTextEdit::NoWrap);
  FHighlighter = new TScriptHighlighter(FFunctions->document());
  FPage[PageFunktionen]->layout()->addWidget(FFunctions);
  FComment = new QPlainTextEdit(FPage[PageKommentar]);
  FComment->setObjectName("MemoComment");
  FPage[PageKommentar]->layout()->addWidget(FComment);
  // The document's texts, never the form's.
  SetNoTranslate(FFunctions);
  SetNoTranslate(FComment);
  // Connected last: adding the first tab already changes the current page, and SelectPage needs
  // the grid to exist.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int I) { SelectPage(I); });
  Main->addWidget(FPages, 1);

  auto* Buttons = new QHBoxLayout;
  FBtnLang = new QToolButton(this);
  FBtnLang->setObjectName("BtnLanguage");
  FBtnLang->setText("T");
  FBtnLang->setToolTip("Texte übersetzen");
  FBtnLang->setVisible(SystemRec.LangEdit);
  connect(FBtnLang, &QToolButton::clicked, this, [this] { BtnTranslateClick(); });
  FBtnNextField = new QPushButton(this);
  FBtnNextField->setObjectName("BtnNextField");
  FBtnNextField->setFixedSize(13, 13);
  // The button must not take the focus, or focusNextChild would start from it and not from the
  // field the user is in.
  FBtnNextField->setFocusPolicy(Qt::NoFocus);
  connect(FBtnNextField, &QPushButton::clicked, this, [this] { focusNextChild(); });
  FBtnOK = new QPushButton("OK", this);
  FBtnOK->setObjectName("BtnOK");
  connect(FBtnOK, &QPushButton::clicked, this, [this] { OkClick(); });
  FBtnAbort = new QPushButton("Abbrechen", this);
  FBtnAbort->setObjectName("BtnAbort");
  TFormelField::SetValidationExempt(FBtnAbort);
  connect(FBtnAbort, &QPushButton::clicked, this, [this] { CloseModal(mrCancel); });
  Buttons->addWidget(FBtnLang);
  Buttons->addWidget(FBtnNextField);
  Buttons->addStretch(1);
  Buttons->addWidget(FBtnOK);
  Buttons->addWidget(FBtnAbort);
  Main->addLayout(Buttons);
  resize(720, 480);
}

void TPanelParams::Load(TKelmDoc* Document, bool Locked) {
  FDoc = Document;
  FPanel = Document ? Document->ItemPanel() : nullptr;
  // Locking covers the field and edge groups only; everything else stays editable.
  FGrpFields->setEnabled(!Locked);
  FGrpEdge->setEnabled(!Locked);
  if (FPanel) {
    // From here on Finish must follow, whichever way the dialog ends.
    FPanel->BeginUpdate();
    FBracketOpen = true;
    FChkFin[0]->setChecked(FPanel->UseFinX() != 0);
    FChkFin[1]->setChecked(FPanel->UseFinY() != 0);
    FChkFin[2]->setChecked(FPanel->UseFinZ() != 0);
    TExpDouble* Fin[3] = {FPanel->Fin()->X(), FPanel->Fin()->Y(), FPanel->Fin()->Z()};
    // These update objects tie the length fields to the panel's expressions, which is why Apply
    // has no code for the run-off and safety values.
    for (int I = 0; I < 3; ++I) AddUpdate(NewUpdate<TExpLengUpdate>(Fin[I], FFldFin[I]));
    for (int I = 0; I < 5; ++I)
      AddUpdate(NewUpdate<TExpLengUpdate>(FPanel->GetSafetyDist(I), FFldSafe[I]));
    const TFieldChoice Choice = FieldChoiceFromText(FPanel->Felder()->Value());
    for (int I = 0; I < 4; ++I) FFieldBtn[I]->setChecked(Choice.Pressed[I]);
    FChkAuto->setChecked(Choice.Automatik);
    const Integer Edge = FPanel->Anschlag()->Value();
    // Kept even outside 1 to 16: no button is pressed then, and OK hands the same number back
    // unless the user picks an edge.
    FEdge = Edge;
    if (Edge >= 1 && Edge <= 16) FEdgeBtn[Edge - 1]->setChecked(true);
  }
  // Working copies: the grid edits these, and the document's lists change only in Apply.
  FVarLines.Clear();
  FGlobalLines.Clear();
  if (FDoc) {
    // The rows offered for the variables no line gives stand in the list
    // only: they become the panel's lines with "OK", like every other edit.
    if (TStringList* P = FDoc->Params()) {
      FVarLines.Assign(*P);
      FDoc->AddVariableRows(FVarLines);
    }
    ShowLines(FFunctions, FDoc->Functions());
    if (FDoc->ItemPlatte()) ShowLines(FComment, FDoc->ItemPlatte()->Comment());
    FGlobalLines.Assign(FDoc->Globals());
  }
  FPages->setCurrentIndex(PageVariablen);
  // Called directly as well, because setCurrentIndex sends no signal when the page is already
  // current and the grid would keep its old rows.
  SelectPage(PageVariablen);
  FGrid->setFocus();
}

void TPanelParams::FormShow() {
  TMachine* M = FDoc ? FDoc->Machine() : nullptr;
  TMaschDef* Def = M ? M->Definition() : nullptr;
  // Without a definition the captions and places from BuildControls stay.
  if (!Def) return;
  for (int I = 0; I < 4; ++I) {
    const std::string Name = Def->GetField(I + 1).Name;
    FFieldBtn[I]->setText(ToQ(Name));
    // A field without a name does not exist on this machine; its button is hidden.
    FFieldBtn[I]->setVisible(!Name.empty());
  }
  std::vector<TEdgeRec> Visible;
  // Maps a place back to its edge number, since hidden edges are left out: with edges 1 and 3
  // visible it holds 1 and 3, and the second place belongs to button 3.
  std::vector<Integer> Numbers;
  for (int I = 0; I < 16; ++I) {
    QToolButton* B = FEdgeBtn[I];
    // Checked before GetEdge, so that no edge beyond the definition's count is asked for.
    if (I + 1 > Def->EdgeCount()) {
      B->setVisible(false);
      continue;
    }
    const TEdgeRec E = Def->GetEdge(I + 1);
    B->setText(ToQ(E.Name));
    B->setVisible(E.Visible);
    if (E.Visible) {
      Visible.push_back(E);
      Numbers.push_back(I + 1);
    }
  }
  // Each button shows its edge's name whole; the map keeps the buttons
  // inside the group, below its title, and the group grows to hold them.
  std::vector<TEdgePlace> Sizes;
  for (Integer N : Numbers) {
    const QSize Hint = FEdgeBtn[static_cast<std::size_t>(N - 1)]->sizeHint();
    Sizes.push_back({0, 0, std::max(EdgeButtonSize, Hint.width()), std::max(EdgeButtonSize, Hint.height())});
  }
  Integer W = 0, H = 0;
  std::vector<TEdgePlace> Places = LayoutEdgeButtons(Visible, W, H, Sizes);
  // The bounds start at the design size, so the group can grow but does not shrink below it.
  // MinLeft may turn negative when a wide right-hand button is pulled back.
  Integer MinLeft = 4, MinTop = 14, Right = 4 + 195, Bottom = 14 + 120;
  for (const TEdgePlace& P : Places) {
    MinLeft = std::min(MinLeft, P.Left);
    MinTop = std::min(MinTop, P.Top);
  }
  // Edges close together on the table would hide each other's names: a
  // button pushes the ones to its right along, keeping their order.
  std::vector<std::size_t> Order(Places.size());
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
    return Places[A].Left < Places[B].Left;
  });
  // Going from left to right, a button has its final place once the outer loop reaches it. With
  // widths of 30 at 4, 20 and 25, the second goes to 36; the third goes to 36 as well, then past
  // the second to 68.
  for (std::size_t I = 0; I < Order.size(); ++I)
    for (std::size_t J = I + 1; J < Order.size(); ++J) {
      const TEdgePlace& A = Places[Order[I]];
      TEdgePlace& B = Places[Order[J]];
      // Buttons whose heights do not overlap cannot cover each other and are left where they are.
      const bool SameRow = A.Top < B.Top + B.Height && B.Top < A.Top + A.Height;
      if (SameRow && B.Left < A.Left + A.Width + 2) B.Left = A.Left + A.Width + 2;
    }
  // Shifts the whole map so that its leftmost button stands at 4: a MinLeft of -6 moves all by 10.
  // The pushing above only goes right, so MinLeft still holds.
  const Integer DX = 4 - MinLeft;
  const Integer DY = std::max(14, FGrpEdge->contentsRect().top()) - MinTop;
  for (std::size_t I = 0; I < Places.size(); ++I) {
    TEdgePlace& P = Places[I];
    P.Left += DX;
    P.Top += DY;
    Right = std::max(Right, P.Left + P.Width);
    Bottom = std::max(Bottom, P.Top + P.Height);
    FEdgeBtn[static_cast<std::size_t>(Numbers[I] - 1)]->setGeometry(P.Left, P.Top, P.Width, P.Height);
  }
  FGrpEdge->setFixedSize(Right + 8, Bottom + 8);
}

void TPanelParams::Apply() {
  if (!FDoc) return;
  if (FPanel) {
    // Runs while the bracket from Load is still open, so the panel's changes fall inside one
    // update that Finish ends.
    FPanel->SetUseFinX(FChkFin[0]->isChecked() ? 1 : 0);
    FPanel->SetUseFinY(FChkFin[1]->isChecked() ? 1 : 0);
    FPanel->SetUseFinZ(FChkFin[2]->isChecked() ? 1 : 0);
    TFieldChoice Choice;
    for (int I = 0; I < 4; ++I) Choice.Pressed[I] = FFieldBtn[I]->isChecked();
    Choice.Automatik = FChkAuto->isChecked();
    FPanel->Felder()->SetValue(FieldTextFromChoice(Choice));
    FDoc->SetAnschlag(FEdge);
  }
  if (TStringList* P = FDoc->Params()) {
    // Only the contents are replaced; the list object remains the document's own.
    P->Clear();
    P->AddStrings(FVarLines);
  }
  FDoc->SetFunctions(LinesOf(FFunctions));
  FDoc->Globals().Assign(FGlobalLines);
  if (FDoc->ItemPlatte()) FDoc->ItemPlatte()->SetComment(LinesOf(FComment));
}

void TPanelParams::Finish() {
  DetachItem();
  if (FBracketOpen && FPanel) {
    // Cleared before EndUpdate, so a second Finish, such as the destructor's, cannot end the
    // update twice.
    FBracketOpen = false;
    FPanel->EndUpdate();
  }
  FBracketOpen = false;
}

bool TPanelParams::Execute(TKelmDoc* Document, bool Locked) {
  bool Ok = false;
  try {
    Load(Document, Locked);
    FormShow();
    // Set before show, because changing window flags hides a visible widget.
    setWindowFlag(Qt::Dialog, true);
    setWindowModality(Qt::ApplicationModal);
    // Reset, so that an OK from an earlier run is not taken for this one.
    FModalResult = mrNone;
    show();
    QEventLoop Loop;
    // The loop lives on this stack frame, so FLoop must be null again on both ways out; the other
    // methods take a set FLoop to mean that the dialog is running.
    FLoop = &Loop;
    Loop.exec();
    FLoop = nullptr;
    hide();
    Ok = FModalResult == mrOk;
    // Must come before Finish, which closes the update bracket.
    if (Ok) Apply();
  } catch (...) {
    FLoop = nullptr;
    // The bracket is closed before the exception travels on, with nothing applied by the cancel
    // path.
    Finish();
    throw;
  }
  Finish();
  return Ok;
}

void TPanelParams::OkClick() {
  // Lines that read themselves, directly or through others, have no values:
  // the dialog stays open for them to be mended. They are read with the
  // globals that stand after OK, which reads the globals file again.
  if (FDoc) {
    const std::string Circle = FDoc->LinesCircle(FDoc->GlobalsToStand(FGlobalLines), FVarLines);
    // The returned text doubles as the message; empty means there is no circle and OK goes
    // through.
    if (!Circle.empty()) {
      MessageDlg(Circle, TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  CloseModal(mrOk);
}

void TPanelParams::CloseModal(Integer Result) {
  FModalResult = Result;
  // Only asks the loop to end; Execute then reads FModalResult.
  if (FLoop) FLoop->quit();
}

void TPanelParams::closeEvent(QCloseEvent* Event) {
  // Closing the window counts as cancel. Without it the window would vanish while Execute still
  // waited in its loop.
  if (FLoop) CloseModal(mrCancel);
  Event->accept();
}

void TPanelParams::FieldButtonClick(Integer) {
  // Fields and automatic exclude each other, so a click on any field switches automatic off.
  FChkAuto->setChecked(false);
}

void TPanelParams::AutomatikClick() {
  // Switching automatic off does not bring back the fields it released.
  if (!FChkAuto->isChecked()) return;
  for (QToolButton* B : FFieldBtn) B->setChecked(false);
}

void TPanelParams::EdgeButtonClick(Integer Edge) {
  FEdge = Edge;
  // Lets a caller set the edge without a click; setChecked does not emit clicked, so this does not
  // call itself.
  if (Edge >= 1 && Edge <= 16) FEdgeBtn[static_cast<std::size_t>(Edge - 1)]->setChecked(true);
}

void TPanelParams::SelectPage(Integer Page) {
  // The change signal enters SelectPage again with the same page; the index matches by then, so it
  // goes no deeper.
  if (FPages->currentIndex() != Page) FPages->setCurrentIndex(Page);
  if (Page == PageVariablen || Page == PageGlobale) {
    // FTable edits the list in place and the address is that of a member, so the list outlives the
    // page change.
    FTable.SetLines(Page == PageVariablen ? &FVarLines : &FGlobalLines);
    QWidget* Host = FPage[static_cast<std::size_t>(Page)];
    if (FGrid->parentWidget() != Host) {
      FGrid->setParent(Host);
      Host->layout()->addWidget(FGrid);
      // Changing the parent hides a widget, so it has to be shown again.
      FGrid->show();
    }
    RefreshGrid();
  } else {
    // With no list GridKey leaves keys alone until a variable page returns.
    FTable.SetLines(nullptr);
  }
}

void TPanelParams::RefreshGrid() {
  // Filling the cells emits cellChanged, which without this flag would be stored as user input and
  // start another refresh.
  FFilling = true;
  const Integer Rows = FTable.RowCount() - 1;  // the heading is the widget's own
  FGrid->setRowCount(Rows);
  QStringList Numbers;
  for (Integer R = 1; R <= Rows; ++R) {
    Numbers << QString::number(R);
    for (Integer C = 1; C <= 2; ++C) {
      // The grid takes ownership of the new item and deletes the one it replaces.
      auto* Item = new QTableWidgetItem(ToQ(FTable.Cell(C, R)));
      if (!FTable.CanEdit(C, R)) Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
      FGrid->setItem(R - 1, C - 1, Item);
    }
  }
  FGrid->setVerticalHeaderLabels(Numbers);
  // Moved headings go back to their places: the lines moved instead.
  QHeaderView* H = FGrid->verticalHeader();
  // moveSection would emit sectionMoved and so move the lines once more.
  const QSignalBlocker Block(H);
  // Sections are settled from the front, and later moves do not disturb those already placed: the
  // order 1, 2, 0 becomes 0, 1, 2 with one move.
  for (int L = 0; L < H->count(); ++L)
    if (H->visualIndex(L) != L) H->moveSection(H->visualIndex(L), L);
  FFilling = false;
}

void TPanelParams::GridCellChanged(int Row, int Column) {
  if (FFilling) return;
  QTableWidgetItem* Item = FGrid->item(Row, Column);
  FTable.EndEdit(Column + 1, Row + 1, Item ? FromQ(Item->text()) : std::string());
  // Shows what was really stored, such as a trimmed name, and adds a fresh input row after a new
  // line.
  RefreshGrid();
}

bool TPanelParams::GridKey(int Key, Qt::KeyboardModifiers Modifiers) {
  if (!FTable.Lines()) return false;
  Integer Row = FGrid->currentRow() + 1, Col = FGrid->currentColumn() + 1;
  // Without a current cell the widget reports -1, which becomes 0 here and is raised to the first
  // row or column.
  if (Row < 1) Row = 1;
  if (Col < 1) Col = 1;
  const bool Ctrl = Modifiers & Qt::ControlModifier;
  const bool Shift = Modifiers & Qt::ShiftModifier;
  if (Ctrl && Key == Qt::Key_Insert) {
    FTable.InsertLine(Row);
  } else if (Ctrl && Key == Qt::Key_Delete) {
    FTable.DeleteLine(Row);
  } else if (Ctrl && Key == Qt::Key_Down) {
    FTable.AppendLine();
  } else if (Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && Shift)) {
    // Qt usually reports Shift+Tab as Backtab; both forms are accepted.
    FTable.PrevCell(Col, Row);
  } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Tab) {
    FTable.NextCell(Col, Row);
  } else {
    return false;
  }
  RefreshGrid();
  // The row may be gone after a deletion: with 4 rows left, row 5 selects index 3.
  FGrid->setCurrentCell(std::min<Integer>(Row, FGrid->rowCount()) - 1, Col - 1);
  return true;
}

bool TPanelParams::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGrid) {
    // While the grid has the focus Enter belongs to its cells; elsewhere keyPressEvent turns Enter
    // into a step to the next field.
    if (Event->type() == QEvent::FocusIn) FNextFieldDefault = false;
    if (Event->type() == QEvent::FocusOut) FNextFieldDefault = true;
    if (Event->type() == QEvent::KeyPress) {
      auto* K = static_cast<QKeyEvent*>(Event);
      // True stops the table's own key handling, which would move the selection a second time.
      if (GridKey(K->key(), K->modifiers())) return true;
    }
  }
  return TBaseForm::eventFilter(Watched, Event);
}

void TPanelParams::keyPressEvent(QKeyEvent* Event) {
  // The next-field button is the default button: Enter moves on.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && FNextFieldDefault) {
    FBtnNextField->click();
    return;
  }
  if (Event->key() == Qt::Key_Escape && FLoop) {
    CloseModal(mrCancel);
    return;
  }
  TBaseForm::keyPressEvent(Event);
}

}  // namespace kl

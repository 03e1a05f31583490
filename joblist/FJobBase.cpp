/*
 * Builds the operator panel and keeps its fields in step with the machine. Messages reach
 * MachineMessage as a kind number and a text; the text is parsed into a member, and ShowValues or
 * ShowTool then redraws the fields from the members, while status messages write straight to their
 * labels through the shared text tables. Members keep the numbers as they were sent, and
 * conversion to the current length unit happens only on display, so UnitsChanged can redraw
 * everything without new messages. LanguageChanged refills the shared tables from the language's
 * file. The constructor must have made all the widgets before it calls UnitsChanged, since that
 * writes to them.
 */
#include "joblist/FJobBase.h"
#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include "editor/FormelField.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "joblist/PLCData.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

// ---------------------------------------------------------------------------
// Picture fields

TPictureField::TPictureField(QWidget* Parent) : QLineEdit(Parent) {
  // Read-only blocks typing only; setText from code still works, which ShowValue relies on.
  setReadOnly(true);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetNoTranslate(this);
  ShowValue();
}

// The value is stored apart from its text, so a new mask redraws it from the full number and not
// from the rounded text.
void TPictureField::SetPictureMask(const std::string& Mask) {
  FMask = Mask;
  ShowValue();
}

void TPictureField::SetValue(Extended Value) {
  FValue = Value;
  ShowValue();
}

// The digits come from the mask's length after the point: "#####.##" has 8 characters with the
// point at index 5, so 8 - 5 - 1 = 2 decimals. A mask without a point, or with nothing after it,
// gives 0 and the value is rounded to a whole number.
void TPictureField::ShowValue() {
  const size_t point = FMask.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(FMask.size() - point - 1);
  setText(ToQ(decimals > 0 ? FloatToStrFixed(FValue, decimals) : IntToStr(Round(FValue))));
}

// ---------------------------------------------------------------------------
// Status texts

TJobStatusTexts& JobStatusTexts() {
  // Created on the first call and shared from then on, so a language change in one window changes
  // the texts for the others too.
  static TJobStatusTexts texts;
  return texts;
}

// The range check matters because the index comes from a machine message; an unknown state then
// shows as an empty label.
std::string StatusText(const std::vector<std::string>& Table, Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(Table.size())) return {};
  return Table[Index];
}

void ReadStatusTexts(const std::string& FileName, TJobStatusTexts& Texts) {
  TMemIniFile ini(FileName);
  auto read = [&ini](const char* Section, std::vector<std::string>& Table) {
    const Integer n = ini.ReadInteger(Section, "Count", 0);
    // Count is used as the last index, not as a number of entries: Count = 5 reads entries 0 to 5.
    // The table's size caps it, so a larger Count cannot write past the end. With Count missing,
    // entry 0 is still looked up; a negative Count reads nothing.
    const Integer last = std::min<Integer>(n, static_cast<Integer>(Table.size()) - 1);
    // The present entry is passed as the default, which is how a missing key leaves it unchanged.
    for (Integer i = 0; i <= last; ++i) Table[i] = ini.ReadString(Section, IntToStr(i), Table[i]);
  };
  read("StopCondition", Texts.StopCondition);
  read("ChannelStatus", Texts.ChannelStatus);
  read("ProgramStatus", Texts.ProgramStatus);
  read("OperationMode", Texts.OperationMode);
}

// Drops the first three characters and turns the fourth from the end into a point: "_N_MAIN_MPF"
// becomes "MAIN_MPF", 8 long, and index 4 is replaced. A rest of three characters or fewer gets no
// point, and a text of three or fewer gives an empty name.
std::string ProgramDisplayName(const std::string& Text) {
  if (Text.empty()) return {};
  std::string r = Text.size() > 3 ? Text.substr(3) : std::string();
  if (r.size() > 3) r[r.size() - 4] = '.';
  return r;
}

// ---------------------------------------------------------------------------
// The window

namespace {
// Name may be null; the caller then sets the object name itself, as the axis loops do.
QLabel* MakeLabel(const char* Caption, const char* Name, QWidget* Parent) {
  auto* l = new QLabel(ToQ(Caption), Parent);
  if (Name) l->setObjectName(Name);
  return l;
}

QFrame* MakePanel(const char* Name, QWidget* Parent) {
  auto* p = new QFrame(Parent);
  p->setObjectName(Name);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Raised);
  return p;
}

// Returns its argument so that it can be wrapped around MakeLabel in one expression.
QLabel* MakeIndicator(QLabel* L) {
  L->setFrameShape(QFrame::Panel);
  L->setFrameShadow(QFrame::Sunken);
  L->setAlignment(Qt::AlignCenter);
  L->setMinimumWidth(30);
  SetNoTranslate(L);
  return L;
}

// The order is the axis index used throughout: 0 to 2 are lengths, 3 is the angle C. The value
// arrays and the message kinds count in the same order.
const char* const AxisNames[4] = {"X", "Y", "Z", "C"};
}  // namespace

TJobBaseForm::TJobBaseForm(QWidget* Parent, TTimerPool::TClockFunc Clock)
    : TSoftKeyForm(Parent, std::move(Clock)) {
  setObjectName("JobBaseForm");
  MultLang1().SetInheritedForms({"SoftKeyForm"});

  // Actual values.
  FPnlActualValues = new QFrame(PnlMain());
  FPnlActualValues->setObjectName("PnlActualValues");
  FPnlActualValues->setFixedHeight(85);
  auto* row = new QHBoxLayout(FPnlActualValues);
  row->setContentsMargins(2, 2, 2, 2);
  QFrame* panel1 = MakePanel("Panel1", FPnlActualValues);
  auto* g1 = new QGridLayout(panel1);
  g1->setContentsMargins(4, 2, 4, 2);
  g1->setVerticalSpacing(0);
  for (int a = 0; a < 4; ++a) {
    QLabel* name = MakeLabel(AxisNames[a], a == 3 ? "LbPosC" : nullptr, panel1);
    if (a < 3) name->setObjectName(QString("LbPos%1").arg(AxisNames[a]));
    FActPos[a] = new TPictureField(panel1);
    FActPos[a]->setObjectName(QString("FldActPos%1").arg(AxisNames[a]));
    g1->addWidget(name, a, 0);
    g1->addWidget(FActPos[a], a, 1);
    if (a < 3) {
      auto* unit = new TAttachedLabel(ToQ("mm"), panel1);
      unit->setObjectName(QString("LbActDim%1").arg(AxisNames[a]));
      // Collected here and in the second panel's loop; the double-click handler and the unit name
      // are later set through this list.
      FUnitLabels.push_back(unit);
      g1->addWidget(unit, a, 2);
    } else {
      // C has a fixed degree label that stays out of FUnitLabels, so a change of length unit does
      // not overwrite it.
      QLabel* deg = MakeLabel("\xB0", "LbActDimC", panel1);
      g1->addWidget(deg, a, 2);
      FLbPosC = name;
      // This assignment starts the list; the second panel's loop appends to it, so this loop has
      // to run first.
      FCAxisWidgets = {name, FActPos[a], deg};
    }
  }
  row->addWidget(panel1);

  QFrame* panel2 = MakePanel("Panel2", FPnlActualValues);
  auto* g2 = new QGridLayout(panel2);
  g2->setContentsMargins(4, 2, 4, 2);
  g2->addWidget(MakeLabel("Vorschub", "LbVorschub", panel2), 0, 1);
  FLbFeedDim = MakeLabel("mm/min", "LbFeedDim", panel2);
  SetNoTranslate(FLbFeedDim);
  g2->addWidget(FLbFeedDim, 0, 2);
  g2->addWidget(MakeLabel("Drehzahl", "LbDrehzahl", panel2), 0, 3);
  g2->addWidget(MakeLabel("UPM", "LbSpeedDim", panel2), 0, 4);
  g2->addWidget(MakeLabel("Soll", "LbSoll", panel2), 1, 0);
  g2->addWidget(MakeLabel("Ist", "LbIst", panel2), 2, 0);
  FFldCmdFeedRate = new TPictureField(panel2);
  FFldCmdFeedRate->setObjectName("FldCmdFeedRate");
  FFldActFeedRate = new TPictureField(panel2);
  FFldActFeedRate->setObjectName("FldActFeedRate");
  FFldCmdSpeed = new TPictureField(panel2);
  FFldCmdSpeed->setObjectName("FldCmdSpeed");
  // Without a point the speed shows as a whole number. UnitsChanged leaves the two speed masks
  // alone, so this setting lasts.
  FFldCmdSpeed->SetPictureMask("#####");
  FFldActSpeed = new TPictureField(panel2);
  FFldActSpeed->setObjectName("FldActSpeed");
  FFldActSpeed->SetPictureMask("#####");
  g2->addWidget(FFldCmdFeedRate, 1, 1, 1, 2);
  g2->addWidget(FFldActFeedRate, 2, 1, 1, 2);
  g2->addWidget(FFldCmdSpeed, 1, 3, 1, 2);
  g2->addWidget(FFldActSpeed, 2, 3, 1, 2);
  row->addWidget(panel2);

  QFrame* panel3 = MakePanel("Panel3", FPnlActualValues);
  auto* v3 = new QVBoxLayout(panel3);
  v3->setContentsMargins(4, 2, 4, 2);
  auto* toolRow = new QHBoxLayout;
  toolRow->addWidget(MakeLabel("Werkzeug", "LbWerkzeug", panel3));
  FFldActTNumber = new QLineEdit(panel3);
  FFldActTNumber->setObjectName("FldActTNumber");
  FFldActTNumber->setReadOnly(true);
  SetNoTranslate(FFldActTNumber);
  toolRow->addWidget(FFldActTNumber, 1);
  v3->addLayout(toolRow);
  v3->addStretch(1);
  FLbWarning = MakeLabel("ACHTUNG! Vakuumkreise ganz/teilweise deaktiviert", "LbWarning", panel3);
  FLbWarning->setAlignment(Qt::AlignCenter);
  // A label does not paint its own background by default; without this the blue window colour set
  // below would not show.
  FLbWarning->setAutoFillBackground(true);
  QPalette warn = FLbWarning->palette();
  warn.setColor(QPalette::Window, Qt::blue);
  warn.setColor(QPalette::WindowText, Qt::yellow);
  FLbWarning->setPalette(warn);
  QFont bold = FLbWarning->font();
  bold.setBold(true);
  FLbWarning->setFont(bold);
  // Hidden until VacuumCircuitChanged finds a reason to show it.
  FLbWarning->setVisible(false);
  v3->addWidget(FLbWarning);
  row->addWidget(panel3, 1);

  QFrame* panel4 = MakePanel("Panel4", FPnlActualValues);
  auto* g4 = new QGridLayout(panel4);
  g4->setContentsMargins(4, 2, 4, 2);
  FLbBetriebsart = MakeIndicator(MakeLabel("", "LbBetriebsart", panel4));
  // An attached label instead of a plain one, because it offers the double-click hook used below.
  FLbSBL = new TAttachedLabel(QString(), panel4);
  FLbSBL->setObjectName("LbSBL");
  MakeIndicator(FLbSBL);
  FLbSBL->OnDblClick = [this] { LbSBLDblClick(); };
  FLbROV = MakeIndicator(MakeLabel("", "LbROV", panel4));
  FLbSKP = MakeIndicator(MakeLabel("", "LbSKP", panel4));
  g4->addWidget(FLbBetriebsart, 0, 0);
  g4->addWidget(FLbSBL, 0, 1);
  g4->addWidget(FLbROV, 1, 0);
  g4->addWidget(FLbSKP, 1, 1);
  row->addWidget(panel4);
  MainLayout()->insertWidget(0, FPnlActualValues);

  // Additional information.
  FPnlAdditionalInfo = new QFrame(PnlMain());
  FPnlAdditionalInfo->setObjectName("PnlAdditionalInfo");
  FPnlAdditionalInfo->setFixedWidth(225);
  auto* info = new QVBoxLayout(FPnlAdditionalInfo);
  info->setContentsMargins(2, 2, 2, 2);
  auto* gi = new QGridLayout;
  gi->addWidget(MakeLabel("MKS-Position", "LbMKS", FPnlAdditionalInfo), 0, 1);
  gi->addWidget(MakeLabel("Restweg", "LbRestweg", FPnlAdditionalInfo), 0, 2);
  for (int a = 0; a < 4; ++a) {
    QLabel* name = MakeLabel(AxisNames[a], nullptr, FPnlAdditionalInfo);
    name->setObjectName(a == 3 ? QString("LbC") : QString("Lb%1").arg(AxisNames[a]));
    FMKSPos[a] = new TPictureField(FPnlAdditionalInfo);
    FMKSPos[a]->setObjectName(QString("FldMKSPos%1").arg(AxisNames[a]));
    FDistToGo[a] = new TPictureField(FPnlAdditionalInfo);
    FDistToGo[a]->setObjectName(QString("FldDistToGo%1").arg(AxisNames[a]));
    // Row 0 holds the column headings, so axis a sits in row a + 1.
    gi->addWidget(name, a + 1, 0);
    gi->addWidget(FMKSPos[a], a + 1, 1);
    gi->addWidget(FDistToGo[a], a + 1, 2);
    if (a < 3) {
      auto* unit = new TAttachedLabel(ToQ("mm"), FPnlAdditionalInfo);
      unit->setObjectName(QString("LbInfoDim%1").arg(AxisNames[a]));
      FUnitLabels.push_back(unit);
      gi->addWidget(unit, a + 1, 3);
    } else {
      QLabel* deg = MakeLabel("\xB0", "LbInfoDimC", FPnlAdditionalInfo);
      gi->addWidget(deg, a + 1, 3);
      FLbC = name;
      // Appended, not assigned, so that the C widgets of the first panel stay in the list. It ends
      // with seven widgets, which LinkNotify shows or hides together.
      FCAxisWidgets.insert(FCAxisWidgets.end(), {name, FMKSPos[a], FDistToGo[a], deg});
    }
  }
  info->addLayout(gi);
  info->addWidget(MakeLabel("Aktuelles Programm", "LbAktProg", FPnlAdditionalInfo));
  FFldActProgram = MakeLabel("", "FldActProgram", FPnlAdditionalInfo);
  SetNoTranslate(FFldActProgram);
  info->addWidget(FFldActProgram);
  for (int i = 0; i < 3; ++i) {
    FProgLines[i] = new QLineEdit(FPnlAdditionalInfo);
    FProgLines[i]->setObjectName(QString("FldProgLine%1").arg(i + 1));
    FProgLines[i]->setReadOnly(true);
    FProgLines[i]->setEnabled(false);
    SetNoTranslate(FProgLines[i]);
    info->addWidget(FProgLines[i]);
  }
  FLbStopCond = MakeLabel("", "LbStopCond", FPnlAdditionalInfo);
  FLbProgStatus = MakeLabel("", "LbProgStatus", FPnlAdditionalInfo);
  FLbChanStatus = MakeLabel("", "LbChanStatus", FPnlAdditionalInfo);
  for (QLabel* l : {FLbStopCond, FLbProgStatus, FLbChanStatus}) {
    SetNoTranslate(l);
    // The panel has a fixed width, so long status texts have to wrap.
    l->setWordWrap(true);
    info->addWidget(l);
  }
  info->addStretch(1);
  ClientLayout()->insertWidget(0, FPnlAdditionalInfo);

  // Runs after both axis loops, when the list holds the labels of both panels.
  for (TAttachedLabel* l : FUnitLabels) {
    SetNoTranslate(l);
    l->OnDblClick = [this] { UnitLabelDblClick(); };
  }

  FMShowActualValues = MenuAnsicht()->addAction(ToQ("Ist-Werte"));
  FMShowActualValues->setObjectName("MShowActualValues");
  FMShowActualValues->setCheckable(true);
  FMShowAdditionalInfo = MenuAnsicht()->addAction(ToQ("Zusatzinfo"));
  FMShowAdditionalInfo->setObjectName("MShowAdditionalInfo");
  FMShowAdditionalInfo->setCheckable(true);
  // Qt has already flipped the check mark when this runs, so the new state is taken from the panel
  // and the mark is then set to match. isVisibleTo asks whether the panel would show if the window
  // did; isVisible would be false for any panel of a hidden window. Setting the mark from code
  // does not emit triggered, so the handler does not call itself.
  connect(FMShowActualValues, &QAction::triggered, this,
          [this] { ShowActualValues(!FPnlActualValues->isVisibleTo(this)); });
  connect(FMShowAdditionalInfo, &QAction::triggered, this,
          [this] { ShowAdditionalInfo(!FPnlAdditionalInfo->isVisibleTo(this)); });
  // Called from a constructor, this runs this class's version even if a derived class overrides
  // it. It gives the fields their masks and first texts.
  UnitsChanged();
}

// Both panels start hidden. The calls go through the virtual hooks, so a derived window's override
// sees the initial state as well.
void TJobBaseForm::FormCreate() {
  TSoftKeyForm::FormCreate();
  ShowActualValues(false);
  ShowAdditionalInfo(false);
}

// Sets check mark and panel together; hiding the panel directly would leave the menu showing the
// wrong state.
void TJobBaseForm::ShowActualValues(bool Value) {
  FMShowActualValues->setChecked(Value);
  FPnlActualValues->setVisible(Value);
}

void TJobBaseForm::ShowAdditionalInfo(bool Value) {
  FMShowAdditionalInfo->setChecked(Value);
  FPnlAdditionalInfo->setVisible(Value);
}

Extended TJobBaseForm::TextAsNumber(const std::string& Text, Extended Old) {
  std::string s = Trim(Text);
  const char sep = FormatSettings().DecimalSeparator;
  // Accepts both notations: with a comma as the locale's separator, "12,5" and "12.5" both give
  // 12.5. The parse itself uses the invariant format, so it does not depend on the locale.
  if (sep != '.')
    for (char& c : s)
      if (c == sep) c = '.';
  Extended v;
  return TryStrToFloat(s, v, InvariantFormat()) ? v : Old;
}

// Cases that end in break changed a number and fall through to ShowValues at the end; cases that
// return have updated their own display or need none. A new numeric kind must use break, or its
// field stays stale until another value arrives.
void TJobBaseForm::MachineMessage(Integer Kind, const std::string& Message) {
  TSoftKeyForm::MachineMessage(Kind, Message);
  // Kind 25 carries several program lines, where leading blanks and empty lines count, so it is
  // not trimmed.
  const std::string Text = Kind == 25 ? Message : Trim(Message);
  const TJobStatusTexts& texts = JobStatusTexts();
  switch (Kind) {
    case 2:
      FT = StrToIntDef(Text, FT);
      ShowTool();
      return;
    case 3:
      // The message carries the radius: "4.5" is stored as 9. The fallback is halved first so that
      // an unreadable text gives the old diameter back, 2 * (9 / 2) = 9.
      FDiameter = 2 * TextAsNumber(Text, FDiameter / 2);
      ShowTool();
      return;
    case 4: FActFeed = TextAsNumber(Text, FActFeed); break;
    case 5: FCmdFeed = TextAsNumber(Text, FCmdFeed); break;
    // The kind selects the axis by its distance from the first of its group: kind 8 gives index 2,
    // Z. Kinds 15 to 18 and 27 to 30 work the same way.
    case 6: case 7: case 8: case 9: FActualPos[Kind - 6] = TextAsNumber(Text, FActualPos[Kind - 6]); break;
    case 10: FActSpeed = StrToIntDef(Text, FActSpeed); break;
    case 11: FCmdSpeed = StrToIntDef(Text, FCmdSpeed); break;
    // A text that is no number selects entry 0, while a number outside the table gives an empty
    // label.
    case 12: FLbStopCond->setText(ToQ(StatusText(texts.StopCondition, StrToIntDef(Text, 0)))); return;
    case 13: FLbChanStatus->setText(ToQ(StatusText(texts.ChannelStatus, StrToIntDef(Text, 0)))); return;
    case 14: FLbProgStatus->setText(ToQ(StatusText(texts.ProgramStatus, StrToIntDef(Text, 0)))); return;
    case 15: case 16: case 17: case 18: FDistance[Kind - 15] = TextAsNumber(Text, FDistance[Kind - 15]); break;
    case 23: FLbBetriebsart->setText(ToQ(StatusText(texts.OperationMode, StrToIntDef(Text, 0)))); return;
    case 24: FFldActProgram->setText(ToQ(ProgramDisplayName(Text))); return;
    case 25: {
      // The added separator closes the last line like the ones before it. Fields are counted from
      // 1, the array from 0.
      const std::string lines = Text + "\r";
      for (Integer i = 0; i < 3; ++i) FProgLines[i]->setText(ToQ(ExtractField(i + 1, lines, '\r')));
      return;
    }
    case 27: case 28: case 29: case 30: FMachinePos[Kind - 27] = TextAsNumber(Text, FMachinePos[Kind - 27]); break;
    case 32: FLbROV->setText(ToQ(IntToStr(Round(TextAsNumber(Text, 0))) + "%")); return;
    case 33: {
      const Integer d = StrToIntDef(Text, FD);
      // 9 is never stored, so the edge number last shown stays.
      if (d == 9) return;
      FD = d;
      ShowTool();
      return;
    }
    // Only kept for Kind34Value; nothing on the panel shows it.
    case 34: FKind34 = StrToIntDef(Text, FKind34); return;
    default: return;
  }
  ShowValues();
}

void TJobBaseForm::ShowTool() {
  // A narrow field gets the short form without the diameter. The width is taken at the moment of
  // the call, so the form can change with the next tool message or unit change.
  if (FFldActTNumber->width() <= 80) {
    FFldActTNumber->setText(ToQ(Format("T%d D%d", {static_cast<Int64>(FT), static_cast<Int64>(FD)})));
    return;
  }
  const TLengUnit& unit = MainLengUnit();
  std::string diameter = unit.FormatValue(FDiameter);
  const char sep = FormatSettings().DecimalSeparator;
  // Zeros are cut only after a separator: "12.50" becomes "12.5" and "12.00" becomes "12", but
  // "100" must not shrink to "1".
  if (diameter.find(sep) != std::string::npos) {
    while (!diameter.empty() && diameter.back() == '0') diameter.pop_back();
    if (!diameter.empty() && diameter.back() == sep) diameter.pop_back();
  }
  FFldActTNumber->setText(ToQ(Format("T%d D%d \xF8%s", {static_cast<Int64>(FT), static_cast<Int64>(FD),
                                                          diameter + unit.GetName()})));
}

// Divides copies of the stored numbers by the unit's factor, so repeated unit changes add no
// rounding error. With a factor of 25.4, a stored 50.8 shows as 2, while a C of 90 stays 90. Feeds
// are scaled like lengths; speeds are not.
void TJobBaseForm::ShowValues() {
  const Extended f = MainLengUnit().GetFactor();
  for (int a = 0; a < 4; ++a) {
    // C is an angle: shown as it is.
    const Extended k = a == 3 ? 1 : f;
    FActPos[a]->SetValue(FActualPos[a] / k);
    FMKSPos[a]->SetValue(FMachinePos[a] / k);
    FDistToGo[a]->SetValue(FDistance[a] / k);
  }
  FFldCmdFeedRate->SetValue(FCmdFeed / f);
  FFldActFeedRate->SetValue(FActFeed / f);
  FFldCmdSpeed->SetValue(FCmdSpeed);
  FFldActSpeed->SetValue(FActSpeed);
}

// A change of digits alone redraws nothing here; the masks are fetched in UnitsChanged.
void TJobBaseForm::PrecisionChanged(Integer) {}

// Setting a mask redraws the number already in the field, still in the old unit, so ShowValues has
// to come last to put the converted values in. C and the feeds take the same mask as the lengths.
void TJobBaseForm::UnitsChanged() {
  TSoftKeyForm::UnitsChanged();
  const TLengUnit& unit = MainLengUnit();
  const std::string mask = unit.GetEditMask();
  for (int a = 0; a < 4; ++a) {
    FActPos[a]->SetPictureMask(mask);
    FMKSPos[a]->SetPictureMask(mask);
    FDistToGo[a]->SetPictureMask(mask);
  }
  FFldCmdFeedRate->SetPictureMask(mask);
  FFldActFeedRate->SetPictureMask(mask);
  FLbFeedDim->setText(ToQ(unit.GetName() + "/min"));
  for (TAttachedLabel* l : FUnitLabels) l->setText(ToQ(unit.GetName()));
  ShowTool();
  ShowValues();
}

void TJobBaseForm::LanguageChanged(const std::string& Text) {
  TSoftKeyForm::LanguageChanged(Text);
  std::string dir = LangDir;
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  // Text is the language part of the file name. Only the tables change here; a status label takes
  // its new wording with its next message.
  ReadStatusTexts(dir + "MMC_" + Text + ".TXT", JobStatusTexts());
}

void TJobBaseForm::SingleBlockChanged(bool Value) {
  TSoftKeyForm::SingleBlockChanged(Value);
  // The label follows mode bit 5, read after the base form has handled the change, and not the
  // Value passed in.
  FLbSBL->setText(GetModeBit(5) ? QStringLiteral("SBL") : QString());
}

void TJobBaseForm::VacuumCircuitChanged(Integer N, bool Value) {
  TSoftKeyForm::VacuumCircuitChanged(N, Value);
  bool warn = false;
  // All eight circuits are checked, whichever one changed: if circuit 2 is cleared while 5 is
  // still set and flagged in the configuration, the warning must stay. The loop stops at the first
  // match.
  for (Integer k = 1; k <= 8 && !warn; ++k) warn = AktConfig().GetVacuumFlag(k) && GetVacuumBit(k);
  FLbWarning->setVisible(warn);
}

void TJobBaseForm::LinkNotify(Integer Code) {
  TSoftKeyForm::LinkNotify(Code);
  // Only code 210 makes the C axis flag be read again; other codes end with the base form's
  // handling.
  if (Code != 210) return;
  const bool cAxis = AktConfig().GetFlag(280);
  for (QWidget* w : FCAxisWidgets) w->setVisible(cAxis);
}

void TJobBaseForm::UnitLabelDblClick() {
  TLengUnit& unit = MainLengUnit();
  // Any unit other than 0 switches back to 0. The fields are not touched here; redrawing is the
  // work of UnitsChanged.
  unit.SetUnitId(unit.UnitId() == 0 ? 1 : 0);
}

// Only sends the command. The label does not change until SingleBlockChanged runs, so it shows the
// reported state and not the request.
void TJobBaseForm::LbSBLDblClick() { SendLinkCommand(100, 0, 5, 1); }

}  // namespace kl

/*
 * Shows the machine program as editable text and plays it in a simulator. ShowNcProgram loads the
 * document's last program into the text view and hands it to the simulator; each later edit loads
 * it again, and leaving the view or pressing F2 saves it. The simulator is created on first use
 * and reports time, position and pause state back through callbacks. TIdlePump keeps calling the
 * application's idle handler from a timer, while the message hook lets long work handle events in
 * between.
 */
#include "editor/NcView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include "document/KelmDocs.h"
#include "editor/QtStrings.h"
#include "editor/ToolPictures.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "editor/MultLang.h"

namespace kl {

// ------------------------------------------------------------ program view

TNcViewEdit::TNcViewEdit(QWidget* Parent) : QPlainTextEdit(Parent) {
  setObjectName("NcView");
  SetNoTranslate(this);  // the program text, never a design text
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  setFont(font);
  // Eight blanks of the font just set, so the font has to be chosen first.
  setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(' '));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setViewportMargins(15, 0, 5, 0);
  setReadOnly(true);  // until a program is open
  // Reports only changes made while a program is open. Loading and closing go through SetText,
  // which raises FLoading, so they do not look like edits.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!FLoading && FOpen && OnChange) OnChange();
  });
}

// Clearing the modified mark makes the new text the saved state that Modified compares with.
void TNcViewEdit::SetText(const QString& Text) {
  FLoading = true;
  setPlainText(Text);
  document()->setModified(false);
  FLoading = false;
}

// A file that cannot be read leaves the view closed, empty and read-only, and the caller gets
// false instead of the exception.
bool TNcViewEdit::Open() {
  TStringList lines;
  try {
    lines.LoadFromFile(ResolvePath(FFileName));
  } catch (const std::exception&) {
    Close();
    return false;
  }
  QStringList text;
  for (Integer i = 0; i < lines.Count(); ++i) text << ToQ(lines[i]);
  // The lines are joined without a trailing break, so line N of the file is text block N - 1;
  // three lines give exactly three blocks.
  SetText(text.join('\n'));
  FOpen = true;
  setReadOnly(false);
  return true;
}

// Drops unsaved edits. Whoever needs them calls NcViewExit beforehand.
void TNcViewEdit::Close() {
  FOpen = false;
  SetText(QString());
  setReadOnly(true);
}

bool TNcViewEdit::Modified() const { return FOpen && document()->isModified(); }

// Needs an open view: closed, LineCount is 0 and an empty file would be written. NcViewExit
// ensures this by testing Modified first. Trailing blanks are removed in the file only, the text
// on screen keeps them.
void TNcViewEdit::Save() {
  TStringList lines;
  for (Integer i = 1; i <= LineCount(); ++i) lines.Add(TrimRight(Line(i)));
  lines.SaveToFile(ResolvePath(FFileName));
  document()->setModified(false);
}

Integer TNcViewEdit::LineCount() const {
  // An empty Qt document still has one block, so it is caught here to count as no lines.
  if (!FOpen || document()->isEmpty()) return 0;
  return document()->blockCount();
}

// Lines count from 1. A number outside the program gives an empty string, so callers may read past
// the end.
std::string TNcViewEdit::Line(Integer N) const {
  if (N < 1 || N > LineCount()) return std::string();
  return FromQ(document()->findBlockByNumber(N - 1).text());
}

// The anchor stays at the start of the line and the caret moves to its end. An invalid number
// leaves caret and selection as they were.
void TNcViewEdit::SelectLine(Integer N) {
  const QTextBlock block = document()->findBlockByNumber(N - 1);
  if (!block.isValid()) return;
  QTextCursor c(block);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(c);
}

void TNcViewEdit::SetCaretLine(Integer N) {
  const QTextBlock block = document()->findBlockByNumber(N - 1);
  if (block.isValid()) setTextCursor(QTextCursor(block));
}

void TNcViewEdit::keyPressEvent(QKeyEvent* Event) {
  // F2 without modifiers is consumed even when no handler is set; every other key goes on to the
  // editor.
  if (Event->key() == Qt::Key_F2 && Event->modifiers() == Qt::NoModifier) {
    if (OnUserCommand) OnUserCommand(ccNcViewCommit);
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

// Comes with every loss of focus, so the handler must cope with nothing having changed; NcViewExit
// then returns at once.
void TNcViewEdit::focusOutEvent(QFocusEvent* Event) {
  QPlainTextEdit::focusOutEvent(Event);
  if (OnExit) OnExit();
}

void TNcViewEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  QPlainTextEdit::mouseDoubleClickEvent(Event);
  if (OnDblClick) OnDblClick();
}

// ------------------------------------------------------------ splitter

Integer ToggledSplitterPosition(Integer Position, Integer Width, Integer Height, bool VerticalNow) {
  // A splitter without extent has no proportion to keep, and the division below would fail on
  // zero.
  if (Width <= 0 || Height <= 0) return Position;
  const Extended p = Position;
  // VerticalNow means an upright divider, whose position is measured along the width. Position 300
  // at width 1200 and height 800 becomes 300 * 800 / 1200 = 200, and the way back gives 300 again.
  // Multiplying in Extended keeps the fraction until Round.
  return static_cast<Integer>(VerticalNow ? Round(p * Height / Width) : Round(p * Width / Height));
}

// ------------------------------------------------------------ event loop

TIdlePump::TIdlePump() : FTimer(std::make_unique<QTimer>()) {
  // With interval 0 the timer fires whenever the event loop has dealt with its waiting events,
  // which serves as idle time.
  FTimer->setInterval(0);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    // A copy: the handler may clear or replace itself.
    const TIdleHandler handler = ApplicationIdleHandler;
    // A handler returning true has no more work and ends the pump; false asks for another call. A
    // handler that was removed ends it too.
    if (!handler || handler()) FTimer->stop();
  });
}

TIdlePump::~TIdlePump() = default;

// Does nothing without a handler, so it has to be called after the action that may install one. A
// pump already running is left alone.
void TIdlePump::Wake() {
  if (ApplicationIdleHandler && !FTimer->isActive()) FTimer->start();
}

bool TIdlePump::Active() const { return FTimer->isActive(); }

namespace {
// True while the hook handles events. An event handler may call the hook again, and this stops the
// nesting.
bool InMessageHook = false;
}

void InstallSimulatorMessageHook() {
  ProcessMessagesHook = [](bool Wait) {
    if (InMessageHook) return;
    InMessageHook = true;
    try {
      // With Wait the call blocks until an event arrives; otherwise it handles what is pending and
      // returns.
      QCoreApplication::processEvents(Wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    } catch (...) {
      // Left at true, the mark would turn every later call of the hook into a no-op.
      InMessageHook = false;
      throw;
    }
    InMessageHook = false;
  };
}

void RemoveSimulatorMessageHook() { ProcessMessagesHook = nullptr; }

// ------------------------------------------------------------ the section

TNcProgramView::TNcProgramView(TNcViewHost Host, QWidget* Parent)
    : QWidget(Parent), FHost(std::move(Host)) {
  setObjectName("NcProgramView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  NcView = new TNcViewEdit(this);
  layout->addWidget(NcView, 1);
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  auto* bar = new QHBoxLayout(Panel2);
  bar->setContentsMargins(2, 2, 2, 2);
  auto button = [&](const char* Name, const char* Text) {
    auto* b = new QToolButton(Panel2);
    b->setObjectName(Name);
    b->setText(ToQ(Text));
    bar->addWidget(b);
    return b;
  };
  BtnStart = button("BtnStart", "Start");
  BtnStop = button("BtnStop", "Stop");
  BtnPause = button("BtnPause", "Pause");
  BtnPause->setCheckable(true);
  ShowToolPictures(*Panel2);
  FAllTime = new QLabel(ToQ("Zeit"), Panel2);
  FAllTime->setObjectName("FAllTime");
  bar->addWidget(FAllTime);
  LbFeedOverride = new QLabel(ToQ("100%"), Panel2);
  LbFeedOverride->setObjectName("LbFeedOverride");
  // The program writes the percentage itself, so the translator must not put a text over it.
  SetNoTranslate(LbFeedOverride);
  bar->addWidget(LbFeedOverride);
  FeedOverride = new QSlider(Qt::Horizontal, Panel2);
  FeedOverride->setObjectName("FeedOverride");
  FeedOverride->setRange(0, 200);
  FeedOverride->setPageStep(10);
  FeedOverride->setTickInterval(20);
  FeedOverride->setTickPosition(QSlider::TicksBelow);
  FeedOverride->setValue(100);
  bar->addWidget(FeedOverride, 1);
  layout->addWidget(Panel2);

  QObject::connect(BtnStart, &QToolButton::clicked, this, [this] { BtnStartClick(); });
  QObject::connect(BtnStop, &QToolButton::clicked, this, [this] { BtnStopClick(); });
  QObject::connect(BtnPause, &QToolButton::clicked, this, [this] { BtnPauseClick(); });
  // Connected after the initial setValue, because FeedOverrideChange calls GetSimulator and would
  // create the simulator during construction.
  QObject::connect(FeedOverride, &QSlider::valueChanged, this, [this] { FeedOverrideChange(); });
  NcView->OnChange = [this] { NcViewChange(); };
  NcView->OnExit = [this] { NcViewExit(); };
  NcView->OnUserCommand = [this](Integer Command) {
    if (Command == ccNcViewCommit) NcViewExit();
  };
}

// The child widgets are deleted only afterwards by the QWidget destructor, so the simulator is
// stopped while its editor and the labels still exist.
TNcProgramView::~TNcProgramView() { FreeSimulator(); }

// Callers that must not create a simulator test HasSimulator or FSimulator first. A new one takes
// over the current document's world, the text view and the slider's position.
TSimulator& TNcProgramView::GetSimulator() {
  if (!FSimulator) {
    FSimulator = std::make_unique<TSimulator>();
    TKelmDoc* doc = FHost.Document ? FHost.Document() : nullptr;
    if (doc) FSimulator->SetRealWorld(&doc->RealWorld());
    FSimulator->SetEditor(NcView);
    // The slider counts in percent: 150 gives a factor of 1.5, and 0 gives 0.
    FSimulator->SpeedFactor = FeedOverride->value() * 0.01L;
    FSimulator->OnTime = [this](TSimulator*) { ShowElapsed(); };
    FSimulator->OnMove = [this](TSimulator*) { ShowToolZ(); };
    FSimulator->OnChange = [this](TSimulator*) { PauseChanged(); };
  }
  return *FSimulator;
}

void TNcProgramView::FreeSimulator() {
  if (FSimulator) FSimulator->Stop();
  FSimulator.reset();
}

void TNcProgramView::ResetSimulator() {
  if (FSimulator) FSimulator->Reset();
}

// The simulator holds a pointer into the document, so it must be set anew on every change of
// document, to null when there is none. The reset then drops the progress made with the former
// one.
void TNcProgramView::FollowDocument() {
  if (!FSimulator) return;
  TKelmDoc* doc = FHost.Document ? FHost.Document() : nullptr;
  FSimulator->SetRealWorld(doc ? &doc->RealWorld() : nullptr);
  FSimulator->Reset();
}

void TNcProgramView::BtnStartClick() {
  TSimulator& sim = GetSimulator();
  // A pressed pause button means resume: the run goes on where it stood. Otherwise it starts from
  // the beginning. setChecked emits no clicked signal, so the pause is lifted explicitly.
  if (BtnPause->isChecked()) {
    BtnPause->setChecked(false);
    sim.SetPaused(false);
  } else {
    sim.Reset();
    sim.Start();
  }
  FPump.Wake();
}

// The first click stops a running simulation, a second one resets it.
void TNcProgramView::BtnStopClick() {
  TSimulator& sim = GetSimulator();
  if (sim.Running())
    sim.Stop();
  else
    sim.Reset();
  if (FHost.RefreshDrawing) FHost.RefreshDrawing();
}

void TNcProgramView::BtnPauseClick() {
  GetSimulator().SetPaused(BtnPause->isChecked());
  FPump.Wake();
}

void TNcProgramView::FeedOverrideChange() {
  GetSimulator().SpeedFactor = FeedOverride->value() * 0.01L;
  LbFeedOverride->setText(QString::number(FeedOverride->value()) + "%");
}

void TNcProgramView::ShowElapsed() {
  FAllTime->setText(ToQ(FormatFloat("###0.00", FSimulator->SimTime()) + " sec"));
  // Painted at once instead of being queued, so the time keeps up while the simulation is busy.
  FAllTime->repaint();
}

void TNcProgramView::ShowToolZ() {
  if (FHost.LbConstruct) {
    TVektor p;
    FSimulator->GetPosition(p);
    FHost.LbConstruct->setText(ToQ(FormatFloat("###0.00", p.z)));
    FHost.LbConstruct->setVisible(true);
  }
  if (FHost.RefreshDrawing) FHost.RefreshDrawing();
}

// Follows a pause set from elsewhere, such as the PauseSimulator handler. No clicked signal
// results, so this does not lead back into BtnPauseClick.
void TNcProgramView::PauseChanged() { BtnPause->setChecked(FSimulator->Paused()); }

// Runs on every edit, so the simulator has the program as typed, even before it is saved.
void TNcProgramView::NcViewChange() {
  if (TMachine* m = CurrentMachine()) GetSimulator().LoadProgram(m);
  if (FHost.RefreshDrawing) FHost.RefreshDrawing();
}

void TNcProgramView::NcViewExit() {
  // Saving clears the modified mark, so F2 followed by leaving the view writes the file once.
  if (!NcView->Modified()) return;
  NcView->Save();
  if (TMachine* m = CurrentMachine()) m->SetOutputFileName(NcView->FileName());
}

void TNcProgramView::ShowNcProgram() {
  TMachine* machine = CurrentMachine();
  TKelmDoc* doc = FHost.Document ? FHost.Document() : nullptr;
  if (!machine || !doc) return;
  if (doc->LastNcTextName().empty()) {
    ForgetProgram();
    return;
  }
  // The old text is closed before the name changes, so it can no longer be saved under the new
  // name.
  NcView->Close();
  NcView->SetFileName(doc->LastNcTextName());
  // Comes before Open, so the view reads the file as it stands after this step.
  if (doc->CanCopyToNc()) machine->AfterWrite();
  NcView->Open();
  GetSimulator().LoadProgram(machine);
}

void TNcProgramView::GenerationNotify(bool Starting) {
  if (Starting) {
    NcView->Close();
    if (!QApplication::overrideCursor()) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
      // Remembers that the cursor was set here. A cursor set by someone else is neither replaced
      // now nor removed at the end, and the shape test below guards against one put on top
      // meanwhile.
      SetCursorForGeneration = true;
    }
  } else {
    if (SetCursorForGeneration && QApplication::overrideCursor() &&
        QApplication::overrideCursor()->shape() == Qt::BusyCursor)
      QApplication::restoreOverrideCursor();
    SetCursorForGeneration = false;
    // A refused run leaves the document without a program.
    TKelmDoc* doc = FHost.Document ? FHost.Document() : nullptr;
    if (doc && doc->LastNcTextName().empty()) ForgetProgram();
  }
}

void TNcProgramView::ForgetProgram() {
  // The view is emptied before LoadProgram, since the simulator has it as its editor.
  NcView->Close();
  // The simulator holds what it loaded last: emptied, it replays nothing of
  // an earlier program, and the path it drew goes from the drawing.
  if (FSimulator) FSimulator->LoadProgram(CurrentMachine());
  if (FHost.RefreshDrawing) FHost.RefreshDrawing();
}

}  // namespace kl

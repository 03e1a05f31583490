// The machine-program view of the editor window: a plain-text editor on the
// program file that the simulator reads, the simulator's controls below it,
// and the simulator's hold on the event loop (its idle handler driven by a
// zero-interval timer, its message hook).
#pragma once
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include "platform/Types.h"
#include "postproc/simulate.h"

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace kl {

class TKelmDoc;
class TRealWorld;

// The user command that F2 gives in the program view.
constexpr Integer ccNcViewCommit = 256;

class TNcViewEdit : public QPlainTextEdit, public TNcView {
public:
  explicit TNcViewEdit(QWidget* Parent = nullptr);

  // --- the program file ---
  void SetFileName(const std::string& Name) { FFileName = Name; }
  const std::string& FileName() const { return FFileName; }
  // Reads the file; false (and closed) when it cannot be read.
  bool Open();
  void Close();
  bool Modified() const;
  // Writes the text back with CR LF and without trailing blanks; the file
  // is replaced only once the new text is complete.
  void Save();

  // --- TNcView ---
  Integer LineCount() const override;
  std::string Line(Integer N) const override;
  bool IsOpen() const override { return FOpen; }
  void SelectLine(Integer N) override;
  void SetCaretLine(Integer N) override;

  // Every change of the text by the user (not by Open or Close).
  std::function<void()> OnChange;
  // Leaving the view.
  std::function<void()> OnExit;
  std::function<void()> OnDblClick;
  // A user command of the key table (F2: ccNcViewCommit).
  std::function<void(Integer Command)> OnUserCommand;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
  void SetText(const QString& Text);
  std::string FFileName;
  bool FOpen = false;
  bool FLoading = false;
};

// The splitter position after turning the splitter: a vertical splitter
// (sections side by side) measures along the width, a horizontal one along
// the height; the split keeps its proportion (rounded halves to even).
Integer ToggledSplitterPosition(Integer Position, Integer Width, Integer Height,
                                bool VerticalNow);

// Calls the application's idle handler whenever the event loop has nothing
// else to do, as long as one is installed and it is not done.
class TIdlePump {
public:
  TIdlePump();
  ~TIdlePump();
  // Starts calling the idle handler (after something installed it).
  void Wake();
  bool Active() const;

private:
  std::unique_ptr<QTimer> FTimer;
};

// Lets the simulator process pending events (waiting for the next one when
// asked); a call from within such processing returns at once.
void InstallSimulatorMessageHook();
void RemoveSimulatorMessageHook();

// What the editor window lends the program view.
struct TNcViewHost {
  std::function<TKelmDoc*()> Document;
  // Shows the backing image again (after the simulator drew into it).
  std::function<void()> RefreshDrawing;
  // The prompt label of the window, which shows the tool's Z.
  QLabel* LbConstruct = nullptr;
};

// The right section of the editor window: the program view and the
// simulator bar, and the simulator itself (made on first use).
class TNcProgramView : public QWidget {
public:
  explicit TNcProgramView(TNcViewHost Host, QWidget* Parent = nullptr);
  ~TNcProgramView() override;

  TSimulator& GetSimulator();
  bool HasSimulator() const { return FSimulator != nullptr; }
  // The window goes: the simulator with it.
  void FreeSimulator();
  void ResetSimulator();
  // The window shows another document (or none): the replay starts over on
  // its viewport. The viewport of a document let go may be freed with it
  // (a job-list row's).
  void FollowDocument();

  // --- program ---
  // The document's new program: shown, handed to the control only when the
  // document may copy to it, and loaded into the simulator.
  void ShowNcProgram();
  void GenerationNotify(bool Starting);
  void NcViewChange();
  // Writes a changed text back and tells the machine its output name again.
  void NcViewExit();

  // --- simulator bar ---
  void BtnStartClick();
  void BtnStopClick();
  void BtnPauseClick();
  void FeedOverrideChange();
  void ShowElapsed();
  void ShowToolZ();
  void PauseChanged();

  TNcViewEdit* NcView = nullptr;
  QWidget* Panel2 = nullptr;
  QToolButton* BtnStart = nullptr;
  QToolButton* BtnStop = nullptr;
  QToolButton* BtnPause = nullptr;
  QLabel* FAllTime = nullptr;
  QLabel* LbFeedOverride = nullptr;
  QSlider* FeedOverride = nullptr;
  bool SetCursorForGeneration = false;

private:
  // The document has no program: the view closed, the simulator empty.
  void ForgetProgram();

  TNcViewHost FHost;
  std::unique_ptr<TSimulator> FSimulator;
  TIdlePump FPump;
};

}  // namespace kl

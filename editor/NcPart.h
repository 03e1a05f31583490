// The editor window's machine-program part: the program view with the
// simulator beside the drawing, the buttons that generate and show the
// program, the way to the job list and the configuration editor, editing a
// job-list document, closing, options, help, printing and the about box.
#pragma once
#include <QObject>
#include <memory>
#include "editor/JobDocEdit.h"

class QAction;
class QMenu;

namespace kl {

class TKelmDoc;
class TKelmoraForm;
class TNcProgramView;

class TNcPart : public QObject {
public:
  // Builds the part into Form (which owns it) and sets the window's handlers.
  explicit TNcPart(TKelmoraForm& Form);
  ~TNcPart() override;

  TNcProgramView& View() const { return *FView; }
  TJobDocumentEdit& JobEdit() { return *FJobEdit; }

  void ShowNcView(bool On);
  // Turns the splitter between side by side and one above the other,
  // keeping the proportion of the split.
  void ToggleSplitterOrientation();
  void BtnNcStartClick();
  void EditJobDocument(TKelmDoc* Doc, TJobDocumentDone Done);
  void EndJobDocumentEdit(TKelmDoc* Doc);
  // Before the job list shows another document in place of the edited one:
  // asks whether the changes are to be saved, as the open command does, and
  // ends the edit unless the user cancels. False when the edit goes on.
  bool QueryEndJobDocumentEdit();
  void SwitchToJobList();
  void EditConfig();
  bool CloseQuery();
  void FormClose();
  void Options();
  void HelpTopics();
  void LanguageEditor();
  void Print();

  QMenu* MArea = nullptr;     // "Be&reich"
  QMenu* MOptions = nullptr;  // "&Optionen"
  QMenu* MHelp = nullptr;     // "H&ilfe"
  QAction* MPrint = nullptr;  // "&Drucken"

private:
  // Before the program ends during a row's edit: asks about the window's
  // own changed panel. False when the user cancels.
  bool QueryOwnDocument();

  TKelmoraForm& FForm;
  TNcProgramView* FView = nullptr;
  std::unique_ptr<TJobDocumentEdit> FJobEdit;
};

// Installs the part into a new editor window.
void InstallNcPart(TKelmoraForm& Form);
// The part of Form; none when it was not installed.
TNcPart* NcPartOf(TKelmoraForm& Form);
// The job list's way into the program's editor window: attaches Doc and
// calls Done when the edit ends. Nothing without an editor window.
void EditJobDocumentInEditor(TKelmDoc* Doc, TJobDocumentDone Done);
// The document the program's editor window edits for the job list; none
// while it edits none.
TKelmDoc* JobDocumentInEditor();
// Ends that edit: the document goes back through the edit's Done.
void EndJobDocumentEditInEditor();
// Asks first and ends that edit unless the user cancels; true when no edit
// is left.
bool QueryEndJobDocumentEditInEditor();
// Opens the application's help file with the desktop's viewer when it exists.
void ShowHelpFile();

// Start-up: the part is installed into every editor window made later.
void InitNcPart();

}  // namespace kl

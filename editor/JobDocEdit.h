// Editing a job-list document in the editor window: the window's own
// document steps aside, the commands that would save the document, generate
// or hand over a program or leave for another area are locked, and the
// document goes back to the job list when the edit ends.
#pragma once
#include <functional>
#include <vector>

class QAction;
class QWidget;

namespace kl {

class TKelmDoc;

// The editor hands a job document back: (editor window, document).
using TJobDocumentDone = std::function<void(QWidget* Editor, TKelmDoc* Doc)>;

// What the editor window lends the edit.
struct TJobDocumentHost {
  QWidget* Window = nullptr;
  std::function<TKelmDoc*()> GetDocument;
  std::function<void(TKelmDoc* Doc)> SetDocument;
  // Ends an item edit in progress.
  std::function<void()> CancelEdit;
  // Disabled while a job document is edited: BtnNcStart, BtnView,
  // BtnEditConfig, BtnSave, and the menu entries "&Speichern" and
  // "Be&reich".
  std::vector<QWidget*> LockedButtons;
  std::vector<QAction*> LockedActions;
  // Shown instead of BtnExit while a job document is edited.
  QWidget* BtnExit = nullptr;
  QWidget* BtnClose = nullptr;
};

class TJobDocumentEdit {
public:
  explicit TJobDocumentEdit(TJobDocumentHost Host) : FHost(std::move(Host)) {}

  // Attaches Doc to the window (nothing while one is edited already); Done
  // is called once when the edit ends.
  void EditJobDocument(TKelmDoc* Doc, TJobDocumentDone Done);
  // Gives the window its own document back and the job document to the
  // job list.
  void EndJobDocumentEdit(TKelmDoc* Doc);

  bool EditingJobDocument() const { return FEditing; }
  TKelmDoc* OwnDocument() const { return FOwnDocument; }
  // The job document while one is edited.
  TKelmDoc* JobDocument() const { return FEditing ? FJobDocument : nullptr; }

private:
  TJobDocumentHost FHost;
  bool FEditing = false;
  TKelmDoc* FOwnDocument = nullptr;
  TKelmDoc* FJobDocument = nullptr;
  TJobDocumentDone FOnJobDocumentDone;
};

}  // namespace kl

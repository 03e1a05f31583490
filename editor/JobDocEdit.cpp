#include "editor/JobDocEdit.h"

#include <QAction>
#include <QWidget>
#include "document/KelmDocs.h"
#include "editor/GlobalStore.h"

namespace kl {

void TJobDocumentEdit::EditJobDocument(TKelmDoc* Doc, TJobDocumentDone Done) {
  if (FEditing || !Doc) return;
  FOnJobDocumentDone = std::move(Done);
  FEditing = true;
  FJobDocument = Doc;
  // A job document's programs reach the control through the job list only.
  Doc->SetCanCopyToNc(false);
  FOwnDocument = FHost.GetDocument ? FHost.GetDocument() : nullptr;
  if (FHost.SetDocument) FHost.SetDocument(Doc);
  for (QWidget* w : FHost.LockedButtons)
    if (w) w->setEnabled(false);
  for (QAction* a : FHost.LockedActions)
    if (a) a->setEnabled(false);
  if (FHost.BtnExit) FHost.BtnExit->hide();
  if (FHost.BtnClose) FHost.BtnClose->show();
  if (FHost.Window) BringWindowForward(*FHost.Window);
}

void TJobDocumentEdit::EndJobDocumentEdit(TKelmDoc* Doc) {
  if (!FEditing) return;
  if (FHost.CancelEdit) FHost.CancelEdit();
  for (QAction* a : FHost.LockedActions)
    if (a) a->setEnabled(true);
  for (QWidget* w : FHost.LockedButtons)
    if (w) w->setEnabled(true);
  if (FHost.BtnClose) FHost.BtnClose->hide();
  if (FHost.BtnExit) FHost.BtnExit->show();
  if (FHost.SetDocument) FHost.SetDocument(FOwnDocument);
  // Both the window's own document and the one handed back may copy again.
  if (FOwnDocument) FOwnDocument->SetCanCopyToNc(true);
  FOwnDocument = nullptr;
  if (Doc) Doc->SetCanCopyToNc(true);
  FEditing = false;
  FJobDocument = nullptr;
  // Taken first: the job list may start the next edit from the callback.
  TJobDocumentDone done = std::move(FOnJobDocumentDone);
  FOnJobDocumentDone = nullptr;
  if (done) done(FHost.Window, Doc);
}

}  // namespace kl

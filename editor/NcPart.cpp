/*
 * Joins the machine-program view, its simulator and the job-list edit to the editor window. The
 * constructor does the wiring: it builds the view into the splitter, connects buttons and menus,
 * and fills the window's Handlers, through which the window calls back into this object. Job-list
 * edits go through FJobEdit, and most commands first test whether such an edit is running, because
 * the window then holds a row's document instead of its own. The free functions at the end let
 * callers reach the same object without holding a pointer to it.
 */
#include "editor/NcPart.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include "document/KelmDocs.h"
#include "editor/Finfo.h"
#include "editor/Fncini.h"
#include "editor/GlobalStore.h"
#include "editor/Konstruktor.h"
#include "editor/Main.h"
#include "editor/MultLang.h"
#include "editor/NcView.h"
#include "editor/PanelPrint.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"

namespace kl {

namespace {

// The name is set as objectName because the form translator builds its keys from it, as in
// "MJobList.Caption"; the caption given here is the German default.
QAction* AddAction(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(ToQ(Caption));
  a->setObjectName(Name);
  return a;
}

}  // namespace

// Form becomes the QObject parent, so it deletes this object, and NcPartOf finds it again among
// the form's direct children by the name "NcPart".
TNcPart::TNcPart(TKelmoraForm& Form) : QObject(&Form), FForm(Form) {
  setObjectName("NcPart");
  TNcViewHost host;
  // The view knows the window only through these callbacks. They ask for the document at each
  // call, so a document exchanged during a job edit is picked up without telling the host.
  host.Document = [this] { return FForm.GetDocument(); };
  host.RefreshDrawing = [this] {
    if (FForm.PaintBox1()) FForm.PaintBox1()->update();
  };
  host.LbConstruct = Form.LbConstruct();
  FView = new TNcProgramView(host, Form.SplitterSection2());
  if (QLayout* l = Form.SplitterSection2()->layout()) l->addWidget(FView);
  FView->NcView->OnDblClick = [this] { ToggleSplitterOrientation(); };
  // The feed override's position lives in the window's state store.
  if (TGlobalStore* store = Windows().GlobalStore) {
    // The slider limits a stored value to its range of 0 to 200. The writing connection is made
    // after this call, so restoring the position does not write it back at once.
    FView->FeedOverride->setValue(store->StateStore().ReadInteger("TKelmoraForm", "FeedOverride.Position", 100));
    connect(FView->FeedOverride, &QSlider::valueChanged, this, [](int Value) {
      if (TGlobalStore* s = Windows().GlobalStore)
        s->StateStore().WriteInteger("TKelmoraForm", "FeedOverride.Position", Value);
    });
  }

  QToolButton* btnNcStart = Form.Button("BtnNcStart");
  QToolButton* btnView = Form.Button("BtnView");
  btnNcStart->setCheckable(true);
  btnView->setCheckable(true);
  connect(btnNcStart, &QToolButton::clicked, this, [this] { BtnNcStartClick(); });
  // The clicked signal comes from the user only; setChecked from code does not emit it, so
  // changing the button's state in code does not switch the view.
  connect(btnView, &QToolButton::clicked, this, [this, btnView] { ShowNcView(btnView->isChecked()); });
  connect(Form.Button("BtnInfo"), &QToolButton::clicked, this, [this] { ShowAboutBox(&FForm); });
  QToolButton* btnExit = Form.Button("BtnExit");
  // This policy makes Qt emit customContextMenuRequested, so a right click on the exit button
  // reaches the language editor.
  btnExit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(btnExit, &QWidget::customContextMenuRequested, this, [this] { LanguageEditor(); });
  connect(Form.Button("BtnClose"), &QToolButton::clicked, this, [this] { FForm.close(); });

  // Menus, before the Extras menu.
  QMenuBar* bar = Form.MainMenu();
  // Each menu is inserted before this same action, so they stand in the order of their creation:
  // Area, Options, Help, then Extras.
  QAction* before = Form.MExtras()->menuAction();
  MArea = new QMenu(ToQ("Be&reich"), bar);
  MArea->setObjectName("MArea");
  connect(AddAction(MArea, "MJobList", "&Jobliste"), &QAction::triggered, this,
          [this] { SwitchToJobList(); });
  connect(AddAction(MArea, "MTools", "&Werkzeuge"), &QAction::triggered, this, [this] { EditConfig(); });
  bar->insertMenu(before, MArea);
  MOptions = new QMenu(ToQ("&Optionen"), bar);
  MOptions->setObjectName("MOptions");
  connect(AddAction(MOptions, "MSettings", "&Optionen"), &QAction::triggered, this, [this] { Options(); });
  connect(AddAction(MOptions, "MBackup", "Datensicherung"), &QAction::triggered, this, [] {
    if (TGlobalStore* s = Windows().GlobalStore) s->HookBackup();
  });
  // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
  // of the next syllable would be one.
  connect(AddAction(MOptions, "MRestore", "Datenr\xFC" "cksicherung"), &QAction::triggered, this, [] {
    if (TGlobalStore* s = Windows().GlobalStore) s->HookRestore();
  });
  bar->insertMenu(before, MOptions);
  MHelp = new QMenu(ToQ("H&ilfe"), bar);
  MHelp->setObjectName("MHelp");
  connect(AddAction(MHelp, "MHelpTopics", "Hilfethemen"), &QAction::triggered, this,
          [this] { HelpTopics(); });
  AddAction(MHelp, "MTutorial", "Tutorial")->setVisible(false);
  connect(AddAction(MHelp, "MInfo", "&Info"), &QAction::triggered, this, [this] { ShowAboutBox(&FForm); });
  bar->insertMenu(before, MHelp);
  MPrint = new QAction(ToQ("&Drucken"), Form.MFile());
  MPrint->setObjectName("MPrint");
  connect(MPrint, &QAction::triggered, this, [this] { Print(); });
  // Above the recent files, which stand right before "Be&enden" whether
  // they were read at the start or come with the first open.
  Form.MFile()->insertAction(Form.MainMenuMRU().First(), MPrint);

  // Built after the menus, since the locked actions below include the one of MArea. The document
  // is reached through callbacks, so the job edit exchanges it in the window itself.
  TJobDocumentHost jobHost;
  jobHost.Window = &Form;
  jobHost.GetDocument = [this] { return FForm.GetDocument(); };
  jobHost.SetDocument = [this](TKelmDoc* Doc) { FForm.SetDocument(Doc); };
  jobHost.CancelEdit = [this] {
    if (FForm.Handlers.CancelItemEdit) FForm.Handlers.CancelItemEdit();
  };
  jobHost.LockedButtons = {btnNcStart, btnView, Form.Button("BtnEditConfig"), Form.Button("BtnSave")};
  jobHost.LockedActions = {Form.MFile()->findChild<QAction*>("MFileSave"), MArea->menuAction()};
  jobHost.BtnExit = btnExit;
  jobHost.BtnClose = Form.Button("BtnClose");
  FJobEdit = std::make_unique<TJobDocumentEdit>(jobHost);

  // From here on the window calls into this object. The lambdas use FView and FJobEdit unchecked,
  // so both must exist before the handlers are set.
  TEditorHandlers& h = Form.Handlers;
  h.ShowNcProgram = [this] { FView->ShowNcProgram(); };
  h.GenerationNotify = [this](bool Started) { FView->GenerationNotify(Started); };
  h.CommitNcText = [this] { FView->NcViewExit(); };
  h.CloseNcView = [this] { FView->NcView->Close(); };
  h.ResetSimulator = [this] { FView->ResetSimulator(); };
  h.DocumentChanged = [this] { FView->FollowDocument(); };
  h.PaintSimulator = [this] {
    // HasSimulator is asked first because GetSimulator would create one, and painting alone should
    // not do that.
    if (FView->HasSimulator() && FForm.Splitter()->isVisible() && FView->NcView->IsOpen() &&
        !FForm.TreeMode)
      FView->GetSimulator().Redraw();
  };
  // Returns the state from before the call, so a caller can pause and later put back what it
  // found. Without a simulator nothing is paused and the answer is false.
  h.PauseSimulator = [this](bool Pause) {
    if (!FView->HasSimulator()) return false;
    const bool was = FView->GetSimulator().Paused();
    FView->GetSimulator().SetPaused(Pause);
    return was;
  };
  h.SwitchToJobList = [this] { SwitchToJobList(); };
  h.EditConfig = [this] { EditConfig(); };
  h.CloseQuery = [this] { return CloseQuery(); };
  h.FormClose = [this] { FormClose(); };
  h.FormDestroy = [this] { FView->FreeSimulator(); };
}

TNcPart::~TNcPart() = default;

// Switching off also resets the simulator and clears the label beside the drawing, where the
// simulator's tool height is shown; otherwise the last height would stay visible without a program
// view.
void TNcPart::ShowNcView(bool On) {
  if (On) {
    FForm.ShowSplitter(true);
  } else {
    FView->ResetSimulator();
    if (QLabel* l = FForm.LbConstruct()) {
      l->clear();
      l->hide();
    }
    FForm.ShowSplitter(false);
  }
}

// Works on a visible splitter only, as a hidden one has no meaningful sizes to convert.
void TNcPart::ToggleSplitterOrientation() {
  QSplitter* s = FForm.Splitter();
  if (!s || !s->isVisible() || s->sizes().isEmpty()) return;
  // Qt's horizontal orientation puts the sections side by side.
  const bool sideBySide = s->orientation() == Qt::Horizontal;
  // With a first section of 600 in a splitter 1000 wide and 500 high, side by side, the new
  // position is 600 * 500 / 1000 = 300. The total is then the height, 500, and the sizes become
  // 300 and 200.
  const int pos = ToggledSplitterPosition(s->sizes().front(), s->width(), s->height(), sideBySide);
  s->setOrientation(sideBySide ? Qt::Vertical : Qt::Horizontal);
  const int total = sideBySide ? s->height() : s->width();
  s->setSizes({pos, std::max(0, total - pos)});
}

// The file name is cleared on switching on as well as off, and before SetAutoGenerate receives the
// button's new state.
void TNcPart::BtnNcStartClick() {
  if (TKelmDoc* doc = FForm.GetDocument()) {
    doc->SetNCFileName("");
    doc->SetAutoGenerate(FForm.Button("BtnNcStart")->isChecked());
  }
}

void TNcPart::EditJobDocument(TKelmDoc* Doc, TJobDocumentDone Done) {
  FJobEdit->EditJobDocument(Doc, std::move(Done));
}

void TNcPart::EndJobDocumentEdit(TKelmDoc* Doc) { FJobEdit->EndJobDocumentEdit(Doc); }

// Cancelling returns before the edit is ended, so the row's document stays in the window and the
// edit goes on. Without an edit there is nothing to ask and the answer is true.
bool TNcPart::QueryEndJobDocumentEdit() {
  if (!FJobEdit->EditingJobDocument()) return true;
  FForm.ResetView();
  if (!FForm.QuerySaveChanges()) return false;
  FJobEdit->EndJobDocumentEdit(FJobEdit->JobDocument());
  return true;
}

// A pending item edit is cancelled even when a running job edit then keeps the job list from being
// shown.
void TNcPart::SwitchToJobList() {
  if (FForm.Handlers.CancelItemEdit) FForm.Handlers.CancelItemEdit();
  if (FJobEdit->EditingJobDocument()) return;
  if (FForm.QuerySaveChanges()) ShowFormOnScreen(Windows().JobListForm);
}

// Refused during a job edit. The simulator is reset before control passes to the machine's
// callback.
void TNcPart::EditConfig() {
  if (FJobEdit->EditingJobDocument()) return;
  FView->ResetSimulator();
  CallMachineCallback(CurrentMachine());
}

// Automatic generation is switched off before the questions appear. The own document is asked
// about only when the first question was not cancelled.
bool TNcPart::CloseQuery() {
  if (TKelmDoc* doc = FForm.GetDocument()) doc->SetAutoGenerate(false);
  return FForm.QuerySaveChanges() && QueryOwnDocument();
}

bool TNcPart::QueryOwnDocument() {
  if (!FJobEdit->EditingJobDocument()) return true;
  TKelmDoc* own = FJobEdit->OwnDocument();
  if (!own || !own->Modified()) return true;
  // The window's own panel waits aside while a row's panel is edited; the
  // program ends with the row's edit, so the own panel is asked about too,
  // shown so that the user sees which panel the question means. Whatever
  // the answer, the row's panel comes back until the window really closes.
  TKelmDoc* row = FForm.GetDocument();
  // QuerySaveChanges works on the window's current document, so the own one has to be put in for
  // the question.
  FForm.SetDocument(own);
  bool ok = false;
  try {
    ok = FForm.QuerySaveChanges();
  } catch (...) {
    // The row's document must come back on an exception too, or the window would keep showing the
    // own panel while FJobEdit still counts the row as being edited.
    FForm.SetDocument(row);
    throw;
  }
  FForm.SetDocument(row);
  return ok;
}

// Runs after CloseQuery has agreed, so nothing is asked here. Tree mode and the program view are
// ended while the edited document is still attached.
void TNcPart::FormClose() {
  if (TKelmDoc* doc = FForm.GetDocument()) doc->SetAutoGenerate(false);
  if (FForm.Handlers.SetTreeMode) FForm.Handlers.SetTreeMode(false);
  ShowNcView(false);
  // The job list gets its document back before the program ends.
  if (FJobEdit->EditingJobDocument()) FJobEdit->EndJobDocumentEdit(FJobEdit->JobDocument());
}

// Caption, background and drawing are renewed however the dialog was left, since its result is not
// looked at.
void TNcPart::Options() {
  ShowConfiguration(&FForm);
  FForm.UpdateCaption();
  if (QScrollArea* box = FForm.ScrollBox()) {
    const Integer c = ColorRec.BackGround;
    QPalette p = box->palette();
    // The colour number holds red in its lowest byte: 0xC08040 gives red 0x40, green 0x80 and blue
    // 0xC0, that is 64, 128 and 192.
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    box->setPalette(p);
  }
  FForm.InvalidateDrawing();
}

void TNcPart::HelpTopics() { ShowHelpFile(); }

void ShowHelpFile() {
  if (!ApplicationHelpFile.empty() && FileExists(ApplicationHelpFile))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ResolvePath(ApplicationHelpFile))));
}

// Refresh applies the current language again whatever EditTexts returned.
void TNcPart::LanguageEditor() {
  if (!SystemRec.LangEdit) return;
  FForm.MultLang1().EditTexts(&FForm);
  FForm.MultLang1().Refresh();
}

void TNcPart::Print() {
  TKelmDoc* doc = FForm.GetDocument();
  if (!doc) return;
  // The program goes to the printer only while it is really on screen; an open view in a hidden
  // splitter counts as not shown, and null is passed.
  const bool programShown = FForm.Splitter()->isVisible() && FView->NcView->IsOpen();
  PrintPanel(*doc, programShown ? FView->NcView : nullptr);
}

// ------------------------------------------------------------ installation

void InstallNcPart(TKelmoraForm& Form) { new TNcPart(Form); }

// Only direct children are searched, so an object of the same name deeper in the window is not
// found. The result is null when the part was not installed.
TNcPart* NcPartOf(TKelmoraForm& Form) { return Form.findChild<TNcPart*>("NcPart", Qt::FindDirectChildrenOnly); }

// Without an editor window or its part, Done is dropped without being called.
void EditJobDocumentInEditor(TKelmDoc* Doc, TJobDocumentDone Done) {
  if (TKelmoraForm* form = KelmoraForm())
    if (TNcPart* part = NcPartOf(*form)) part->EditJobDocument(Doc, std::move(Done));
}

TKelmDoc* JobDocumentInEditor() {
  TKelmoraForm* form = KelmoraForm();
  TNcPart* part = form ? NcPartOf(*form) : nullptr;
  return part ? part->JobEdit().JobDocument() : nullptr;
}

void EndJobDocumentEditInEditor() {
  // A document found here proves that both the window and its part exist, so neither is tested
  // again.
  if (TKelmDoc* doc = JobDocumentInEditor()) NcPartOf(*KelmoraForm())->EndJobDocumentEdit(doc);
}

// A missing window or part counts as no edit left, hence true.
bool QueryEndJobDocumentEditInEditor() {
  TKelmoraForm* form = KelmoraForm();
  TNcPart* part = form ? NcPartOf(*form) : nullptr;
  return !part || part->QueryEndJobDocumentEdit();
}

// Has to run before the first editor window is made, as the installer applies to windows created
// afterwards.
void InitNcPart() { AddEditorPart(InstallNcPart); }

}  // namespace kl

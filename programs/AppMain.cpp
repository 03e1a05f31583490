#include "programs/AppMain.h"

#include <QApplication>
#include <algorithm>
#include <array>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QEvent>
#include <QPointer>
#include <QThread>
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

#include "document/KelmDocs.h"
#include "document/AlphaCAM.h"
#include "document/Wdximp.h"
#include "editor/Aktuell.h"
#include "editor/BaseForm.h"
#include "editor/DxfReports.h"
#include "editor/ItemCommandsPart.h"
#include "editor/FBackup.h"
#include "editor/Finfo.h"
#include "editor/ItemForms.h"
#include "editor/Koordinaten.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/PickBase.h"
#include "editor/QtTranslations.h"
#include "editor/ShowPic.h"
#include "editor/ToolPictures.h"
#include "editor/WDXImportDlg.h"
#include "editor/WinRegistry.h"
#include "editor/UiServices.h"
#include "config_editor/Feditcfg.h"
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "items/Typeitem.h"
#include "joblist/DConsoleModule.h"
#include "joblist/FSoftkeyDef.h"
#include "joblist/JobLists.h"
#include "machine/JobThrd.h"
#include "machine/MachineStartup.h"
#include "platform/MainThreadQueue.h"
#include "postproc/PostStartup.h"
#include "editor/GlobalStore.h"
#include "programs/Application.h"
#include "programs/PrevInst.h"
#include "programs/TransferView.h"
#include "machine/FTransfer.h"
#include "script/ScriptBuiltins.h"
#include "platform/SysUtils.h"

namespace kl {

TKelmDoc* StartupKelmDoc = nullptr;

namespace {

TEdition Current;

bool OnMainThread() {
  return !QApplication::instance() || QThread::currentThread() == QApplication::instance()->thread();
}

// Wakes the main thread to run its queue. Qt hands the event over under the
// lock of its own event queue, which ThreadSanitizer cannot see (Qt is not
// built with it), and application event filters read it before the pump
// does: the event's memory is made with ThreadSanitizer looking away, so it
// counts as Qt's own, made and freed inside Qt like any event Qt queues.
class TQueuePump final : public QObject {
public:
  explicit TQueuePump(QObject* Owner)
      : QObject(Owner), FKind(static_cast<QEvent::Type>(QEvent::registerEventType())) {}

  // Any thread.
  void Wake() {
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
#endif
    QEvent* E = new QEvent(FKind);
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
    QCoreApplication::postEvent(this, E);
  }

protected:
  bool event(QEvent* E) override {
    if (E->type() != FKind) return QObject::event(E);
    PumpMainThreadQueue();
    return true;
  }

private:
  const QEvent::Type FKind;
};

// One pump for the application's life: a worker may still hold the wakeup of
// an earlier start while the hooks are installed again.
QPointer<TQueuePump> QueuePump;

// Runs Box on the main thread: at once there, else posted to its queue.
void OnGuiThread(std::function<void()> Box) {
  if (OnMainThread())
    Box();
  else
    PostToMainThread(std::move(Box));
}

// A message that is one word of letters, digits and "_" is a text key of
// the language files ("unknown_filetype"): the box shows its text.
std::string ExceptionText(const std::string& Message) {
  const bool Key = !Message.empty() && std::all_of(Message.begin(), Message.end(), [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
  });
  return Key ? TextLookup(Message) : Message;
}

void InstallGuiHooks() {
  InitBackupDialogs();
  // The last handler of the exceptions that leave an event handler shows
  // them as the program's other error boxes do.
  if (TApplication* App = Application())
    App->OnException = [](const std::string& Message) {
      UiServices().MessageDlg(ExceptionText(Message), TMsgDlgType::mtError, mbOK, 0);
    };
  // Qt's own dialogs speak the program's language; the tool pictures find
  // their theme also where the desktop names none.
  LoadQtTranslations(SystemRec.Language);
  InitIconTheme();
  QCoreApplication* app = QCoreApplication::instance();
  if (app && !QueuePump) QueuePump = new TQueuePump(app);
  if (app)
    SetMainThreadWakeup([Pump = QueuePump.data()] {
      // The pump goes with the application.
      if (QCoreApplication::instance()) Pump->Wake();
    });
  else
    SetMainThreadWakeup(nullptr);
  ShowJobError = [](const std::string& Message) {
    OnGuiThread([Message] { UiServices().MessageDlg(Message, TMsgDlgType::mtError, mbOK, 0); });
  };
  AskYesNoHook = [](const std::string& Msg) {
    return UiServices().MessageDlg(Msg, TMsgDlgType::mtConfirmation, mbYesNo, 0) == mrYes;
  };
  SetWaitCursorHook = [](bool Hourglass) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (Hourglass)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  DebugMessageHook = [](const std::string& Text) {
    UiServices().MessageDlg(Text, TMsgDlgType::mtInformation, mbOK, 0);
  };
  SetScriptShowMessageHook([](const std::string& Text) {
    OnGuiThread([Text] { UiServices().MessageDlg(Text, TMsgDlgType::mtInformation, mbOK, 0); });
  });
  InstallDxfReportBox();
}

void RemoveGuiHooks() {
  if (TApplication* App = Application()) App->OnException = nullptr;
  DoneBackupDialogs();
  RemoveDxfReportBox();
  SetScriptShowMessageHook(nullptr);
  DebugMessageHook = nullptr;
  SetWaitCursorHook = nullptr;
  AskYesNoHook = nullptr;
  ShowJobError = nullptr;
  SetMainThreadWakeup(nullptr);
}

}  // namespace

const TEdition& CurrentEdition() { return Current; }

TApplicationShell::TApplicationShell(TEdition Edition) : FEdition(std::move(Edition)) {}

TApplicationShell::~TApplicationShell() { Stop(); }

void TApplicationShell::Step(const std::string& Name) {
  const QByteArray log = qgetenv("KELMORA_STARTUP_LOG");
  if (log.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(log));
  if (f.open(QIODevice::Append | QIODevice::Text)) f.write(QByteArray::fromStdString(Name) + "\n");
}

void TApplicationShell::Start() {
  if (FStarted) return;
  FStarted = true;
  Current = FEdition;
  Step("InitGeometry");
  InitGeometry();
  Step("InitMachineSubsystem");
  InitMachineSubsystem();
  Step("InitItemSubsystem");
  InitItemSubsystem();
  Step("InitGenerationWorker");
  InitGenerationWorker();
  Step("InitModules");
  InitModules();
  Step("InitKelmDocs");
  InitKelmDocs();
  Step("InitPostProcessors");
  InitPostProcessors();
  EditionName = FEdition.Mark;
  if (FEdition.RegisterExtras) {
    Step("RegisterExtras");
    FEdition.RegisterExtras();
  }
  Step("InitItemFormRegistry");
  InitItemFormRegistry();
  Step("RegisterItemForms");
  RegisterItemForms();
  Step("InitConfigEditor");
  InitConfigEditor();
  Step("InitSoftkeyFormList");
  InitSoftkeyFormList();
  // The units of the editor's parts (item tree and commands, machine-program
  // view and simulation, backup and restore) register here, before any
  // window exists: AddEditorPart, ShowBackupHook, ShowRestoreHook.
  InitItemCommandsPart();
  InitNcPart();
  Step("InstallGuiHooks");
  InstallGuiHooks();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setApplicationDisplayName("Kelmora 32");
  CreateObjects();
}

void TApplicationShell::CreateObjects() {
  const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  Step("TGlobalStore");
  FGlobalStore = Own("TGlobalStore", std::make_unique<TGlobalStore>(), [this] {
    FGlobalStore->SaveStateStore();
    Windows().GlobalStore = nullptr;
    FGlobalStore = nullptr;
  });
  Windows().GlobalStore = FGlobalStore;
  Step("TKelmDoc");
  StartupKelmDoc = Own("TKelmDoc", std::make_unique<TKelmDoc>(), [] { StartupKelmDoc = nullptr; });
  Step("TConsoleModule");
  CreateConsoleModule();
  Own("TConsoleModule", [] { FreeConsoleModule(); });
  if (gui) {
    // Before any window: a second start brings forward the window used last.
    WatchWindowUse();
    Step("TKelmoraForm");
    Own("TKelmoraForm", std::make_unique<TKelmoraForm>(StartupKelmDoc));
  }
  if (gui) {
    // It enters itself in Windows().JobListForm.
    Step("TJobListForm");
    JobListHooks().ShowEditor = [] { ShowFormOnScreen(KelmoraForm()); };
    JobListHooks().EditJobDocument = EditJobDocumentInEditor;
    JobListHooks().EditedJobDocument = JobDocumentInEditor;
    JobListHooks().EndJobDocumentEdit = EndJobDocumentEditInEditor;
    JobListHooks().QueryEndJobDocumentEdit = QueryEndJobDocumentEditInEditor;
    JobListHooks().ShowAbout = [] { ShowAboutBox(JobListForm()); };
    JobListHooks().ShowHelp = [](Integer) { ShowHelpFile(); };
    Own("TJobListForm", std::unique_ptr<TJobListForm>(CreateSoftKeyForm<TJobListForm>(nullptr)),
        [] { JobListHooks() = TJobListHooks(); });
  }
  Step("TTransferForm");
  auto view = gui ? std::make_unique<TTransferView>() : nullptr;
  TransferForm = std::make_unique<TTransferForm>(view.get());
  Own("TTransferForm", std::move(view), [] { TransferForm.reset(); });
  if (gui) {
    Step("TAktuell");
    auto aktuell = std::make_unique<std::vector<std::unique_ptr<TAktuell>>>();
    for (TAktuellKind kind : {TAktuellKind::Aktuell, TAktuellKind::Start, TAktuellKind::Abstand,
                              TAktuellKind::Radius, TAktuellKind::KonEl, TAktuellKind::Bohrung})
      aktuell->push_back(std::make_unique<TAktuell>(kind));
    AktuellWindow = [windows = aktuell.get()](TAktuellKind Kind) {
      for (const auto& w : *windows)
        if (w->Kind() == Kind) return w.get();
      return static_cast<TAktuell*>(nullptr);
    };
    Own("TAktuell", std::move(aktuell), [] { AktuellWindow = nullptr; });
    Step("TKoordinaten");
    auto koordinaten = std::make_unique<std::array<std::unique_ptr<TKoordinatenBase>, 3>>();
    (*koordinaten)[0] = std::make_unique<TKoordinatenAbs>();
    (*koordinaten)[1] = std::make_unique<TKoordinatenRel>();
    (*koordinaten)[2] = std::make_unique<TKoordinatenPol>();
    for (std::size_t i = 0; i < 3; ++i) Windows().Koordinaten[i] = (*koordinaten)[i].get();
    Own("TKoordinaten", std::move(koordinaten), [] { Windows().Koordinaten = {}; });
    Step("TShowPic");
    Windows().ShowPic = Own("TShowPic", std::make_unique<TShowPic>(), [] { Windows().ShowPic = nullptr; });
  }
  Step("TWDXImport");
  InitWdximp();
  if (gui) InstallWdxPicker();
  Own("TWDXImport", [] { DoneWdximp(); });
  Step("TAlphaCAM_Importer");
  InitAlphaCAM();
  Own("TAlphaCAM_Importer", [] { DoneAlphaCAM(); });
}

void TApplicationShell::Stop() {
  if (!FStarted) return;
  FStarted = false;
  // What the unit shut-downs did first: the settings and the worker, while
  // every window still stands.
  Step("WriteBackSettings");
  WriteBackSettings();
  Step("StopGenerationWorker");
  StopGenerationWorker();
  // The objects, last created first.
  while (!FObjects.empty()) {
    TOwned o = std::move(FObjects.back());
    FObjects.pop_back();
    Step("~" + o.Name);
    if (o.Done) o.Done();
    o.Object.reset();
  }
  // Then what every window used.
  Step("Release");
  RemoveGuiHooks();
  ClearEditorParts();
  DoneSoftkeyFormList();
  DoneItemFormRegistry();
  DoneKelmDocs();
  DoneModules();
  DoneItemSubsystem();
  DoneMachineSubsystem();
  ReleaseSettings();
  Step("Done");
}

int RunApplication(int argc, char** argv, const TEdition& Edition) {
  TApplication app(argc, argv);
  // Before anything else: a second start forwards its command line and ends;
  // one that no running program takes opens its own window.
  TPrevInstance instance(QString::fromStdString(Edition.ProgramName));
  if (!instance.IsFirstInstance() && instance.Forward(ForwardedCommandLine(QApplication::arguments())))
    return 0;
  TApplicationShell shell(Edition);
  try {
    shell.Start();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Kelmora 32", QString::fromStdString(Win1252ToUtf8(e.what())));
    return 1;
  }
  int result = 0;
  // The editor is the main window: closing it ends the loop, whatever other
  // windows are open.
  if (TKelmoraForm* editor = KelmoraForm()) {
    QApplication::setQuitOnLastWindowClosed(false);
    editor->showMaximized();
    result = app.exec();
  }
  shell.Stop();
  return result;
}

}  // namespace kl

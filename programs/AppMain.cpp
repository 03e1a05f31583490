#include "programs/AppMain.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "document/KelmDocs.h"
#include "editor/BaseForm.h"
#include "editor/Finfo.h"
#include "editor/UiServices.h"
#include "config_editor/Feditcfg.h"
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "joblist/FSoftkeyDef.h"
#include "machine/JobThrd.h"
#include "machine/MachineStartup.h"
#include "platform/MainThreadQueue.h"
#include "postproc/PostStartup.h"
#include "programs/FBackup.h"
#include "programs/GlobalStore.h"
#include "programs/PrevInst.h"
#include "programs/TransferView.h"
#include "machine/FTransfer.h"
#include "script/ScriptBuiltins.h"

namespace kl {

TKelmDoc* StartupKelmDoc = nullptr;

namespace {

TEdition Current;

bool OnMainThread() {
  return !QApplication::instance() || QThread::currentThread() == QApplication::instance()->thread();
}

// Runs Box on the main thread: at once there, else posted to its queue.
void OnGuiThread(std::function<void()> Box) {
  if (OnMainThread())
    Box();
  else
    PostToMainThread(std::move(Box));
}

void InstallGuiHooks() {
  InitBackupDialogs();
  SetMainThreadWakeup([] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { PumpMainThreadQueue(); }, Qt::QueuedConnection);
  });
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
}

void RemoveGuiHooks() {
  DoneBackupDialogs();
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

void TApplicationShell::Step(const char* Name) {
  const QByteArray log = qgetenv("KELMORA_STARTUP_LOG");
  if (log.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(log));
  if (f.open(QIODevice::Append | QIODevice::Text)) f.write(QByteArray(Name) + "\n");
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
  Step("InitConfigEditor");
  InitConfigEditor();
  Step("InitSoftkeyFormList");
  InitSoftkeyFormList();
  Step("InstallGuiHooks");
  InstallGuiHooks();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setApplicationDisplayName("Kelmora 32");
  Step("TGlobalStore");
  FGlobalStore = std::make_unique<TGlobalStore>();
  Step("TKelmDoc");
  FStartupDoc = std::make_unique<TKelmDoc>();
  StartupKelmDoc = FStartupDoc.get();
  Step("TTransferForm");
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    FTransferView = std::make_unique<TTransferView>();
  TransferForm = std::make_unique<TTransferForm>(FTransferView.get());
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
  Step("~TTransferForm");
  TransferForm.reset();
  FTransferView.reset();
  Step("~TKelmDoc");
  StartupKelmDoc = nullptr;
  FStartupDoc.reset();
  Step("~TGlobalStore");
  if (FGlobalStore) FGlobalStore->SaveStateStore();
  FGlobalStore.reset();
  // Then what every window used.
  Step("Release");
  RemoveGuiHooks();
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
  QApplication app(argc, argv);
  // Before anything else: a second start forwards its command line and ends.
  TPrevInstance instance(QString::fromStdString(Edition.ProgramName));
  if (!instance.IsFirstInstance()) {
    instance.Forward(ForwardedCommandLine(QApplication::arguments()));
    return 0;
  }
  TApplicationShell shell(Edition);
  try {
    shell.Start();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Kelmora 32", QString::fromStdString(e.what()));
    return 1;
  }
  int result = 0;
  // The loop runs while a window is open; it ends when the last one closes.
  bool anyWindow = false;
  for (QWidget* w : QApplication::topLevelWidgets()) anyWindow = anyWindow || w->isVisible();
  if (anyWindow) result = app.exec();
  shell.Stop();
  return result;
}

}  // namespace kl

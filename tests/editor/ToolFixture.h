// A document on a fresh item model, a current-element window of every kind,
// a scripted coordinate input and the hooks an editor installs on a tool.
#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "EditorTest.h"
#include "document/KelmDocs.h"
#include "editor/Aktuell.h"
#include "editor/Konstruktor.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "items/TypeCnt0.h"
#include "items/Typeitem.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

// Message boxes are recorded, never shown.
class TRecordingUi : public TQtUiServices {
public:
  // The log belongs to the caller and must outlive this object; in ToolTest it is the member
  // Messages.
  explicit TRecordingUi(std::vector<std::string>* Log) : FLog(Log) {}
  Integer ShowBox(const QString& Text, TMsgDlgType, TMsgDlgButtons) override {
    FLog->push_back(FromQ(Text));
    return mrOk;
  }

private:
  std::vector<std::string>* FLog;
};

// Builds the global state a tool needs before each test and takes it down afterwards. A test fills
// Coords, calls Make for a tool and then reads what the hooks recorded: Kinds, Modes, Prompt,
// Dones and Messages.
class ToolTest : public QtFixture {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    // The settings are globals, so each test starts from default records and TearDown resets them
    // again.
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    Dir = MakeTempDir("tools");
    SavedConf = ConfDir;
    // The configuration folder points to a temporary one, so that the test works away from the
    // real settings.
    ConfDir = Dir.string();
    KnownUnits = std::make_unique<TStringList>();
    Doc = std::make_unique<TKelmDoc>();
    Doc->SetUseUndo(true);
    // A window is created when its kind is first asked for and then reused, so a test and its tool
    // see the same one. The map owns it.
    AktuellWindow = [this](TAktuellKind Kind) {
      auto& W = Windows[Kind];
      if (!W) W = std::make_unique<TAktuell>(Kind);
      return W.get();
    };
    SavedUi = SetUiServices(std::make_unique<TRecordingUi>(&Messages));
  }
  void TearDown() override {
    // The tool goes first, because its hooks reach into the document. The window hook is cleared
    // before the windows it hands out, and the document goes before the item subsystem is closed.
    Tool.reset();
    SetUiServices(std::move(SavedUi));
    AktuellWindow = nullptr;
    Windows.clear();
    Doc.reset();
    KnownUnits.reset();
    ConfDir = SavedConf;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    std::filesystem::remove_all(Dir);
  }

  TAktuell& Window(TAktuellKind Kind) { return *AktuellWindow(Kind); }

  // The tool of the type with the editor's hooks.
  TConstructor& Make(Integer Type) {
    Tool = CreateConstructor(nullptr, Type);
    EXPECT_TRUE(Tool);
    // The hooks capture the fixture and not the document, so they look up Doc anew on each call.
    Tool->OnGetDocument = [this] { return Doc.get(); };
    Tool->OnGetDispList = [this] { return &Doc->DispList(); };
    Tool->OnGetRealWorld = [] { return static_cast<TRealWorld*>(nullptr); };
    // Plays the user's input: each request takes the next point from Coords, and an empty queue
    // answers false. The kind is recorded in both cases. Only x and y are written, so P keeps its
    // z.
    Tool->OnCoordInput = [this](Integer Kind, TVektor& P) {
      Kinds.push_back(Kind);
      if (Coords.empty()) return false;
      const TVektor V = Coords.front();
      Coords.pop_front();
      P.x = V.x;
      P.y = V.y;
      return true;
    };
    Tool->OnModeChanged = [this](Integer M) { Modes.push_back(M); };
    Tool->OnShowPrompt = [this](const std::string& T) { Prompt = T; };
    Tool->OnDone = [this](TPickBase*) { ++Dones; };
    return *Tool;
  }

  // A line of the root, drawn into the display list.
  TItemLine* AddLine(const TVektor& A, const TVektor& B) {
    auto L = std::make_unique<TItemLine>();
    L->P0()->SetRef(A);
    L->P1()->SetRef(B);
    TItemLine* Raw = L.get();
    // The document takes over the line; the raw pointer is for the test to look at and must not be
    // deleted.
    Doc->AddItem(L.release());
    return Raw;
  }

  // Every item of the root of the class, in order.
  template <class T>
  std::vector<T*> Items() {
    std::vector<T*> R;
    // The cast also accepts classes derived from T, and other items are skipped.
    for (const auto& N : Doc->ItemPlatte()->Elements().Nodes())
      if (auto* I = dynamic_cast<T*>(N.get())) R.push_back(I);
    return R;
  }

  // Needs a tool from Make, as Tool is used without a check.
  TVektor Point(Integer I) {
    TVektor P;
    Tool->GetPoint(I, P);
    return P;
  }

  std::filesystem::path Dir;
  std::string SavedConf;
  std::unique_ptr<TKelmDoc> Doc;
  std::map<TAktuellKind, std::unique_ptr<TAktuell>> Windows;
  std::unique_ptr<IUiServices> SavedUi;
  std::unique_ptr<TConstructor> Tool;
  std::vector<std::string> Messages;
  std::deque<TVektor> Coords;
  std::vector<Integer> Kinds, Modes;
  std::string Prompt;
  Integer Dones = 0;
};

// Points compared in X and Y to a thousandth.
inline ::testing::AssertionResult Near(const TVektor& A, Extended X, Extended Y) {
  // A difference of exactly 0.001 already fails, and z is not compared.
  if (std::abs(A.x - X) < 1e-3 && std::abs(A.y - Y) < 1e-3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << double(A.x) << "," << double(A.y) << ") != (" << double(X) << "," << double(Y)
         << ")";
}

}  // namespace kl::test

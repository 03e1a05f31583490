#include "machine/NC_Data.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include "geometry/GlobUtil.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "machine/Minimizer.h"
#include "machine/MultiTool.h"
#include "machine/NC_Base.h"
#include "machine/NC_Kante.h"
#include "machine/Ncglobal.h"
#include "machine/Optimize.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

TNC_WP::TNC_WP() = default;

TNC_WP::~TNC_WP() {
  // Objects may refer to loose elements they took over; free the objects
  // first.
  Objects.Clear();
  LooseElements.Clear();
}

void TNC_WP::BeginOutput(TMachine* Machine) {
  Machine->SetWorkpieceText(OutputName);
  Machine->OpenOutput(Name);
  Machine->BeginProgram(Name);
}

void TNC_WP::EndOutput(TMachine* Machine) {
  Machine->EndProgram();
  if (Machine->OutputFileName().empty()) return;
  Machine->SaveOutput();
  Machine->AfterSaveOutput();
}

void TNC_WP::ReportError(Cardinal ItemId, Integer CopyNr, Integer Code) {
  if (ErrorCallback) ErrorCallback(ItemId, CopyNr, Code);
}

void TNC_WP::SplitLeftRight() {
  // A split places its operations right behind the object it splits. They
  // are finished: the walk goes on with the object that followed, so they
  // are neither split again nor dropped for a Remove flag of their own.
  TRefNode* n = Objects.Head();
  while (n && !Stopped()) {
    auto* obj = static_cast<TNC_Obj*>(n);
    n = n->Next();
    obj->SplitLeftRight();
    if (obj->Remove) Objects.Delete(obj);
  }
}

void TNC_WP::ApplyMultiTools() {
  // A copy is expanded again when its tool type has entries of its own. A
  // copy whose tool type already lies on the chain it came from would start
  // the chain over without end: it stays as it is, and the exception log
  // hears of the loop once per tool type. A list naming its own tool type
  // with other offsets is a setup of its own and works so. A work list
  // whose copies multiply without bound is refused.
  std::unordered_map<const TNC_Obj*, std::vector<Integer>> chains;
  std::set<Integer> loops;
  Integer made = 0;
  TRefNode* n = Objects.Head();
  while (n && !Stopped()) {
    auto* obj = static_cast<TNC_Obj*>(n);
    n = n->Next();
    std::vector<Integer> chain;
    if (auto it = chains.find(obj); it != chains.end()) {
      chain = std::move(it->second);
      chains.erase(it);
    }
    if (std::find(chain.begin(), chain.end(), obj->ToolType) != chain.end()) {
      if (loops.insert(obj->ToolType).second)
        LogException(Format("The multi-tool list %d leads back to itself; its copies are not "
                            "expanded again",
                            {obj->ToolType}));
      continue;
    }
    std::unique_ptr<TMultiToolList> entries = ReadMultiTools(obj->ToolType);
    if (!entries || entries->empty()) continue;
    chain.push_back(obj->ToolType);
    for (const auto& entry : *entries) {
      if (++made > MaxMultiToolObjects)
        throw ENcError(Format("The multi-tool lists make more than %d objects",
                              {MaxMultiToolObjects}));
      std::unique_ptr<TNC_Obj> copy = obj->Copy();
      copy->ApplyMultiTool(*entry);
      chains[copy.get()] = chain;
      Objects.Append(copy.release());
    }
    if (n == nullptr) n = obj->Next();
    Objects.Delete(obj);
  }
}

void TNC_WP::TranslateAxis(Integer Axis, Extended Value) {
  TVektor v;
  switch (Axis) {
    case 1: v.x = Value; break;
    case 2: v.y = Value; break;
    case 3: v.z = Value; break;
    default: return;
  }
  Translate(v);
}

void TNC_WP::Translate(const TVektor& V) {
  for (TRefNode* n = Objects.Head(); n && !Stopped(); n = n->Next())
    static_cast<TNC_Obj*>(n)->Translate(V);
}

void TNC_WP::CheckObjects(TMachine* Machine, Integer MaxErrors) {
  ErrorCount = 0;
  WorstError = 0;
  const TMachine::THeldPlaces places(Machine);
  for (TRefNode* n = Objects.Head(); n && !Stopped(); n = n->Next()) {
    auto* obj = static_cast<TNC_Obj*>(n);
    obj->MakeToolPositions(Machine);
    // An object that ends without a tool position is dropped by the step
    // ordering; its item hears why. Without any tool place to try there is
    // no check that failed: that is a missing tool of its type.
    if (obj->FirstToolPos() || obj->HasToolPos()) continue;
    const Integer code = obj->WorstError > 0 ? obj->WorstError : 1;
    WorstError = std::max(WorstError, code);
    ++ErrorCount;
    ReportError(obj->SourceId, obj->CopyNr, code);
    if (MaxErrors >= 0 && ErrorCount > MaxErrors) break;
  }
}

void TNC_WP::OrderSteps(TMachine* Machine) {
  {
    TRealMinimizer minimizer(Machine);
    for (TRefNode* n = Objects.Head(); n; n = n->Next()) {
      auto* obj = static_cast<TNC_Obj*>(n);
      if (obj->IsMinimized(Machine)) {
        for (TRefNode* p = obj->ToolPositions.Head(); p; p = p->Next())
          minimizer.Add(static_cast<TToolPos*>(p));
      } else if (TToolPos* first = obj->FirstToolPos()) {
        obj->SetCurrentToolPos(first);
      }
    }
    minimizer.Execute();
  }
  TRefNode* n = Objects.Head();
  while (n && !Stopped()) {
    auto* obj = static_cast<TNC_Obj*>(n);
    n = n->Next();
    if (!obj->HasToolPos()) Objects.Delete(obj);
  }
}

void TNC_WP::OrderPoints(TMachine* Machine) {
  if (!Machine) return;
  OrderPointObjects(Objects, *Machine, [this] { return Stopped(); });
}

void TNC_WP::SelectTools(TMachine* Machine) {
  if (!Machine) return;
  for (TRefNode* n = Objects.Head(); n && !Stopped(); n = n->Next())
    static_cast<TNC_Obj*>(n)->SelectTool(Machine);
}

namespace {

// Marks the objects for one write step and ends it however the step ends.
class TAnnounceRun {
public:
  TAnnounceRun(const TRefList& Objects, const void* Run) : FObjects(Objects) { Mark(Run); }
  ~TAnnounceRun() { Mark(nullptr); }
  TAnnounceRun(const TAnnounceRun&) = delete;
  TAnnounceRun& operator=(const TAnnounceRun&) = delete;

private:
  void Mark(const void* Run) {
    for (TRefNode* n = FObjects.Head(); n; n = n->Next()) static_cast<TNC_Obj*>(n)->SetAnnounceRun(Run);
  }
  const TRefList& FObjects;
};

}  // namespace

bool TNC_WP::WriteProgram(TMachine* Machine) {
  TAnnounceRun run(Objects, this);
  try {
    if (TNC_Obj* first = FirstObj()) Machine->ReportProgress(first->WorkPieceIndex, 0);
    BeginOutput(Machine);
    for (TRefNode* n = Objects.Head(); n; n = n->Next()) {
      if (Stopped()) return false;
      auto* obj = static_cast<TNC_Obj*>(n);
      Machine->ReportProgress(obj->WorkPieceIndex, 0);
      try {
        obj->BeforeWrite(Machine);
        obj->AnnounceAfter(Machine);
        obj->Write(Machine);
      } catch (const ENcItemError& e) {
        // The item cannot be done with the tool chosen for it: its item hears
        // why and the program goes on without it.
        WorstError = std::max(WorstError, e.Code);
        ++ErrorCount;
        ReportError(e.ItemId, e.CopyNr, e.Code);
      }
    }
    if (Stopped()) return false;
    EndOutput(Machine);
    return true;
  } catch (const ENcNumberError& e) {
    // A number the program cannot hold refuses the whole program, wherever
    // it stands (frame, item, end): the refusal names the program's file,
    // as the readers name theirs.
    const std::string& file = Machine->OutputFileName();
    if (file.empty()) throw;
    throw ENcNumberError(NameAsText(file) + ": " + e.what());
  }
}

void TNC_WP::AddObject(std::unique_ptr<TNC_Obj> Obj) {
  if (Obj) Objects.Append(Obj.release());
}

void TNC_WP::AddLooseElement(std::unique_ptr<TK_Element> E) {
  if (E) LooseElements.Append(E.release());
}

void TNC_WP::SetName(const std::string& AName) {
  Name = AName;
  OutputName = AName;
}

void TNC_WP::AddWorkPiece(std::unique_ptr<TWorkPieceData> Data) {
  if (Data) FPanels.push_back(std::move(Data));
}

TWorkPieceData* TNC_WP::GetWorkPiece(Integer Index) const {
  if (Index < 0 || Index >= WorkPieceCount()) return nullptr;
  return FPanels[static_cast<std::size_t>(Index)].get();
}

TNC_Obj* TNC_WP::FirstObj() const { return static_cast<TNC_Obj*>(Objects.Head()); }

void TNC_WP::Prepare() {
  for (TRefNode* n = Objects.Head(); n && !Stopped(); n = n->Next())
    static_cast<TNC_Obj*>(n)->Prepare(&LooseElements);
  TRefNode* n = Objects.Head();
  while (n && !Stopped()) {
    auto* obj = static_cast<TNC_Obj*>(n);
    n = n->Next();
    if (obj->Remove) Objects.Delete(obj);
  }
  for (TRefNode* m = Objects.Head(); m && !Stopped(); m = m->Next())
    static_cast<TNC_Obj*>(m)->AfterPrepare(this);
}

namespace {

// Puts the machine's progress callback back however the pipeline ends.
class TProgressGuard {
public:
  TProgressGuard(TMachine* Machine, TNC_WP* WorkPiece) : FMachine(Machine) {
    Machine->SetProgressCallback([WorkPiece](TMachine* M, Integer Index, Integer) {
      M->SetWorkPiece(WorkPiece->GetWorkPiece(Index));
    });
  }
  ~TProgressGuard() { FMachine->SetProgressCallback({}); }
  TProgressGuard(const TProgressGuard&) = delete;
  TProgressGuard& operator=(const TProgressGuard&) = delete;

private:
  TMachine* FMachine;
};

}  // namespace

bool TNC_WP::Generate(TMachine* Machine) {
  if (!Machine) return false;
  TProgressGuard progress(Machine, this);
  Machine->ResetWorkpiece();
  Machine->SetWorkPiece(GetWorkPiece(0));
  Machine->AfterWorkpieceSet();
  if (Stopped()) return false;
  Prepare();
  if (Stopped()) return false;
  ApplyMultiTools();
  if (Stopped()) return false;
  if (Machine->CheckLeftRight()) {
    SplitLeftRight();
    if (Stopped()) return false;
  }
  if (!Machine->Definition()) return false;
  CheckObjects(Machine, -1);
  if (Stopped()) return false;
  OrderSteps(Machine);
  if (Stopped()) return false;
  SelectTools(Machine);
  if (Stopped()) return false;
  OrderPoints(Machine);
  if (Stopped()) return false;
  return WriteProgram(Machine);
}

}  // namespace kl

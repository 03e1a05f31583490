/*
 * Makes the document, its stop placement and its variables usable from scripts, and manages the
 * global KelmDoc reference. That reference is process-wide state behind a mutex: the host supplies
 * the pointer variable, a script may redirect it, and the destruction notice puts the host's
 * document back. Events take script routines by storing a small callable in the document's own
 * event slot, which the property getter later recognises by its type. Where the document or
 * placement takes an object over, ownership moves away from the script, after checks that refuse
 * nil, the present object or a wrong state as each case needs.
 */
#include "script_bindings/KelmDocs_imp.h"

#include <mutex>
#include "document/KelmDocs.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "items/UConsoleCups.h"
#include "script_bindings/TypeBase_imp.h"

namespace kl {

namespace bind {
// Marks the stop record as a value record for the binding templates. The specialisation has to be
// seen before the first template use that asks for IsRecord<TEdgeRec>, hence its place ahead of
// the code that binds the type.
template <>
inline constexpr bool IsRecord<TEdgeRec> = true;
}  // namespace bind

namespace {

// --- the KelmDoc reference ----------------------------------------------------

struct TDocReference {
  // Guards the fields below and the pointer variable that Ref points to, as far as access goes
  // through this file. It is not recursive, so code holding it must not call back into the
  // functions here that lock it.
  std::mutex Lock;
  // Fallback target: until the host supplies a variable, Ref points here and KelmDoc reads as a
  // null document instead of following an unset pointer.
  TKelmDoc* Own = nullptr;
  // Points to a pointer, not to a document, so a change the host makes to its own variable is seen
  // at the next read.
  TKelmDoc** Ref = &Own;
  // The document the reference held before a script first replaced it.
  TKelmDoc* Startup = nullptr;
  // True from the first script replacement until the saved document is restored or a new reference
  // is set. While it is false, Startup carries no meaning.
  bool Replaced = false;
};

// The function-local static is built on first use, so callers in other units do not depend on the
// order of static initialisation. It is handed out by reference because the structure holds a
// mutex and a pointer to its own member and cannot be copied.
TDocReference& DocRef() {
  static TDocReference r;
  return r;
}

TScriptValue ReadKelmDoc(TScriptRegistry& Reg) {
  TKelmDoc* doc;
  {
    // The lock covers just the reading of the pointer. Wrapping follows after its release, so
    // registry code does not run while the mutex is held.
    std::lock_guard<std::mutex> g(DocRef().Lock);
    doc = *DocRef().Ref;
  }
  return Reg.WrapObject(doc);
}

// KelmDoc only refers to a document: any live document will do.
void WriteKelmDoc(TScriptRegistry& Reg, const TScriptValue& V) {
  // Converted before the lock is taken: if the value is refused by an exception, neither the
  // reference nor the saved document has changed.
  TKelmDoc* doc = TUnitBinder::ObjectForGlobal<TKelmDoc>(Reg, "KelmDoc", V);
  TDocReference& r = DocRef();
  std::lock_guard<std::mutex> g(r.Lock);
  // Writing the document that is already current is no replacement, so it must not set Replaced.
  if (doc == *r.Ref) return;
  // Only the first replacement saves the old document. With the host on A, a script that writes B
  // and then C leaves Startup at A; saving each time would leave it at B, a document the script
  // itself had chosen.
  if (!r.Replaced) {
    r.Startup = *r.Ref;
    r.Replaced = true;
  }
  *r.Ref = doc;
}

// --- event properties ------------------------------------------------------------

// A script routine installed as a document event; the property reads it
// back as long as it is installed.
struct THandler {
  // Shared ownership keeps the routine alive while a copy of the handler sits in an event slot,
  // and lets the getter return that same routine.
  std::shared_ptr<TScriptRoutineRef> Routine;
  // Not owned: the registry has to outlive the installed handler, which needs it to wrap the
  // arguments at each firing.
  TScriptRegistry* Reg;
};

// Adapts an event with a sender alone. The sender is wrapped at the moment of firing, and whatever
// the routine returns is dropped.
struct TNotifyThunk : THandler {
  void operator()(TPersistent* Sender) const {
    std::vector<TScriptValue> a{Reg->WrapObject(Sender)};
    Routine->Invoke(a);
  }
};

// The selection tells its count through a TNotifyEvent: the sender is the
// selection list.
struct TSelectedCountThunk : THandler {
  void operator()(TSelectList* Sender) const {
    std::vector<TScriptValue> a{Reg->WrapObject(Sender)};
    Routine->Invoke(a);
  }
};

// Passes the sender first and the flag second, the same order in which TGenerationEvent is
// described to scripts further down.
struct TGenerationThunk : THandler {
  void operator()(TKelmDoc* Sender, bool Value) const {
    std::vector<TScriptValue> a{Reg->WrapObject(Sender), TScriptValue(Value)};
    Routine->Invoke(a);
  }
};

// The one handler here whose script result matters. The returned value is unwrapped to an item and
// goes back as a plain pointer, so no ownership passes to the document through this call.
struct TGetGeneratorItemThunk : THandler {
  TItemBase* operator()(TKelmDoc* Sender) const {
    std::vector<TScriptValue> a{Reg->WrapObject(Sender)};
    return Reg->UnwrapObject<TItemBase>(Routine->Invoke(a));
  }
};

// Thunk is named by the caller while Ev is deduced from the member pointer. The event type must
// offer target<>(), as std::function does, because that is how the getter tells a script handler
// from a host one.
template <class Thunk, class Ev>
void EventProperty(TUnitBinder& B, const std::string& Name, Ev TKelmDoc::*Member) {
  B.AddProperty(
      "TKelmDoc", Name,
      [Member](TScriptCall& call) {
        const Ev& ev = call.SelfAs<TKelmDoc>()->*Member;
        // target gives null unless the slot holds exactly this thunk type. An empty slot and a
        // handler installed by the host therefore both read as nil.
        const Thunk* t = ev.template target<Thunk>();
        call.Result = t ? TScriptValue::Routine(t->Routine) : TScriptValue::Null();
      },
      [Member, Name](TScriptCall& call) {
        const TScriptValue& v = call.Args[0];
        Ev& ev = call.SelfAs<TKelmDoc>()->*Member;
        // Nil and an empty value both clear the slot, whichever side installed the handler that
        // was in it.
        if (v.Kind() == TScriptValueKind::Null || v.Kind() == TScriptValueKind::Empty) {
          ev = nullptr;
        } else if (v.Kind() == TScriptValueKind::Routine) {
          // A fresh thunk replaces the previous handler; there is no list of handlers. The
          // registry is taken from the current call, so the routine later runs against the
          // registry through which it was assigned.
          Thunk t;
          t.Routine = v.RoutineRef();
          t.Reg = call.Registry;
          ev = t;
        } else {
          // Thrown before the slot is touched, so a wrong value leaves the installed handler
          // working.
          throw EScriptError(Name + " takes a script routine or nil", 0, 0, "EInvalidCast");
        }
      },
      0, false);
}

// An event whose type scripts do not know: it reads nil for a host handler
// and takes nothing.
template <class Ev>
void ClosedEventProperty(TUnitBinder& B, const std::string& Name, Ev TKelmDoc::*) {
  // The member pointer has no name because it serves only to deduce Ev, which also makes the
  // compiler check that the event exists. Unlike the open events, even assigning nil is refused,
  // so a script cannot remove the host's handler.
  B.AddProperty(
      "TKelmDoc", Name, [](TScriptCall& call) { call.Result = TScriptValue::Null(); },
      [Name](TScriptCall&) {
        throw EScriptError(Name + " has an event type that scripts do not know", 0, 0,
                           "EInvalidOperation");
      },
      0, false);
}

// Shared by the creation and destruction entries below; the name passed in appears in the message
// so that the script sees which call was refused.
[[noreturn]] void StepRefused(const std::string& Name) {
  throw EScriptError(Name + " is a step of the document's own life and cannot be called by a script",
                     0, 0, "EInvalidOperation");
}

}  // namespace

// Stores the address of the caller's pointer variable, which must therefore stay valid for as long
// as the reference is used. An earlier script replacement is forgotten and not undone: the
// previous variable keeps whatever document was last written to it.
void SetKelmDocReference(TKelmDoc*& Ref) {
  TDocReference& r = DocRef();
  std::lock_guard<std::mutex> g(r.Lock);
  r.Ref = &Ref;
  r.Startup = nullptr;
  r.Replaced = false;
}

// Obj is compared and not dereferenced, so the call may come while the object is being torn down.
// It must be the address of the TKelmDoc itself, since the comparison is made on raw pointers.
void KelmDocDestroyed(const void* Obj) {
  TDocReference& r = DocRef();
  std::lock_guard<std::mutex> g(r.Lock);
  // Without a script replacement the variable belongs to the host alone, and its value is left for
  // the host to change.
  if (!r.Replaced) return;
  // Has to come before the next test. If a script wrote the startup document back, the dying
  // object is both Startup and current; clearing Startup first makes the reference null instead of
  // restoring the object that is going away.
  if (Obj == r.Startup) r.Startup = nullptr;
  if (Obj == *r.Ref) {
    *r.Ref = r.Startup;
    // The saved document is in use again, so the next script replacement must save afresh. With A
    // saved and B current, the end of B gives A; if A ended earlier, the end of B gives null.
    r.Replaced = false;
  }
}

// Describes the record types first, then methods, event types, classes, properties and variables.
// The long runs of member pointers take their script signature from the C++ declaration, so
// changing a parameter there changes what existing scripts have to pass.
TBindingCounts RegisterKelmDocs_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);
  Reg.RegisterRecordType<TFRect>("__TFRect__Wrapper");
  TScriptRecordType& edge = Reg.RegisterRecordType<TEdgeRec>("__TEdgeRec__Wrapper");
  // Guards against a second registration appending the same fields again, since both Field and the
  // direct push below add to the end of the list.
  if (edge.Fields.empty()) {
    edge.Field("Id", &TEdgeRec::Id, Reg)
        .Field("Group", &TEdgeRec::Group, Reg)
        .Field("Code", &TEdgeRec::Code, Reg)
        .Field("EdgeX", &TEdgeRec::EdgeX, Reg)
        .Field("EdgeY", &TEdgeRec::EdgeY, Reg)
        .Field("Enabled", &TEdgeRec::Enabled, Reg)
        .Field("MirrorX", &TEdgeRec::MirrorX, Reg)
        .Field("MirrorY", &TEdgeRec::MirrorY, Reg);
    // The edge picture belongs to the machine definition: a script reads
    // it, and may only clear it or give back the one the record holds.
    TScriptRegistry* r = &Reg;
    // Pushed by hand because this field needs a setter with a check. It stands between MirrorY and
    // Visible, which is why the chain of Field calls is split in two: the list keeps the order
    // written here.
    edge.Fields.push_back(TScriptRecordField{
        "Kontur",
        [r](const void* d) { return r->WrapObject(static_cast<const TEdgeRec*>(d)->Kontur); },
        [r](void* d, const TScriptValue& v) {
          auto* rec = static_cast<TEdgeRec*>(d);
          TKontur* k = r->UnwrapObject<TKontur>(v);
          // The comparison is with the picture held at this moment. A record holding K accepts K
          // or nil; once nil has been written, K is refused too, because the field no longer
          // matches it.
          if (k && k != rec->Kontur)
            throw EScriptError("Kontur of a stop record takes only nil or its own picture", 0,
                               0, "EInvalidCast");
          rec->Kontur = k;
        }});
    edge.Field("Visible", &TEdgeRec::Visible, Reg)
        .Field("Mode", &TEdgeRec::Mode, Reg)
        .Field("StandardZOffset", &TEdgeRec::StandardZOffset, Reg);
  }

  // Global routines.
  b.Routine("DrawItemToDispList",
            +[](TItemBase* item, TDispList& list) { DrawItemToDispList(item, list); });
  // Bound without a scope argument, in contrast to the geometry routines, which pass kScopeAll.
  // The target is a reference parameter, so the routine itself has no branch for a missing world.
  b.Routine("DrawItemToRealWorld",
            +[](TItemBase* item, TRealWorld& world) { DrawItemToRealWorld(item, world); });

  // TAnschlag.
  b.Constructor("TAnschlag", "Create",
                +[](const TEdgeRec& e) { return std::make_unique<TAnschlag>(e); });
  b.Method("TAnschlag", "MakeRect", &TAnschlag::MakeRect);

  // TKelmDoc.
  b.Method("TKelmDoc", "DoLayersChanged", &TKelmDoc::DoLayersChanged);
  // These entries go straight to the member functions, with no check or conversion of their own in
  // this file. Where a script must be held back or an argument adapted, a lambda takes the place
  // of the member pointer.
  b.Method("TKelmDoc", "ReloadMachineData", &TKelmDoc::ReloadMachineData);
  b.Method("TKelmDoc", "NotifyNCInvalid", &TKelmDoc::NotifyNCInvalid);
  b.Method("TKelmDoc", "GenerateProgram", &TKelmDoc::GenerateProgram);
  b.Method("TKelmDoc", "DrawTraversen", &TKelmDoc::DrawTraversen);
  b.Method("TKelmDoc", "SortTraversen", &TKelmDoc::SortTraversen);
  b.Method("TKelmDoc", "UpdateParams", &TKelmDoc::UpdateParams);
  b.Method("TKelmDoc", "BeginUpdate", &TKelmDoc::BeginUpdate);
  b.Method("TKelmDoc", "EndUpdate", &TKelmDoc::EndUpdate);
  b.Method("TKelmDoc", "RecalcDisplay", &TKelmDoc::RecalcDisplay);
  b.Method("TKelmDoc", "DisplayChanged", &TKelmDoc::DisplayChanged);
  b.Method("TKelmDoc", "PanelChanged", &TKelmDoc::PanelChanged);
  b.Method("TKelmDoc", "StructureChanged", &TKelmDoc::StructureChanged);
  b.Method("TKelmDoc", "AktItemChanged", &TKelmDoc::AktItemChanged);
  b.Method("TKelmDoc", "EdItemChanged", &TKelmDoc::EdItemChanged);
  b.Method("TKelmDoc", "NCCodeChanged", &TKelmDoc::NCCodeChanged);
  b.Method("TKelmDoc", "ClearErrors", &TKelmDoc::ClearErrors);
  b.Method("TKelmDoc", "RedrawPlatte", &TKelmDoc::RedrawPlatte);
  b.Method("TKelmDoc", "ClearData", &TKelmDoc::ClearData);
  b.Method("TKelmDoc", "ClearParams", &TKelmDoc::ClearParams);
  b.Method("TKelmDoc", "EditAktItem", &TKelmDoc::EditAktItem);
  b.Method("TKelmDoc", "PostEdItem", &TKelmDoc::PostEdItem);
  b.Method("TKelmDoc", "CancelEdItem", &TKelmDoc::CancelEdItem);
  b.Method("TKelmDoc", "CloneEdItem", &TKelmDoc::CloneEdItem);
  b.Method("TKelmDoc", "DeleteSelected", &TKelmDoc::DeleteSelected);
  b.Method("TKelmDoc", "Gruppieren", &TKelmDoc::Gruppieren);
  b.Method("TKelmDoc", "GruppeAufloesen", &TKelmDoc::GruppeAufloesen);
  b.Method("TKelmDoc", "TurnOrigin", &TKelmDoc::TurnOrigin);
  b.Method("TKelmDoc", "ReverseItem", &TKelmDoc::ReverseItem);
  b.Method("TKelmDoc", "Undo", &TKelmDoc::Undo);
  b.Method("TKelmDoc", "UndoReset", &TKelmDoc::UndoReset);
  b.Method("TKelmDoc", "UndoStart", &TKelmDoc::UndoStart);
  b.Method("TKelmDoc", "UndoEnd", &TKelmDoc::UndoEnd);
  b.Method("TKelmDoc", "UndoChanged", &TKelmDoc::UndoChanged);
  // Creation and destruction rebuild or free the document's parts under a
  // live document and editor: they stay registered and refuse.
  b.Method("TKelmDoc", "KelmDocCreate",
           +[](TKelmDoc*, TPersistent*) { StepRefused("KelmDocCreate"); });
  // Keeps the sender parameter of the real step, so that a script written for it gets the explicit
  // refusal and not a complaint about its arguments.
  b.Method("TKelmDoc", "KelmDocDestroy",
           +[](TKelmDoc*, TPersistent*) { StepRefused("KelmDocDestroy"); });
  // Scripts pass a sender, as for an event handler, but the document's method is called with none,
  // so the argument is dropped.
  b.Method("TKelmDoc", "RealWorldChanged",
           +[](TKelmDoc* d, TPersistent* /*Sender*/) { d->RealWorldChanged(); });
  b.Method("TKelmDoc", "SelectedCountChanged", &TKelmDoc::SelectedCountChanged);
  b.Method("TKelmDoc", "UnSelectItem", &TKelmDoc::UnSelectItem);
  b.Method("TKelmDoc", "SelectItem", &TKelmDoc::SelectItem);
  b.Method("TKelmDoc", "DrawItemToDispList", &TKelmDoc::DrawItemToDispList);
  b.Method("TKelmDoc", "DrawItemToRealWorld", &TKelmDoc::DrawItemToRealWorld);
  b.Method("TKelmDoc", "DispDeleteItem", &TKelmDoc::DispDeleteItem);
  // The document takes the item over (the root, or the panel for a panel).
  b.Method("TKelmDoc", "AddItem", +[](TKelmDoc* d, TItemBase* item) {
    // Checked first, before ownership is looked at: the root taking itself in as a child would
    // close the tree into a loop. A null item passes this test and goes on to the document.
    if (item && item == d->ItemPlatte())
      throw EScriptError("The root item cannot be added to itself", 0, 0, "EInvalidOperation");
    // Asked before the item is handed over, while the answer still describes the script's side. An
    // item that the script does not own needs no release afterwards.
    const bool owned = item && ScriptOwns(WholeObject(item));
    d->AddItem(item);
    // Released only after AddItem has returned. If it throws, the script is still the owner and
    // the item is not left without one.
    if (owned) ScriptRelease(WholeObject(item));
  });
  b.Method("TKelmDoc", "UndoAdd", &TKelmDoc::UndoAdd);
  b.Method("TKelmDoc", "UndoDel", &TKelmDoc::UndoDel);
  b.Method("TKelmDoc", "UndoChg", &TKelmDoc::UndoChg);
  b.Method("TKelmDoc", "UndoStruct", &TKelmDoc::UndoStruct);
  b.Method("TKelmDoc", "AddParams", &TKelmDoc::AddParams);
  b.Method("TKelmDoc", "AddComment", &TKelmDoc::AddComment);
  b.Method("TKelmDoc", "MoveSelectedToLayer", &TKelmDoc::MoveSelectedToLayer);
  // Gives scripts a procedure: one type number goes in, and nothing comes back from the call.
  b.Method("TKelmDoc", "CreateItem",
           +[](TKelmDoc* d, Integer typeId) { d->CreateItem(typeId); });
  b.Method("TKelmDoc", "ChangePriority", &TKelmDoc::ChangePriority);
  b.Method("TKelmDoc", "TurnAround", &TKelmDoc::TurnAround);
  b.Method("TKelmDoc", "EnableSelected", &TKelmDoc::EnableSelected);
  b.Method("TKelmDoc", "SavePRMFile", &TKelmDoc::SavePRMFile);
  b.Method("TKelmDoc", "SaveEMFFile", &TKelmDoc::SaveEMFFile);
  b.Method("TKelmDoc", "LoadFromFile", &TKelmDoc::LoadFromFile);
  b.Method("TKelmDoc", "SaveToFile", &TKelmDoc::SaveToFile);
  b.Method("TKelmDoc", "SaveLDFFile", &TKelmDoc::SaveLDFFile);
  b.Method("TKelmDoc", "SaveDxfFile", &TKelmDoc::SaveDxfFile);
  b.Method("TKelmDoc", "CreateUserItem", &TKelmDoc::CreateUserItem);
  b.Method("TKelmDoc", "InsertFromFile", &TKelmDoc::InsertFromFile);
  b.Method("TKelmDoc", "LoadWDXFile", &TKelmDoc::LoadWDXFile);
  b.Method("TKelmDoc", "LoadLDFFile", &TKelmDoc::LoadLDFFile);
  b.Method("TKelmDoc", "LoadDXFFile", &TKelmDoc::LoadDXFFile);
  b.Method("TKelmDoc", "LoadPCDFile", &TKelmDoc::LoadPCDFile);
  b.Method("TKelmDoc", "LoadCNCFile", &TKelmDoc::LoadCNCFile);
  b.Method("TKelmDoc", "LoadCSVFile", &TKelmDoc::LoadCSVFile);
  b.Method("TKelmDoc", "LoadKLWFile", &TKelmDoc::LoadKLWFile);
  b.Method("TKelmDoc", "AddLayer", &TKelmDoc::AddLayer);
  b.Method("TKelmDoc", "Evaluate", &TKelmDoc::Evaluate);
  // The C++ function is static, so the document is accepted for the sake of the method form and
  // then ignored.
  b.Method("TKelmDoc", "CanPreview",
           +[](TKelmDoc*, const std::string& name) { return TKelmDoc::CanPreview(name); });
  b.Method("TKelmDoc", "ValidAnschlag", &TKelmDoc::ValidAnschlag);
  b.Method("TKelmDoc", "GetAsKontur", &TKelmDoc::GetAsKontur);
  // The console placement is no script class: nil gives the document its
  // own positioner.
  b.Method("TKelmDoc", "AddTraversen", +[](TKelmDoc* d, TScriptValue positioner) {
    // Only an object is refused. Other kinds of value, not just nil, fall through and have the
    // same effect as nil.
    if (positioner.Kind() == TScriptValueKind::Object)
      throw EScriptError("AddTraversen takes nil for the document's own console placement", 0,
                         0, "EInvalidCast");
    // The document's own positioner may be missing; in that case the call ends without placing
    // anything.
    if (TConsolePositioner* p = d->ConsolePositioner()) d->AddTraversen(p);
  });
  // Scripts have no canvas to give: nil draws nothing.
  b.Method("TKelmDoc", "Draw", +[](TKelmDoc*, TScriptValue canvas) {
    if (canvas.Kind() == TScriptValueKind::Object)
      throw EScriptError("Draw takes no canvas from a script", 0, 0, "EInvalidCast");
  });
  b.Method("TKelmDoc", "PickItem", &TKelmDoc::PickItem);
  b.Method("TKelmDoc", "EvalScripterGetUserVarID", &TKelmDoc::EvalScripterGetUserVarID);
  b.Method("TKelmDoc", "EvalScripterGetUserVar", &TKelmDoc::EvalScripterGetUserVar);
  b.Method("TKelmDoc", "EvalScripterSetUserVar", &TKelmDoc::EvalScripterSetUserVar);
  // The engine's error record: its description is the message; without a
  // record nothing happens.
  b.AddMethod(
      "TKelmDoc", "EvalScripterError", TCallKind::Method,
      [](TScriptCall& call) {
        // The indices follow the parameter list at the end of this entry: 1 is the error record, 2
        // and 3 are the integers, 4 is the flag. The object at 0 is not used.
        const TScriptValue& rec = call.Args[1];
        if (rec.Kind() != TScriptValueKind::Record) return;
        std::string msg;
        // A record without a Description field still reaches the document, with an empty message.
        if (const TScriptRecordField* f = rec.RecordRef()->Type()->FindField("Description"))
          msg = ScriptVarToStr(f->Get(rec.RecordRef()->Data()));
        TScriptRegistry& reg = *call.Registry;
        // The flag goes in and out. It is read into a local, which the document may change, and
        // then written back to its argument; parameter 4 is accordingly the one marked true in the
        // list below.
        bool handled = reg.FromScript<bool>(call.Args[4]);
        call.SelfAs<TKelmDoc>()->EvalScripterError(msg, reg.FromScript<Integer>(call.Args[2]),
                                                   reg.FromScript<Integer>(call.Args[3]),
                                                   handled);
        call.Args[4] = TScriptValue(handled);
      },
      {{TScriptType::Object, false},
       {TScriptType::Record, false},
       {TScriptType::Integer, false},
       {TScriptType::Integer, false},
       {TScriptType::Boolean, true}},
      TScriptType::Void);
  b.Method("TKelmDoc", "CalcOffset", &TKelmDoc::CalcOffset);

  // TVariables.AddVar: the name alone sets 0.
  b.AddMethod(
      "TVariables", "AddVar", TCallKind::RawArgs,
      [](TScriptCall& call) {
        // Called with raw arguments so that one or two can be accepted. For AddVar('x', 5),
        // Args[0] is 5 and Args[1] is 'x'; for AddVar('x') the name is in Args[0]. With any other
        // count nothing is added and the result stays unset.
        TScriptRegistry& reg = *call.Registry;
        auto* v = call.SelfAs<TVariables>();
        // The arguments arrive last first.
        if (call.ArgCount() == 1)
          call.Result = TScriptValue(v->AddVar(reg.FromScript<std::string>(call.Args[0]), 0));
        else if (call.ArgCount() == 2)
          call.Result = TScriptValue(v->AddVar(reg.FromScript<std::string>(call.Args[1]),
                                               reg.FromScript<Extended>(call.Args[0])));
      },
      {{TScriptType::String, false}, {TScriptType::Extended, false}}, TScriptType::Integer);

  // Describes the event shapes to scripts and has to agree with the thunks above: sender and flag
  // here, a sender with an object result for the generator item.
  b.EventType("TGenerationEvent", {{TScriptType::Object, false}, {TScriptType::Boolean, false}});
  b.EventType("TGetGeneratorItem", {{TScriptType::Object, false}}, TScriptType::Object);
  b.EventType("TKelmDocEvent", {{TScriptType::Object, false}, {TScriptType::Object, false}});

  TUnitBinder::Constructible<TAnschlag>(b.Class<TAnschlag>("TAnschlag"));
  // With the factory cleared, the class stays known for its methods and properties but cannot be
  // instantiated through it, in line with the refusal of KelmDocCreate.
  b.Class<TKelmDoc, TPersistent>("TKelmDoc").Factory = nullptr;
  TUnitBinder::Constructible<TVariables>(b.Class<TVariables, TStringList>("TVariables"));

  // TAnschlag.
  b.Property("TAnschlag", "PlatteCount", &TAnschlag::PlatteCount, &TAnschlag::SetPlatteCount);
  // The placement takes the new panel over and hands the old one to the
  // script.
  b.IndexedProperty(
      "TAnschlag", "Platte", &TAnschlag::Platte,
      +[](TAnschlag* a, Integer index, TPersistent* obj) {
        // The array grows to the index.
        CheckScriptCount("Platte index", index);
        // Putting back the panel that is already there returns nothing and takes nothing.
        // Otherwise the same object would be both the new panel and the old one handed out,
        // leaving it with two owners.
        if (obj && obj == a->Platte(index)) return std::unique_ptr<TPersistent>();
        // The return value is the displaced panel, whose ownership passes to the script side with
        // the unique_ptr.
        return a->SetPlatte(index, TakeFromScript(obj, "Platte"));
      });
  // The lambda returns by value, so what reaches the binder is a copy of the member and not a
  // reference into the placement. There is no setter.
  b.Property("TAnschlag", "Edge", +[](TAnschlag* a) { return a->Edge; });
  // MirrorX and the counters that follow are plain data members, so small lambdas serve as getter
  // and setter and no further action is tied to a write.
  b.Property(
      "TAnschlag", "MirrorX", +[](TAnschlag* a) { return a->MirrorX; },
      +[](TAnschlag* a, bool v) { a->MirrorX = v; });
  b.Property(
      "TAnschlag", "MirrorY", +[](TAnschlag* a) { return a->MirrorY; },
      +[](TAnschlag* a, bool v) { a->MirrorY = v; });
  b.Property(
      "TAnschlag", "Anzahl", +[](TAnschlag* a) { return a->Anzahl; },
      +[](TAnschlag* a, Integer v) { a->Anzahl = v; });
  b.Property(
      "TAnschlag", "AnzahlGut", +[](TAnschlag* a) { return a->AnzahlGut; },
      +[](TAnschlag* a, Integer v) { a->AnzahlGut = v; });
  b.Property(
      "TAnschlag", "AnzahlSchlecht", +[](TAnschlag* a) { return a->AnzahlSchlecht; },
      +[](TAnschlag* a, Integer v) { a->AnzahlSchlecht = v; });

  // TKelmDoc: the bound properties, then the published ones.
  b.IndexedProperty("TKelmDoc", "VarExpr", &TKelmDoc::VarExpr, &TKelmDoc::SetVarExpr);
  b.IndexedProperty("TKelmDoc", "Variable", &TKelmDoc::Variable, &TKelmDoc::SetVariable);
  b.Property("TKelmDoc", "Layers", &TKelmDoc::Layers);
  b.Property("TKelmDoc", "SelectedLayer", &TKelmDoc::SelectedLayer, &TKelmDoc::SetSelectedLayer);
  b.Property("TKelmDoc", "ShowSauger", &TKelmDoc::ShowSauger, &TKelmDoc::SetShowSauger);
  b.Property("TKelmDoc", "MaxVersion", &TKelmDoc::MaxVersion);

  ClosedEventProperty(b, "OnCalcScale", &TKelmDoc::OnCalcScale);
  // The thunk named in the angle brackets must be callable with the event's own parameters; a
  // mismatch fails to compile at the assignment inside EventProperty.
  EventProperty<TNotifyThunk>(b, "OnPanelChanged", &TKelmDoc::OnPanelChanged);
  EventProperty<TNotifyThunk>(b, "OnDisplayChanged", &TKelmDoc::OnDisplayChanged);
  EventProperty<TNotifyThunk>(b, "OnStructureChanged", &TKelmDoc::OnStructureChanged);
  EventProperty<TNotifyThunk>(b, "OnAktItemChanged", &TKelmDoc::OnAktItemChanged);
  EventProperty<TNotifyThunk>(b, "OnEdItemChanged", &TKelmDoc::OnEdItemChanged);
  EventProperty<TNotifyThunk>(b, "OnNCCodeChanged", &TKelmDoc::OnNCCodeChanged);
  // Needs its own thunk because the sender has the type TSelectList, not the general TPersistent.
  EventProperty<TSelectedCountThunk>(b, "OnSelectedCountChanged",
                                     &TKelmDoc::OnSelectedCountChanged);
  // Gives out the address of an object the document holds, as do DispList, SelectList, UndoList
  // and RealWorld below. The script does not become its owner, and the pointer is good only while
  // the document lives.
  b.Property("TKelmDoc", "Globals", +[](TKelmDoc* d) { return &d->Globals(); });
  b.Property(
      "TKelmDoc", "Functions", +[](TKelmDoc* d) { return const_cast<TStringList*>(&d->Functions()); },
      +[](TKelmDoc* d, TStringList& lines) { d->SetFunctions(lines); });
  // The document takes a new root over; the old tree is freed.
  b.Property("TKelmDoc", "ItemPlatte", &TKelmDoc::ItemPlatte,
             +[](TKelmDoc* d, TItemPlatte* root) {
               // The checks run before ownership moves, so a refused root stays with the script.
               // Assigning the current root must end early, since the setter frees the old tree,
               // and that would be the very one being assigned.
               if (!root) bind::NilObjectError();
               if (root == d->ItemPlatte()) return;
               d->SetItemPlatte(TakeFromScript(root, "ItemPlatte"));
             });
  b.Property("TKelmDoc", "DispList", +[](TKelmDoc* d) { return &d->DispList(); });
  b.Property("TKelmDoc", "SelectList", +[](TKelmDoc* d) { return &d->SelectList(); });
  b.Property("TKelmDoc", "UndoList", +[](TKelmDoc* d) { return &d->UndoList(); });
  b.Property("TKelmDoc", "LastNcTextName", &TKelmDoc::LastNcTextName,
             &TKelmDoc::SetLastNcTextName);
  b.Property("TKelmDoc", "NCFileName", &TKelmDoc::NCFileName, &TKelmDoc::SetNCFileName);
  b.Property("TKelmDoc", "AktFile", &TKelmDoc::AktFile, &TKelmDoc::SetAktFile);
  b.Property("TKelmDoc", "AutoGenerate", &TKelmDoc::AutoGenerate, &TKelmDoc::SetAutoGenerate);
  b.Property("TKelmDoc", "NcInvalid", &TKelmDoc::NcInvalid, &TKelmDoc::SetNcInvalid);
  b.Property("TKelmDoc", "Modified", &TKelmDoc::Modified, &TKelmDoc::SetModified);
  b.Property("TKelmDoc", "AddBatch", &TKelmDoc::AddBatch, &TKelmDoc::SetAddBatch);
  b.Property("TKelmDoc", "AktItem", &TKelmDoc::AktItem, &TKelmDoc::SetAktItem);
  b.Property("TKelmDoc", "EdItem", &TKelmDoc::EdItem, &TKelmDoc::SetEdItem);
  b.Property("TKelmDoc", "RealWorld", +[](TKelmDoc* d) { return &d->RealWorld(); });
  b.Property(
      "TKelmDoc", "PickMode", +[](TKelmDoc* d) { return d->PickMode; },
      +[](TKelmDoc* d, Integer v) { d->PickMode = v; });
  b.Property("TKelmDoc", "LastDisp", +[](TKelmDoc* d) { return d->LastDisp; });
  b.Property("TKelmDoc", "Anschlag", &TKelmDoc::Anschlag, &TKelmDoc::SetAnschlag);
  b.Property("TKelmDoc", "PosUseIt", &TKelmDoc::PosUseIt, &TKelmDoc::SetPosUseIt);
  b.Property("TKelmDoc", "PosRotate", &TKelmDoc::PosRotate, &TKelmDoc::SetPosRotate);
  b.Property("TKelmDoc", "PosMirrorX", &TKelmDoc::PosMirrorX, &TKelmDoc::SetPosMirrorX);
  b.Property("TKelmDoc", "PosMirrorY", &TKelmDoc::PosMirrorY, &TKelmDoc::SetPosMirrorY);
  EventProperty<TNotifyThunk>(b, "OnUndoChanged", &TKelmDoc::OnUndoChanged);
  b.Property("TKelmDoc", "DoDrawOrigin", &TKelmDoc::DoDrawOrigin, &TKelmDoc::SetDoDrawOrigin);
  b.Property("TKelmDoc", "NeededFields", &TKelmDoc::NeededFields, &TKelmDoc::SetNeededFields);
  b.Property("TKelmDoc", "UseUndo", &TKelmDoc::UseUndo, &TKelmDoc::SetUseUndo);
  // Reading yields the document's own object, while assigning goes through the setter; the same
  // split applies to SaugerPosProg.
  b.Property(
      "TKelmDoc", "SaugerPositionen", +[](TKelmDoc* d) { return &d->SaugerPositionen(); },
      &TKelmDoc::SetSaugerPositionen);
  b.Property(
      "TKelmDoc", "SaugerPosProg", +[](TKelmDoc* d) { return &d->SaugerPosProg(); },
      &TKelmDoc::SetSaugerPosProg);
  b.Property("TKelmDoc", "HasErrors", &TKelmDoc::HasErrors);
  EventProperty<TGenerationThunk>(b, "OnNotifyGeneration", &TKelmDoc::OnNotifyGeneration);
  b.Property("TKelmDoc", "CanCopyToNc", &TKelmDoc::CanCopyToNc, &TKelmDoc::SetCanCopyToNc);
  EventProperty<TGetGeneratorItemThunk>(b, "OnGetGeneratorItem", &TKelmDoc::OnGetGeneratorItem);
  b.Property("TKelmDoc", "Generating", &TKelmDoc::Generating);
  b.Property("TKelmDoc", "ShowTraverse", &TKelmDoc::ShowTraverse, &TKelmDoc::SetShowTraverse);
  b.Property("TKelmDoc", "TraversenPositionen",
             +[](TKelmDoc* d) { return &d->TraversenPositionen(); });
  b.Property("TKelmDoc", "ShowSaugerPos", &TKelmDoc::ShowSaugerPos, &TKelmDoc::SetShowSaugerPos);
  b.Property("TKelmDoc", "DoDrawAnschlag", &TKelmDoc::DoDrawAnschlag,
             &TKelmDoc::SetDoDrawAnschlag);
  // The document takes a new panel item over.
  b.Property("TKelmDoc", "ItemPanel", &TKelmDoc::ItemPanel,
             +[](TKelmDoc* d, TItemPanel* panel) {
               if (!panel) bind::NilObjectError();
               if (panel == d->ItemPanel()) return;
               // A panel needs a root to hang under. This is tested before TakeFromScript, so that
               // on refusal the script still owns its panel.
               if (!d->ItemPlatte())
                 throw EScriptError("ItemPanel needs a root item", 0, 0, "EInvalidOperation");
               d->SetItemPanel(TakeFromScript(panel, "ItemPanel"));
             });
  b.Property("TKelmDoc", "Params", &TKelmDoc::Params);
  // The machine is no script object: an opaque value.
  b.Property("TKelmDoc", "Machine",
             +[](TKelmDoc* d) { return PointerToScript(static_cast<void*>(d->Machine())); });
  b.Property("TKelmDoc", "PosEdgeX", &TKelmDoc::PosEdgeX, &TKelmDoc::SetPosEdgeX);
  b.Property("TKelmDoc", "PosEdgeY", &TKelmDoc::PosEdgeY, &TKelmDoc::SetPosEdgeY);
  b.Property("TKelmDoc", "PosEdgeZ", &TKelmDoc::PosEdgeZ, &TKelmDoc::SetPosEdgeZ);
  b.Property("TKelmDoc", "UseDefOfsZ", &TKelmDoc::UseDefOfsZ, &TKelmDoc::SetUseDefOfsZ);

  // TVariables.
  b.IndexedProperty("TVariables", "Value", &TVariables::Value, &TVariables::SetValue);
  b.IndexedProperty("TVariables", "VarValue", &TVariables::VarValue, &TVariables::SetVarValue);

  // Both lambdas keep a reference to Reg, so the variable must not be used after that registry is
  // gone. They read the document anew at each access, which lets a script see a document that the
  // host has changed since registration.
  b.AddVariable(
      "KelmDoc", [&Reg] { return ReadKelmDoc(Reg); },
      [&Reg](const TScriptValue& v) { WriteKelmDoc(Reg, v); });
  b.OwningVariable("KnownUnits", KnownUnits);
  return b.Counts();
}

}  // namespace kl

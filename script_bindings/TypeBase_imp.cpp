/*
 * Gives scripts the base layer: display objects and lists, items, item lists, selection, streaming
 * and undo, together with helpers that other binding units use. A locked table maps script classes
 * to their item class operations; class methods such as GetItemName look up the class they are
 * called on and fall back to its ancestors. Host functions that fill an output argument are
 * wrapped so that scripts get a result instead. Items handed to a list are released from the
 * script once they have a parent list, and undo records are taken over before they are pushed.
 */
#include "script_bindings/TypeBase_imp.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"

namespace kl {

namespace {

// Operations for item classes, keyed by the address of the script class. A class must therefore
// keep its address as long as its entry is in use; two classes of equal name stay separate
// entries.
struct TOpsTable {
  // Held for each access to Ops, reading as well as writing.
  std::mutex Lock;
  // An unordered_map leaves its elements in place when it grows, which lets FindItemClassOps
  // return a pointer to an entry.
  std::unordered_map<const TScriptClass*, TItemClassOps> Ops;
};

// The table is a local static, built on the first call. Registration can thus run during the
// start-up of another unit without depending on the order in which globals are initialised.
TOpsTable& OpsTable() {
  static TOpsTable t;
  return t;
}

// The class operations of the class a class method is called on.
const TItemClassOps& OpsOf(const TScriptCall& Call) {
  // The lookup includes ancestors, so a class without operations of its own answers with those of
  // its nearest registered parent.
  const TItemClassOps* ops = FindItemClassOps(Call.Class);
  // Call.Class may be null. The lookup then finds nothing, and the message shows "?" where the
  // class name would stand.
  if (!ops)
    throw EScriptError("Class " + (Call.Class ? Call.Class->Name : std::string("?")) +
                           " is no item class",
                       0, 0, "EInvalidCast");
  // A reference into the shared table, not a copy.
  return *ops;
}

// The tree node of the editor is no script object: scripts see it as an
// opaque value and may only clear it or give back the one the item holds.
TScriptValue TreeNodeOf(TItemBase* Item) { return PointerToScript(Item->TreeNode()); }
// Setter behind the TreeNode property. It accepts nil, which clears the node, or the pointer
// TreeNodeOf returned for this same item.
void SetTreeNodeFrom(TItemBase* Item, const TScriptValue& V) {
  void* p = PointerFromScript(V);
  // The address is compared before it is cast, so a pointer from elsewhere is never treated as a
  // node. An item without a node accepts nothing but nil.
  if (p && p != Item->TreeNode())
    throw EScriptError("TreeNode takes only nil or the item's own node", 0, 0, "EInvalidCast");
  // At this point p is null or equal to the item's own node, which is what makes the cast from an
  // untyped pointer valid.
  Item->SetTreeNode(static_cast<TItemTreeNode*>(p));
}

// A record handed to an undo list passes to the list.
void PushUndo(TUndoList* List, TUndoBase* Record) {
  // Refused first, so that neither TakeFromScript nor the list sees a null record.
  if (!Record) bind::NilObjectError();
  // The script gives up the record and the list receives it within one statement. "Push" names the
  // operation, just as the panel setter passes "Panel".
  List->Push(TakeFromScript(Record, "Push"));
}

}  // namespace

// Stores a copy of Ops for the class. A second call for the same class replaces the earlier entry
// and adds no other.
void SetItemClassOps(const TScriptClass& Class, const TItemClassOps& Ops) {
  std::lock_guard<std::mutex> g(OpsTable().Lock);
  OpsTable().Ops[&Class] = Ops;
}

// Finds the operations for a class by walking from the class itself towards the root. A null class
// skips the loop and gives null.
const TItemClassOps* FindItemClassOps(const TScriptClass* Class) {
  std::lock_guard<std::mutex> g(OpsTable().Lock);
  // The nearest entry wins. If TItemKontur had none but TItemGruppe did, a query for TItemKontur
  // would return the entry of TItemGruppe and never look at TItemBase.
  for (const TScriptClass* c = Class; c; c = c->Parent) {
    auto it = OpsTable().Ops.find(c);
    // The pointer is used after the lock is released. It stays valid because entries are never
    // erased here and do not move when others are inserted.
    if (it != OpsTable().Ops.end()) return &it->second;
  }
  return nullptr;
}

// Upper bound for counts that come from scripts. It returns N, so a check can be wrapped around an
// argument in place.
Integer CheckScriptCount(const std::string& What, Integer N) {
  // The limit itself is still accepted. Negative values pass unchanged, so a caller that cannot
  // use them needs its own test.
  if (N > kMaxScriptCount)
    throw EScriptError(What + " " + std::to_string(N) + " exceeds " +
                           std::to_string(kMaxScriptCount),
                       0, 0, "ERangeError");
  return N;
}

// Call this after the host function that may have taken the item. The parent list is the evidence:
// if it is set, the script lets go of the object; if the host turned the item down, the script
// keeps it. Null is accepted and does nothing.
void ReleaseIfPlaced(const TItemBase* Item) {
  if (Item && Item->ParentList()) ScriptRelease(WholeObject(Item));
}

namespace bind {

// Turns a script argument into a draw target for the bound Draw and similar methods. The result is
// built in the slot s from one of three host types, chosen by the script class of the object.
void Conv<const TDrawTarget&>::Load(S& s, const TScriptValue& v, TScriptRegistry& r) {
  // A value that is no object abandons the call through TSkipCall and not through a script error.
  if (v.Kind() != TScriptValueKind::Object) throw TSkipCall{};
  const TScriptClass* cls = v.ObjectHandle()->Class();
  // Tests against the class registered for a C++ type, descendants included. A type not registered
  // in r gives null and counts as no match, so InheritsFrom is not asked about a null class.
  auto is = [&](const std::type_info& t) {
    const TScriptClass* c = r.ClassOfType(t);
    return c && cls->InheritsFrom(c);
  };
  // Each branch unwraps to the type it has just tested, and that static type selects how the
  // target is constructed. An object of another class reaches the error, which names its class.
  if (is(typeid(TKontur)))
    s.emplace(*r.UnwrapObject<TKontur>(v));
  else if (is(typeid(TRealWorld)))
    s.emplace(*r.UnwrapObject<TRealWorld>(v));
  else if (is(typeid(TDispList)))
    s.emplace(*r.UnwrapObject<TDispList>(v));
  else
    throw EScriptError("An object of class " + cls->Name +
                           " is no contour, viewport or display list to draw on",
                       0, 0, "EInvalidCast");
}

}  // namespace bind

// Registers the base layer in one run and returns the binder's counts. Methods come before the
// Class calls and refer to classes by name; within the class section a parent stands ahead of its
// children.
TBindingCounts RegisterTypeBase_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  VektorRecordType(Reg);

  // Global routines.
  b.AddRoutine(
      "ItemCompare",
      [](TScriptCall& call) {
        // Only the addresses are compared; nothing is read through them.
        const auto* a = static_cast<const TItemBase*>(PointerFromScript(call.Args[0]));
        // Both parameters are declared as Any, so the values arrive unconverted and are reduced to
        // addresses here by hand.
        const auto* c = static_cast<const TItemBase*>(PointerFromScript(call.Args[1]));
        call.Result = TScriptValue(ItemCompare(a, c));
      },
      {{TScriptType::Any, false}, {TScriptType::Any, false}}, TScriptType::Integer);
  // The list walk's step: the delta travels as the data argument.
  b.Routine("ItemChangePriority", +[](TScriptValue /*Container*/, TItemBase* Node, Integer Delta) {
    // The container argument is ignored, and the step reports true whatever the change of priority
    // did.
    ItemChangePriority(Node, Delta);
    return true;
  });
  b.Routine("GetMirPos", &GetMirPos);
  // The four routines from GetMirDirX to TurnSide are bound with kScopeAll; the other routines in
  // this block use the default scope.
  b.Routine("GetMirDirX", &GetMirDirX, kScopeAll);
  b.Routine("GetMirDirY", &GetMirDirY, kScopeAll);
  b.Routine("GetMirSide", &GetMirSide, kScopeAll);
  b.Routine("TurnSide", &TurnSide, kScopeAll);
  b.Routine("GetReferenz", &GetReferenz);
  b.Routine("SetEdgeRef", &SetEdgeRef);
  b.Routine("TurnPoint", &TurnPoint);
  b.Routine("TurnCorrect", &TurnCorrect);
  b.Routine("WriteItemBase", &WriteItemBase);
  b.Routine("ReadItemBase", &ReadItemBase);
  b.Routine("CloneItem", &CloneItem);
  b.Routine("FindItemById", &FindItemById);

  // TDispBase.
  b.SlotConstructor<TDispBase, Integer, TColor, TColor>(
      "TDispBase", "Create", +[](TDispBase* d, Integer kennung, TColor color, TColor fill) {
        // A slot constructor works on an object that already exists: the lambda receives d and
        // fills three fields. Side and the other fields keep their initial values.
        d->Kennung = kennung;
        d->Color = color;
        d->FillColor = fill;
      });
  b.Method("TDispBase", "GetColor", &TDispBase::GetColor);
  b.Method("TDispBase", "GetDisabled", &TDispBase::GetDisabled);
  b.Method("TDispBase", "GetSelected", &TDispBase::GetSelected);
  b.Method("TDispBase", "GetError", &TDispBase::GetError);
  b.Method("TDispBase", "SetBrush", &TDispBase::SetBrush);
  b.Method("TDispBase", "SetSelected", &TDispBase::SetSelected);
  b.Method("TDispBase", "CheckPosition", &TDispBase::CheckPosition);
  b.Method("TDispBase", "Draw", &TDispBase::Draw);
  b.Method("TDispBase", "Print", &TDispBase::Print);
  b.Method("TDispBase", "GetCenter", &TDispBase::GetCenter);
  b.Method("TDispBase", "GetEndPoint", &TDispBase::GetEndPoint);
  b.Method("TDispBase", "GetDistance", &TDispBase::GetDistance);
  b.Method("TDispBase", "GetTangentenWinkel", &TDispBase::GetTangentenWinkel);
  // The host writes the point into an output argument; the lambda turns it into the script's
  // result. Anything GetIntersect itself returns is not passed on, so a script sees the point
  // alone.
  b.Method("TDispBase", "GetIntersect", +[](TDispBase* d, TDispBase* other) {
    TVektor p;
    d->GetIntersect(other, p);
    return p;
  });
  // Same conversion as for GetIntersect, from output argument to result. Argument and result are
  // separate variables, so the script's own point is not overwritten.
  b.Method("TDispBase", "GetLot", +[](TDispBase* d, const TVektor& p) {
    TVektor r;
    d->GetLot(p, r);
    return r;
  });
  b.Method("TDispBase", "GetTangent", +[](TDispBase* d, const TVektor& p) {
    TVektor r;
    d->GetTangent(p, r);
    return r;
  });
  b.Method("TDispBase", "PickDisp", &TDispBase::PickDisp);

  // TDispList.
  b.Constructor("TDispList", "Create", +[] { return std::make_unique<TDispList>(); });
  b.Method("TDispList", "DeleteItem", &TDispList::DeleteItem);
  b.Method("TDispList", "NotifyItem", &TDispList::NotifyItem);
  b.Method("TDispList", "SelectItem", &TDispList::SelectItem);
  b.Method("TDispList", "Draw", &TDispList::Draw);
  b.Method("TDispList", "SelectAll", &TDispList::SelectAll);
  // The lambda fixes the script signature at point and distance. A bare member pointer could
  // neither choose between overloads nor supply default arguments.
  b.Method("TDispList", "PickOne", +[](TDispList* l, const TVektor& p, Extended distance) {
    return l->PickOne(p, distance);
  });

  // TItemBase: the class operations answer for the class they are called on.
  b.AddMethod("TItemBase", "EditLanguage", TCallKind::ClassMethod,
              [](TScriptCall& call) { OpsOf(call); }, {}, TScriptType::Void);
  // A class method has no object to ask, so the name comes from the operations table. A class
  // without any entry, its ancestors included, raises EInvalidCast in OpsOf.
  b.AddMethod(
      "TItemBase", "GetItemName", TCallKind::ClassMethod,
      [](TScriptCall& call) { call.Result = TScriptValue(OpsOf(call).GetItemName()); }, {},
      TScriptType::String);
  b.AddMethod(
      "TItemBase", "GetItemId", TCallKind::ClassMethod,
      [](TScriptCall& call) { call.Result = TScriptValue(OpsOf(call).GetItemId()); }, {},
      TScriptType::Integer);
  b.AddMethod(
      "TItemBase", "GetItemCaption", TCallKind::ClassMethod,
      [](TScriptCall& call) {
        // AddMethod hands over the raw call, so the argument is converted by hand. This happens
        // before OpsOf, and an unusable argument is therefore reported ahead of an unsuitable
        // class.
        const Integer id = call.Registry->FromScript<Integer>(call.Args[0]);
        call.Result = TScriptValue(OpsOf(call).GetItemCaption(id));
      },
      {{TScriptType::Integer, false}}, TScriptType::String);
  // These bindings are member pointers to TItemBase. Where such a method is virtual, the call
  // still reaches the override of the actual item, so derived classes need no binding of their own
  // for it.
  b.Method("TItemBase", "GetAktEdgeNr", &TItemBase::GetAktEdgeNr);
  b.Method("TItemBase", "GetPosEdgeX", &TItemBase::GetPosEdgeX);
  b.Method("TItemBase", "GetPosEdgeY", &TItemBase::GetPosEdgeY);
  b.Method("TItemBase", "GetPosEdgeZ", &TItemBase::GetPosEdgeZ);
  b.Method("TItemBase", "GetFormId", &TItemBase::GetFormId);
  b.Method("TItemBase", "GetSubItemError", &TItemBase::GetSubItemError);
  b.Method("TItemBase", "GetAktPositionX", &TItemBase::GetAktPositionX);
  b.Method("TItemBase", "GetAktPositionY", &TItemBase::GetAktPositionY);
  b.Method("TItemBase", "GetAktPositionZ", &TItemBase::GetAktPositionZ);
  b.Method("TItemBase", "GetDX", &TItemBase::GetDX);
  b.Method("TItemBase", "GetDY", &TItemBase::GetDY);
  b.Method("TItemBase", "GetDZ", &TItemBase::GetDZ);
  b.Method("TItemBase", "GetPanelDX", &TItemBase::GetPanelDX);
  b.Method("TItemBase", "GetPanelDY", &TItemBase::GetPanelDY);
  b.Method("TItemBase", "GetPanelDZ", &TItemBase::GetPanelDZ);
  b.Method("TItemBase", "GetPanelX0", &TItemBase::GetPanelX0);
  b.Method("TItemBase", "GetPanelY0", &TItemBase::GetPanelY0);
  b.Method("TItemBase", "GetPanelZ0", &TItemBase::GetPanelZ0);
  b.Method("TItemBase", "GetX0", &TItemBase::GetX0);
  b.Method("TItemBase", "GetY0", &TItemBase::GetY0);
  b.Method("TItemBase", "GetZ0", &TItemBase::GetZ0);
  // Bound as a method here and again as the property AktPosition, each with its own wrapper around
  // the output argument; a change to one has to be made in the other.
  b.Method("TItemBase", "GetAktPosition", +[](TItemBase* o) {
    TVektor v;
    o->GetAktPosition(v);
    return v;
  });
  b.Method("TItemBase", "GetPanelOrigin", +[](TItemBase* o) {
    TVektor v;
    o->GetPanelOrigin(v);
    return v;
  });
  b.Method("TItemBase", "GetPEnd", &TItemBase::GetPEnd);
  b.Method("TItemBase", "GetPosition", &TItemBase::GetPosition);
  b.Method("TItemBase", "GetPStart", &TItemBase::GetPStart);
  b.Method("TItemBase", "GetInfo", &TItemBase::GetInfo);
  b.Method("TItemBase", "GetInfoPriority", &TItemBase::GetInfoPriority);
  b.Method("TItemBase", "GetShowSaugerPos", &TItemBase::GetShowSaugerPos);
  b.Method("TItemBase", "GetShowTraverse", &TItemBase::GetShowTraverse);
  b.Method("TItemBase", "LayerChanged", &TItemBase::LayerChanged);
  b.Method("TItemBase", "Invalidate", &TItemBase::Invalidate);
  b.Method("TItemBase", "Notify", &TItemBase::Notify);
  b.Method("TItemBase", "RemoveIt", &TItemBase::RemoveIt);
  b.Method("TItemBase", "RestoreParams", &TItemBase::RestoreParams);
  b.Method("TItemBase", "SaveParams", &TItemBase::SaveParams);
  b.Method("TItemBase", "Swap", &TItemBase::Swap);
  b.Method("TItemBase", "ClearErrors", &TItemBase::ClearErrors);
  b.Method("TItemBase", "LoadFromIniPrim", &TItemBase::LoadFromIniPrim);
  b.Method("TItemBase", "SaveToIniPrim", &TItemBase::SaveToIniPrim);
  b.Method("TItemBase", "SetInfo", &TItemBase::SetInfo);
  // Scripts supply the section alone; the wrapper keeps further details of the host signature out
  // of the binding. SaveToIni is bound the same way.
  b.Method("TItemBase", "LoadFromIni",
           +[](TItemBase* o, const std::string& section) { o->LoadFromIni(section); });
  b.Method("TItemBase", "SaveToIni",
           +[](TItemBase* o, const std::string& section) { o->SaveToIni(section); });
  b.Method("TItemBase", "ParentChanges", &TItemBase::ParentChanges);
  b.Method("TItemBase", "SetSelected", &TItemBase::SetSelected);
  b.Method("TItemBase", "SetAktPosition", &TItemBase::SetAktPosition);
  b.Method("TItemBase", "SetAktPositionX", &TItemBase::SetAktPositionX);
  b.Method("TItemBase", "SetAktPositionY", &TItemBase::SetAktPositionY);
  b.Method("TItemBase", "SetAktPositionZ", &TItemBase::SetAktPositionZ);
  b.Method("TItemBase", "SetLayer", &TItemBase::SetLayer);
  b.Method("TItemBase", "SetPosEdgeX", &TItemBase::SetPosEdgeX);
  b.Method("TItemBase", "SetPosEdgeY", &TItemBase::SetPosEdgeY);
  b.Method("TItemBase", "SetPosEdgeZ", &TItemBase::SetPosEdgeZ);
  b.Method("TItemBase", "SetPriority", &TItemBase::SetPriority);
  b.Method("TItemBase", "SetSide", &TItemBase::SetSide);
  b.Method("TItemBase", "ChgPriority", &TItemBase::ChgPriority);
  b.Method("TItemBase", "TurnAround", &TItemBase::TurnAround);
  b.Method("TItemBase", "FindMaxVersion", &TItemBase::FindMaxVersion);
  b.Method("TItemBase", "AddSaugerPos", &TItemBase::AddSaugerPos);
  b.Method("TItemBase", "AddTraversenPos", &TItemBase::AddTraversenPos);
  b.Method("TItemBase", "AcceptsLayer", &TItemBase::AcceptsLayer);
  b.Method("TItemBase", "IsVisibleOnLayer", &TItemBase::IsVisibleOnLayer);
  b.Method("TItemBase", "CanSnapIn", &TItemBase::CanSnapIn);
  b.Method("TItemBase", "ChgRefPos", &TItemBase::ChgRefPos);
  b.Method("TItemBase", "GetRefPos", &TItemBase::GetRefPos);
  b.Method("TItemBase", "GetRefPosX", &TItemBase::GetRefPosX);
  b.Method("TItemBase", "GetRefPosY", &TItemBase::GetRefPosY);
  b.Method("TItemBase", "GetRefPosZ", &TItemBase::GetRefPosZ);
  // Inverse and forward transformation share one shape: p goes in, a fresh r is filled and
  // returned. The host's output argument never touches the script's variable.
  b.Method("TItemBase", "DoInversTransformation", +[](TItemBase* o, const TVektor& p) {
    TVektor r;
    o->DoInversTransformation(p, r);
    return r;
  });
  b.Method("TItemBase", "DoTransformation", +[](TItemBase* o, const TVektor& p) {
    TVektor r;
    o->DoTransformation(p, r);
    return r;
  });
  // The integer code comes before the point, as the face does in the two projections below, and
  // the order is the same as in the host call.
  b.Method("TItemBase", "GetMirPoint", +[](TItemBase* o, Integer code, const TVektor& p) {
    TVektor r;
    o->GetMirPoint(code, p, r);
    return r;
  });
  b.Method("TItemBase", "ProjToPanelSide", +[](TItemBase* o, Integer face, const TVektor& p) {
    TVektor r;
    o->ProjToPanelSide(face, p, r);
    return r;
  });
  b.Method("TItemBase", "ProjToSide", +[](TItemBase* o, Integer face, const TVektor& p) {
    TVektor r;
    o->ProjToSide(face, p, r);
    return r;
  });
  // Takes a TPointRef object where the wrappers above take a point, and returns the point the host
  // computes from it.
  b.Method("TItemBase", "GetRefPoint", +[](TItemBase* o, TPointRef* ref) {
    TVektor r;
    o->GetRefPoint(ref, r);
    return r;
  });
  b.Method("TItemBase", "GetTransformationAngle", &TItemBase::GetTransformationAngle);
  b.Method("TItemBase", "Draw", &TItemBase::Draw);
  b.Method("TItemBase", "Print", &TItemBase::Print);
  b.Method("TItemBase", "IsDispTarget", &TItemBase::IsDispTarget);
  b.Method("TItemBase", "ItemChanged", &TItemBase::ItemChanged);
  // SnapIn may accept or decline the item, and only the parent list shows which. Hence the release
  // after the call: a declined item stays with the script.
  b.Method("TItemBase", "SnapIn", +[](TItemBase* o, TItemBase* item) {
    o->SnapIn(item);
    ReleaseIfPlaced(item);
  });
  b.Method("TItemBase", "NotifyItem", &TItemBase::NotifyItem);
  b.Method("TItemBase", "ReadData", &TItemBase::ReadData);
  b.Method("TItemBase", "InPanel", &TItemBase::InPanel);

  // TItemList: the list takes the items handed to it.
  b.Constructor("TItemList", "Create",
                +[](TItemBaseList* parent) { return std::make_unique<TItemList>(parent); });
  // The same sequence as SnapIn: first the host call that sets the parent list, then the release
  // that depends on it.
  b.Method("TItemList", "AddItem", +[](TItemList* l, TItemBase* item) {
    l->AddItem(item);
    ReleaseIfPlaced(item);
  });
  b.Method("TItemList", "DeleteItem", &TItemList::DeleteItem);
  // TItemList is registered below without a parent class, so names it shares with TItemBase, such
  // as Draw or Invalidate, have to be bound for it separately.
  b.Method("TItemList", "AddSaugerPos", &TItemList::AddSaugerPos);
  b.Method("TItemList", "AddTraversenPos", &TItemList::AddTraversenPos);
  b.Method("TItemList", "CanSnapIn", &TItemList::CanSnapIn);
  b.Method("TItemList", "Draw", &TItemList::Draw);
  b.Method("TItemList", "EvaluateAll", &TItemList::EvaluateAll);
  b.Method("TItemList", "Invalidate", &TItemList::Invalidate);
  // Only item changes hands. The second argument merely marks the position, and its ownership is
  // left as it is.
  b.Method("TItemList", "InsertItem", +[](TItemList* l, TItemBase* item, TItemBase* before) {
    l->InsertItem(item, before);
    ReleaseIfPlaced(item);
  });
  b.Method("TItemList", "Load", &TItemList::Load);
  b.Method("TItemList", "Store", &TItemList::Store);
  // Scripts pass a version as they do for an item's ReadData, but the list's host function does
  // not take it, so it is dropped.
  b.Method("TItemList", "ReadData",
           +[](TItemList* l, TStreamer& s, Integer /*Version*/) { l->ReadData(s); });
  b.Method("TItemList", "TurnAround", &TItemList::TurnAround);

  // TItemRegistry.
  b.Constructor("TItemRegistry", "Create", +[] { return std::make_unique<TItemRegistry>(); });
  b.Method("TItemRegistry", "Id2Item", &TItemRegistry::Id2Item);
  b.Method("TItemRegistry", "GetItemCaptions", &TItemRegistry::GetItemCaptions);

  // TSelectList.
  b.Constructor("TSelectList", "Create", +[] { return std::make_unique<TSelectList>(); });
  b.Method("TSelectList", "CountChange", &TSelectList::CountChange);
  b.Method("TSelectList", "DeleteItem", &TSelectList::DeleteItem);
  b.Method("TSelectList", "ClearSelection", &TSelectList::ClearSelection);
  b.Method("TSelectList", "DeleteSelected", &TSelectList::DeleteSelected);
  b.Method("TSelectList", "GroupSelected", &TSelectList::GroupSelected);
  b.Method("TSelectList", "SelectItem", &TSelectList::SelectItem);
  b.Method("TSelectList", "UnSelectItem", &TSelectList::UnSelectItem);
  b.Method("TSelectList", "ChangePriority", &TSelectList::ChangePriority);
  b.Method("TSelectList", "MoveToLayer", &TSelectList::MoveToLayer);
  b.Method("TSelectList", "TurnAround", &TSelectList::TurnAround);
  b.Method("TSelectList", "EnableSelected", &TSelectList::EnableSelected);

  // TStreamer. The buffers are script strings: a script never reaches raw
  // memory beyond them.
  b.Method("TStreamer", "CloseFile", &TStreamer::CloseFile);
  b.Method("TStreamer", "CreateMemory", &TStreamer::CreateMemory);
  b.Method("TStreamer", "FreeMemory", &TStreamer::FreeMemory);
  b.Method("TStreamer", "ResetMemory", &TStreamer::ResetMemory);
  b.Method("TStreamer", "CreateFile", &TStreamer::CreateFile);
  b.Method("TStreamer", "OpenFile", &TStreamer::OpenFile);
  b.Method("TStreamer", "WriteString", &TStreamer::WriteString);
  b.Method("TStreamer", "EndOfFile", &TStreamer::EndOfFile);
  // Reads count bytes into a script string. The data goes to a local string first and is moved
  // into buffer at the end, so a read that raises leaves the script's buffer as it was.
  b.Method("TStreamer", "ReadBuffer", +[](TStreamer* s, std::string& buffer, Integer count) {
    // Has to come before the conversion to size_t below, which would turn -1 into an enormous
    // length.
    if (count < 0) throw EScriptError("ReadBuffer: negative count", 0, 0, "ERangeError");
    TMemoryStream* st = s->Stream();
    // Without a stream the remaining length cannot be worked out, so this case is handled before
    // Stream is used.
    if (!st) {
      s->ReadBuffer(nullptr, 0);  // raises: no image open
      return;
    }
    // Never more memory than the image still holds: a longer read fails
    // with the stream's own read error.
    const Int64 avail = std::max<Int64>(0, st->Size() - st->Position());
    // The lower bound of zero in avail covers a position beyond the end. Both sides are compared
    // as Int64, so a large count cannot wrap.
    const bool fits = count <= avail;
    // With size 100 and position 90, avail is 10: a count of 4 allocates 4 bytes, a count of
    // 1000000 only 11. Those 11 are one more than the image holds, which makes the read fail
    // without the large allocation. A count of 0 gives an empty string.
    std::string data(static_cast<std::size_t>(fits ? count : avail + 1), '\0');
    s->ReadBuffer(data.data(), data.size());
    // Reached only when the read succeeded; the script's previous content is replaced, not
    // extended.
    buffer = std::move(data);
  });
  b.Method("TStreamer", "WriteBuffer",
           +[](TStreamer* s, std::string& buffer, Integer count) {
             // The sign is tested first because a negative count would become huge as size_t. For
             // a buffer of 8 bytes a count of 8 passes, while 9 and -1 raise ERangeError.
             if (count < 0 || static_cast<std::size_t>(count) > buffer.size())
               throw EScriptError("WriteBuffer: the count " + std::to_string(count) +
                                      " exceeds the buffer of " +
                                      std::to_string(buffer.size()) + " bytes",
                                  0, 0, "ERangeError");
             s->WriteBuffer(buffer.data(), static_cast<std::size_t>(count));
           });
  b.Method("TStreamer", "ReadItem", &TStreamer::ReadItem);
  // The text comes back through the parameter, not as a function result.
  b.Method("TStreamer", "ReadString",
           +[](TStreamer* s, std::string& text) { text = s->ReadString(); });
  b.Method("TStreamer", "WriteItem", &TStreamer::WriteItem);

  // Undo records and list.
  b.Method("TUndoBase", "Restore", &TUndoBase::Restore);
  b.Method("TUndoItem", "FindItem", &TUndoItem::FindItem);
  b.Constructor("TUndoChange", "Create",
                +[](TItemBase* item) { return std::make_unique<TUndoChange>(item); });
  b.Constructor("TUndoDelete", "Create",
                +[](TItemBase* item) { return std::make_unique<TUndoDelete>(item); });
  // Inherited by TUndoAdd, which has no constructor of its own: it makes
  // the class it is called on.
  b.AddMethod(
      "TUndoItem", "Create", TCallKind::Constructor,
      [](TScriptCall& call) {
        // The registry is taken from the call, so the class lookup and the adoption below use the
        // one the script runs in.
        TScriptRegistry& reg = *call.Registry;
        // The class is compared exactly, so TUndoItem itself and other descendants are refused.
        // The lookup happens at call time because TUndoAdd is registered only further down. The
        // separate null test keeps a missing class from matching a failed lookup.
        if (!call.Class || call.Class != reg.FindClass("TUndoAdd"))
          throw EScriptError("Class " + (call.Class ? call.Class->Name : std::string("TUndoItem")) +
                                 " cannot be created by a script",
                             0, 0, "EInvalidOperation");
        TItemBase* item = reg.UnwrapObject<TItemBase>(call.Args[0]);
        // The record is wrapped as TUndoBase at once, so it has an owner while AdoptResult hands
        // it to the script.
        call.Result = bind::AdoptResult(reg, std::unique_ptr<TUndoBase>(new TUndoAdd(item)));
      },
      {{TScriptType::Object, false}}, TScriptType::Object);
  b.Constructor("TUndoRestruct", "Create",
                +[](TItemBase* item) { return std::make_unique<TUndoRestruct>(item); });
  // Unlike the item records, a group starts without an item; its contents are reached through the
  // UndoList property.
  b.Constructor("TUndoGroup", "Create", +[] { return std::make_unique<TUndoGroup>(); });
  b.Constructor("TUndoList", "Create", +[] { return std::make_unique<TUndoList>(); });
  // Bound to PushUndo and not to the list's own Push, so that nil is refused and the script gives
  // the record up.
  b.Method("TUndoList", "Push", &PushUndo);
  b.Method("TUndoList", "Undo", &TUndoList::Undo);

  b.EventType("TItemEvent", {{TScriptType::Object, false}});

  // Classes (parents before their children).
  b.Class<EInvalidItemType>("EInvalidItemType");
  b.Class<TDispBase, TChangingObject>("TDispBase");
  b.Class<TDispItem, TDispBase>("TDispItem");
  // Class returns the entry it has just made, and Constructible adds to it for the named C++ type.
  TUnitBinder::Constructible<TDispList>(b.Class<TDispList>("TDispList"));
  ItemClass<TItemBase, TChangingObject>(b, "TItemBase");
  ItemClass<TItemBaseList, TItemBase>(b, "TItemBaseList");
  // No parent is named here, which is why an item list does not inherit the TItemBase bindings in
  // scripts.
  TUnitBinder::Constructible<TItemList>(b.Class<TItemList>("TItemList"));
  TUnitBinder::Constructible<TItemRegistry>(b.Class<TItemRegistry, TStringList>("TItemRegistry"));
  TUnitBinder::Constructible<TSelectList>(b.Class<TSelectList>("TSelectList"));
  // Clears the factory that the class entry would otherwise carry. No TStreamer constructor is
  // bound in this function either, so scripts work on a streamer handed to them.
  b.Class<TStreamer>("TStreamer").Factory = nullptr;
  TUnitBinder::Constructible<TUndoBase>(b.Class<TUndoBase>("TUndoBase"));
  // TUndoItem is not marked constructible, in line with its Create above, which refuses the class
  // itself.
  b.Class<TUndoItem, TUndoBase>("TUndoItem");
  b.Class<TUndoAdd, TUndoItem>("TUndoAdd");
  b.Class<TUndoChange, TUndoItem>("TUndoChange");
  b.Class<TUndoRestruct, TUndoItem>("TUndoRestruct");
  // TUndoDelete descends from TUndoRestruct and therefore has to follow it.
  b.Class<TUndoDelete, TUndoRestruct>("TUndoDelete");
  b.Class<TUndoGroup, TUndoBase>("TUndoGroup");
  TUnitBinder::Constructible<TUndoList>(b.Class<TUndoList>("TUndoList"));

  // The values 0, 1 and 2 are fixed here by hand and must be kept equal to what the host code
  // returns and expects.
  b.Constant("erCancel", TScriptValue(Integer{0}));
  b.Constant("erOK", TScriptValue(Integer{1}));
  b.Constant("erRefresh", TScriptValue(Integer{2}));

  // Properties.
  b.Property(
      "TDispBase", "Color", +[](TDispBase* d) { return d->Color; },
      +[](TDispBase* d, Integer v) { d->Color = v; });
  b.Property(
      "TDispBase", "FillColor", +[](TDispBase* d) { return d->FillColor; },
      +[](TDispBase* d, Integer v) { d->FillColor = v; });
  // Kennung stays writable after construction, by direct assignment to the field.
  b.Property(
      "TDispBase", "Kennung", +[](TDispBase* d) { return d->Kennung; },
      +[](TDispBase* d, Integer v) { d->Kennung = v; });
  b.Property(
      "TDispBase", "Side", +[](TDispBase* d) { return d->Side; },
      +[](TDispBase* d, Integer v) { d->Side = v; });
  // The field is a number, the property a boolean: a stored 3 reads as true, and writing true
  // stores 1.
  b.Property(
      "TDispBase", "HasError", +[](TDispBase* d) { return d->HasError != 0; },
      +[](TDispBase* d, bool v) { d->HasError = v ? 1 : 0; });
  b.Property("TDispBase", "Disabled", &TDispBase::GetDisabled);
  // Read through the class table, written into the field.
  b.Property("TDispBase", "Error", &TDispBase::GetError,
             +[](TDispBase* d, Integer v) { d->Error = v; });
  // Reads and writes both go through the accessors, unlike the plain fields around it.
  b.Property("TDispBase", "Selected", &TDispBase::GetSelected, &TDispBase::SetSelected);
  b.Property(
      "TDispBase", "LastPick", +[](TDispBase* d) { return d->LastPick; },
      +[](TDispBase* d, const TVektor& v) { d->LastPick = v; });
  b.Property("TDispItem", "ParentItem", &TDispItem::ParentItem, &TDispItem::SetParentItem);
  // Scripts can link a display item either to the item object, by the property above, or to its
  // number by this one. The id is a Cardinal and has no negative values.
  b.Property(
      "TDispItem", "ParentItemId", +[](TDispItem* d) { return d->ParentItemId(); },
      +[](TDispItem* d, Cardinal v) { d->SetParentItemId(v); });
  b.Property("TItemBase", "AbsolutePosition", &TItemBase::GetAbsolutePosition);
  b.Property("TItemBase", "AktEdgeNr", &TItemBase::GetAktEdgeNr);
  // The getter needs a lambda because the host fills an output argument; the setter takes the
  // point directly and is bound as it is.
  b.Property(
      "TItemBase", "AktPosition",
      +[](TItemBase* o) {
        TVektor v;
        o->GetAktPosition(v);
        return v;
      },
      &TItemBase::SetAktPosition);
  b.Property("TItemBase", "AktPositionX", &TItemBase::GetAktPositionX,
             &TItemBase::SetAktPositionX);
  b.Property("TItemBase", "AktPositionY", &TItemBase::GetAktPositionY,
             &TItemBase::SetAktPositionY);
  b.Property("TItemBase", "AktPositionZ", &TItemBase::GetAktPositionZ,
             &TItemBase::SetAktPositionZ);
  // Read-only. A script switches an item through Enabled below, which has a setter; the two use
  // different host getters, so one need not be the exact opposite of the other.
  b.Property("TItemBase", "Disabled", &TItemBase::GetDisabled);
  // Conversion between byte and boolean as for HasError; Enabled and IsDragable repeat it.
  b.Property(
      "TItemBase", "Dragging", +[](TItemBase* o) { return o->Dragging() != 0; },
      +[](TItemBase* o, bool v) { o->SetDragging(v ? 1 : 0); });
  b.Property("TItemBase", "Existance", &TItemBase::Existance);
  b.Property("TItemBase", "UseZLaser", &TItemBase::UseZLaser);
  b.Property(
      "TItemBase", "Enabled", +[](TItemBase* o) { return o->Enabled() != 0; },
      +[](TItemBase* o, bool v) { o->SetEnabled(v ? 1 : 0); });
  b.Property(
      "TItemBase", "Id", +[](TItemBase* o) { return o->Id(); },
      +[](TItemBase* o, Cardinal v) { o->SetId(v); });
  b.Property("TItemBase", "Info", &TItemBase::GetInfo, &TItemBase::SetInfo);
  b.Property(
      "TItemBase", "IsDragable", +[](TItemBase* o) { return o->IsDragable() != 0; },
      +[](TItemBase* o, bool v) { o->SetIsDragable(v ? 1 : 0); });
  b.Property("TItemBase", "Layer", &TItemBase::GetLayer, &TItemBase::SetLayer);
  b.Property(
      "TItemBase", "PanelOrigin", +[](TItemBase* o) {
        TVektor v;
        o->GetPanelOrigin(v);
        return v;
      });
  // ParentItem can only be read, whereas ParentList on the next line also has a setter.
  b.Property("TItemBase", "ParentItem", &TItemBase::GetParentItem);
  b.Property("TItemBase", "ParentList", &TItemBase::ParentList, &TItemBase::SetParentList);
  b.Property("TItemBase", "PStart", &TItemBase::GetPStart);
  b.Property("TItemBase", "PEnd", &TItemBase::GetPEnd);
  b.Property("TItemBase", "Position", &TItemBase::GetPosition);
  b.Property("TItemBase", "PickKenn", &TItemBase::PickKenn, &TItemBase::SetPickKenn);
  b.Property("TItemBase", "PosEdgeX", &TItemBase::GetPosEdgeX, &TItemBase::SetPosEdgeX);
  b.Property("TItemBase", "PosEdgeY", &TItemBase::GetPosEdgeY, &TItemBase::SetPosEdgeY);
  b.Property("TItemBase", "PosEdgeZ", &TItemBase::GetPosEdgeZ, &TItemBase::SetPosEdgeZ);
  b.Property("TItemBase", "Priority", &TItemBase::Priority, &TItemBase::SetPriority);
  b.Property("TItemBase", "Side", &TItemBase::Side, &TItemBase::SetSide);
  // The address of the item's own stream is handed out, cast to TStream so that scripts see it as
  // the base class. The item keeps the stream.
  b.Property(
      "TItemBase", "SaveStream",
      +[](TItemBase* o) { return static_cast<TStream*>(&o->GetSaveStream()); });
  b.Property("TItemBase", "Selected", &TItemBase::Selected, &TItemBase::SetSelected);
  b.Property("TItemBase", "SelectedLayer", &TItemBase::SelectedLayer,
             &TItemBase::SetSelectedLayer);
  b.Property("TItemBase", "ShowSaugerPos", &TItemBase::GetShowSaugerPos);
  b.Property("TItemBase", "ShowTraverse", &TItemBase::GetShowTraverse);
  // Both sides use the helpers at the top, because the node has no script class and travels as an
  // opaque pointer.
  b.Property("TItemBase", "TreeNode", &TreeNodeOf, &SetTreeNodeFrom);
  b.Property("TItemBase", "ItemError", &TItemBase::ItemError, &TItemBase::SetItemError);
  b.Property("TItemBase", "MaxVersion", &TItemBase::GetMaxVersion);
  b.Property("TItemList", "ParentItem", &TItemList::GetParentItem, &TItemList::SetParentItem);
  // Can be nil: ReadBuffer above handles the same null stream, and the cast keeps null as null.
  b.Property(
      "TStreamer", "Stream", +[](TStreamer* s) { return static_cast<TStream*>(s->Stream()); });
  b.Property("TStreamer", "Version", &TStreamer::Version);
  // Gives the address of the group's own list, so changes made through it act on the group
  // directly; the property itself cannot be assigned.
  b.Property("TUndoGroup", "UndoList", +[](TUndoGroup* g) { return &g->UndoList(); });
  b.Property("TUndoList", "MaxCount", &TUndoList::MaxCount, &TUndoList::SetMaxCount);

  b.OwningVariable("ItemRegistry", ItemRegistry);
  // Read last, after the final binding has gone through b.
  return b.Counts();
}

}  // namespace kl

/*
 * Opens the geometry base objects to scripts by entering them in a script registry under the names
 * that scripts write. One function does it all through a TUnitBinder: record types and their
 * creators come first, then routines, methods, event types, classes and properties. Functions
 * whose C++ signature already suits a script are bound by address, and small lambdas adapt the
 * rest. Script handles to TBaseObject and its descendants are checked through the object id, so a
 * handle to a deleted object can be recognised. The function returns the binder's counts.
 */
#include "script_bindings/BaseObjs_imp.h"

#include "geometry/BaseObjs.h"
#include "platform/IniFiles.h"
#include "platform/StringList.h"
#include "platform/Streams.h"

namespace kl {

namespace {

// The stream steps that the classes keep for their descendants; scripts
// reach them as published slots, as existing scripts call them.
struct TBaseObjectSteps : TBaseObject {
  using TBaseObject::InternalLoad;
  using TBaseObject::InternalStore;
};
// The using-declarations make the two steps nameable from outside the class, yet
// &TExpBaseSteps::LoadValue still has the type of a TExpBase member pointer. The binding therefore
// works on a plain TExpBase, and no TExpBaseSteps object is needed.
struct TExpBaseSteps : TExpBase {
  using TExpBase::LoadValue;
  using TExpBase::StoreValue;
};

}  // namespace

// The script names are plain strings while the C++ side is checked by the compiler: renaming a C++
// member breaks the build here, but a changed string only shows when a script uses the old name.
TBindingCounts RegisterBaseObjs_imp(TScriptRegistry& Reg) {
  TUnitBinder b(Reg);
  // RegisterGLOBAL_imp makes the same call, so this kind is registered twice when both functions
  // run on one registry.
  VektorRecordType(Reg);
  Reg.RegisterRecordType<TPointRefOld>("__TPointRefOld__Wrapper");
  TScriptRecordType& posOld = Reg.RegisterRecordType<TPosRefOld>("__TPosRefOld__Wrapper");
  // If the registry hands back a type that already has fields, it is left as it is, so RefType and
  // Offset are not added a second time.
  if (posOld.Fields.empty())
    posOld.Field("RefType", &TPosRefOld::RefType, Reg).Field("Offset", &TPosRefOld::Offset, Reg);

  // Record creators.
  b.RecordCreator("TPointRefOld", "__TPointRefOld__Wrapper");
  // The second name has to match the one the record type was registered under above; the first is
  // the name of the creator.
  b.RecordCreator("TPosRefOld", "__TPosRefOld__Wrapper");

  // Routines.
  b.Routine("EqualPos", &EqualPos);
  b.Routine("EqualPoint", &EqualPoint);
  b.Routine("FindBaseObjectById", &FindBaseObjectById);
  b.Routine("StreamWriteString", &StreamWriteString);
  b.Routine("StreamReadString", &StreamReadString);
  b.Routine("StreamWriteStringS", &StreamWriteStringS);
  b.Routine("StreamReadStringS", &StreamReadStringS);
  b.Routine("MakeNativeString", &MakeNativeString, kScopeAll);
  b.Routine("MakeInternationalString", &MakeInternationalString, kScopeAll);

  // TBaseObject.
  b.Method("TBaseObject", "DoChange", &TBaseObject::DoChange);
  b.Method("TBaseObject", "ChildChanged", &TBaseObject::ChildChanged);
  b.Method("TBaseObject", "GetParent", &TBaseObject::GetParent);
  b.Method("TBaseObject", "SetParent", &TBaseObject::SetParent);
  b.Method("TBaseObject", "DoGetVersionStore", &TBaseObject::DoGetVersionStore);
  // Named through the step struct because TBaseObject does not give outside code access to this
  // member.
  b.Method("TBaseObject", "InternalLoad", &TBaseObjectSteps::InternalLoad);
  b.Method("TBaseObject", "InternalStore", &TBaseObjectSteps::InternalStore);
  // The slot receives an object that already exists and only attaches it to its parent; nothing is
  // allocated here. TPosRef.Init below works the other way and builds the object itself.
  b.SlotConstructor("TBaseObject", "Create",
                    +[](TBaseObject* o, TBaseObject* parent) { o->SetParent(parent); });
  b.Method("TBaseObject", "Load", &TBaseObject::Load);
  b.Method("TBaseObject", "Store", &TBaseObject::Store);
  b.Method("TBaseObject", "BeginUpdate", &TBaseObject::BeginUpdate);
  b.Method("TBaseObject", "EndUpdate", &TBaseObject::EndUpdate);
  b.Method("TBaseObject", "Changed", &TBaseObject::Changed);

  // TChangingObject.
  b.Method("TChangingObject", "SwapWith", &TChangingObject::SwapWith);
  b.Method("TChangingObject", "WriteIni", &TChangingObject::WriteIni);
  b.Method("TChangingObject", "ReadIni", &TChangingObject::ReadIni);
  // The object takes the observer over.
  b.Method("TChangingObject", "AddUpdate", +[](TChangingObject* o, TUpdateObj* u) {
    // The order matters: the release is reached only after AddUpdate has returned, so an exception
    // from it leaves the script's hold on the observer unchanged.
    o->AddUpdate(u);
    // A null observer is still passed to AddUpdate, but there is nothing to release for it.
    if (u) ScriptRelease(WholeObject(u));
  });
  b.Method("TChangingObject", "ClearUpdates", &TChangingObject::ClearUpdates);
  b.Method("TChangingObject", "EvaluateAll", &TChangingObject::EvaluateAll);
  b.Method("TChangingObject", "Evaluate", &TChangingObject::Evaluate);
  b.Method("TChangingObject", "GetMin", &TChangingObject::GetMin);
  b.Method("TChangingObject", "GetMax", &TChangingObject::GetMax);
  b.Method("TChangingObject", "SetChild", &TChangingObject::SetChild);
  b.Method("TChangingObject", "AddEvaluateAll", &TChangingObject::AddEvaluateAll);
  b.Method("TChangingObject", "RemoveEvaluateAll", &TChangingObject::RemoveEvaluateAll);
  b.Method("TChangingObject", "DoEvaluate", &TChangingObject::DoEvaluate);

  // TExpBase.
  b.Method("TExpBase", "CanSetValue", &TExpBase::CanSetValue);
  b.Method("TExpBase", "LoadValue", &TExpBaseSteps::LoadValue);
  b.Method("TExpBase", "StoreValue", &TExpBaseSteps::StoreValue);

  // TPointRef.
  b.Method("TPointRef", "InitAxis", +[](TPointRef* p) { p->InitAxis(); });
  b.Method("TPointRef", "ChangeRefAll", &TPointRef::ChangeRefAll);
  b.Method("TPointRef", "SetRelPos", &TPointRef::SetRelPos);

  // TPosRef.
  b.Constructor("TPosRef", "Init",
                +[](TChangingObject* parent, Integer refType, Double value,
                    const std::string& expression) {
                  // The unique_ptr gives the new object exactly one owner from the start, and
                  // nothing leaks if the TPosRef constructor throws.
                  return std::make_unique<TPosRef>(parent, refType, value, expression);
                });
  b.Method("TPosRef", "ChangeRefType", &TPosRef::ChangeRefType);
  b.Method("TPosRef", "GetRefPos", &TPosRef::GetRefPos);
  b.Method("TPosRef", "SetRel", &TPosRef::SetRel);
  b.Method("TPosRef", "SetPosRef", &TPosRef::SetPosRef);

  // TUpdateObj.
  b.Method("TUpdateObj", "DoDestroy", &TUpdateObj::DoDestroy);
  b.Method("TUpdateObj", "Update", &TUpdateObj::Update);

  // Event types.
  b.EventType("TEvaluateEvent", {{TScriptType::String, false}}, TScriptType::String);
  b.EventType("TSetDataEvent", {{TScriptType::String, false}});

  // Classes. TUpdateObj is a list node: its parent class comes with it.
  Reg.RegisterClass<TRefNode, TPersistent>("TRefNode").Destroy = nullptr;
  // The reference is kept because the id and liveness hooks are set on this entry below.
  TScriptClass& base = b.Class<TBaseObject, TPersistent>("TBaseObject");
  TUnitBinder::Constructible<TBaseObject>(base);
  // A handle stays valid while the object id map holds the object under the
  // id it had when it was wrapped; the pointer itself is never read.
  base.IdOf = [](void* p) { return static_cast<Int64>(static_cast<TBaseObject*>(p)->Id()); };
  // Looks the id up and compares addresses only, so p may point to freed memory. Say an object was
  // wrapped with id 7 and then deleted: the lookup of 7 no longer yields p and the handle is dead.
  // A new object at the same address with id 9 does not revive it, since the lookup still asks for
  // 7.
  base.IsAlive = [](void* p, Int64 id) {
    return FindBaseObjectById(static_cast<Cardinal>(id)) == static_cast<TBaseObject*>(p);
  };
  // In this list a class comes after the parent it names, TPersistent apart, which is not
  // registered here: TExpDouble stands before TPosRef, TExpInteger before TExpFeed.
  b.Class<TChangingObject, TBaseObject>("TChangingObject");
  b.Class<TExpBase, TChangingObject>("TExpBase");
  b.Class<TAttach, TChangingObject>("TAttach");
  b.Class<TExpBoolean, TExpBase>("TExpBoolean");
  b.Class<TExpDouble, TExpBase>("TExpDouble");
  b.Class<TExpExtended, TExpBase>("TExpExtended");
  b.Class<TExpInteger, TExpBase>("TExpInteger");
  b.Class<TExpFeed, TExpInteger>("TExpFeed");
  b.Class<TExpString, TExpBase>("TExpString");
  b.Class<TExpVektor, TChangingObject>("TExpVektor");
  b.Class<TPointRef, TChangingObject>("TPointRef");
  // TBaseObject and TPosRef are the two classes marked constructible here, and also the two that
  // were given a constructor above.
  TUnitBinder::Constructible<TPosRef>(b.Class<TPosRef, TExpDouble>("TPosRef"));
  b.Class<TUpdateObj, TRefNode>("TUpdateObj");
  b.Class<TUnitUpdateObj, TUpdateObj>("TUnitUpdateObj");

  // Properties.
  b.Property("TAttach", "Typ", &TAttach::Typ);
  b.Property("TAttach", "Distance", &TAttach::Distance);
  b.Property("TAttach", "Flying", &TAttach::Flying);
  b.Property("TExpBase", "Value", &TExpBase::Value, &TExpBase::SetValue);
  b.Property("TExpBase", "Expression", &TExpBase::Expression, &TExpBase::SetExpression);
  b.Property("TExpBase", "HasExpression", &TExpBase::HasExpression);
  // The typed descendants bind Value again under the same script name, with accessors of their own
  // type instead of those of TExpBase. TExpFeed and TPosRef get no entry of their own for it.
  b.Property("TExpBoolean", "Value", &TExpBoolean::Value, &TExpBoolean::SetValue);
  b.Property("TExpDouble", "Value", &TExpDouble::Value, &TExpDouble::SetValue);
  b.Property("TExpExtended", "Value", &TExpExtended::Value, &TExpExtended::SetValue);
  b.Property("TExpFeed", "OldValue", &TExpFeed::OldValue, &TExpFeed::SetOldValue);
  b.Property("TExpInteger", "Value", &TExpInteger::Value, &TExpInteger::SetValue);
  b.Property("TExpString", "Value", &TExpString::Value, &TExpString::SetValue);
  b.Property("TExpVektor", "X", &TExpVektor::X);
  b.Property("TExpVektor", "Y", &TExpVektor::Y);
  b.Property("TExpVektor", "Z", &TExpVektor::Z);
  b.Property("TExpVektor", "Vektor", &TExpVektor::Vektor, &TExpVektor::SetVektor);
  b.IndexedProperty("TPointRef", "Pos", &TPointRef::Pos, &TPointRef::SetPos);
  // PosX, PosY and PosZ are written through the indexed setter with 1, 2 and 3, so assigning PosY
  // has the same effect as assigning Pos with index 2.
  b.Property(
      "TPointRef", "PosX", &TPointRef::PosX, +[](TPointRef* p, const TPosRef* v) { p->SetPos(1, v); });
  b.Property(
      "TPointRef", "PosY", &TPointRef::PosY, +[](TPointRef* p, const TPosRef* v) { p->SetPos(2, v); });
  b.Property(
      "TPointRef", "PosZ", &TPointRef::PosZ, +[](TPointRef* p, const TPosRef* v) { p->SetPos(3, v); });
  b.Property("TPointRef", "Old", &TPointRef::Old, &TPointRef::SetOld);
  b.Property("TPointRef", "Ref", &TPointRef::Ref, &TPointRef::SetRef);
  b.Property("TPosRef", "Axis", &TPosRef::Axis, &TPosRef::SetAxis);
  b.Property("TPosRef", "RefType", &TPosRef::RefType, &TPosRef::SetRefType);
  b.Property("TPosRef", "Offset", &TPosRef::Offset, &TPosRef::SetOffset);
  b.Property("TPosRef", "Old", &TPosRef::Old, &TPosRef::SetOld);
  return b.Counts();
}

}  // namespace kl

/*
 * Maps item classes to form classes by item name, and builds, binds and embeds the form for one
 * item. ShowItemForm finds the factory through the item's form id, runs FormCreate, SetItem and
 * Embed in that order, then gives up ownership. From there the item's OnRemove callback ends the
 * form's life through Release, which takes the panels back, drops the bindings and schedules the
 * deletion. InitItemFormRegistry has to run before a form is registered or looked up.
 */
#include "editor/BaseForm.h"
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <map>
#include "editor/FormelField.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/RegionPanel.h"
#include "geometry/Global.h"
#include "items/TypeBase.h"

namespace kl {

namespace {

constexpr Integer ConditionHeight = 30;

// The pointer is null before InitItemFormRegistry and after DoneItemFormRegistry; GetRegistry
// turns that state into an exception.
std::unique_ptr<std::map<std::string, TFormClass>>& Registry() {
  static std::unique_ptr<std::map<std::string, TFormClass>> registry;
  return registry;
}

std::map<std::string, TFormClass>& GetRegistry() {
  if (!Registry()) throw Exception("The item form registry is not made");
  return *Registry();
}

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

}  // namespace

// A second call replaces the map and so drops every registration made before it.
void InitItemFormRegistry() { Registry() = std::make_unique<std::map<std::string, TFormClass>>(); }

void DoneItemFormRegistry() { Registry().reset(); }

// The key is the item name, not the type number, so two item classes with the same name collide
// here.
void RegisterItemForm(const TItemClass& ItemClass, const TFormClass& FormClass) {
  const std::string name = ItemClass.GetItemName();
  auto& reg = GetRegistry();
  if (reg.count(name)) throw Exception(Quoted(name) + " form registered twice");
  reg.emplace(name, FormClass);
}

// Goes from number to item class to name to form. The reference returned stays valid until the
// registry is made anew or dropped, because later insertions do not move the entries of a
// std::map.
const TFormClass& FindItemForm(Integer TypeNumber) {
  auto& reg = GetRegistry();
  const TItemClass* cls = GetItemRegistry().GetItemClass(TypeNumber);
  if (!cls) throw Exception(Quoted(std::to_string(TypeNumber)) + " not registered");
  const std::string name = cls->GetItemName();
  auto it = reg.find(name);
  if (it == reg.end()) throw Exception(Quoted(name) + " form not registered");
  return it->second;
}

bool ShowItemForm(TItemBase* Item, QWidget* Box, Integer& Width, Integer& Height,
                  TBaseForm** Form) {
  if (Form) *Form = nullptr;
  if (!Item) return false;
  const Integer id = Item->GetFormId();
  // A negative id is the normal case of an item without a form, while an unknown id of 0 or more
  // makes FindItemForm throw.
  if (id < 0) return false;
  const TFormClass& cls = FindItemForm(id);
  // Holds the form until it is embedded; an exception on the way deletes it, and its destructor
  // unhooks it from the item.
  std::unique_ptr<TBaseForm> form(cls.Create());
  if (!form) return false;
  form->FormCreate();
  form->SetItem(Item);
  form->Embed(Box, Width, Height);
  if (Form) *Form = form.get();
  form.release();  // frees itself when the item goes
  return true;
}

// ---------------------------------------------------------------------------

TBaseForm::TBaseForm()
    : FPnlCondition(new QFrame(this)),
      FLblCondition(new TAttachedLabel("Bedingung:", FPnlCondition)),
      FFldCondition(new TFormelField(FPnlCondition)),
      FBtnTranslate(new QToolButton(FPnlCondition)),
      FContainer(new QFrame(this)),
      FMultLang(std::make_unique<TMultLang>(this)) {
  setObjectName("BaseForm");
  setWindowTitle("BaseForm");
  FPnlCondition->setObjectName("PnlCondition");
  FLblCondition->setObjectName("LblCondition");
  FFldCondition->setObjectName("FldCondition");
  FFldCondition->setMaxLength(255);
  FFldCondition->SetAttachedLabel(FLblCondition);
  FBtnTranslate->setObjectName("BtnTranslate");
  FBtnTranslate->setText("T");
  FBtnTranslate->setToolTip("Texte übersetzen");
  FBtnTranslate->setVisible(SystemRec.LangEdit);
  connect(FBtnTranslate, &QToolButton::clicked, this, [this] { BtnTranslateClick(); });
  auto* lay = new QHBoxLayout(FPnlCondition);
  lay->setContentsMargins(4, 2, 4, 2);
  lay->addWidget(FLblCondition);
  lay->addWidget(FFldCondition, 1);
  lay->addWidget(FBtnTranslate);
  FPnlCondition->setGeometry(0, 0, 300, ConditionHeight);
  FContainer->setObjectName("Container");
  FContainer->setGeometry(0, ConditionHeight, 300, 200);
}

TBaseForm::~TBaseForm() {
  // The bindings go while the fields still exist, so they restore them.
  if (FItem) {
    FItem->OnRemove = nullptr;
    FItem = nullptr;
  }
  FUpdates.reset();
  if (FHost) FHost->removeEventFilter(this);
  // Panels still lent to a host belong to this form.
  delete FContainer;
  delete FPnlCondition;
}

// Must run after the derived constructor: only then are the final object name set and the derived
// InheritedForms reachable. The name test keeps a plain BaseForm from inheriting from itself.
void TBaseForm::FormCreate() {
  // Item forms share the texts of the forms they are derived from.
  if (objectName() != "BaseForm") FMultLang->SetInheritedForms(InheritedForms());
  FMultLang->SetLanguage(SystemRec.Language);
}

void TBaseForm::BtnTranslateClick() {
  if (FMultLang->EditTexts(this)) FMultLang->SetLanguage(SystemRec.Language);
}

void TBaseForm::SetItem(TItemBase* Item) {
  // The old item is detached while FItem still points to it. Setting the same item again rebuilds
  // its bindings.
  if (FItem) DetachItem();
  FItem = Item;
  if (FItem) AttachItem();
}

void TBaseForm::AttachItem() {
  FItem->OnRemove = [this](TItemBase*) { Release(); };
  AddUpdate(NewUpdate<TExpBoolUpdate>(FItem->Existance(), FFldCondition));
}

void TBaseForm::DetachItem() {
  if (FItem) FItem->OnRemove = nullptr;
  if (FUpdates) FUpdates->Clear();
}

void TBaseForm::AddUpdate(TUpdateObj* Update) {
  if (!Update) return;
  if (!FUpdates) FUpdates = std::make_unique<TUpdateList>();
  FUpdates->Add(Update);
}

void TBaseForm::RemoveUpdate(TUpdateObj* Update) {
  if (FUpdates) FUpdates->Remove(Update);
}

// Mind the parameter order: X field, Z pad, XY pad, Z field, Y field.
void TBaseForm::AddPointRefUpdates(TPointRef* PointRef, TFormelField* FieldX, TRefZPanel* PadZ,
                                   TRegionPanel* PadXY, TFormelField* FieldZ,
                                   TFormelField* FieldY) {
  if (!PointRef) return;
  if (PadXY) AddUpdate(NewUpdate<TPointRefUpdate>(PointRef, static_cast<TCustomRegionPanel*>(PadXY)));
  if (PadZ) AddUpdate(NewUpdate<TPointRefUpdate>(PointRef, static_cast<TCustomRegionPanel*>(PadZ)));
  if (FieldX) AddUpdate(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(PointRef->PosX()), FieldX));
  if (FieldY) AddUpdate(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(PointRef->PosY()), FieldY));
  if (FieldZ) AddUpdate(NewUpdate<TExpLengUpdate>(static_cast<TExpDouble*>(PointRef->PosZ()), FieldZ));
}

void TBaseForm::Embed(QWidget* Parent, Integer& Width, Integer& Height) {
  // The size is read before setGeometry stretches the width. A 300 x 200 container in a host 500
  // wide reports 300 and 200, but is placed at top 30 with 500 x 200.
  Width = FContainer->width();
  Height = FContainer->height();
  // When the form moves to another host, the old one must stop resizing the panels.
  if (FHost) FHost->removeEventFilter(this);
  FHost = Parent;
  const int w = Parent ? Parent->width() : Width;
  FPnlCondition->setParent(Parent);
  FPnlCondition->setGeometry(0, 0, w, ConditionHeight);
  FContainer->setParent(Parent);
  FContainer->setGeometry(0, ConditionHeight, w, Height);
  // Qt hides a widget when its parent changes, so both panels have to be shown again.
  FPnlCondition->show();
  FContainer->show();
  // Aligned to the top: both panels follow the host's width.
  if (Parent) Parent->installEventFilter(this);
}

bool TBaseForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FHost && Event->type() == QEvent::Resize) {
    FPnlCondition->resize(FHost->width(), ConditionHeight);
    // Only the width follows the host; the container keeps its height.
    FContainer->resize(FHost->width(), FContainer->height());
  }
  return QWidget::eventFilter(Watched, Event);
}

void TBaseForm::TakePanelsBack() {
  if (FHost) FHost->removeEventFilter(this);
  FHost = nullptr;
  FPnlCondition->setParent(this);
  FContainer->setParent(this);
}

void TBaseForm::Release() {
  // A second call before the deferred deletion has run does nothing.
  if (FReleased) return;
  FReleased = true;
  TakePanelsBack();
  SetItem(nullptr);
  deleteLater();
}

}  // namespace kl

// Item property forms: the common base of every item's form and the registry
// that maps an item class to its form class. The forms are never shown as
// windows: the editor asks for the edited item's form and takes its two
// panels, the condition line and the container of fields, into its own box.
// A form lives as long as the document edits its item; the item's remove
// event gives the panels back and frees the form.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "editor/ExpUpdate.h"
#include "platform/Types.h"

class QFrame;
class QToolButton;

namespace kl {

class TItemBase;
struct TItemClass;
class TMultLang;
class TFormelField;
class TAttachedLabel;
class TPointRef;
class TRegionPanel;
class TRefZPanel;

class TBaseForm : public QWidget {
public:
  TBaseForm();
  ~TBaseForm() override;

  // The panels of every form.
  QFrame* Container() const { return FContainer; }
  QFrame* PnlCondition() const { return FPnlCondition; }
  TFormelField* FldCondition() const { return FFldCondition; }
  TMultLang& MultLang1() const { return *FMultLang; }

  TItemBase* Item() const { return FItem; }
  // Detaches from the item it has, then attaches the new one (none allowed).
  void SetItem(TItemBase* Item);

  // Moves the condition line and the container into Parent, the condition
  // line on top and the container below it at top 30; Width and Height are
  // the container's size as designed.
  virtual void Embed(QWidget* Parent, Integer& Width, Integer& Height);
  // The item's remove event: the panels come back, the item goes and the
  // form frees itself once control is back in the event loop.
  void Release();

  // Binding objects of the form; nil is ignored.
  void AddUpdate(TUpdateObj* Update);
  void RemoveUpdate(TUpdateObj* Update);
  Integer UpdateCount() const { return FUpdates ? FUpdates->Count() : 0; }
  TUpdateObj* UpdateAt(Integer I) const { return FUpdates->Items(I); }
  // Bindings for a point: the region pad (X and Y reference types), the Z
  // pad, and length fields for X, Y and Z; nil controls are skipped.
  void AddPointRefUpdates(TPointRef* PointRef, TFormelField* FieldX, TRefZPanel* PadZ,
                          TRegionPanel* PadXY, TFormelField* FieldZ, TFormelField* FieldY);

  // Opens the language editor when [System] LanguageEditor is set.
  void BtnTranslateClick();
  // The initialisation step after construction: the translator applies the
  // current language to the finished form.
  void FormCreate();

protected:
  // The forms whose translation sections fill in what this form's own
  // section lacks, nearest first.
  virtual std::vector<std::string> InheritedForms() const { return {"BaseForm"}; }
  // Binds the item's remove event and its condition; every form calls the
  // base first, then binds its own fields.
  virtual void AttachItem();
  // Clears the remove event and frees every binding.
  virtual void DetachItem();
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void TakePanelsBack();

  QFrame* FPnlCondition;
  TAttachedLabel* FLblCondition;
  TFormelField* FFldCondition;
  QToolButton* FBtnTranslate;
  QFrame* FContainer;
  std::unique_ptr<TMultLang> FMultLang;
  TItemBase* FItem = nullptr;
  std::unique_ptr<TUpdateList> FUpdates;  // made on first use
  QPointer<QWidget> FHost;
  bool FReleased = false;
};

// Makes a form of a form class.
using TFormFactory = std::function<TBaseForm*()>;

struct TFormClass {
  std::string Name;
  TFormFactory Create;
};

// Start-up and shut-down of the registry; the form units register in
// between.
void InitItemFormRegistry();
void DoneItemFormRegistry();

// Registers FormClass for ItemClass; a second form for one item class raises
// "\"<class>\" form registered twice".
void RegisterItemForm(const TItemClass& ItemClass, const TFormClass& FormClass);
// The form class for an item type number: "\"<n>\" not registered" when no
// item class has it, "\"<class>\" form not registered" when its class has no
// form.
const TFormClass& FindItemForm(Integer TypeNumber);
// Builds and embeds the form of Item in Box: false for no item or a
// negative form id. The form created is returned through Form when asked.
bool ShowItemForm(TItemBase* Item, QWidget* Box, Integer& Width, Integer& Height,
                  TBaseForm** Form = nullptr);

}  // namespace kl

/*
 * Pairs item classes with the property forms that edit them. Each registration hands the registry
 * the item's class, the form's class name and a factory, so no form is built until the factory is
 * called.
 */
#include "editor/ItemForms.h"
#include "editor/BaseForm.h"
#include "editor/ContourForms.h"
#include "editor/CupForms.h"
#include "editor/HoleForms.h"
#include "editor/PocketForms.h"
#include "editor/TextForm.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypeCnt2.h"
#include "items/TypeDIN.h"
#include "items/TypePock.h"
#include "items/TypeSaug.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"

namespace kl {

namespace {

// Both types must be spelled out in the call, as no argument carries them. FormClass is not
// checked against TForm, so the string and the type have to be changed together.
template <class TItem, class TForm>
void Register(const char* FormClass) {
  // The factory makes a new form at each call and returns a bare pointer; nothing here keeps or
  // frees it.
  RegisterItemForm(ItemClassOf<TItem>(), {FormClass, [] { return new TForm; }});
}

}  // namespace

void RegisterItemForms() {
  Register<TItemBohrung, THoleVertical>("THoleVertical");
  Register<TItemLrHori, TRowHorizontal>("TRowHorizontal");
  Register<TItemLRVert, TRowVertical>("TRowVertical");
  Register<TItemLine, TContourLine>("TContourLine");
  Register<TItemKontur, TContourStart>("TContourStart");
  Register<TItemArc, TContourArc>("TContourArc");
  Register<TItemText, TTextString>("TTextString");
  Register<TItemRT, TPocketRect>("TPocketRect");
  Register<TItemKT, TPocketCir>("TPocketCir");
  Register<TItemNut, TGroove>("TGroove");
  Register<TItemCornice, TCorniceArc>("TCorniceArc");
  Register<TItemGruppe, itemforms::TGroup>("TGroup");
  Register<TItemDIN, TDINcode>("TDINcode");
  Register<TItemSaugerRechteck, TSaugerRechteck>("TSaugerRechteck");
  Register<TItemSaugerKreis, TSaugerKreis>("TSaugerKreis");
  Register<TItemEllipse, TContourEllipse>("TContourEllipse");
  Register<TItemSaugerTraeger, TSaugerTraeger>("TSaugerTraeger");
  Register<TItemSaugerKontur, TTraversenSauger>("TTraversenSauger");
  Register<TItemTraverse, TTraverse>("TTraverse");
}

}  // namespace kl

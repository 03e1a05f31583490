// The common ground of the item property forms: a form base with the
// building blocks every form uses (rows of labelled formula fields, point
// group boxes with their pads, check boxes, double clicks that take the last
// point) and the refresh of the controls that stand for plain flags, and the
// three shapes most forms take: one point, two points, and a page control.
#pragma once
#include <QPointer>
#include <functional>
#include <string>
#include <vector>
#include "editor/BaseForm.h"
#include "editor/FormelField.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTabWidget;
class QWidget;

namespace kl {

class TPointRef;
class TExpBase;
class TExpDouble;
class TExpExtended;
class TExpFeed;
class TExpInteger;
class TExpString;
class TRegionPanel;
class TRefZPanel;

// Rows of label, field, unit label and spinner in a grid on a parent. Every
// field is a text field, so that a formula typed into it reaches its binding
// as typed and stays the parameter's expression.
class TFieldGrid {
public:
  explicit TFieldGrid(QWidget* Parent);
  QGridLayout* Grid() const { return FGrid; }
  QWidget* Parent() const { return FParent; }

  // A length in the main unit (format "###0.000" unless given).
  TFormelField* Leng(const std::string& Name, const char* Caption, const char* Format = "###0.000");
  // A feed in percent: format "#####0", a spinner of 10 when asked.
  TFormelField* Feed(const std::string& Name, const char* Caption = "&Vorschub :",
                     bool Spinner = true);
  // A whole number: format "#####0" unless given, a spinner of 1 when asked.
  TFormelField* Int(const std::string& Name, const char* Caption, bool Spinner = true,
                    const char* Format = "#####0");
  // An angle or ratio: format "###0.000", the unit label when given.
  TFormelField* Dbl(const std::string& Name, const char* Caption, const char* Unit = nullptr,
                    const char* Format = "###0.000");
  QCheckBox* Check(const std::string& Name, const char* Caption);
  // A widget over the whole row.
  void Wide(QWidget* W);
  void Stretch();

  // The label of a field made here.
  static TAttachedLabel* LabelOf(TFormelField* Field);

private:
  TFormelField* AddRow(TFormelField* Field, const std::string& Name, const char* Caption,
                       const char* Unit);
  QWidget* FParent;
  QGridLayout* FGrid;
  int FRow = 0;
};

// The controls of one point: a group box with X, Y and (optionally) Z,
// their labels and unit labels, a region pad and (optionally) a Z pad.
struct TPointBox {
  QGroupBox* Box = nullptr;
  TFormelField* X = nullptr;
  TFormelField* Y = nullptr;
  TFormelField* Z = nullptr;
  TAttachedLabel* LblX = nullptr;
  TAttachedLabel* LblY = nullptr;
  TAttachedLabel* LblZ = nullptr;
  TRegionPanel* RefXY = nullptr;
  TRefZPanel* RefZ = nullptr;
};

// Names the fields Prefix + "X", "Y", "Z" and the pads PadName (Prefix +
// "RefXY" when empty) and Prefix + "RefZ".
TPointBox MakePointBox(QWidget* Parent, const std::string& BoxName, const char* Caption,
                       const std::string& Prefix, bool WithZ, bool WithZPad,
                       const std::string& PadName = {});

// Runs Action on every double click on Widget.
void OnDoubleClick(QWidget* Widget, std::function<void()> Action);
// The last point posted goes to Point (nothing when either is missing).
void AssignLastPoint(TPointRef* Point);

// The base of every item property form of the editor.
class TItemFormBase : public TBaseForm {
public:
  TItemFormBase(const char* FormName, const char* Caption);

  // Shows the item's plain flags and enumerations in their controls; runs
  // after the bindings and on every change of the item.
  virtual void ShowFlags() {}
  // Every binding shows its parameter again: an item restored from its
  // snapshot (undo, cancel) reads its parameters without telling their
  // observers, only the item reports the change.
  virtual void ShowValues();
  // The item's change: flags, then values.
  void ItemChanged();

protected:
  void AttachItem() override;
  void DetachItem() override;
  std::vector<std::string> InheritedForms() const override;
  // The nearest form class first.
  void SetInheritedNames(std::vector<std::string> Names) { FInheritedNames = std::move(Names); }

  // Bindings; the binding is returned so that a form can rebind.
  template <class TUpdate, class TParam>
  TUpdateObj* Bind(TParam* Exp, TFormelField* Field) {
    TUpdateObj* u = NewUpdate<TUpdate>(Exp, Field);
    AddUpdate(u);
    return u;
  }
  TUpdateObj* BindLeng(TExpDouble* Exp, TFormelField* Field) { return Bind<TExpLengUpdate>(Exp, Field); }
  TUpdateObj* BindDbl(TExpDouble* Exp, TFormelField* Field) { return Bind<TExpDblUpdate>(Exp, Field); }
  TUpdateObj* BindExt(TExpExtended* Exp, TFormelField* Field) { return Bind<TExpExtUpdate>(Exp, Field); }
  TUpdateObj* BindInt(TExpInteger* Exp, TFormelField* Field) { return Bind<TExpIntUpdate>(Exp, Field); }
  TUpdateObj* BindFeed(TExpFeed* Exp, TFormelField* Field) { return Bind<TExpPercentUpdate>(Exp, Field); }
  TUpdateObj* BindString(TExpString* Exp, TFormelField* Field) {
    return Bind<TExpStringUpdate>(Exp, Field);
  }
  // The fields and pads of Box to Point.
  void BindPoint(const TPointBox& Box, TPointRef* Point);
  // Sets the container to the size its contents ask for (at least the
  // given one).
  void FitContainer(int MinWidth = 300, int MinHeight = 100);

private:
  std::vector<std::string> FInheritedNames;
  TUpdateObj* FWatch = nullptr;
};

// A form with one point: " Position " (or " Punkt 1 ").
class TOnePointForm : public TItemFormBase {
public:
  TOnePointForm(const char* FormName, const char* Caption);

  QGroupBox* BoxP0() const { return FP0.Box; }
  TFormelField* FldP0X() const { return FP0.X; }
  TFormelField* FldP0Y() const { return FP0.Y; }
  TFormelField* FldP0Z() const { return FP0.Z; }
  TRegionPanel* FldP0RefXY() const { return FP0.RefXY; }
  TRefZPanel* FldP0RefZ() const { return FP0.RefZ; }
  TPointRef* Point0() const { return FPoint0; }

protected:
  // Stores the point and binds the position controls to it.
  void SetPoint0(TPointRef* PointRef);
  void DetachItem() override;
  // The column beside the point boxes where the form's own fields go.
  TFieldGrid& Fields() { return FFields; }
  QWidget* PointColumn() const { return FPointColumn; }

  TPointBox FP0;
  TPointRef* FPoint0 = nullptr;

private:
  QWidget* FPointColumn;
  QWidget* FFieldColumn;
  TFieldGrid FFields;
};

// A form with two points: " Punkt 1 " and " Punkt 2 ".
class TTwoPointForm : public TOnePointForm {
public:
  TTwoPointForm(const char* FormName, const char* Caption);

  QGroupBox* BoxP1() const { return FP1.Box; }
  TFormelField* FldP1X() const { return FP1.X; }
  TFormelField* FldP1Y() const { return FP1.Y; }
  TFormelField* FldP1Z() const { return FP1.Z; }
  TRegionPanel* FldP1RefXY() const { return FP1.RefXY; }
  TRefZPanel* FldP1RefZ() const { return FP1.RefZ; }
  TPointRef* Point1() const { return FPoint1; }

protected:
  void SetPoint1(TPointRef* PointRef);
  void DetachItem() override;

  TPointBox FP1;
  TPointRef* FPoint1 = nullptr;
};

// A form whose container holds a page control.
class TNoteBookForm : public TItemFormBase {
public:
  TNoteBookForm(const char* FormName, const char* Caption);
  QTabWidget* PageControl1() const { return FPageControl1; }

protected:
  // A new page with that object name and caption.
  QWidget* AddPage(const std::string& Name, const char* Caption);

private:
  QTabWidget* FPageControl1;
  // Tab captions are no widget texts of their own: a hidden label per page
  // carries the caption through the translation ("Tab" + page name).
  std::vector<QLabel*> FTabCaptions;
};

}  // namespace kl

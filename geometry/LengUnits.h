// Length unit of display and entry. Lengths are always held in mm; the unit
// only changes how they are shown, formatted and masked.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

struct TLengUnitRec {
  Double Factor;  // mm per unit
  Integer IntDigits;
  Integer Decimals;
  const char* Name;
  const char* DisplayFormat;
  const char* FormatStr;
  const char* EditFormat;
};

// Row index = unit id: 0 millimetres, 1 inch.
extern const TLengUnitRec LengUnitTable[2];

class TLengUnit;
using TLengUnitEvent = std::function<void(TLengUnit* Sender)>;

// A length unit and the list of observers (not owned) that want to hear of a
// switch; the change handler that the application installs walks the list.
class TLengUnit : public TPersistent {
public:
  TLengUnit() = default;
  TLengUnit(const TLengUnit&) = delete;
  TLengUnit& operator=(const TLengUnit&) = delete;

  std::string ClassName() const override { return "TLengUnit"; }

  // Observer list.
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TPersistent* Items(Integer Index) const;  // raises ERangeError out of range
  Integer Add(TPersistent* Item);
  Integer IndexOf(const TPersistent* Item) const;
  Integer Remove(const TPersistent* Item);  // index it had, -1 when absent

  Integer UnitId() const { return FUnitId; }
  // Ids outside 0..1 select millimetres; the change hook runs only when the
  // unit really changes.
  void SetUnitId(Integer Id);
  const TLengUnitEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TLengUnitEvent Handler) { FOnChange = std::move(Handler); }

  Double GetFactor() const;
  std::string GetName() const;
  std::string GetDisplayFormat() const;
  std::string GetFormatStr() const;
  std::string GetEditFormat() const;
  // "#####.##" for millimetres, "####.###" for inches.
  std::string GetEditMask() const;
  // Value (mm) in the current unit, as printf-style text ("%1.3f" / "%1.4f").
  std::string FormatValue(Extended Value) const;
  // Value (mm) in the current unit, as picture text ("####0.###" / "###0.####").
  std::string FormatFloatValue(Extended Value) const;

protected:
  // Calls OnChange(this) when set.
  virtual void Changed();

private:
  const TLengUnitRec& Row() const;

  std::vector<TPersistent*> FItems;
  Integer FUnitId = 0;
  TLengUnitEvent FOnChange;
};

// The main length unit, switched by the settings and the editors.
TLengUnit& MainLengUnit();
// A second unit that always stays millimetres; it names the unit in the hints
// of formula entry fields.
TLengUnit& MmLengUnit();

}  // namespace kl

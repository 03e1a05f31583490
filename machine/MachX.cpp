#include "machine/MachX.h"

#include <algorithm>
#include "machine/NC_Base.h"

namespace kl {

namespace {

// Takes Obj off the list of running call-backs however WriteTo ends.
class TCallBackScope {
public:
  TCallBackScope(std::vector<const TNC_Obj*>& List, const TNC_Obj* Obj) : FList(List) {
    FList.push_back(Obj);
  }
  ~TCallBackScope() { FList.pop_back(); }
  TCallBackScope(const TCallBackScope&) = delete;
  TCallBackScope& operator=(const TCallBackScope&) = delete;

private:
  std::vector<const TNC_Obj*>& FList;
};

}  // namespace

void TMachX::CallWriteTo(TNC_Obj* Obj, bool Guarded) {
  if (!Obj) return;
  if (Guarded && Obj->ToolPosNr() == 0) return;
  if (std::find(FCallingBack.begin(), FCallingBack.end(), Obj) != FCallingBack.end()) return;
  TCallBackScope scope(FCallingBack, Obj);
  Obj->WriteTo(this);
}

void TMachX::WriteGroove(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteDrillingDB(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteHorizontalDrilling(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteVerticalDrilling(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteReservedA(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteReservedB(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteContour(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteText(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteProbe(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteCirclePocket(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteRectPocket(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteOtherObject(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteEdgeBanding(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteEndTrim(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteCornerRadius(TNC_Obj* Obj) { CallWriteTo(Obj, true); }
void TMachX::WriteSuctionCup(TNC_Obj* Obj) { CallWriteTo(Obj, false); }

bool TMachX::IsMinimizedClass(const TNC_Obj& Obj) { return Obj.InheritsFrom("TNC_VB"); }

}  // namespace kl

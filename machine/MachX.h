// The machine-program writer extended by one write operation per kind of NC
// object: the common base of every post-processor. A post-processor
// overrides the kinds its control has a form of its own for; the base
// writes the object's geometry through the object's own WriteTo.
#pragma once
#include <string>
#include <vector>
#include "machine/Maschine.h"

namespace kl {

class TNC_Obj;

class TMachX : public TMachine {
public:
  std::string ClassName() const override { return "TMachX"; }

  // Per-kind operations; each writes the object given (none writes
  // nothing). The base calls back the object's WriteTo when it has a tool
  // position; WriteSuctionCup always does.
  virtual void WriteGroove(TNC_Obj* Obj);
  virtual void WriteDrillingDB(TNC_Obj* Obj);
  virtual void WriteHorizontalDrilling(TNC_Obj* Obj);
  virtual void WriteVerticalDrilling(TNC_Obj* Obj);
  virtual void WriteReservedA(TNC_Obj* Obj);
  virtual void WriteReservedB(TNC_Obj* Obj);
  virtual void WriteContour(TNC_Obj* Obj);
  virtual void WriteText(TNC_Obj* Obj);
  virtual void WriteProbe(TNC_Obj* Obj);
  virtual void WriteCirclePocket(TNC_Obj* Obj);
  virtual void WriteRectPocket(TNC_Obj* Obj);
  virtual void WriteOtherObject(TNC_Obj* Obj);
  virtual void WriteEdgeBanding(TNC_Obj* Obj);
  virtual void WriteEndTrim(TNC_Obj* Obj);
  virtual void WriteCornerRadius(TNC_Obj* Obj);
  virtual void WriteSuctionCup(TNC_Obj* Obj);

  // The drillings (TNC_VB and its descendants) have their positions
  // ordered one by one.
  bool IsMinimizedClass(const TNC_Obj& Obj) override;

protected:
  TMachX() = default;

  // Obj's WriteTo, with a tool position only when Guarded. An object whose
  // WriteTo is running already is not called back again: a WriteTo that
  // writes itself through a per-kind operation (a through drilling as a
  // vertical drilling) would otherwise never end on a writer without a
  // form of its own for that kind.
  void CallWriteTo(TNC_Obj* Obj, bool Guarded);

private:
  std::vector<const TNC_Obj*> FCallingBack;  // objects whose WriteTo runs
};

}  // namespace kl

// What the line classifiers of the 840D family share when they replay a
// drilling: the stop of the program, the place and the tool of the last
// tool change or drill group, and the extent of a drilling on the panel.
#include <cmath>

#include "geometry/Geobase.h"
#include "machine/Cfgtypes.h"
#include "machine/SimBase.h"
#include "platform/SysUtils.h"
#include "postproc/M_840D.h"

namespace kl {

bool TBase840D::SimNoteFrame(const std::string& Line) {
  // The archive header begins every program: nothing of the last one's
  // stop or tools carries over.
  if (!Line.empty() && Line[0] == '%') {
    FSimStop = NullVektor;
    FSimPlace = FSimDrill = TPlaceRecord{};
  }
  if (!Matches("SETOFFSET", Line) || IsCommentLine(Line)) return false;
  const Integer code = StrToIntDef(Trim(GetCycleParam(1, Line)), 0);
  TVektor edge = NullVektor;
  if (const TMaschDef* d = Definition()) {
    for (Integer n = 1; n <= d->EdgeCount(); ++n) {
      const TEdgeRec e = d->GetEdge(n);
      if (e.Code != code) continue;
      edge = TVektor{e.Pos.x * d->EdgeX, e.Pos.y * d->EdgeY, 0};
      break;
    }
  }
  // The line's X and Y are the reference offset with the panel's alignment
  // at the stop already applied (far side: minus offset minus size), its
  // Z the panel's top: thickness plus the offset's Z.
  FSimStop = TVektor{edge.x + ParseNumber(GetCycleParam(2, Line)),
                     edge.y + ParseNumber(GetCycleParam(3, Line)),
                     ParseNumber(GetCycleParam(4, Line))};
  return true;
}

void TBase840D::SimNoteToolChange(const TPlaceRecord& Rec, Integer Mask) {
  FSimPlace = FSimDrill = Rec;
  const auto bits = static_cast<Cardinal>(Mask);
  for (Integer b = 0; b < 32; ++b) {
    if ((bits & (Cardinal{1} << b)) == 0) continue;
    TPlaceRecord spindle;
    if (GetSpindlePlace(b, spindle)) FSimDrill = spindle;
    break;
  }
}

TVektor TBase840D::SimDrillPoint(const TVektor& At, Integer Face) {
  // The writer took the place frame of the drilling spindle off (its
  // position, correction and tool length); the spindles' drawing offsets
  // are relative to the change's place.
  const TVektor place = AddVektor(FSimPlace.Position, FSimPlace.Correction);
  TVektor p{At.x - FSimStop.x + place.x, At.y - FSimStop.y + place.y, At.z};
  if (Face >= 1 && Face <= 4) p = AddVektor(p, MultVektor(FSimDrill.Length, VektorFromFace(Face)));
  return p;
}

Extended TBase840D::SimTopZ() const {
  const TVektor u = VektorFromFace(std::abs(FSimDrill.Direction));
  return FSimStop.z - (FSimDrill.Position.z + FSimDrill.Correction.z + u.z * FSimDrill.Length);
}

void TBase840D::SimApproach(TAbstractSimulator& Simulator, const TVektor& At) {
  Simulator.StartTrace();
  Simulator.MoveXY(At.x, At.y, 0);
  Simulator.MoveZ(At.z, 0);
}

void TBase840D::SimDrillDown(TAbstractSimulator& Simulator, const TVektor& At, Extended Hole,
                             Extended Feed) {
  Simulator.MoveTo(TVektor{At.x, At.y, 0}, 0);
  Simulator.AddDrillVer(FeedOf(Feed), -Hole);
  Simulator.MoveTo(At, 0);
}

Extended TBase840D::SimEdgeEntry(Extended Inclination) const {
  const Extended c = std::cos(Inclination * Pi / 180);
  if (std::fabs(c) < 1e-6) return 0;
  return (FSimDrill.Diameter / 2 * std::sin(Inclination * Pi / 180) + FSimDrill.ToolSecurityZ) /
         c;
}

void TBase840D::SimDrillIn(TAbstractSimulator& Simulator, const TVektor& At, Extended ToEdge,
                           Extended Hole, Extended Feed) {
  Simulator.MoveTo(AddVektor(At, MultVektor(ToEdge, Simulator.FaceVektor())), 0);
  Simulator.AddDrillHor(FeedOf(Feed), Hole);
  Simulator.MoveTo(At, 0);
}

}  // namespace kl

// Display objects: what an item leaves on the screen. Each object knows its
// geometry in the oblique view of the panel (x + z/2, y - z/2), draws itself
// through the viewport in the colour of its state, tells how far a point
// lies from it and answers the editor's construction questions. The display
// list holds the objects of a whole panel; objects refer to their item by
// object id only, so they survive any edit of the item tree.
#pragma once
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

class TRealWorld;
class TElement;
class TKontur;
class TItemBase;

// Construction answers that do not exist.
class ECadException : public Exception {
public:
  using Exception::Exception;
};
class ENoIntersection : public ECadException {
public:
  using ECadException::ECadException;
};
class ENoTangentPossible : public ECadException {
public:
  using ECadException::ECadException;
};

// Faces 0, 2 and 3 face the viewer of the oblique view; the others are
// drawn only in the transparent display mode. With AllFacesView every face
// is in view.
bool IsFaceInView(Integer Face);
bool IsFaceShown(Integer Face);
// The line attribute of an item's edges on Face: solid (0) on the faces in
// view, dashed (-1) on the others, which show only in the transparent mode.
Integer FaceLineAttr(Integer Face);

// Where a panel point lands in the view: the oblique view, or straight from
// above (X, Y) with AllFacesView.
TVektor ViewProjection(const TVektor& V);

// Pick tolerance in world units: the capture radius in pixels at the
// viewport's scale.
Extended PickTolerance(const TRealWorld& World);

class TDispBase : public TChangingObject {
public:
  TDispBase();
  ~TDispBase() override;

  std::string ClassName() const override { return "TDispBase"; }

  Integer Color = 0;       // -1: none of its own, drawn dashed in the state colour
  Integer Error = 0;
  Integer FillColor = -1;  // negative: no fill
  Byte HasError = 0;
  Integer Kennung = 0;     // sub-element of its item
  Byte Selected = 0;
  Integer Side = 0;
  TVektor LastPick;
  TVektor EndPoint;

  // Errors over selection over disabled; otherwise the colour itself (0 for
  // -1).
  virtual TColor GetColor(TColor C);
  virtual bool GetDisabled();
  virtual Integer GetError();
  virtual bool GetSelected();
  virtual void SetBrush(TRealWorld& World, TColor PenColor);
  virtual void SetSelected(bool Flag);
  // (X, Y) in canvas pixels.
  virtual bool CheckPosition(TRealWorld& World, Integer X, Integer Y);
  virtual void Draw(TRealWorld& World) = 0;
  virtual TVektor GetCenter();
  // -1: not pickable.
  virtual Extended GetDistance(const TVektor& P);
  virtual TVektor GetEndPoint();
  virtual void GetIntersect(TDispBase* Other, TVektor& P);
  // Foot of the perpendicular from P.
  virtual void GetLot(const TVektor& P, TVektor& R);
  // Touching point of a tangent from P.
  virtual void GetTangent(const TVektor& P, TVektor& R);
  // Radians.
  virtual Extended GetTangentenWinkel(const TVektor& P);
  // True when P lies nearer than Best; Best and LastPick then take P's.
  virtual bool PickDisp(const TVektor& P, Extended& Best);
  virtual void Print(TRealWorld& World);

protected:
  // The colour of the object's state, or the viewport's override colour.
  TColor StateColor(TRealWorld& World);
  // Copy mode, the given colour, style and width.
  static void SetPen(TRealWorld& World, TColor C, TPenStyle Style = psSolid, Integer Width = 1);
  static void ClearBrush(TRealWorld& World);
  // Dashed for objects without a colour of their own.
  TPenStyle OwnStyle() const { return Color == -1 ? psDash : psSolid; }
};

class TDispList;

// A display object of an item.
class TDispItem : public TDispBase {
public:
  TDispItem() = default;
  std::string ClassName() const override { return "TDispItem"; }

  // The object id of the item; 0 for none.
  Cardinal ParentItemId() const { return FParentItemId; }
  // The display list that holds the object finds it under the new id.
  void SetParentItemId(Cardinal Id);
  // The item looked up by id; none when it is gone or was never set.
  TItemBase* ParentItem() const;
  void SetParentItem(TItemBase* Item);

  // Without item false; else whether the item is disabled or not on the
  // layer the view shows.
  bool GetDisabled() override;
  // Its own error when set or without item, else the item's error of this
  // sub-element.
  Integer GetError() override;
  // The item's flag when there is an item.
  bool GetSelected() override;

private:
  friend class TDispList;
  Cardinal FParentItemId = 0;
  // The list that holds the object, if any.
  TDispList* FHolder = nullptr;
};

// A never-picked origin symbol: a circle of 5 pixels with two opposite
// quarters filled and a cross of 6 pixels.
class TDispOrigin : public TDispItem {
public:
  TDispOrigin(const TVektor& P, Integer Side);
  std::string ClassName() const override { return "TDispOrigin"; }
  void Draw(TRealWorld& World) override;

  TVektor P;
};

// A handle of a selected item (number = Kennung).
class TDispPick : public TDispItem {
public:
  TDispPick(const TVektor& P, Integer Side, Integer Number);
  std::string ClassName() const override { return "TDispPick"; }
  void Draw(TRealWorld& World) override;
  bool CheckPosition(TRealWorld& World, Integer X, Integer Y) override;

  TVektor P;
};

class TDispRect : public TDispItem {
public:
  TDispRect(Integer Side, const TVektor& P1, const TVektor& P2, Integer Color = -1,
            Integer FillColor = -1);
  std::string ClassName() const override { return "TDispRect"; }
  void Draw(TRealWorld& World) override;
  // 0 inside, else the distance to the border.
  Extended GetDistance(const TVektor& P) override;

  TFRect R;  // normalised, in the view
};

// The frame of a selected group.
class TDispGruppe : public TDispRect {
public:
  TDispGruppe(Integer Side, const TVektor& P1, const TVektor& P2);
  std::string ClassName() const override { return "TDispGruppe"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;
};

// The panel: top face and, with a thickness, the visible sides.
class TDispPanel : public TDispRect {
public:
  TDispPanel(Extended DX, Extended DY, Extended DZ);
  std::string ClassName() const override { return "TDispPanel"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;

  Extended DX, DY, DZ;
};

// An object that is one contour element.
class TDispKonturElement : public TDispItem {
public:
  std::string ClassName() const override { return "TDispKonturElement"; }
  virtual TVektor GetP1() = 0;
  virtual TVektor GetP2() = 0;
  // A new element of the geometry; the caller owns it.
  virtual std::unique_ptr<TElement> GetKonturElement() = 0;
  // The end nearer P becomes the snap point.
  bool PickDisp(const TVektor& P, Extended& Best) override;
};

// A line on a face: P1-P2 is the line as seen on the face's surface, F1-F2
// its copy at depth (drawn dashed with its two connectors in the
// transparent mode). A negative width draws dashed.
class TDispLine : public TDispKonturElement {
public:
  TDispLine(Integer Side, Integer Color, Integer Width, const TVektor& F1, const TVektor& F2,
            const TVektor& P1, const TVektor& P2);
  std::string ClassName() const override { return "TDispLine"; }
  void Draw(TRealWorld& World) override;
  TVektor GetCenter() override;
  Extended GetDistance(const TVektor& P) override;
  void GetIntersect(TDispBase* Other, TVektor& P) override;
  void GetLot(const TVektor& P, TVektor& R) override;
  void GetTangent(const TVektor& P, TVektor& R) override;
  Extended GetTangentenWinkel(const TVektor& P) override;
  TVektor GetP1() override { return P1; }
  TVektor GetP2() override { return P2; }
  std::unique_ptr<TElement> GetKonturElement() override;

  Integer Width;
  TVektor P1, P2, F1, F2;
};

// A circle on a face: a circle on faces 0 and 5, the circle's ellipse in the
// oblique view on the others.
class TDispCir : public TDispKonturElement {
public:
  // Angle1, Angle2: the direction of the symbol drawn on the circle (see
  // TDispCylinder); a plain circle ignores them.
  TDispCir(Integer Side, Integer FillColor, Integer Color, Extended Angle1, Extended Angle2,
           Extended Radius, const TVektor& Centre);
  std::string ClassName() const override { return "TDispCir"; }
  void Draw(TRealWorld& World) override;
  TVektor GetCenter() override { return Centre; }
  Extended GetDistance(const TVektor& P) override;
  void GetIntersect(TDispBase* Other, TVektor& P) override;
  void GetLot(const TVektor& P, TVektor& R) override;
  void GetTangent(const TVektor& P, TVektor& R) override;
  Extended GetTangentenWinkel(const TVektor& P) override;
  TVektor GetP1() override;
  TVektor GetP2() override { return GetP1(); }
  std::unique_ptr<TElement> GetKonturElement() override;

  // True when the circle shows as a circle (faces 0 and 5).
  bool IsRound() const { return Side == 0 || Side == 5; }
  // The axes of the circle in the view: Centre + cos t·AxisA + sin t·AxisB.
  TVektor AxisA() const { return FAxisA; }
  TVektor AxisB() const { return FAxisB; }

  Extended Angle1, Angle2;
  Extended Radius;
  TVektor Centre;

  // Cuts with the carrier line L1-L2 and with another circle; of two
  // points the one nearer Ref. False when they do not meet.
  bool CutLine(const TVektor& L1, const TVektor& L2, const TVektor& Ref, TVektor& P) const;
  bool CutCircle(const TDispCir& O, const TVektor& Ref, TVektor& P) const;

protected:
  // The outline (circle or ellipse) about C, filled with the current brush.
  void DrawOutline(TRealWorld& World, const TVektor& C);
  // The outline's point of parameter T about C.
  TVektor OutlinePoint(const TVektor& C, Extended T) const;
  // The parameter where the outline's tangent runs along the view vector
  // Dir (the other one is T0 + pi); false when Dir has no length.
  bool SilhouetteParam(const TVektor& Dir, Extended& T0) const;
  // The two lines along Dir from the silhouette points of the outline
  // about Centre; false when there are none.
  bool SideLines(const TVektor& Dir, TVektor& S1, TVektor& S2) const;
  // 0 inside the outline about C, else the distance to it.
  Extended DistInside(const TVektor& P, const TVektor& C) const;
  // Distance to the outline about C.
  Extended DistOutline(const TVektor& P, const TVektor& C) const;

  TVektor FAxisA, FAxisB;
};

// A circular arc on face 0 or 5 (faces 1 to 4 use TDispEllArc): PStart
// about PCentre by Sweep (radians, positive counter-clockwise) as seen on
// the surface, Start about Centre its copy at depth. Turns above 0 make the
// full circle.
class TDispArc : public TDispCir {
public:
  TDispArc(Integer Side, Integer Color, Integer Width, Integer Turns, Extended Sweep,
           const TVektor& Start, const TVektor& Centre, const TVektor& PStart,
           const TVektor& PCentre);
  std::string ClassName() const override { return "TDispArc"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;
  Extended GetTangentenWinkel(const TVektor& P) override;
  TVektor GetP1() override { return PStart; }
  TVektor GetP2() override { return PEnd; }
  std::unique_ptr<TElement> GetKonturElement() override;

  Integer Width;
  Integer Turns;
  Extended Sweep;
  // The start and end angle (radians) as seen on the surface. Scripts read
  // and set them as they like; the drawing goes by the points and the sweep.
  Extended Phi1, Phi2;
  TVektor PStart, PEnd;      // on the surface (Centre is the surface centre)
  TVektor FStart, FEnd, FCentre;  // at depth
};

// An arc of the ellipse C + cos t·A + sin t·B from P1 to P2 in increasing t,
// as seen on the surface; F1, F2 about FC its copy at depth.
class TDispEllArc : public TDispKonturElement {
public:
  TDispEllArc(Integer Side, Integer Color, Integer Width, const TVektor& F1, const TVektor& F2,
              const TVektor& FC, const TVektor& P1, const TVektor& P2, const TVektor& C,
              const TVektor& A, const TVektor& B);
  std::string ClassName() const override { return "TDispEllArc"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;
  void GetIntersect(TDispBase* Other, TVektor& P) override;
  void GetTangent(const TVektor& P, TVektor& R) override;
  TVektor GetP1() override { return P1; }
  TVektor GetP2() override { return P2; }
  bool CutLine(const TVektor& L1, const TVektor& L2, const TVektor& Ref, TVektor& P) const;
  bool CutCircle(const TDispCir& O, const TVektor& Ref, TVektor& P) const;
  // The arc as a polyline of at least 10 pieces, one per 3 degrees.
  std::unique_ptr<TElement> GetKonturElement() override;

  Integer Width;
  TVektor P1, P2, C, A, B;
  TVektor F1, F2, FC;

private:
  // Parameters of the start and the end, T2 > T1.
  void Params(Extended& T1, Extended& T2) const;
};

// A vertical drilling of the old kind: the top circle, with the bottom and
// the side lines in the transparent mode.
class TDispVert : public TDispCir {
public:
  TDispVert(Integer Side, const TVektor& Centre, Extended Radius, Extended Depth, Integer Color,
            Integer FillColor);
  std::string ClassName() const override { return "TDispVert"; }
  void Draw(TRealWorld& World) override;
  // 0 inside the circle.
  Extended GetDistance(const TVektor& P) override;

  Extended Depth;
};

// A horizontal drilling seen from above: the rectangle P1-P2 dashed in the
// horizontal-drilling colour. Kind 0..3 is the side face it enters from
// (left, back, front, right); on the front and right faces (kinds 2 and 3),
// which face the viewer, the hole's mouth at Mouth is filled.
class TDispHori : public TDispRect {
public:
  TDispHori(Integer Kind, const TVektor& P1, const TVektor& P2, const TVektor& Mouth,
            Extended Radius);
  std::string ClassName() const override { return "TDispHori"; }
  void Draw(TRealWorld& World) override;

  Integer Kind;
  TVektor Mouth;
  Extended Radius;
};

// A cylinder standing on a face: the top outline, the side's outline with
// the bottom and a direction mark. Angle (radians) is the direction of the
// mark in the face's plane, measured from the face's first axis; Rotation
// (degrees) tilts the axis from the face's tool direction towards the mark
// (0 along the tool direction, 180 against it: faces 0 and 5 pass 180 to
// draw into the panel).
class TDispCylinder : public TDispCir {
public:
  TDispCylinder(Integer Side, Integer FillColor, Integer Color, Extended Angle,
                Extended Rotation, Extended Radius, Extended Length, const TVektor& Centre);
  std::string ClassName() const override { return "TDispCylinder"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;

  Extended Length;
  // A mark that scripts set and read on the symbol; the drawing does not
  // look at it.
  bool ShowRect = false;
  // The axis in the view and the bottom centre.
  TVektor Axis() const { return FAxis; }

protected:
  // Faces on which the symbol can be picked.
  virtual bool PickableFace() const { return Side == 0; }

private:
  TVektor FAxis;
  TVektor FDir;  // the mark's radius vector in the view
  // Where the side lines leave the top outline (parameters T0 and T0 + pi).
  bool FHasSides = false;
  Extended FT0 = 0;
  TVektor FS1, FS2;
};

// A drilling: colour -1 is the drilling colour; a blind hole is filled in
// its colour, a through hole in the background colour.
class TDispBohrung : public TDispCylinder {
public:
  TDispBohrung(Integer Side, const TVektor& Centre, Extended Depth, Extended Radius,
               Extended Angle, Extended Rotation, Integer Color, bool Blind);
  std::string ClassName() const override { return "TDispBohrung"; }

protected:
  bool PickableFace() const override { return Side >= 0 && Side <= 4; }
};

// A circular pocket: colour -1 is the milling-line colour; with the pocket
// flag it is filled cross-hatched in FillColor.
class TDispKT : public TDispCylinder {
public:
  TDispKT(Integer Side, const TVektor& Centre, Extended Depth, Extended Diameter, Extended Angle,
          Extended Rotation, bool Pocket, Integer Color, Integer FillColor);
  std::string ClassName() const override { return "TDispKT"; }
  void SetBrush(TRealWorld& World, TColor PenColor) override;

  bool Pocket;
};

// A rectangular pocket about Centre on a face: Width × Height, corner
// radius, direction V of the width in the face's plane (X and Y of the
// face's axes), depth. With the pocket flag the top face is filled
// cross-hatched in FillColor.
class TDispRT : public TDispItem {
public:
  TDispRT(Integer Side, Integer FillColor, Integer Color, bool Pocket, Extended CornerRadius,
          Extended Depth, Extended Height, Extended Width, const TVektor& V,
          const TVektor& Centre);
  std::string ClassName() const override { return "TDispRT"; }
  void SetBrush(TRealWorld& World, TColor PenColor) override;
  void Draw(TRealWorld& World) override;
  // 0 inside the outline, else the distance to its edges; -1 when empty.
  Extended GetDistance(const TVektor& P) override;

  bool Pocket;
  Extended Width, Height;  // halved
  std::vector<TVektor> Top, Bottom;   // outlines in the view
  std::array<TVektor, 4> TopCorners, BottomCorners;
};

// A contour fetched from its owner whenever it is drawn or picked.
using TGetKonturEvent = std::function<TKontur*()>;

class TDispKontur : public TDispItem {
public:
  TDispKontur(Integer Side, TGetKonturEvent GetKontur);
  std::string ClassName() const override { return "TDispKontur"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;

  TGetKonturEvent OnGetKontur;
};

// A boxed label.
class TDispText : public TDispItem {
public:
  TDispText(const TVektor& P, Integer Side, const std::string& Text);
  std::string ClassName() const override { return "TDispText"; }
  virtual std::string GetValue();
  virtual void SetValue(const std::string& Text);
  void Draw(TRealWorld& World) override;
  bool CheckPosition(TRealWorld& World, Integer X, Integer Y) override;
  // 0 inside the drawn box, else the distance to it.
  Extended GetDistance(const TVektor& P) override;

  TVektor P;
  TFRect Box;  // world rectangle of the last drawn box

protected:
  std::string FText;
};

// The priority label of an item: " <priority> <text>".
class TDispPriority : public TDispText {
public:
  TDispPriority(const TVektor& P, Integer Side);
  std::string ClassName() const override { return "TDispPriority"; }
  // Without item only its own text.
  std::string GetValue() override;
};

// A polyline through the points, each moved by Offset; a negative width or
// the style dashes it.
class TDispPolyline : public TDispItem {
public:
  TDispPolyline(Integer Side, Integer Color, Integer Width, std::span<const TVektor> Points,
                const TVektor& Offset, TPenStyle Style = psSolid);
  std::string ClassName() const override { return "TDispPolyline"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;
  void GetIntersect(TDispBase* Other, TVektor& P) override;
  void GetTangent(const TVektor& P, TVektor& R) override;
  Extended GetTangentenWinkel(const TVektor& P) override;

  Integer Width;
  TPenStyle Style;
  std::vector<TVektor> Points;  // in the view

protected:
  void PreparePen(TRealWorld& World);
};

// A Bézier curve through the points; never picked.
class TDispBezier : public TDispPolyline {
public:
  using TDispPolyline::TDispPolyline;
  std::string ClassName() const override { return "TDispBezier"; }
  void Draw(TRealWorld& World) override;
  Extended GetDistance(const TVektor& P) override;
};

// The display objects of a panel, drawn first to last; the list owns them.
class TDispList {
public:
  using TNodes = std::list<std::unique_ptr<TDispBase>>;

  TDispList() = default;
  // Script handles to the list learn that it is gone.
  ~TDispList() { NotifyObjectDestroyed(this); }
  TDispList(const TDispList&) = delete;
  TDispList& operator=(const TDispList&) = delete;

  // Takes ownership; returns the object.
  TDispBase* Append(std::unique_ptr<TDispBase> Obj);
  // Frees the object when it is in the list.
  void Delete(TDispBase* Obj);
  void Clear();
  Integer Count() const { return static_cast<Integer>(FNodes.size()); }
  const TNodes& Nodes() const { return FNodes; }

  void Draw(TRealWorld& World);
  // The object nearest P below Distance, the later one on a tie; none when
  // nothing lies nearer.
  TDispBase* PickOne(const TVektor& P, Extended Distance);
  // None: every object's own flag goes; else the objects of the item take
  // the item's flag.
  void SelectItem(TItemBase* Item);
  void SelectAll(bool Flag);
  // None: every error mark goes; else the objects of the item whose
  // sub-element has an error in the item are marked with it.
  void NotifyItem(TItemBase* Item);
  // Frees every object of the item.
  void DeleteItem(TItemBase* Item);
  // The same by the item's object id.
  void DeleteItemId(Cardinal Id);

private:
  friend class TDispItem;
  // A generation reports every item it cannot make, each on its own: the
  // objects of one item are found without walking the whole list.
  std::unordered_map<Cardinal, std::vector<TNodes::iterator>> FByItem;

  void Index(TNodes::iterator It);
  // The node of Obj, looked for among the objects of item Id first; the
  // end when the list does not hold it.
  TNodes::iterator Find(const TDispBase* Obj, Cardinal Id);
  // Takes the object at It out of the index under Id.
  void Unindex(Cardinal Id, TNodes::iterator It);
  // Moves a held object from the objects of one item to those of another.
  void Rebind(TDispItem* Obj, Cardinal From, Cardinal To);

  TNodes FNodes;
};

// The items the user selected, in the order of selection. The list keeps
// object ids, never owns an item and never touches an item that was freed
// while listed: it drops such an entry when it meets it.
class TSelectList {
public:
  TSelectList() = default;
  // Script handles to the list learn that it is gone.
  virtual ~TSelectList() { NotifyObjectDestroyed(this); }
  TSelectList(const TSelectList&) = delete;
  TSelectList& operator=(const TSelectList&) = delete;

  // Called after every change of the content, with the list.
  std::function<void(TSelectList* Sender)> OnCountChange;
  // Asked to delete one item.
  std::function<void(TItemBase* Item)> OnDeleteItem;

  virtual void CountChange();
  // Hands the item to OnDeleteItem; the list itself does not change.
  virtual void DeleteItem(TItemBase* Item);

  // Marks and appends an item that is not listed yet.
  void SelectItem(TItemBase* Item);
  // Unmarks and takes out a listed item.
  void UnSelectItem(TItemBase* Item);
  void ClearSelection();
  // DeleteItem for every listed item, then empties the list.
  void DeleteSelected();
  void ChangePriority(Integer Delta);
  void EnableSelected(bool Flag);
  void MoveToLayer(Integer Layer);
  void TurnAround(Integer Code);
  // Grouping is the document's.
  void GroupSelected() {}
  // Empties the list only: no flag changes, no notification.
  void Clear() { FIds.clear(); }

  bool IsSelected(const TItemBase* Item);
  Integer Count();
  // The listed items that still exist, in selection order.
  std::vector<TItemBase*> Items();

private:
  // The item of a listed id; a freed one is dropped from the list.
  TItemBase* Live(std::list<Cardinal>::iterator& It);
  // Runs Fn on every listed item that still exists, each looked up at its
  // turn.
  void ForEach(const std::function<void(TItemBase*)>& Fn);

  std::list<Cardinal> FIds;
};

}  // namespace kl

// The mouse, zoom and key logic of the editor's drawing area, free of
// widgets: picking, dragging an item with snap-in, the rubber band, zoom
// mode, the wheel, the hosting of a construction tool and the keys the
// editor takes. The window (or a test) is its host and does what needs a
// screen: repainting, cursors, the hint, the pop-up menu.
#pragma once
#include <memory>
#include <string>
#include "geometry/Geobase.h"
#include "platform/Types.h"
#include "platform/VirtualKeys.h"

namespace kl {

class TConstructor;
class TDispBase;
class TDispList;
class TItemBase;
class TKelmDoc;
class TRealWorld;

// Shift state of a mouse or key event, as bits.
enum TShiftFlag : Cardinal {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = Cardinal;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Where the keyboard focus is when a key arrives.
struct TKeyFocus {
  // A control that takes typed text: formula field, machine-program view,
  // tree label or page-name edit.
  bool TextEntry = false;
  // The machine-program view, the item tree or a formula field, where Del
  // belongs to the control.
  bool OwnsDelete = false;
};

// Mouse states.
enum : Byte { msIdle = 0, msTool = 1, msPressed = 2, msDragging = 3 };

class IDrawHost {
public:
  virtual ~IDrawHost() = default;
  virtual TKelmDoc* Document() = 0;
  // The backing image changed: show it again.
  virtual void RefreshDrawing() = 0;
  // Everything is to be drawn again.
  virtual void InvalidateDrawing() = 0;
  // The paint box's cursor by the cursor table's number (0: default).
  virtual void SetPaintCursor(Integer Code) = 0;
  virtual Integer PaintCursor() = 0;
  virtual void FocusDrawing() = 0;
  virtual void ShowPopupMenu(const TPoint& P) = 0;
  virtual void ShowHint(const std::string& Text, const TPoint& P) = 0;
  virtual void HideHint() = 0;
  virtual void ShowPosition(const std::string& Text) = 0;
  virtual void ZoomButtonDown(bool Down) = 0;
  // Full screen is on; leaving it switches zoom mode off as well.
  virtual bool IsFullScreen() = 0;
  virtual void LeaveFullScreen() = 0;
  // The simulator's pause; returns the state before.
  virtual bool PauseSimulator(bool Pause) = 0;
  // Double click on the current item, as the pop-up's "Bearbeiten".
  virtual void EditAktItem() = 0;
  // An item edit ends (cancelled), before a tool is set.
  virtual void CancelItemEdit() = 0;
  // A tool was set or ended: its button, prompt, window.
  virtual void ToolChanged(TConstructor* Old, TConstructor* New) = 0;
  virtual void ShowConstructPrompt(const std::string& Text) = 0;
  virtual bool OpenCoordinateWindow(Integer Kind, TVektor& P) = 0;
  virtual void SwitchToJobList() = 0;
  virtual void EditConfig() = 0;
  // Gives the window the focus when it is not active.
  virtual void ActivateWindow() = 0;
};

class TDrawController {
public:
  explicit TDrawController(IDrawHost& Host);
  ~TDrawController();
  TDrawController(const TDrawController&) = delete;
  TDrawController& operator=(const TDrawController&) = delete;

  // --- state ---
  bool Picking = false;
  bool ZoomMode() const { return FZoomMode; }
  Byte MouseState = msIdle;
  TPoint RubberCurrent, RubberEnd, RubberAnchor;
  bool RubberShown = false;
  TPoint MousePoint;
  TVektor MouseWorld;
  bool Ortho = false;
  TShiftState LastShift = 0;
  TVektor LastPoint;
  TItemBase* DragItem = nullptr;
  TVektor DragOffset;
  TConstructor* Constructor() const { return FConstructor.get(); }

  // --- drawing area events (pixels of the paint box) ---
  void MouseDown(TMouseButton Button, TShiftState Shift, const TPoint& P);
  void MouseMove(TShiftState Shift, const TPoint& P);
  void MouseUp(TMouseButton Button, TShiftState Shift, const TPoint& P);
  void Click();
  void DblClick();
  // Delta in eighths of a degree (one notch 120); true: handled.
  bool MouseWheel(TShiftState Shift, Integer Delta);

  // --- keys; true when consumed ---
  bool KeyDown(Integer Key, TShiftState Shift, const TKeyFocus& Focus);
  bool KeyPress(char Key, const TKeyFocus& Focus);

  // --- view ---
  void SetZoomMode(bool On);
  void StartRubber();
  void EndRubber();
  void DrawRubber();
  // After the document was drawn: the rubber band again when it is shown.
  void Repainted();
  void PickAt();
  TDispBase* FindDispAt(const TVektor& P);
  // The position label's text for RubberCurrent.
  std::string PositionText();

  // --- dragging ---
  void BeginDragItem(const TPoint& P);
  void MoveDragItem(const TPoint& P, bool Final);
  void EndDragItem();

  // --- construction tools ---
  void SetConstructor(std::unique_ptr<TConstructor> Tool);
  void EndConstruction();
  void ConstructionClick(const TPoint& P);
  bool ConstructionBack();
  bool SetSnapMode(Integer Mode);
  // The document let go: a tool and a drag end, the hint goes.
  void DocumentChanging();
  // Items of the document were added, removed or regrouped: the hint goes,
  // as the item it names may be gone, and so does a press on an item or its
  // drag when the item went with the change.
  void StructureChanged();

  // The viewport of the attached document, none without.
  TRealWorld* RealWorld();

private:
  void Track(TShiftState Shift, const TPoint& P);
  void ConstructionDone();
  void ApplyCursorCode(Integer Code);
  void UpdateHint();

  IDrawHost& FHost;
  // The object id of DragItem, by which a change finds out that it is gone.
  Cardinal FDragItemId = 0;
  bool FZoomMode = false;
  bool FSavedPaused = false;
  struct {
    TPoint Anchor;
    bool RubberShown = false;
    Byte MouseState = msIdle;
    Integer Cursor = 0;
  } FZoomSaved;
  std::unique_ptr<TConstructor> FConstructor;
};

// The cursor a tool's mode code shows: 2 to 5, 9 and 10 their own, 1 the
// cross cursor (-1), every other code the default (0).
Integer CursorForCode(Integer Code);

}  // namespace kl

/*
 * Turns mouse and key input on the drawing area into picking, item dragging, zooming and steps of
 * a construction tool. MouseState and FZoomMode decide which of these an event serves, and Track
 * records the pointer data that later handlers read. The zoom frame, the dragged item and the
 * tool's preview share one rubber band in XOR mode, where a second identical draw erases the
 * first. State that shapes the band must therefore change only between an erase and the next draw.
 * Window, cursor and document are reached through FHost, while the controller owns the active
 * tool.
 */
#include "editor/DrawControl.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "platform/FlagScope.h"
#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "editor/PickBase.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"

namespace kl {

namespace {

// The handle keys of the hint, by handle number.
const char* const HandleKeys[] = {"none",  "type",  "direction", "rotation", "diameter", "min_X",
                                  "min_Y", "min_Z", "max_X",     "max_Y",    "max_Z",    "useLength"};

// The snap letters; the position (from 1) is the snap mode.
constexpr const char* SnapLetters = "DECXMYRATLPN";


}  // namespace

// Only the last four decimal digits count, so 10003 gives 3, the centre cursor. Code 1 becomes -1,
// which EditorCursor shows as the cross, and codes without a case become 0, the arrow.
Integer CursorForCode(Integer Code) {
  Code %= 10000;
  switch (Code) {
    case 2: case 3: case 4: case 5: case 9: case 10:
      return Code;
    case 1:
      return -1;
    default:
      return 0;
  }
}

TDrawController::TDrawController(IDrawHost& Host) : FHost(Host) {}

TDrawController::~TDrawController() = default;

TRealWorld* TDrawController::RealWorld() {
  TKelmDoc* doc = FHost.Document();
  return doc ? &doc->RealWorld() : nullptr;
}

// ---------------------------------------------------------------- mouse

void TDrawController::Track(TShiftState Shift, const TPoint& P) {
  LastShift = Shift;
  MousePoint = P;
  if (TRealWorld* rw = RealWorld()) MouseWorld = rw->ScreenToWorld(P);
  Ortho = (Shift & ssCtrl) != 0;
}

void TDrawController::MouseDown(TMouseButton Button, TShiftState Shift, const TPoint& P) {
  if (Picking) return;
  FHost.FocusDrawing();
  if (FZoomMode) {
    if (Button == TMouseButton::mbRight) {
      // In full screen the first right click only leaves full screen; zoom mode stays on until the
      // next one.
      if (FHost.IsFullScreen())
        FHost.LeaveFullScreen();
      else
        SetZoomMode(false);
    } else if (Button == TMouseButton::mbLeft) {
      RubberAnchor = P;
      StartRubber();
    }
  } else if (MouseState != msTool) {
    if (Button == TMouseButton::mbLeft) {
      TRealWorld* rw = RealWorld();
      // P is converted here because Track updates MouseWorld only at the end of this method.
      auto* disp = rw ? dynamic_cast<TDispItem*>(FindDispAt(rw->ScreenToWorld(P))) : nullptr;
      TItemBase* item = disp ? disp->ParentItem() : nullptr;
      if (item && item->IsDragable()) {
        RubberAnchor = P;
        // A press only arms the drag: MouseMove starts it, or Click turns it into a pick. The id
        // is stored so that StructureChanged can later check the item without touching a pointer
        // that may be stale.
        MouseState = msPressed;
        DragItem = item;
        FDragItemId = item->Id();
      }
    } else if (Button == TMouseButton::mbRight) {
      FHost.ShowPopupMenu(P);
    }
  } else if (Button == TMouseButton::mbRight) {
    ConstructionBack();
  }
  Track(Shift, P);
}

void TDrawController::MouseMove(TShiftState Shift, const TPoint& P) {
  if (Picking) return;
  if (MouseState == msPressed) {
    TKelmDoc* doc = FHost.Document();
    if (doc && doc->EdItem()) {
      MouseState = msIdle;
      DragItem = nullptr;
    } else if (std::abs(P.X - RubberAnchor.X) > 5 || std::abs(P.Y - RubberAnchor.Y) > 5) {
      // The drag needs more than 5 pixels on one axis, so 5 is still a click and 6 a drag. The
      // item is grabbed at the press point, not at P. The state must be msDragging before
      // StartRubber, since DrawRubber chooses its shape by it.
      BeginDragItem(RubberAnchor);
      MouseState = msDragging;
      StartRubber();
    }
  }
  // Erases the band with the old RubberCurrent and Ortho. Changing either first would draw a
  // different shape here and leave the old one on the screen.
  DrawRubber();
  RubberCurrent = P;
  Track(Shift, P);
  FHost.ShowPosition(PositionText());
  DrawRubber();
  if (!RubberShown && !FZoomMode) UpdateHint();
}

void TDrawController::UpdateHint() {
  TDispBase* disp = FindDispAt(MouseWorld);
  auto* di = dynamic_cast<TDispItem*>(disp);
  TItemBase* item = di ? di->ParentItem() : nullptr;
  if (!item) {
    FHost.HideHint();
    return;
  }
  std::string text = item->GetItemName();
  // Kennung indexes the twelve HandleKeys, hence the range 0 to 11; a handle with 4, for example,
  // adds the text for "diameter".
  if (dynamic_cast<TDispPick*>(disp) && disp->Kennung >= 0 && disp->Kennung < 12)
    text += " : " + TextLookup(HandleKeys[disp->Kennung]);
  FHost.ShowHint(text, MousePoint);
}

void TDrawController::MouseUp(TMouseButton Button, TShiftState Shift, const TPoint& P) {
  if (Picking) return;
  TRealWorld* rw = RealWorld();
  if (!rw) return;
  if (MouseState == msDragging) {
    // The band must go while the item still follows RubberCurrent; only then does the final move
    // place it at P, where it may also snap in.
    EndRubber();
    if (DragItem) {
      MoveDragItem(P, true);
      EndDragItem();
      DragItem = nullptr;
      FHost.InvalidateDrawing();
    }
    MouseState = msIdle;
  }
  if (FZoomMode && RubberShown && Button == TMouseButton::mbLeft) {
    EndRubber();
    // A frame of 5 pixels or less on both axes counts as a slip and leaves the view alone. The
    // corners are normalized because the frame may be drawn in any direction.
    if (std::abs(P.X - RubberAnchor.X) > 5 || std::abs(P.Y - RubberAnchor.Y) > 5) {
      TFRect r{rw->ScreenToWorld(RubberAnchor), rw->ScreenToWorld(P)};
      NormalizeFRect(r);
      rw->ZoomTo(r);
      rw->Changed();
    }
  }
  Track(Shift, P);
}

// Must arrive before MouseUp. During a drag the state is still msDragging and nothing is picked;
// after MouseUp it would be msIdle and the end of a drag would pick as well.
void TDrawController::Click() {
  if (Picking || FZoomMode) return;
  switch (MouseState) {
    case msTool:
      ConstructionClick(MousePoint);
      break;
    case msPressed:
      DragItem = nullptr;
      MouseState = msIdle;
      PickAt();
      break;
    case msIdle:
      PickAt();
      break;
    default:
      break;
  }
}

void TDrawController::DblClick() {
  if (Picking) return;
  // Holds Picking during the edit, so that mouse events arriving meanwhile are ignored by the
  // handlers that test it.
  TFlagScope guard(Picking);
  if (!FZoomMode && MouseState == msIdle) FHost.EditAktItem();
}

void TDrawController::PickAt() {
  TKelmDoc* doc = FHost.Document();
  if (Picking || !doc) return;
  TFlagScope guard(Picking);
  // Uses the position and keys of the last Track call. The display object may be null when nothing
  // lies under the mouse.
  doc->PickItem(FindDispAt(MouseWorld), (LastShift & ssAlt) == 0, (LastShift & ssCtrl) != 0);
}

TDispBase* TDrawController::FindDispAt(const TVektor& P) {
  TKelmDoc* doc = FHost.Document();
  if (!doc) return nullptr;
  return doc->DispList().PickOne(P, PickTolerance(doc->RealWorld()));
}

bool TDrawController::MouseWheel(TShiftState Shift, Integer Delta) {
  TRealWorld* rw = RealWorld();
  if (!rw) return false;
  const Extended k = (Shift & ssCtrl) ? 5 : 1;
  // A notch of 120 gives 1.1^0.2, about 1.02, and with Ctrl 1.1^1. A positive Delta enlarges the
  // visible window about its centre: with Ctrl, 0 to 100 becomes -5 to 105.
  const Extended f = std::pow(1.1L, Delta * k / 600.0L);
  const TFRect w = rw->VisibleWindow();
  const Extended cx = (w.Min.x + w.Max.x) / 2, cy = (w.Min.y + w.Max.y) / 2;
  const Extended hx = (w.Max.x - w.Min.x) / 2 * f, hy = (w.Max.y - w.Min.y) / 2 * f;
  TFRect n = w;
  n.Min.x = cx - hx;
  n.Max.x = cx + hx;
  n.Min.y = cy - hy;
  n.Max.y = cy + hy;
  rw->SetWorldWindow(n);
  rw->Changed();
  return true;
}

std::string TDrawController::PositionText() {
  TRealWorld* rw = RealWorld();
  if (!rw) return {};
  TVektor p = rw->ScreenToWorld(RubberCurrent);
  TKelmDoc* doc = FHost.Document();
  TItemPanel* panel = doc ? doc->ItemPanel() : nullptr;
  // Swapped axes count from the opposite edge: on a panel with DX 800, x = 100 is shown as 700.
  if (SwapX) p.x = (panel ? panel->DX() : rw->ScreenWidth()) - p.x;
  if (SwapY) p.y = (panel ? panel->DY() : rw->ScreenHeight()) - p.y;
  const TLengUnit& unit = MainLengUnit();
  return unit.FormatValue(p.x) + " : " + unit.FormatValue(p.y);
}

// ---------------------------------------------------------------- keys

bool TDrawController::KeyDown(Integer Key, TShiftState Shift, const TKeyFocus& Focus) {
  switch (Key) {
    case VK_F1:
    case VK_F9:
      FHost.SwitchToJobList();
      return true;
    case VK_F8:
      FHost.EditConfig();
      return true;
    case VK_DELETE: {
      TKelmDoc* doc = FHost.Document();
      // Returning false leaves the key to others, such as a focused control that handles Delete
      // itself.
      if (!doc || doc->EdItem() || (Shift & ssShift) || Focus.OwnsDelete) return false;
      doc->DeleteSelected();
      return true;
    }
    default:
      return false;
  }
}

bool TDrawController::KeyPress(char Key, const TKeyFocus& Focus) {
  FHost.ActivateWindow();
  bool consumed = false;
  if (Key == VK_ESCAPE) {
    consumed = ConstructionBack();
  } else if (!Focus.TextEntry) {
    // Typed text belongs to the control that takes it: "DX-10" in a field
    // must not switch snap modes or change priorities.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(Key)));
    // strchr also finds the terminating zero, so a zero key would yield mode 13 without the test
    // of upper. The letter m is fifth in the list and gives mode 5. Without a tool SetSnapMode
    // returns false and the key stays unconsumed.
    const char* hit = upper ? std::strchr(SnapLetters, upper) : nullptr;
    if (hit) consumed = SetSnapMode(static_cast<Integer>(hit - SnapLetters) + 1);
  }
  if (!consumed && !Focus.TextEntry && (Key == '+' || Key == '-') && SystemRec.ShowPriority) {
    if (TKelmDoc* doc = FHost.Document()) {
      const Integer step = Ortho ? 10 : 1;
      doc->ChangePriority(Key == '+' ? step : -step);
      consumed = true;
      FHost.InvalidateDrawing();
    }
  }
  return consumed;
}

// ---------------------------------------------------------------- view

void TDrawController::SetZoomMode(bool On) {
  if (On == FZoomMode) return;
  if (On) {
    // Saved before EndRubber, which clears RubberShown.
    FZoomSaved.Anchor = RubberAnchor;
    FZoomSaved.RubberShown = RubberShown;
    FZoomSaved.MouseState = MouseState;
    FZoomSaved.Cursor = FHost.PaintCursor();
    EndRubber();
    // Set only after EndRubber: DrawRubber draws a frame in zoom mode, which would not erase the
    // tool's band. On the way out the flag is likewise cleared after the erase.
    FZoomMode = true;
    FHost.ZoomButtonDown(true);
    FHost.SetPaintCursor(102);
  } else {
    EndRubber();
    FZoomMode = false;
    FHost.ZoomButtonDown(false);
    FHost.SetPaintCursor(0);
    // Anchor and state must be back before StartRubber, which begins at the anchor and draws by
    // the state.
    RubberAnchor = FZoomSaved.Anchor;
    MouseState = FZoomSaved.MouseState;
    FHost.SetPaintCursor(FZoomSaved.Cursor);
    if (FZoomSaved.RubberShown) StartRubber();
  }
}

// Starts a band at RubberAnchor. A band already shown must be ended first, or its image stays
// behind and FSavedPaused, which EndRubber hands back to the simulator, is overwritten.
void TDrawController::StartRubber() {
  TRealWorld* rw = RealWorld();
  if (!rw) return;
  RubberCurrent = RubberAnchor;
  RubberShown = true;
  FSavedPaused = FHost.PauseSimulator(true);
  rw->SetXorMode(true);
  DrawRubber();
}

void TDrawController::EndRubber() {
  if (!RubberShown) return;
  // This last draw erases the band, so it needs RubberShown still set and XOR mode still on.
  DrawRubber();
  if (TRealWorld* rw = RealWorld()) rw->SetXorMode(false);
  RubberShown = false;
  FHost.PauseSimulator(FSavedPaused);
}

void TDrawController::DrawRubber() {
  TKelmDoc* doc = FHost.Document();
  TRealWorld* rw = RealWorld();
  if (!doc || !rw || !RubberShown) return;
  if (TCanvas* c = rw->Canvas()) {
    c->Pen.Color = clBlack;
    c->Pen.Style = psSolid;
    // Black with pmNotXor inverts the pixels beneath: white turns black, and the same draw again
    // restores white.
    c->Pen.Mode = pmNotXor;
    c->Pen.Width = 1;
    c->Brush.Style = bsClear;
  }
  if (FZoomMode) {
    TCanvas* c = rw->Canvas();
    if (c && !(RubberAnchor == RubberCurrent))
      c->Rectangle(RubberAnchor.X, RubberAnchor.Y, RubberCurrent.X, RubberCurrent.Y);
  } else if (MouseState == msTool && FConstructor) {
    FConstructor->Ortho = Ortho;
    FConstructor->Track(rw->ScreenToWorld(RubberCurrent));
  } else if (MouseState == msDragging && DragItem) {
    // Puts the item back at RubberCurrent on the erasing pass too, so that both passes draw it at
    // the same place.
    MoveDragItem(RubberCurrent, false);
    doc->DrawItemToRealWorld(DragItem);
  }
  FHost.RefreshDrawing();
}

// A repaint wipes the band from the surface. Drawing it once more keeps the alternation intact;
// otherwise the next erase would paint a stray copy.
void TDrawController::Repainted() {
  if (RubberShown) DrawRubber();
}

// ---------------------------------------------------------------- dragging

void TDrawController::BeginDragItem(const TPoint& P) {
  TKelmDoc* doc = FHost.Document();
  TRealWorld* rw = RealWorld();
  if (!doc || !rw || !DragItem) return;
  TVektor pos;
  DragItem->GetAktPosition(pos);
  const TVektor w = rw->ScreenToWorld(P);
  // Distance from the item's position to the grab point. Grabbed at x = 105 with the item at 100,
  // it is 5, so a pointer at 205 puts the item at 200.
  DragOffset = {w.x - pos.x, w.y - pos.y, 0};
  FHost.HideHint();
  doc->DispDeleteItem(DragItem);
  FHost.InvalidateDrawing();
  // Stays open for the whole drag; EndDragItem or DocumentChanging closes it with EndUpdate.
  DragItem->BeginUpdate();
}

void TDrawController::MoveDragItem(const TPoint& P, bool Final) {
  TKelmDoc* doc = FHost.Document();
  TRealWorld* rw = RealWorld();
  if (!doc || !rw || !DragItem) return;
  const TVektor w = rw->ScreenToWorld(P);
  TVektor pos{w.x - DragOffset.x, w.y - DragOffset.y, w.z - DragOffset.z};
  TItemBase* receiver = nullptr;
  if (TItemPlatte* root = doc->ItemPlatte()) receiver = root->CanSnapIn(DragItem, pos);
  TVektor old;
  DragItem->GetAktPosition(old);
  // The item keeps its own height, because the mouse supplies only x and y.
  pos.z = old.z;
  DragItem->SetAktPosition(pos);
  if (Final && receiver) receiver->SnapIn(DragItem);
}

void TDrawController::EndDragItem() {
  TKelmDoc* doc = FHost.Document();
  if (!doc || !DragItem) return;
  // Puts back into the display list what BeginDragItem took out.
  doc->DrawItemToDispList(DragItem);
  DragItem->EndUpdate();
}

// ---------------------------------------------------------------- tools

void TDrawController::SetConstructor(std::unique_ptr<TConstructor> Tool) {
  FHost.CancelItemEdit();
  if (Tool.get() == FConstructor.get()) {
    // Both pointers would own one object, and Tool's destructor would delete the active tool. With
    // no tool on either side this does nothing.
    Tool.release();  // the same object: it stays where it is
    return;
  }
  // Comes before the old tool is moved out, since DrawRubber needs FConstructor to erase its band.
  EndRubber();
  TKelmDoc* doc = FHost.Document();
  std::unique_ptr<TConstructor> old = std::move(FConstructor);
  if (old) {
    LastPoint = old->GetLastPoint();
    if (LastEndPoint) LastEndPoint->SetRelPos(LastPoint);
  }
  // The host is told while both tools still exist; the old one is destroyed just below.
  FHost.ToolChanged(old.get(), Tool.get());
  if (old) {
    old.reset();
    ApplyCursorCode(0);
    FHost.ShowConstructPrompt("");
  }
  FConstructor = std::move(Tool);
  if (TConstructor* t = FConstructor.get()) {
    // The last point passes from tool to tool, so a new tool continues from where the previous one
    // ended.
    t->SetLastPoint(LastPoint);
    t->OnDone = [this](TPickBase*) { ConstructionDone(); };
    t->OnModeChanged = [this](Integer Mode) { ApplyCursorCode(Mode); };
    t->OnShowPrompt = [this](const std::string& Text) { FHost.ShowConstructPrompt(Text); };
    t->OnGetRealWorld = [this]() { return RealWorld(); };
    t->OnGetDispList = [this]() -> TDispList* {
      TKelmDoc* d = FHost.Document();
      return d ? &d->DispList() : nullptr;
    };
    // The callbacks ask the host at each call instead of keeping the document pointer, which could
    // go stale when the document changes.
    t->OnGetDocument = [this]() { return FHost.Document(); };
    t->OnCoordInput = [this](Integer Kind, TVektor& P) { return FHost.OpenCoordinateWindow(Kind, P); };
    if (doc) t->OnEvaluate = [this](const std::string& Text) {
      TKelmDoc* d = FHost.Document();
      return d ? d->Evaluate(Text) : Text;
    };
    ApplyCursorCode(t->Mode());
    FHost.ShowConstructPrompt(t->Prompt());
    FHost.FocusDrawing();
  }
  MouseState = FConstructor ? msTool : msIdle;
}

void TDrawController::EndConstruction() { SetConstructor(nullptr); }

void TDrawController::ConstructionDone() {
  TConstructor* t = FConstructor.get();
  TKelmDoc* doc = FHost.Document();
  if (t && t->NewItem && doc) {
    TItemBase* item = t->NewItem;
    // The tool lets go of the item before the document receives it, so the same item cannot be
    // added twice.
    t->NewItem = nullptr;
    doc->AddItem(item);
  }
}

void TDrawController::ApplyCursorCode(Integer Code) { FHost.SetPaintCursor(CursorForCode(Code)); }

void TDrawController::ConstructionClick(const TPoint& P) {
  TRealWorld* rw = RealWorld();
  if (!FConstructor || !rw) return;
  EndRubber();
  FConstructor->Ortho = Ortho;
  FConstructor->Click(rw->ScreenToWorld(P));
  // StartRubber sets RubberCurrent to the anchor, so this makes the new band begin at the last
  // mouse position.
  RubberAnchor = RubberCurrent;
  StartRubber();
}

// One step back per call: step 2 becomes 1 and the snap mode returns to direct, while step 0 ends
// the tool. True means that a tool was active, which is how KeyPress marks Escape as used.
bool TDrawController::ConstructionBack() {
  if (!FConstructor) return false;
  if (FConstructor->Step() > 0) {
    EndRubber();
    FConstructor->ChangeMode(modDirect);
    FConstructor->SetStep(FConstructor->Step() - 1);
    RubberAnchor = RubberCurrent;
    StartRubber();
  } else {
    EndConstruction();
  }
  return true;
}

bool TDrawController::SetSnapMode(Integer Mode) {
  if (!FConstructor || Mode <= 0) return false;
  // The band is erased under the old snap mode, before the tool changes its mode.
  EndRubber();
  FConstructor->ChangeMode(Mode);
  RubberAnchor = RubberCurrent;
  StartRubber();
  return true;
}

void TDrawController::StructureChanged() {
  FHost.HideHint();
  // Looks the item up by its stored id and compares addresses only, so DragItem is not
  // dereferenced.
  if (!DragItem || FindBaseObjectById(FDragItemId) == DragItem) return;
  // Entf or an undo while the button is held freed the item: the band
  // cannot draw it again, the repaint that the change brings erases it.
  DragItem = nullptr;
  if (MouseState == msDragging) {
    EndRubber();
    FHost.InvalidateDrawing();
  }
  if (MouseState != msTool) MouseState = msIdle;
}

// Must run while the old document and its items still exist, because erasing the band and
// EndUpdate both use them. An active tool survives the change and msTool is kept.
void TDrawController::DocumentChanging() {
  EndRubber();
  if (MouseState == msDragging && DragItem) DragItem->EndUpdate();
  DragItem = nullptr;
  if (MouseState != msTool) MouseState = msIdle;
  FHost.HideHint();
}

}  // namespace kl

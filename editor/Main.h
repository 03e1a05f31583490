// The editor window, the program's main window: it works on one document at
// a time, shows the panel in its drawing area, hosts the construction tools
// and carries the file commands. The item tree, item commands and user
// buttons, and the machine-program view, simulation, job-document editing,
// printing and about box are parts that their own units install into it
// (AddEditorPart) and connect through TEditorHandlers.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "editor/DrawControl.h"
#include "editor/PainterCanvas.h"
#include "machine/Maschine.h"
#include "platform/Canvas.h"
#include "platform/Overlay.h"
#include "platform/RecordingCanvas.h"
#include "platform/Types.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;

namespace kl {

class TConstructor;
class TDispList;
class TFormelLengField;
class TItemBase;
class TItemPanel;
class TItemPlatte;
class TRealWorld;
class TKelmDoc;
class TKelmoraForm;
class TMultLang;
class TRecentFiles;
class TSelectList;
class TZoomler;

// The paint box of the drawing area: it shows the backing image that the
// document's viewport draws into, with the simulator's tool symbol laid over
// it, and hands its mouse events to the window.
class TDrawingArea : public QWidget, public TPaintBox, public TOverlayBox {
public:
  explicit TDrawingArea(TKelmoraForm& Form, QWidget* Parent);

  TCanvas* Canvas() override;
  Integer Width() const override { return QWidget::width(); }
  Integer Height() const override { return QWidget::height(); }
  TPoint ClientOrigin() const override;
  void SetOverlay(const TRecordingCanvas* Picture, Integer X, Integer Y) override;
  bool OverlayShown() const { return FOverlay != nullptr; }

  // The picture is to be drawn again at the next paint.
  void Invalidate();
  bool Dirty() const { return FDirty; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  TKelmoraForm& FForm;
  bool FDirty = true;
  bool FClickPending = false;
  bool FPainting = false;
  // Drawn over the backing image at every paint, never into it.
  std::unique_ptr<TRecordingCanvas> FOverlay;
  TPoint FOverlayAt;
};

// The handlers that other units install into the window. Each may stay
// empty; the window then does nothing at that point, unless said otherwise.
struct TEditorHandlers {
  // --- item tree, item commands and user buttons ---
  std::function<void()> StructureChanged;
  std::function<void()> AktItemChanged;
  std::function<void()> EdItemChanged;
  std::function<void(TSelectList* Sender)> SelectionCountChanged;
  // Double click in the drawing area: edit the current item ("Bearbeiten").
  std::function<void()> EditAktItem;
  // An item edit is cancelled (before a construction tool starts).
  std::function<void()> CancelItemEdit;
  // Switches the item tree on or off (ResetView switches it off).
  std::function<void(bool On)> SetTreeMode;
  // At creation: the user buttons ([System] MaxUserBtn) and their pages;
  // after a palette was loaded: the pages again.
  std::function<void()> LoadUserButtons;
  std::function<void()> LoadPages;

  // --- machine-program view, simulation, job documents, printing ---
  std::function<void()> ShowNcProgram;
  std::function<void(bool Started)> GenerationNotify;
  // Commits a changed machine-program text (before the document is asked
  // whether to save).
  std::function<void()> CommitNcText;
  // Closes the machine-program view.
  std::function<void()> CloseNcView;
  std::function<void()> ResetSimulator;
  // The window attached another document or none.
  std::function<void()> DocumentChanged;
  // After the document was drawn: the simulator draws its path onto the
  // viewport (when the view is open and the tree is not shown).
  std::function<void()> PaintSimulator;
  // Pauses (true) or resumes the simulator; answers the state before.
  std::function<bool(bool Pause)> PauseSimulator;
  // F1, F9: to the job list. Without a handler the job-list window from the
  // window registry is shown.
  std::function<void()> SwitchToJobList;
  // F8, BtnEditConfig. Without a handler the configuration editor of the
  // current machine opens.
  std::function<void()> EditConfig;
  // Closing: true lets the window close. Without a handler the window asks
  // QuerySaveChanges.
  std::function<bool()> CloseQuery;
  std::function<void()> FormClose;
  // The window goes: the simulator is freed.
  std::function<void()> FormDestroy;
  // After every translation of the window.
  std::function<void()> Translated;
};

// Installs one part into a new editor window: it builds its controls into
// the window's containers, connects its menu entries and buttons and sets
// its handlers. Registered at start-up, before the window is created.
using TEditorPart = std::function<void(TKelmoraForm& Form)>;
void AddEditorPart(TEditorPart Part);
// Shut-down: no part is installed into a later window.
void ClearEditorParts();

class TKelmoraForm : public QMainWindow, private IDrawHost {
public:
  // Builds the window and attaches StartupDoc (none: no document).
  explicit TKelmoraForm(TKelmDoc* StartupDoc, QWidget* Parent = nullptr);
  ~TKelmoraForm() override;

  TEditorHandlers Handlers;

  // --- document binding ---
  TKelmDoc* GetDocument() const { return FDocument; }
  void SetDocument(TKelmDoc* Doc);
  TRealWorld* GetRealWorld() const;
  TDispList* GetDispList() const;
  TItemBase* GetAktItem() const;
  void SetAktItem(TItemBase* Item);
  TItemBase* GetEdItem() const;
  TItemPlatte* GetItemPlatte() const;
  TItemPanel* GetItemPanel() const;

  // --- drawing area ---
  TDrawController& Controller() { return FCtl; }
  TDrawingArea* PaintBox1() const { return FPaintBox; }
  QScrollArea* ScrollBox() const { return FScrollBox; }
  TZoomler* ZoomlerX() const { return FZoomlerX; }
  TZoomler* ZoomlerY() const { return FZoomlerY; }
  // The backing image of the drawing area (after the last paint).
  const QImage* DrawingImage() const;
  void InvalidateDrawing() override;
  // Draws the document into the backing image (the paint box's paint).
  void PaintBox1Paint();
  void UpdateZoomBars();
  void ZoomlerXScrolling();
  void ZoomlerYScrolling();
  void SetZoomMode(bool On) { FCtl.SetZoomMode(On); }
  bool ZoomMode() const { return FCtl.ZoomMode(); }
  void ShowFullScreen(bool On);
  bool FullScreen() const { return FFullScreenForm != nullptr; }
  // The world point of a paint-box pixel.
  TVektor ScreenToWorld(const TPoint& P) const;

  // --- construction tools ---
  void SetConstructor(std::unique_ptr<TConstructor> Tool);
  void EndConstruction() { FCtl.EndConstruction(); }
  TConstructor* Constructor() const { return FCtl.Constructor(); }
  // A tool button changed its state.
  void DoConstructorClick(QToolButton* Button);
  void SetSnapMode(Integer Mode) { FCtl.SetSnapMode(Mode); }
  QToolButton* ToolButton(Integer Tag) const;
  QToolButton* SnapButton(Integer Tag) const;
  // Cursor of the paint box by the cursor table's number.
  Integer PaintCursorCode() const { return FCursorCode; }

  // --- keys (the window previews every key of its controls) ---
  // True when the key was consumed.
  bool PreviewKey(QKeyEvent* Event);
  // Where the focus is, for the keys.
  TKeyFocus FocusInfo() const;
  // A widget of a part that owns the Del key (the item tree, the
  // machine-program view); with TextEntry typed letters and "+"/"-" belong
  // to it as well. Line edits, spin boxes and text edits count as text
  // entry without being added.
  void AddDeleteOwner(QWidget* W, bool TextEntry);

  // --- view and panel commands ---
  void BtnZoomOutClick();
  void PMZoomAllClick();
  void BtnRotateClick(Integer Area);
  void BtnMirrorClick(bool Right);
  void ChkStandardZClick();
  void BindPanelFields();
  void LayersChanged();
  void UndoChanged();
  // Shows or hides the splitter with its second section; while it is
  // hidden the drawing fills the left panel.
  void ShowSplitter(bool On);
  bool TreeMode = false;
  // Position restored from the store, applied when the splitter next shows.
  Integer PendingSplitterPosition = -1;

  // --- caption, translation ---
  void UpdateCaption();
  void MultLang1Translated();
  TMultLang& MultLang1() const { return *FMultLang; }

  // --- file commands ---
  bool QuerySaveChanges();
  void NewPanel();
  void OpenFile(const std::string& Name);
  void SaveFile(const std::string& Name);
  void InsertFile(const std::string& Name, Integer AsGroup);
  void LoadPalette();
  void SavePaletteAs();
  void ResetView();
  // Takes a value typed into the panel bar and not yet taken, as leaving the
  // field does. False when the field refuses it (the field keeps the focus).
  bool CommitPanelFields();
  const std::string& LastOpenName() const { return FLastOpenName; }
  TRecentFiles& MainMenuMRU() const { return *FMRU; }
  bool PreviewEnabled() const { return FPreviewEnabled; }
  // The open dialog's preview document; none while no dialog shows one.
  TKelmDoc* PreviewDocument() const { return FPreviewDocument.get(); }
  bool DlgOpenFileSelectionChange(const std::string& FileName, std::string& Label);
  void DlgOpenFileOwnerDraw(TCanvas& Canvas, Integer Width, Integer Height);
  void DlgOpenFileClose();

  // --- controls of the window, for the parts ---
  QMenuBar* MainMenu() const;
  QMenu* MFile() const { return FMFile; }
  QMenu* MExtras() const { return FMExtras; }
  QMenu* PopupMenu() const { return FPopupMenu; }
  // The pop-up's own last entries; the parts insert theirs before PMZoomAll.
  QAction* PMZoomAll() const { return FPMZoomAll; }
  QAction* PMFullScreen() const { return FPMFullScreen; }
  QAction* PMParameter() const { return FPMParameter; }
  QWidget* PanelTop() const { return FPanelTop; }
  QWidget* PanelUserBtns() const { return FPanelUserBtns; }
  QToolButton* UserBtn(Integer Index) const;  // 1..10
  QTabBar* SelectPage() const { return FSelectPage; }
  QToolBar* ToolBar1() const { return FToolBar1; }
  QToolBar* ToolBar2() const { return FToolBar2; }
  QWidget* PanelLeft() const { return FPanelLeft; }
  QSplitter* Splitter() const { return FSplitter; }
  // The splitter's second section: the machine-program view, the simulator
  // bar and the item tree go here.
  QWidget* SplitterSection2() const { return FSection2; }
  QWidget* PanelRight() const { return FPanelRight; }
  QScrollArea* Container() const { return FContainer; }
  QWidget* PanelBottom() const { return FPanelBottom; }
  QLabel* LbPosition() const { return FLbPosition; }
  QLabel* LbConstruct() const { return FLbConstruct; }
  QLabel* LbAktFilename() const { return FLbAktFilename; }
  TFormelLengField* Field(Integer Index) const { return FFields[std::size_t(Index)]; }  // DX..OfsZ
  QCheckBox* ChkStandardZ() const { return FChkStandardZ; }
  // Buttons by their object name ("BtnNew", "BtnOK", "BtnZoomIn", ...).
  QToolButton* Button(const char* Name) const;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TDrawingArea;
  void BuildWindow();
  void BuildMenus();
  void BuildPanels();
  void StoreState();
  void RestoreState();
  void InstallDocumentHandlers();
  void ScrollBoxMouseWheel(QWheelEvent* Event);
  void FieldKeyEscape(TFormelLengField* Field);
  void MachineChanged(TMachine* Machine);
  void ShowHintAt(const std::string& Text, const TPoint& P);

  // IDrawHost
  TKelmDoc* Document() override { return FDocument; }
  void RefreshDrawing() override;
  void SetPaintCursor(Integer Code) override;
  Integer PaintCursor() override { return FCursorCode; }
  void FocusDrawing() override;
  void ShowPopupMenu(const TPoint& P) override;
  void ShowHint(const std::string& Text, const TPoint& P) override { ShowHintAt(Text, P); }
  void HideHint() override;
  void ShowPosition(const std::string& Text) override;
  void ZoomButtonDown(bool Down) override;
  bool IsFullScreen() override { return FullScreen(); }
  void LeaveFullScreen() override { ShowFullScreen(false); }
  bool PauseSimulator(bool Pause) override;
  void EditAktItem() override;
  void CancelItemEdit() override;
  void ToolChanged(TConstructor* Old, TConstructor* New) override;
  void ShowConstructPrompt(const std::string& Text) override;
  bool OpenCoordinateWindow(Integer Kind, TVektor& P) override;
  void SwitchToJobList() override;
  void EditConfig() override;
  void ActivateWindow() override;

  // The saved state of the attached document.
  struct TSavedDocEvents;
  std::unique_ptr<TSavedDocEvents> FSaved;
  TKelmDoc* FDocument = nullptr;
  std::unique_ptr<TKelmDoc> FPreviewDocument;
  TDrawController FCtl;
  bool FUpdatingZoomBars = false;
  bool FZoomXBusy = false;
  bool FZoomYBusy = false;
  Integer FCursorCode = 0;
  std::string FLastOpenName;
  // The open dialog's filter index and name as last used (the insert
  // dialog shares them), the palette dialogs' folder once one was chosen.
  Integer FOpenFilterIndex = 1;
  std::string FOpenDlgName;
  std::string FPaletteDir;
  bool FPreviewEnabled = true;
  TMachineChangeHandle FMachineHandle = 0;
  std::unique_ptr<TMultLang> FMultLang;
  std::unique_ptr<TRecentFiles> FMRU;
  QWidget* FFullScreenForm = nullptr;
  // A full-screen window that was left but may still be delivering the
  // event that left it; freed by the event loop, or with the editor.
  QPointer<QWidget> FRetiredFullScreenForm;
  std::vector<std::pair<QPointer<QWidget>, bool>> FDeleteOwners;
  const QEvent* FLastKey = nullptr;
  QPointer<QObject> FLastKeyReceiver;

  QMenu* FMFile = nullptr;
  QMenu* FMExtras = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FPMZoomAll = nullptr;
  QAction* FPMFullScreen = nullptr;
  QAction* FPMParameter = nullptr;
  QAction* FMExit = nullptr;
  QWidget* FPanelTop = nullptr;
  QWidget* FPanelUserBtns = nullptr;
  std::array<QToolButton*, 10> FUserBtns{};
  QTabBar* FSelectPage = nullptr;
  QToolBar* FToolBar1 = nullptr;
  QToolBar* FToolBar2 = nullptr;
  QWidget* FPanelLeft = nullptr;
  QSplitter* FSplitter = nullptr;
  QWidget* FSection1 = nullptr;
  QWidget* FSection2 = nullptr;
  QScrollArea* FScrollBox = nullptr;
  TDrawingArea* FPaintBox = nullptr;
  TZoomler* FZoomlerX = nullptr;
  TZoomler* FZoomlerY = nullptr;
  QWidget* FPanelZoomEdge = nullptr;
  QWidget* FPanelRight = nullptr;
  QScrollArea* FContainer = nullptr;
  QWidget* FPanelBottom = nullptr;
  QLabel* FLbPosition = nullptr;
  QLabel* FLbConstruct = nullptr;
  QLabel* FLbAktFilename = nullptr;
  std::array<TFormelLengField*, 6> FFields{};
  QCheckBox* FChkStandardZ = nullptr;
  QLabel* FDispHint = nullptr;
};

// The caption of the editor window for a document (none: no document), with
// the file's name as the file system spells it.
QString EditorCaption(TKelmDoc* Doc);

}  // namespace kl

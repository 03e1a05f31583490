// The machine-configuration editor: which tool is mounted on which tool
// place of the current machine (a configuration, stored as a tool-place
// file "BSL"), the tools of the machine's tool list on pages of tool
// buttons, and the way to the tool, place and global-parameter dialogs. The
// machine is shown from above: head pictures, the working range and one
// shape per tool place with its tool.
#pragma once
#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "editor/PrintSheet.h"
#include "geometry/Geobase.h"
#include "items/Typedisp.h"
#include "platform/Types.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPrinter;
class QPainter;
class QRubberBand;
class QTabBar;
class QToolButton;

namespace kl {

class TItemKonturGruppe;
class TMachine;
class TMaschDef;
class TPlaceDef;
class TRealWorld;
class TSprite;
class TToolDef;
class TMultLang;
class TRecentFiles;
class TCfgPaintBox;
class TPageDef;

// Tool-place files.
constexpr const char* ConfigExt = "BSL";

// The file a configuration name stands for: empty for an empty name; else
// absolute against CFG-PATH, or the configuration folder when that is not
// set, with ".BSL" added when the name has no extension.
std::string ConfigFileName(const std::string& Name);
// The folder of tool-place files, with a trailing "\".
std::string ConfigFolder();
// [System] MaxToolBtn (default 10).
Integer MaxToolButtons();

// The four corners of a horizontal tool on its place, in world
// coordinates; each side at least MinRadius (0: the tool's own size).
std::array<TVektor, 4> HorizontalToolCorners(const TPlaceDef& Place, Extended MinRadius);
// The world rectangle a place and its tool cover, at least MinRadius about
// the place in each direction.
TFRect PlaceExtent(const TPlaceDef& Place, Extended MinRadius);
// The list entry of a place: "T" + its tool-place number (three wide),
// " D" + its edge number, " " + the tool's hint.
std::string PlaceListEntry(const TPlaceDef& Place);
// The printed lines of the list: the first ceil(n/2) entries on the left,
// each padded to 40 characters, followed by the entry of the second half.
std::vector<std::string> PrintColumns(const std::vector<std::string>& Entries);

// One tool place on the paint box.
class TDispPlace : public TDispBase {
public:
  explicit TDispPlace(TPlaceDef* Place);
  std::string ClassName() const override { return "TDispPlace"; }

  TPlaceDef* Place = nullptr;
  TFRect Extent;

  void CalcExtent();
  void Draw(TRealWorld& World) override;
  // The screen rectangle of the extent is visible and holds (X, Y).
  bool HitTest(TRealWorld& World, Integer X, Integer Y);
  TToolDef* GetTool() const;
  // Mounts the tool on the place and recalculates the extent.
  void SetTool(TToolDef* Tool);
  bool HasTool() const { return GetTool() != nullptr; }
};

// A tool while it is dragged.
class TDragTool {
public:
  TToolDef* Tool = nullptr;
  TPlaceDef* SourcePlace = nullptr;
  QPointer<QToolButton> SourceButton;
  std::unique_ptr<TSprite> Sprite;
  QPoint HotSpot{0, 0};
  bool RemoveFlag = false;

  TDragTool();
  ~TDragTool();
};

class TEditCfg : public QDialog {
public:
  explicit TEditCfg(QWidget* Parent = nullptr);
  ~TEditCfg() override;

  // The definition is used, not owned.
  void SetMachineDef(TMaschDef* Definition);
  TMaschDef* MachineDef() const { return FMachineDef; }
  void LoadMachine(bool Reload);
  void OpenFile(const std::string& Name);
  void SetConfigName(const std::string& Name);
  const std::string& ConfigFile() const { return FConfigFile; }
  // True unless the user cancelled (a Yes whose save was cancelled counts
  // as Cancel).
  bool QuerySave();
  void OpenConfig();
  void LoadConfig(const std::string& Name);
  // True when the file was written.
  bool SaveConfig(const std::string& Name);
  void SaveConfigAs();
  void ClearConfig();
  void NewConfig();
  void FillPlaceList();
  void SetSelectedPlace(TPlaceDef* Place);
  TPlaceDef* SelectedPlace() const { return FSelectedPlace; }
  void SetPlaceTool(TDispPlace* Display, TToolDef* Tool);
  bool EditTool(TPlaceDef* Place, TToolDef* Tool);
  bool EditPlace(TPlaceDef* Place);
  void EditSelected();
  bool LoadToolPage(Integer Index);
  void SetToolButton(QToolButton* Button, TToolDef* Tool);
  QToolButton* GetToolButton(Integer N) const;
  TDispPlace* FindPlaceAt(Integer X, Integer Y);
  TDispPlace* DisplayOf(const TPlaceDef* Place) const;
  void BuildDisplay();
  void RecalcDisplays();
  void EditGlobalParameters();
  // Place-parameter mode ([System] PlaceEdit).
  void SetPlaceParameterMode(bool On);
  bool PlaceParameterMode() const;
  // The page tab's name field: a new page (Index -1) or a renamed one.
  void CommitPageName(Integer Index, const std::string& Text);

  bool Modified() const { return FModified; }
  void SetModified(bool M) { FModified = M; }
  const TFRect& Extents() const { return FExtents; }
  TDispList& Displays() { return FDisplays; }
  TRealWorld& World() { return *FWorld; }
  Integer HeadPictureCount() const { return static_cast<Integer>(FHeadContours.size()); }
  std::vector<std::string> ListEntries() const;
  // Buttons in use on the bar (tag not 0).
  Integer UsedToolButtons() const;
  Integer CurrentPage() const;

  // Drag and drop, as the mouse and the drop targets ask them.
  std::unique_ptr<TDragTool> DragFromPlace(TPlaceDef* Place);
  std::unique_ptr<TDragTool> DragFromButton(QToolButton* Button);
  bool DragOverPaintBox(TDragTool& Drag, Integer X, Integer Y);
  void DropOnPaintBox(TDragTool& Drag, Integer X, Integer Y, bool Ctrl);
  bool DragOverList(TDragTool& Drag, Integer Row);
  void DropOnList(TDragTool& Drag, Integer Row, bool Ctrl);
  bool DragOverButton(TDragTool& Drag, QToolButton* Button);
  void DropOnButton(TDragTool& Drag, QToolButton* Button);
  bool DragOverBar(TDragTool& Drag);
  void DropOnBar(TDragTool& Drag);
  // A click on the free bar: a new tool when the page has room.
  void NewToolOnBar();

  // Tool-button popup.
  void ToolButtonEdit(QToolButton* Button);
  void ToolButtonCut(QToolButton* Button);
  void ToolButtonCopy(QToolButton* Button);
  void ToolButtonPaste();
  void ToolButtonDelete(QToolButton* Button);
  TToolDef* ClipboardTool() const { return FClipboardTool.get(); }

  // Mouse in the paint box, in paint-box pixels.
  void PaintBoxMouseMove(const QPoint& P);
  QLabel* LbPosition() const { return FLbPosition; }
  QLabel* LbAktConfig() const { return FLbAktConfig; }
  QListWidget* LstConfig() const { return FLstConfig; }
  QTabBar* SelectPage() const { return FSelectPage; }
  TCfgPaintBox* PaintBox() const { return FPaintBox; }
  QToolButton* BtnGlobalParams() const { return FBtnGlobal; }
  QAction* ActParameter() const { return FActParameter; }
  QMenu* RecentMenu() const { return FRecentMenu; }
  QMenu* MenuFile() const { return FMenuFile; }
  QMenu* MExtras() const { return FMExtras; }
  // The viewport's paint-box size (set by the paint box, or by a test).
  void SetViewSize(Integer Width, Integer Height);

  // Prints the drawing and the place list on the printer.
  void PrintTo(QPrinter& Printer);
  // What PrintTo prints: the title, the drawing and the list.
  TPrintSheet PrintedSheet();
  void Print();
  // The hint text of the hovered place ("T" + number, " " + tool hint).
  std::string HoverHint() const;

  // Draws every display (the paint box's paint event).
  void PaintDisplays(QPainter& Painter, Integer Width, Integer Height);

protected:
  void done(int Result) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildPageTabs();
  void AddRecent(const std::string& Name);
  void UpdateConfigLabel();
  void StartDrag(std::unique_ptr<TDragTool> Drag);
  void ReleaseButton(QToolButton* Button);
  void ToolChanged(TToolDef* Tool);
  void PlacePopup(const QPoint& Global, TPlaceDef* Place);
  bool HandleDrag(QObject* Watched, QEvent* Event);
  void ZoomMouse(QEvent* Event);
  TPageDef* CurrentPageDef() const;

  bool FReady = false;
  TMaschDef* FMachineDef = nullptr;
  std::unique_ptr<TMaschDef> FOwnDef;
  std::string FConfigFile;
  std::unique_ptr<TRealWorld> FWorld;
  TDispList FDisplays;
  std::vector<std::unique_ptr<TItemKonturGruppe>> FHeadContours;
  TFRect FExtents;
  TPlaceDef* FSelectedPlace = nullptr;
  TDispPlace* FHoverPlace = nullptr;
  bool FModified = false;
  std::unique_ptr<TToolDef> FClipboardTool;
  bool FZoomMode = false;
  bool FRubberShown = false;
  QPoint FRubberAnchor, FRubberCurrent, FMousePoint, FPressPoint;
  bool FDblClickGuard = false;
  TPlaceDef* FPressPlace = nullptr;
  QPointer<QToolButton> FPressedButton;
  Integer FNextButton = 1;
  Integer FMaxToolBtn = 10;
  std::unique_ptr<TDragTool> FDrag;
  TPlaceDef* FPopupPlace = nullptr;
  Integer FEditedPage = -2;  // page whose name is being edited; -1 a new page

  TCfgPaintBox* FPaintBox;
  QListWidget* FLstConfig;
  QWidget* FToolBar;
  QTabBar* FSelectPage;
  QLineEdit* FSelectPageEdit;
  QLabel* FLbAktConfig;
  QLabel* FLbPosition;
  QToolButton* FBtnZoomIn;
  QToolButton* FBtnZoomOut;
  QToolButton* FBtnPlaceNr;
  QToolButton* FBtnGlobal;
  QToolButton* FBtnTranslate;
  QRubberBand* FRubber;
  QMenu* FMenuFile;
  QMenu* FRecentMenu;
  std::unique_ptr<TRecentFiles> FRecent;
  QMenu* FMExtras;
  QMenu* FToolPopup;
  QMenu* FPlacePopup;
  QAction* FActParameter;
  QPointer<QToolButton> FPopupButton;
  std::unique_ptr<TMultLang> FMultLang;
};

// The machine-edit hook: refuses while the machine is busy, else opens the
// editor on the machine's definition; on OK the chosen configuration
// becomes the machine's. Every listener of machine changes is told after
// the window was open.
void EditMachineConfig(TMachine* Machine);
// Start-up of the configuration editor: installs the hook.
void InitConfigEditor();

}  // namespace kl

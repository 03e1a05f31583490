/*
 * Runs the editor's main window: it builds the menus, tool bars, drawing area and panel fields,
 * and passes mouse and keyboard events to FCtl, which drives tools and picking. One document is
 * attached at a time through SetDocument, which keeps the document's own callbacks, installs the
 * window's and gives the old ones back on letting go. A change in the document marks the drawing
 * dirty; the next paint draws the document into the viewport's back buffer and copies that picture
 * to the screen. Optional functions in Handlers connect other parts of the editor, and the parts
 * registered beforehand get the form before its first document is attached.
 */
#include "editor/Main.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "document/KelmDocs.h"
#include "editor/Cursors.h"
#include "editor/ExpUpdate.h"
#include "editor/FormelField.h"
#include "editor/GlobalStore.h"
#include "editor/Konstruktor.h"
#include "editor/Koordinaten.h"
#include "editor/MsgDlg.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/ToolPictures.h"
#include "editor/UiServices.h"
#include "editor/WinRegistry.h"
#include "editor/Zoomler.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "platform/FlagScope.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

#ifndef KL_VERSION
#define KL_VERSION "0"
#endif

namespace kl {

namespace {

// The list is created on the first call, so AddEditorPart also works during the static
// initialisation of another source file.
std::vector<TEditorPart>& Parts() {
  static std::vector<TEditorPart> parts;
  return parts;
}

constexpr const char* ProductName = "Kelmora 32";

// The borderless window of the full-screen view.
class TFullScreenForm : public QWidget {
public:
  TFullScreenForm() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}
  // ShowFullScreen sets this when it opens the form and clears it before the form is given up, so
  // a late close event does not lead back into the editor.
  std::function<void()> OnClose;

protected:
  void closeEvent(QCloseEvent* E) override {
    QWidget::closeEvent(E);
    if (OnClose) OnClose();
  }
};

// Caption and pattern alternate, and a pair's position, counted from 1, is the FilterIndex of the
// dialog. OpenFile relies on 2 being DXF and 3 being WDX when it chooses the start folder, so the
// order must match its switch.
const char* const OpenFilter =
    "Kelmora - Dateien (*.ldf)|*.ldf|DXF-Dateien (*.dxf)|*.dxf|Wendrik 3D (*.wdx)|*.wdx|"
    "DIN-Code (*.klw)|*.klw|All files (*.*)|*.*";
const char* const SaveFilter = "Plattenbeschreibung|*.ldf|DXF-Datei|*.dxf";
const char* const PaletteFilter = "Paletten|*.pal";

// The file "Speichern als" writes for a name chosen with a filter of
// SaveFilter; none for another filter.
std::string SavedName(const std::string& FileName, Integer FilterIndex) {
  // With filter 1 a chosen "part.txt" becomes "part.LDF", with filter 2 "part.DXF". SaveFile
  // writes nothing when the result is empty. The case numbers follow the order of the pairs in
  // SaveFilter.
  switch (FilterIndex) {
    case 1: return ReplaceFileExt(FileName, ".LDF");
    case 2: return ReplaceFileExt(FileName, ".DXF");
    default: return {};
  }
}

QToolButton* MakeButton(QWidget* Parent, const char* Name, const char* Hint, const char* Text) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(ToQ(Text));
  b->setToolTip(ToQ(Hint));
  b->setAutoRaise(true);
  return b;
}

// The construction tools' hints and the about button's; then the buttons of
// every bar show their pictures, never their object names.
void ShowToolButtonPictures(QWidget& Form) {
  // Some literals are cut in two after a hex escape because the next letters are hex digits
  // themselves: in "\xFCber" the b and e would be read as part of the escape.
  static const std::pair<const char*, const char*> Hints[] = {
      {"ConLine2P", "Linie \xFC" "ber 2 Punkte"},
      {"ConArc3P", "Bogen \xFC" "ber 3 Punkte"},
      {"ConArcMPP", "Bogen \xFC" "ber Mittelpunkt, Startpunkt, Winkelpunkt"},
      {"ConArcTPP", "Bogen tangential an Elementendpunkt zu Punkt"},
      {"ConLineTT", "Linie tangential an 2 B\xF6" "gen"},
      {"ConGroove", "Nut \xFC" "ber 2 Punkte"},
      {"ConVB", "Vertikalbohrung"},
      {"ConStart", "Konturstartpunkt"},
      {"ConTrim1", "Trimmen 1 Element"},
      {"ConTrim2", "Trimmen 2 Elemente"},
      {"ConFillet", "ausrunden"},
      {"ConParallel", "Parallel-Element"},
      {"BtnInfo", "Information"}};  // the about box's caption
  // Names without a button are passed over, so an entry may stand here for a button that a window
  // lacks.
  for (const auto& [name, hint] : Hints)
    if (auto* b = Form.findChild<QToolButton*>(name)) b->setToolTip(ToQ(hint));
  ShowToolPictures(Form);
}

QAction* MakeAction(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(ToQ(Caption));
  a->setObjectName(Name);
  return a;
}

// Qt's buttons() already holds the button of a press and no longer holds the one of a release, so
// after a left release ssLeft is missing from the result.
TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B = Qt::NoButton) {
  TShiftState s = 0;
  if (M & Qt::ShiftModifier) s |= ssShift;
  if (M & Qt::AltModifier) s |= ssAlt;
  if (M & Qt::ControlModifier) s |= ssCtrl;
  if (B & Qt::LeftButton) s |= ssLeft;
  if (B & Qt::RightButton) s |= ssRight;
  if (B & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// A button other than right and middle counts as the left one.
TMouseButton ButtonOf(Qt::MouseButton B) {
  switch (B) {
    case Qt::RightButton:
      return TMouseButton::mbRight;
    case Qt::MiddleButton:
      return TMouseButton::mbMiddle;
    default:
      return TMouseButton::mbLeft;
  }
}

// Floor, not a cast, because a drag can leave the area to the left or top: -0.5 belongs to pixel
// -1, while a cast would give 0. (-0.5, 10.9) becomes (-1, 10).
TPoint PointOf(const QPointF& P) { return {Integer(std::floor(P.x())), Integer(std::floor(P.y()))}; }

QColor ColorOf(TColor C) {
  QColor q;
  return ToQColor(C, q) ? q : QColor(Qt::white);
}

// Both names lead to one file (folders resolved, case ignored as Windows
// does).
bool SameFile(const std::string& A, const std::string& B) {
  // A document that was not saved yet has an empty file name; it matches no file, so SaveFile asks
  // before it replaces an existing one.
  if (A.empty() || B.empty()) return false;
  const QFileInfo a(ToQPath(A)), b(ToQPath(B));
  return a.absoluteFilePath().compare(b.absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// A new screen size gives the back buffer a new picture and canvas: the
// viewport is pointed at the new one, never left on the old.
void ResizeView(TRealWorld& RW, Integer Width, Integer Height) {
  RW.SetCanvas(nullptr);
  // An area without width or height still gets a picture of one pixel in that direction: 0 x 300
  // becomes 1 x 300.
  RW.SetScreenSize(std::max(1, Width), std::max(1, Height));
  RW.SetCanvas(RW.BackBuffer() ? RW.BackBuffer()->Canvas() : nullptr);
}

}  // namespace

// The form's constructor runs through the parts once, so a part added later takes effect with the
// next form built.
void AddEditorPart(TEditorPart Part) { Parts().push_back(std::move(Part)); }
void ClearEditorParts() { Parts().clear(); }

// A document from "Door.ldf" with version 3 on machine "M1" gives "Kelmora 32 Editor (M1): Door
// [3]". Without a file name the translated "noname" text takes the name's place, and without a
// document the bracketed version is left out.
QString EditorCaption(TKelmDoc* Doc) {
  QString name;
  if (Doc && !Doc->AktFile().empty())
    name = NameToQ(ChangeFileExt(ExtractFileName(Doc->AktFile()), ""));
  else
    name = ToQ(TextLookup("noname"));
  if (Doc) name += ToQ(" [" + IntToStr(Doc->MaxVersion()) + "]");
  return ToQ(std::string(ProductName) + " Editor (" + SystemRec.AktMasch + "): ") + name;
}

// ===================================================================== area

TDrawingArea::TDrawingArea(TKelmoraForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
  setObjectName("PaintBox1");
  // Without tracking Qt reports moves while a button is held and no others; the preview of a tool
  // and the hint need the moves in between too.
  setMouseTracking(true);
  // Qt does not clear the background for this widget, so paintEvent has to cover the area itself,
  // with the picture or with the background colour.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(50, 50);
}

TCanvas* TDrawingArea::Canvas() {
  TRealWorld* rw = FForm.GetRealWorld();
  TBitmap* b = rw ? rw->BackBuffer() : nullptr;
  return b ? b->Canvas() : nullptr;
}

TPoint TDrawingArea::ClientOrigin() const {
  const QPoint p = mapToGlobal(QPoint(0, 0));
  return {p.x(), p.y()};
}

// Orders a new drawing of the document. A plain update() repaints from the finished picture, which
// is enough when just the overlay has changed.
void TDrawingArea::Invalidate() {
  FDirty = true;
  update();
}

void TDrawingArea::paintEvent(QPaintEvent*) {
  if (FDirty) {
    // Cleared before the drawing starts: an Invalidate raised while the document draws sets it
    // again and so leads to another paint instead of being lost.
    FDirty = false;
    // The simulator shows its symbol again while the picture is drawn; this
    // paint lays it over the picture.
    TFlagScope painting(FPainting);
    FForm.PaintBox1Paint();
  }
  QPainter p(this);
  if (const QImage* img = FForm.DrawingImage(); img && !img->isNull())
    p.drawImage(0, 0, *img);
  else
    p.fillRect(rect(), ColorOf(ColorRec.BackGround));
  // The overlay is played on the widget and not into the back buffer. It can therefore move or
  // vanish without the document being drawn again.
  if (FOverlay) {
    TPainterCanvas canvas(p, width(), height());
    FOverlay->PlayOn(canvas, FOverlayAt.X, FOverlayAt.Y);
  }
}

// The recording is copied, so the caller may change or free its own afterwards. Null takes the
// overlay away, and when there was none nothing is repainted.
void TDrawingArea::SetOverlay(const TRecordingCanvas* Picture, Integer X, Integer Y) {
  if (!Picture && !FOverlay) return;
  FOverlay = Picture ? std::make_unique<TRecordingCanvas>(*Picture) : nullptr;
  FOverlayAt = {X, Y};
  // During a paint no further one is ordered, since paintEvent plays the overlay after the picture
  // is drawn.
  if (!FPainting) update();
}

void TDrawingArea::mousePressEvent(QMouseEvent* E) {
  // Arms the click that the release completes. The press of another button in between disarms it,
  // so a left drag interrupted by a right press gives no click.
  FClickPending = E->button() == Qt::LeftButton;
  FForm.FCtl.MouseDown(ButtonOf(E->button()), ShiftOf(E->modifiers(), E->buttons()),
                       PointOf(E->position()));
}

void TDrawingArea::mouseMoveEvent(QMouseEvent* E) {
  FForm.FCtl.MouseMove(ShiftOf(E->modifiers(), E->buttons()), PointOf(E->position()));
}

// A click needs a left press and a left release inside the area. When the mouse was dragged out
// before the release, FCtl hears MouseUp alone.
void TDrawingArea::mouseReleaseEvent(QMouseEvent* E) {
  // The click is handled before the release; the picking handlers rely on
  // that order.
  const bool click = FClickPending && E->button() == Qt::LeftButton && rect().contains(E->position().toPoint());
  FClickPending = false;
  if (click) FForm.FCtl.Click();
  FForm.FCtl.MouseUp(ButtonOf(E->button()), ShiftOf(E->modifiers(), E->buttons()),
                     PointOf(E->position()));
}

// Qt sends a double click in place of the second press. FCtl thus sees MouseDown, Click, MouseUp,
// then DblClick, MouseDown with ssDouble and MouseUp; with the pending click cleared, the last
// release adds no second Click.
void TDrawingArea::mouseDoubleClickEvent(QMouseEvent* E) {
  FClickPending = false;
  if (E->button() == Qt::LeftButton) FForm.FCtl.DblClick();
  FForm.FCtl.MouseDown(ButtonOf(E->button()), ShiftOf(E->modifiers(), E->buttons()) | ssDouble,
                       PointOf(E->position()));
}

// The hint names what lies under the mouse in the drawing only.
void TDrawingArea::leaveEvent(QEvent*) { FForm.HideHint(); }

void TDrawingArea::resizeEvent(QResizeEvent*) { Invalidate(); }

void TDrawingArea::wheelEvent(QWheelEvent* E) { FForm.ScrollBoxMouseWheel(E); }

// ===================================================================== form

struct TKelmoraForm::TSavedDocEvents {
  TCalcScaleEvent OnCalcScale;
  TNotifyEvent OnPanelChanged, OnDisplayChanged, OnStructureChanged, OnAktItemChanged,
      OnEdItemChanged, OnNCCodeChanged;
  TSelectedCountEvent OnSelectedCountChanged;
  TNotifyEvent OnUndoChanged;
  TGenerationEvent OnNotifyGeneration;
  TGetGeneratorItem OnGetGeneratorItem;
  TNotifyEvent OnLayersChanged;
  std::function<void(TKelmDoc*, const std::string&)> OnVariableCircle, OnRoutineStopped;
  // SetDocument switches these two off while the document is shown here, so their former values
  // are kept along with the callbacks.
  bool PosUseIt = false;
  bool AutoGenerate = false;

  // Has to run before the window installs its own callbacks and flags, or it would keep those. A
  // callback that InstallDocumentHandlers sets must appear in this list and in GiveBack; if it
  // were left out, the document would keep a function that points to this window after being
  // handed back.
  void Take(TKelmDoc& D) {
    OnCalcScale = D.OnCalcScale;
    OnPanelChanged = D.OnPanelChanged;
    OnDisplayChanged = D.OnDisplayChanged;
    OnStructureChanged = D.OnStructureChanged;
    OnAktItemChanged = D.OnAktItemChanged;
    OnEdItemChanged = D.OnEdItemChanged;
    OnNCCodeChanged = D.OnNCCodeChanged;
    OnSelectedCountChanged = D.OnSelectedCountChanged;
    OnUndoChanged = D.OnUndoChanged;
    OnNotifyGeneration = D.OnNotifyGeneration;
    OnGetGeneratorItem = D.OnGetGeneratorItem;
    OnLayersChanged = D.OnLayersChanged;
    OnVariableCircle = D.OnVariableCircle;
    OnRoutineStopped = D.OnRoutineStopped;
    PosUseIt = D.PosUseIt();
    AutoGenerate = D.AutoGenerate();
  }
  void GiveBack(TKelmDoc& D) const {
    D.OnCalcScale = OnCalcScale;
    D.OnPanelChanged = OnPanelChanged;
    D.OnDisplayChanged = OnDisplayChanged;
    D.OnStructureChanged = OnStructureChanged;
    D.OnAktItemChanged = OnAktItemChanged;
    D.OnEdItemChanged = OnEdItemChanged;
    D.OnNCCodeChanged = OnNCCodeChanged;
    D.OnSelectedCountChanged = OnSelectedCountChanged;
    D.OnUndoChanged = OnUndoChanged;
    D.OnNotifyGeneration = OnNotifyGeneration;
    D.OnGetGeneratorItem = OnGetGeneratorItem;
    D.OnLayersChanged = OnLayersChanged;
    D.OnVariableCircle = OnVariableCircle;
    D.OnRoutineStopped = OnRoutineStopped;
    D.SetPosUseIt(PosUseIt);
    D.SetAutoGenerate(AutoGenerate);
  }
};

// The order of the steps matters. The widgets come first because later steps look them up by name,
// and the registered parts run before SetDocument so that the Handlers they fill are there for its
// calls. The document is attached before the language is set, so the caption rebuilt after the
// translation already names it.
TKelmoraForm::TKelmoraForm(TKelmDoc* StartupDoc, QWidget* Parent)
    : QMainWindow(Parent), FSaved(std::make_unique<TSavedDocEvents>()), FCtl(*this) {
  setObjectName("KelmoraForm");
  setWindowTitle(ProductName + QString(" Editor"));
  BuildWindow();
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->OnTranslated = [this] { MultLang1Translated(); };
  // The filter sits on the application so that it sees a key before the focused widget does, in
  // the full-screen form as well; eventFilter sorts out the keys of other windows.
  qApp->installEventFilter(this);
  for (const TEditorPart& part : Parts()) part(*this);

  // 1. The preview setting; the file label stays hidden.
  FPreviewEnabled = Ini ? Ini->ReadBool("System", "PreviewEnabled", true) : true;
  FLbAktFilename->hide();
  // 2.
  SetDocument(StartupDoc);
  // 3.
  FMultLang->SetLanguage(SystemRec.Language);
  // 4.
  VersionText = std::string("Version ") + KL_VERSION;
  // 5., 6.
  if (Handlers.LoadUserButtons) Handlers.LoadUserButtons();
  if (Handlers.LoadPages) Handlers.LoadPages();
  // 7.
  Button("BtnTransparent")->setChecked(SystemRec.Transparent);
  Button("BtnShowPriority")->setChecked(SystemRec.ShowPriority);
  // 8.
  FMachineHandle = AddMachineChangeHandler([this](TMachine* M) { MachineChanged(M); });
  // 9.
  FCtl.MouseState = msIdle;
  Button("BtnDelete")->setEnabled(false);
  FPanelRight->hide();
  ShowSplitter(false);
  // 10.
  UpdateCaption();
  if (Ini) {
    const std::string logo = Ini->ReadString("System", "Logo", "");
    if (!logo.empty()) {
      // A relative logo path is taken from the program's folder. When the file does not exist, the
      // button keeps the picture it got in BuildWindow.
      const QString file = ToQPath(MakeAbsolutePath(logo, GetExeDir()));
      if (QFileInfo::exists(file)) Button("BtnInfo")->setIcon(QIcon(file));
    }
  }
  // 11.
  QPalette pal = FScrollBox->palette();
  pal.setColor(QPalette::Window, ColorOf(ColorRec.BackGround));
  FScrollBox->setPalette(pal);
  FScrollBox->setAutoFillBackground(true);
  // 12.
  if (TGlobalStore* store = Windows().GlobalStore) store->BuildExtrasMenu(*FMExtras);
  Windows().KelmoraForm = this;
  // Comes after LoadPages, because the stored tab is taken over just when the tab bar has that
  // many pages.
  RestoreState();
  // Starts with an empty panel. It does nothing without a document, and a start document with
  // unsaved changes brings up the question about saving first.
  NewPanel();
}

// The state is stored while the widgets still exist. The construction ends and the document gets
// its callbacks back before FormDestroy is called, so that handler finds the window without a
// document. The retired full-screen form is deleted directly, because its deleteLater may not be
// served any more once the program is ending.
TKelmoraForm::~TKelmoraForm() {
  qApp->removeEventFilter(this);
  StoreState();
  if (Windows().KelmoraForm == this) Windows().KelmoraForm = nullptr;
  RemoveMachineChangeHandler(FMachineHandle);
  FCtl.EndConstruction();
  SetDocument(nullptr);
  if (Handlers.FormDestroy) Handlers.FormDestroy();
  FPreviewDocument.reset();
  ShowFullScreen(false);
  delete FRetiredFullScreenForm.data();
}

// ---------------------------------------------------------------- layout

void TKelmoraForm::BuildWindow() {
  BuildMenus();
  BuildPanels();
  // Runs last because the buttons are found by their object names among the finished children.
  ShowToolButtonPictures(*this);
}

void TKelmoraForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  FMFile = bar->addMenu(ToQ("&Datei"));
  FMFile->setObjectName("MFile");
  connect(MakeAction(FMFile, "MFileNew", "&Neu"), &QAction::triggered, this, [this] { NewPanel(); });
  connect(MakeAction(FMFile, "MFileOpen", "&\xD6" "ffnen"), &QAction::triggered, this,
          [this] { OpenFile({}); });
  connect(MakeAction(FMFile, "MFileSave", "&Speichern"), &QAction::triggered, this,
          [this] { SaveFile(FDocument ? FDocument->AktFile() : std::string()); });
  connect(MakeAction(FMFile, "MFileSaveAs", "Speichern &als"), &QAction::triggered, this,
          [this] { SaveFile({}); });
  connect(MakeAction(FMFile, "MFileInsert", "Datei e&inf\xFCgen"), &QAction::triggered, this,
          [this] { InsertFile({}, 1); });
  FMFile->addSeparator();
  connect(MakeAction(FMFile, "Paletteladen1", "Palette laden"), &QAction::triggered, this,
          [this] { LoadPalette(); });
  connect(MakeAction(FMFile, "Palettespeichernals1", "Palette speichern als"), &QAction::triggered,
          this, [this] { SavePaletteAs(); });
  FMExit = MakeAction(FMFile, "MExit", "Be&enden");
  connect(FMExit, &QAction::triggered, this, [this] { close(); });
  TGlobalStore* store = Windows().GlobalStore;
  // The list is given the exit action and, when there is a global store, its state store; without
  // one it gets null.
  FMRU = std::make_unique<TRecentFiles>(*FMFile, FMExit, store ? &store->StateStore() : nullptr,
                                        "TKelmoraForm.MainMenuMRU");
  FMRU->OnClick = [this](const std::string& Name) { OpenFile(Name); };

  FMExtras = bar->addMenu("Extras");
  FMExtras->setObjectName("MExtras");
  // Hidden at first. The menu is handed to BuildExtrasMenu at the end of the constructor and again
  // after each translation.
  FMExtras->menuAction()->setVisible(false);

  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenu");
  FPMZoomAll = MakeAction(FPopupMenu, "PMZoomAll", "Zoom Alles");
  connect(FPMZoomAll, &QAction::triggered, this, [this] { PMZoomAllClick(); });
  FPMFullScreen = MakeAction(FPopupMenu, "VollbildModus1", "Vollbild-Modus");
  connect(FPMFullScreen, &QAction::triggered, this, [this] { ShowFullScreen(!FullScreen()); });
  FPMParameter = MakeAction(FPopupMenu, "PMParameter", "Parameter");
}

// Creates the widgets from top to bottom: tool and user buttons, construction tools, the middle
// with drawing and item panel, and the bottom row. Much of the later code finds them by object
// name through Button, so a renamed widget gives null there. The drawing's scroll box is placed in
// the left panel here, and ShowSplitter or ShowFullScreen move that same widget elsewhere later.
void TKelmoraForm::BuildPanels() {
  auto* central = new QWidget(this);
  central->setObjectName("Central");
  setCentralWidget(central);
  auto* main = new QVBoxLayout(central);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  // --- top: tool buttons, user buttons and their pages
  FPanelTop = new QWidget(central);
  FPanelTop->setObjectName("PanelTop");
  auto* top = new QHBoxLayout(FPanelTop);
  top->setContentsMargins(2, 2, 2, 2);
  auto* tl = new QWidget(FPanelTop);
  tl->setObjectName("PanelTLBtns");
  auto* tlLay = new QHBoxLayout(tl);
  tlLay->setContentsMargins(0, 0, 0, 0);
  tlLay->setSpacing(1);
  const std::pair<const char*, const char*> tlButtons[] = {
      {"BtnNew", "Neue Platte"},
      {"BtnExit", "Schlie\xDF" "en"},
      {"BtnNcStart", "NC-Programm erzeugen"},
      {"BtnDelete", "Objekt l\xF6schen"},
      {"BtnOpen", "Datei \xF6" "ffnen"},
      {"BtnSave", "Datei speichern"},
      {"BtnImport", "Gruppe einf\xFCgen"},
      {"BtnView", "NC-Programm anzeigen"},
      {"BtnEditConfig", "Best\xFC" "ckungslisten-Editor"},
      {"BtnUndo", "letzte Aktion r\xFC" "ckg\xE4ngig machen"},
      {"BtnClose", ""}};
  for (const auto& [name, hint] : tlButtons) tlLay->addWidget(MakeButton(tl, name, hint, hint));
  Button("BtnClose")->hide();
  top->addWidget(tl);
  auto* userSide = new QWidget(FPanelTop);
  auto* userLay = new QVBoxLayout(userSide);
  userLay->setContentsMargins(0, 0, 0, 0);
  userLay->setSpacing(0);
  FSelectPage = new QTabBar(userSide);
  FSelectPage->setObjectName("SelectPage");
  userLay->addWidget(FSelectPage);
  FPanelUserBtns = new QWidget(userSide);
  FPanelUserBtns->setObjectName("PanelUserBtns");
  auto* ub = new QHBoxLayout(FPanelUserBtns);
  ub->setContentsMargins(0, 0, 0, 0);
  ub->setSpacing(1);
  for (std::size_t i = 0; i < FUserBtns.size(); ++i) {
    // The names count from 1 while the array counts from 0: FUserBtns[0] is "UserBtn1", the one
    // that UserBtn(1) returns.
    const std::string name = "UserBtn" + std::to_string(i + 1);
    FUserBtns[i] = MakeButton(FPanelUserBtns, name.c_str(), "", "");
    SetNoTranslate(FUserBtns[i]);  // caption and hint come from the palette
    ub->addWidget(FUserBtns[i]);
  }
  ub->addStretch();
  userLay->addWidget(FPanelUserBtns);
  top->addWidget(userSide, 1);
  main->addWidget(FPanelTop);

  connect(Button("BtnNew"), &QToolButton::clicked, this, [this] { NewPanel(); });
  connect(Button("BtnExit"), &QToolButton::clicked, this, [this] { close(); });
  connect(Button("BtnOpen"), &QToolButton::clicked, this, [this] { OpenFile({}); });
  connect(Button("BtnSave"), &QToolButton::clicked, this,
          [this] { SaveFile(FDocument ? FDocument->AktFile() : std::string()); });
  // The left click inserts the file as a group, the right click below with 0 inserts it without
  // one. The custom context menu policy is what turns the right click into a signal.
  connect(Button("BtnImport"), &QToolButton::clicked, this, [this] { InsertFile({}, 1); });
  Button("BtnImport")->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Button("BtnImport"), &QWidget::customContextMenuRequested, this,
          [this] { InsertFile({}, 0); });
  connect(Button("BtnEditConfig"), &QToolButton::clicked, this, [this] { EditConfig(); });
  connect(Button("BtnUndo"), &QToolButton::clicked, this, [this] {
    if (FDocument) FDocument->Undo();
  });
  connect(Button("BtnDelete"), &QToolButton::clicked, this, [this] {
    if (FDocument) FDocument->DeleteSelected();
  });

  // --- construction tools
  FToolBar1 = new QToolBar(central);
  FToolBar1->setObjectName("ToolBar1");
  // The numbers are the tool types that CreateConstructor takes, carried by the button as its
  // "Tag". 6, 7 and 15 to 18 have no tool type.
  const std::pair<Integer, const char*> tools[] = {
      {1, "ConLine2P"}, {2, "ConArc3P"},    {3, "ConArcMPP"},  {4, "ConArcTPP"},   {5, "ConLineTT"},
      {6, "ConTool6"},  {7, "ConTool7"},    {8, "ConGroove"},  {9, "ConVB"},       {10, "ConStart"},
      {11, "ConTrim1"}, {12, "ConTrim2"},   {13, "ConFillet"}, {14, "ConParallel"}, {15, "ConTool15"},
      {16, "ConTool16"}, {17, "ConTool17"}, {18, "ConTool18"}};
  for (const auto& [tag, name] : tools) {
    auto* b = MakeButton(FToolBar1, name, "", "");
    b->setCheckable(true);
    b->setProperty("Tag", tag);
    QAction* a = FToolBar1->addWidget(b);
    // Visibility goes through the action, because a tool bar shows and hides an added widget by
    // its action and would undo a hide() on the button itself.
    if (tag == 6 || tag == 7 || tag >= 15) {
      a->setVisible(false);
      b->setEnabled(false);
    }
    // The toggled signal also comes when code changes the checked state. Places that just want to
    // show another state therefore block the button's signals around setChecked.
    connect(b, &QToolButton::toggled, this, [this, b] { DoConstructorClick(b); });
  }
  FLbAktFilename = new QLabel(FToolBar1);
  FLbAktFilename->setObjectName("LbAktFilename");
  SetNoTranslate(FLbAktFilename);
  FToolBar1->addWidget(FLbAktFilename);
  main->addWidget(FToolBar1);

  // --- middle: snap modes, drawing, item panel
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  FToolBar2 = new QToolBar(central);
  FToolBar2->setObjectName("ToolBar2");
  FToolBar2->setOrientation(Qt::Vertical);
  // The list gives the order on the bar; the tag alone tells SetSnapMode which mode is meant.
  // Absolute coordinates, for example, stand before relative ones although they carry 8 and 7.
  const std::tuple<Integer, const char*, const char*> snaps[] = {
      {1, "ModDirect", "Direkt (D)"},
      {2, "ModEnd", "Endpunkt (E)"},
      {3, "ModCenter", "Zentrum (C)"},
      {4, "ModIntersect", "Schnittpunkt (X)"},
      {5, "ModMid", "Mitte zwischen 2 Punkten (M)"},
      {9, "ModTangent", "Tangential an Bogen/Kreis (T)"},
      {10, "ModLot", "Lotrecht auf (L)"},
      {6, "ModAkt", "Aktueller Punkt (Y)"},
      {12, "ModNew", "Neuer aktueller Punkt (N)"},
      {8, "ModAbs", "Absolutkoordinaten (A)"},
      {7, "ModRel", "Relativkoordinaten (R)"},
      {11, "ModPol", "Polarkoordinaten (P)"}};
  for (const auto& [tag, name, hint] : snaps) {
    auto* b = MakeButton(FToolBar2, name, hint, hint);
    b->setProperty("Tag", tag);
    FToolBar2->addWidget(b);
    // The tag is copied into a variable of the lambda's own, since a name from a structured
    // binding cannot be captured directly in C++17.
    connect(b, &QToolButton::clicked, this, [this, tag = tag] { SetSnapMode(tag); });
  }
  middle->addWidget(FToolBar2);

  FPanelLeft = new QWidget(central);
  FPanelLeft->setObjectName("PanelLeft");
  auto* leftLay = new QVBoxLayout(FPanelLeft);
  leftLay->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, FPanelLeft);
  FSplitter->setObjectName("Splitter");
  FSplitter->setHandleWidth(3);
  FSection1 = new QWidget(FSplitter);
  FSection1->setObjectName("SplitterSection1");
  // The layout attaches itself to the section and is owned by it. ShowSplitter fetches it with
  // layout() to take in the scroll box, so the section needs one before that.
  new QVBoxLayout(FSection1);
  FSection1->layout()->setContentsMargins(0, 0, 0, 0);
  FSection2 = new QWidget(FSplitter);
  FSection2->setObjectName("SplitterSection2");
  new QVBoxLayout(FSection2);
  FSection2->layout()->setContentsMargins(0, 0, 0, 0);
  FSplitter->addWidget(FSection1);
  FSplitter->addWidget(FSection2);
  // The position is the drawing's width in pixels. When the splitter's own
  // width changes (the window, or the property panel shown and hidden
  // beside it), the program view takes the difference and the drawing keeps
  // the width the user gave it.
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setSizes({235, 400});
  leftLay->addWidget(FSplitter);

  FScrollBox = new QScrollArea(FPanelLeft);
  FScrollBox->setObjectName("ScrollBox");
  FScrollBox->setWidgetResizable(true);
  FScrollBox->setFocusPolicy(Qt::StrongFocus);
  auto* content = new QWidget;
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  FPaintBox = new TDrawingArea(*this, content);
  FZoomlerY = new TZoomler(content);
  FZoomlerY->setObjectName("ZoomlerY");
  FZoomlerY->SetOrientation(1);
  FZoomlerX = new TZoomler(content);
  FZoomlerX->setObjectName("ZoomlerX");
  // Starting values for the bars; the first paint replaces them with the limits and the visible
  // window of the viewport through UpdateZoomBars.
  for (TZoomler* z : {FZoomlerX, FZoomlerY}) {
    z->Model().SetRange(1, 100);
    z->Model().SetSelection(30, 70);
  }
  FZoomlerX->OnScrolling = FZoomlerX->OnZooming = FZoomlerX->OnChanged =
      [this](TZoomler*) { ZoomlerXScrolling(); };
  FZoomlerY->OnScrolling = FZoomlerY->OnZooming = FZoomlerY->OnChanged =
      [this](TZoomler*) { ZoomlerYScrolling(); };
  FPanelZoomEdge = new QToolButton(content);
  FPanelZoomEdge->setObjectName("PanelZoomEdge");
  connect(static_cast<QToolButton*>(FPanelZoomEdge), &QToolButton::clicked, this, [this] {
    if (FDocument) FDocument->TurnOrigin();
  });
  grid->addWidget(FPaintBox, 0, 0);
  grid->addWidget(FZoomlerY, 0, 1);
  grid->addWidget(FZoomlerX, 1, 0);
  grid->addWidget(FPanelZoomEdge, 1, 1);
  FZoomlerY->setFixedWidth(16);
  FZoomlerX->setFixedHeight(16);
  FPanelZoomEdge->setFixedSize(16, 16);
  FScrollBox->setWidget(content);
  leftLay->addWidget(FScrollBox);
  middle->addWidget(FPanelLeft, 1);

  FPanelRight = new QWidget(central);
  FPanelRight->setObjectName("PanelRight");
  auto* rightLay = new QVBoxLayout(FPanelRight);
  rightLay->setContentsMargins(0, 0, 0, 0);
  auto* pb = new QWidget(FPanelRight);
  pb->setObjectName("PanelButtons");
  auto* pbLay = new QHBoxLayout(pb);
  pbLay->setContentsMargins(0, 0, 0, 0);
  for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"BtnOK", "OK"}, {"BtnEsc", "Abbrechen"}, {"BtnSave2", "Sichern"}, {"BtnAdd", "Zuf\xFCgen"}}) {
    auto* b = MakeButton(pb, name, "", text);
    b->setAutoRaise(false);
    pbLay->addWidget(b);
  }
  rightLay->addWidget(pb);
  FContainer = new QScrollArea(FPanelRight);
  FContainer->setObjectName("Container");
  FContainer->setWidgetResizable(true);
  rightLay->addWidget(FContainer, 1);
  middle->addWidget(FPanelRight);
  main->addLayout(middle, 1);

  // --- bottom: view buttons, position, prompt and panel fields
  FPanelBottom = new QWidget(central);
  FPanelBottom->setObjectName("PanelBottom");
  auto* bottom = new QHBoxLayout(FPanelBottom);
  bottom->setContentsMargins(2, 2, 2, 2);
  auto* br = new QWidget(FPanelBottom);
  br->setObjectName("PanelBRBtns");
  auto* brLay = new QHBoxLayout(br);
  brLay->setContentsMargins(0, 0, 0, 0);
  brLay->setSpacing(1);
  const std::tuple<const char*, const char*, bool> brButtons[] = {
      {"BtnZoomIn", "Zoom", true},
      {"BtnZoomOut", "Zoom back", false},
      {"BtnMirror", "Spiegeln: links: Y, rechts: X", false},
      {"BtnShowPriority", "Reihenfolge anzeigen", true},
      {"BtnTransparent", "Transparentmodus", true},
      {"BtnInfo", "", false},
      {"BtnRotate", "Platte drehen", false}};
  for (const auto& [name, hint, toggle] : brButtons) {
    auto* b = MakeButton(br, name, hint, hint);
    b->setCheckable(toggle);
    brLay->addWidget(b);
  }
  bottom->addWidget(br);
  // The clicked signal comes from the user's press and not from setChecked, so ZoomButtonDown can
  // show the mode on this button without switching it again.
  connect(Button("BtnZoomIn"), &QToolButton::clicked, this,
          [this](bool Down) { SetZoomMode(Down); });
  connect(Button("BtnZoomOut"), &QToolButton::clicked, this, [this] { BtnZoomOutClick(); });
  connect(Button("BtnMirror"), &QToolButton::clicked, this, [this] { BtnMirrorClick(false); });
  Button("BtnMirror")->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Button("BtnMirror"), &QWidget::customContextMenuRequested, this,
          [this] { BtnMirrorClick(true); });
  connect(Button("BtnTransparent"), &QToolButton::clicked, this, [this](bool Down) {
    SystemRec.Transparent = Down;
    if (FDocument) FDocument->RecalcDisplay();
  });
  connect(Button("BtnShowPriority"), &QToolButton::clicked, this, [this](bool Down) {
    SystemRec.ShowPriority = Down;
    if (FDocument) FDocument->RecalcDisplay();
  });
  // The spinner's areas: 2 up, 3 down, 4 left, 5 right, 6 the centre.
  Button("BtnRotate")->installEventFilter(this);

  auto* p1 = new QWidget(FPanelBottom);
  p1->setObjectName("Panel1");
  auto* p1Lay = new QHBoxLayout(p1);
  p1Lay->setContentsMargins(0, 0, 0, 0);
  FLbPosition = new QLabel(p1);
  FLbPosition->setObjectName("LbPosition");
  SetNoTranslate(FLbPosition);
  FLbPosition->setMinimumWidth(140);
  p1Lay->addWidget(FLbPosition);
  FLbConstruct = new QLabel(p1);
  FLbConstruct->setObjectName("LbConstruct");
  SetNoTranslate(FLbConstruct);
  FLbConstruct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FLbConstruct->setStyleSheet("background: yellow");
  FLbConstruct->hide();
  p1Lay->addWidget(FLbConstruct, 1);
  // The order is relied on elsewhere: BindPanelFields pairs the fields with its expressions by
  // position, OnCheck passes the same number to PanelFormulaCircle, and FFields[5], the Z offset,
  // is the field that the Standard box disables.
  const char* const fieldNames[] = {"FldDX", "FldDY", "FldDZ", "FldOfsX", "FldOfsY", "FldOfsZ"};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 0) {
      auto* l = new QLabel(ToQ("Ma\xDF" "e :"), p1);
      l->setObjectName("LbMasse");
      p1Lay->addWidget(l);
    } else if (i == 3) {
      auto* l = new QLabel("Offset :", p1);
      l->setObjectName("LbOffset");
      p1Lay->addWidget(l);
    }
    FFields[i] = new TFormelLengField(p1);
    FFields[i]->setObjectName(fieldNames[i]);
    FFields[i]->FormatString = "###0.00";
    FFields[i]->setMaximumWidth(90);
    FFields[i]->installEventFilter(this);
    // A size or offset that would read itself has no value: refused as a
    // formula that does not evaluate is.
    FFields[i]->OnCheck = [this, i](const std::string& Text) {
      return FDocument ? FDocument->PanelFormulaCircle(static_cast<Integer>(i), Text) : std::string();
    };
    p1Lay->addWidget(FFields[i]);
  }
  FChkStandardZ = new QCheckBox("Standard", p1);
  FChkStandardZ->setObjectName("ChkStandardZ");
  connect(FChkStandardZ, &QCheckBox::clicked, this, [this] { ChkStandardZClick(); });
  p1Lay->addWidget(FChkStandardZ);
  bottom->addWidget(p1, 1);
  main->addWidget(FPanelBottom);

  // A window of its own and not a child inside the drawing, so it can reach beyond the edge of the
  // area. It is created last, which is why HideHint allows for it being null.
  FDispHint = new QLabel(this, Qt::ToolTip);
  FDispHint->setObjectName("DispHint");
  FDispHint->hide();
}

QMenuBar* TKelmoraForm::MainMenu() const { return menuBar(); }

// Index counts from 1; 0 or a number above the count of buttons gives null.
QToolButton* TKelmoraForm::UserBtn(Integer Index) const {
  return Index >= 1 && Index <= Integer(FUserBtns.size()) ? FUserBtns[std::size_t(Index - 1)] : nullptr;
}

QToolButton* TKelmoraForm::Button(const char* Name) const { return findChild<QToolButton*>(Name); }

// The check for a valid property leaves out buttons without a tag, such as the one a tool bar adds
// for its overflow. An absent property would read as 0 and match a search for tag 0.
QToolButton* TKelmoraForm::ToolButton(Integer Tag) const {
  for (QToolButton* b : FToolBar1->findChildren<QToolButton*>())
    if (b->property("Tag").isValid() && b->property("Tag").toInt() == Tag) return b;
  return nullptr;
}

QToolButton* TKelmoraForm::SnapButton(Integer Tag) const {
  for (QToolButton* b : FToolBar2->findChildren<QToolButton*>())
    if (b->property("Tag").isValid() && b->property("Tag").toInt() == Tag) return b;
  return nullptr;
}

// Called on closing and again from the destructor; without a global store nothing is kept.
void TKelmoraForm::StoreState() {
  TGlobalStore* store = Windows().GlobalStore;
  if (!store) return;
  TMemIniFile& ini = store->StateStore();
  const char* s = "TKelmoraForm";
  StoreWindowPlace(ini, s, *this, true);
  ini.WriteInteger(s, "State", isMaximized() ? 2 : 0);
  ini.WriteInteger(s, "SelectPage.TabIndex", FSelectPage->currentIndex());
  const QList<int> sizes = FSplitter->sizes();
  // A visible splitter is measured; for a hidden one the width still waiting in
  // PendingSplitterPosition is stored. A negative value means that no width is known, and the
  // stored one is then left alone.
  const Integer pos = FSplitter->isVisible() && !sizes.isEmpty() ? sizes.front() : PendingSplitterPosition;
  if (pos >= 0) ini.WriteInteger(s, "Splitter.Position", pos);
}

void TKelmoraForm::RestoreState() {
  TGlobalStore* store = Windows().GlobalStore;
  if (!store) return;
  TMemIniFile& ini = store->StateStore();
  const char* s = "TKelmoraForm";
  RestoreWindowPlace(ini, s, *this, true);
  const Integer tab = ini.ReadInteger(s, "SelectPage.TabIndex", -1);
  if (tab >= 0 && tab < FSelectPage->count()) FSelectPage->setCurrentIndex(tab);
  // The splitter is hidden when the constructor restores the state, so the width waits here until
  // ShowSplitter applies it.
  PendingSplitterPosition = ini.ReadInteger(s, "Splitter.Position", PendingSplitterPosition);
}

// ---------------------------------------------------------------- document

TRealWorld* TKelmoraForm::GetRealWorld() const { return FDocument ? &FDocument->RealWorld() : nullptr; }
TDispList* TKelmoraForm::GetDispList() const { return FDocument ? &FDocument->DispList() : nullptr; }
TItemBase* TKelmoraForm::GetAktItem() const { return FDocument ? FDocument->AktItem() : nullptr; }
void TKelmoraForm::SetAktItem(TItemBase* Item) {
  if (FDocument) FDocument->SetAktItem(Item);
}
TItemBase* TKelmoraForm::GetEdItem() const { return FDocument ? FDocument->EdItem() : nullptr; }
TItemPlatte* TKelmoraForm::GetItemPlatte() const { return FDocument ? FDocument->ItemPlatte() : nullptr; }
TItemPanel* TKelmoraForm::GetItemPanel() const { return FDocument ? FDocument->ItemPanel() : nullptr; }

// Lets the old document go completely before the new one is attached; null just detaches. A call
// with the document already shown does nothing. Both halves run between BeginUpdate and EndUpdate,
// and a throw still ends the update, so the document's counter stays balanced.
void TKelmoraForm::SetDocument(TKelmDoc* Doc) {
  if (Doc == FDocument) return;
  if (TKelmDoc* old = FDocument) {
    // Nothing of the document let go stays in the window's hands: a job-list
    // row's document may be freed once it is handed back. A construction
    // tool holds what it picked, and the form of an edited item the item.
    FCtl.EndConstruction();
    FCtl.DocumentChanging();
    old->BeginUpdate();
    try {
      if (TItemPanel* panel = old->ItemPanel()) {
        // The size and offset expressions are linked to this window's fields by BindPanelFields.
        // Without this step the old document would go on writing into fields that show another
        // one.
        for (TExpVektor* v : {panel->Dim(), panel->Ofs()})
          for (TExpDouble* e : {v->X(), v->Y(), v->Z()}) e->ClearUpdates();
      }
      // Comes before the switches below, so that whatever they report goes to the document's own
      // callbacks and no longer to this window.
      FSaved->GiveBack(*old);
      old->SetUseUndo(false);
      old->SetDoDrawOrigin(false);
      old->SetShowTraverse(false);
      old->SetShowSauger(false);
    } catch (...) {
      old->EndUpdate();
      throw;
    }
    old->EndUpdate();
    // The viewport no longer shows on this window.
    TRealWorld& rw = old->RealWorld();
    rw.SetXorMode(false);
    // The viewport's canvas belongs to the back buffer, so it is taken away before the buffer is
    // released; the other order would leave it pointing at a freed canvas.
    rw.SetCanvas(nullptr);
    rw.SetPaintBox(nullptr);
    rw.SetBackBuffer(nullptr);
    // and neither does what was laid over it.
    if (FPaintBox) FPaintBox->SetOverlay(nullptr, 0, 0);
  }
  FDocument = Doc;
  if (Doc) {
    Doc->BeginUpdate();
    try {
      // Taken before anything is changed, so that the values kept are the document's own.
      FSaved->Take(*Doc);
      Doc->SetAutoGenerate(false);
      Doc->SetUseUndo(true);
      Doc->SetDoDrawOrigin(true);
      Doc->SetShowTraverse(true);
      Doc->SetShowSauger(true);
      Doc->SetPosUseIt(false);
      InstallDocumentHandlers();
    } catch (...) {
      Doc->EndUpdate();
      throw;
    }
    Doc->EndUpdate();
    TRealWorld& rw = Doc->RealWorld();
    rw.SetPaintBox(FPaintBox);
    rw.SetCanvas(nullptr);
    // The viewport owns the new bitmap. Its canvas stays null until ResizeView has given the
    // bitmap its size and fetches the canvas from it.
    rw.SetBackBuffer(std::make_unique<TImageBitmap>());
    ResizeView(rw, FPaintBox->width(), FPaintBox->height());
  }
  // Called with no document attached too, so the handler has to cope with null from the accessors.
  // The calls after it are made by hand because the callbacks report later changes, not the state
  // a document arrives with.
  if (Handlers.DocumentChanged) Handlers.DocumentChanged();
  if (Doc) {
    if (Handlers.StructureChanged) Handlers.StructureChanged();
    if (Handlers.SelectionCountChanged) Handlers.SelectionCountChanged(&Doc->SelectList());
    if (Handlers.AktItemChanged) Handlers.AktItemChanged();
    if (Handlers.EdItemChanged) Handlers.EdItemChanged();
    if (Handlers.ShowNcProgram) Handlers.ShowNcProgram();
    UndoChanged();
    LayersChanged();
  }
  // The title names the document shown from the moment it is attached, a
  // job-list document as much as the window's own one handed back.
  UpdateCaption();
  InvalidateDrawing();
}

void TKelmoraForm::InstallDocumentHandlers() {
  TKelmDoc& d = *FDocument;
  // These two are switched off for the document while it is shown here; SetDocument puts the kept
  // ones back.
  d.OnCalcScale = nullptr;
  d.OnGetGeneratorItem = nullptr;
  d.OnPanelChanged = [this](TPersistent*) { BindPanelFields(); };
  d.OnDisplayChanged = [this](TPersistent*) { InvalidateDrawing(); };
  d.OnStructureChanged = [this](TPersistent*) {
    FCtl.StructureChanged();
    if (Handlers.StructureChanged) Handlers.StructureChanged();
    UpdateCaption();
  };
  d.OnAktItemChanged = [this](TPersistent*) {
    if (Handlers.AktItemChanged) Handlers.AktItemChanged();
  };
  d.OnEdItemChanged = [this](TPersistent*) {
    if (Handlers.EdItemChanged) Handlers.EdItemChanged();
  };
  d.OnNCCodeChanged = [this](TPersistent*) {
    if (Handlers.ShowNcProgram) Handlers.ShowNcProgram();
  };
  d.OnSelectedCountChanged = [this](TSelectList* Sender) {
    if (Handlers.SelectionCountChanged) Handlers.SelectionCountChanged(Sender);
  };
  d.OnUndoChanged = [this](TPersistent*) { UndoChanged(); };
  d.OnNotifyGeneration = [this](TKelmDoc*, bool Started) {
    if (Handlers.GenerationNotify) Handlers.GenerationNotify(Started);
  };
  d.OnLayersChanged = [this](TPersistent*) { LayersChanged(); };
  // Told while a file loads or a panel changes: the box comes after that.
  d.OnVariableCircle = [this](TKelmDoc*, const std::string& Message) {
    // With the form as the context the pending call is dropped if the form is destroyed first. The
    // message is captured by value because the reference is gone by the time the box opens.
    QTimer::singleShot(0, this, [Message] { MessageDlg(Message, TMsgDlgType::mtWarning, mbOK); });
  };
  d.OnRoutineStopped = d.OnVariableCircle;
}

// Links the six expressions of the panel to the fields, in the order of FFields. The old links are
// cleared first, as this runs at every change of the panel and when Escape drops an entry, and a
// field would otherwise collect one more link each time.
void TKelmoraForm::BindPanelFields() {
  TItemPanel* panel = GetItemPanel();
  if (!panel) return;
  TExpDouble* exps[6] = {panel->Dim()->X(), panel->Dim()->Y(), panel->Dim()->Z(),
                         panel->Ofs()->X(), panel->Ofs()->Y(), panel->Ofs()->Z()};
  for (std::size_t i = 0; i < 6; ++i) {
    exps[i]->ClearUpdates();
    NewUpdate<TExpLengUpdate>(exps[i], FFields[i]);
  }
  // Setting the box does not emit clicked, so ChkStandardZClick does not run and the panel is not
  // written back from here.
  FChkStandardZ->setChecked(panel->UseDefOfsZ() != 0);
  FFields[5]->setEnabled(!FChkStandardZ->isChecked());
}

// Brings the selected layer into the range of the list: layer 5 of 3 becomes 2, and with an empty
// list the count gives -1, which the last test lifts to 0. The document is written to when the
// number differs, so a valid selection causes no further change.
void TKelmoraForm::LayersChanged() {
  if (!FDocument) return;
  TStringList* layers = FDocument->Layers();
  const Integer count = layers ? layers->Count() : 0;
  Integer layer = FDocument->SelectedLayer();
  if (layer < 0) layer = 0;
  if (layer >= count) layer = count - 1;
  if (layer < 0) layer = 0;
  if (layer != FDocument->SelectedLayer()) FDocument->SetSelectedLayer(layer);
}

void TKelmoraForm::UndoChanged() {
  Button("BtnUndo")->setEnabled(FDocument && !FDocument->UndoList().IsEmpty());
}

// The document reloads its data when the machine that changed is the current one. The caption is
// renewed in any case, as it carries the machine's name.
void TKelmoraForm::MachineChanged(TMachine* Machine) {
  if (Machine && Machine == CurrentMachine() && FDocument) FDocument->ReloadMachineData();
  UpdateCaption();
}

// ---------------------------------------------------------------- drawing

const QImage* TKelmoraForm::DrawingImage() const {
  TRealWorld* rw = GetRealWorld();
  auto* b = rw ? dynamic_cast<TImageBitmap*>(rw->BackBuffer()) : nullptr;
  return b ? &b->Image() : nullptr;
}

void TKelmoraForm::InvalidateDrawing() {
  if (FPaintBox) FPaintBox->Invalidate();
}

void TKelmoraForm::RefreshDrawing() {
  if (FPaintBox) FPaintBox->update();
}

// Draws the document anew into the back buffer: size, background, document, simulator, then the
// zoom bars. The picture reaches the screen afterwards in paintEvent, and a missing document or
// buffer leaves everything as it is.
void TKelmoraForm::PaintBox1Paint() {
  TRealWorld* rw = GetRealWorld();
  if (!FDocument || !rw || !rw->BackBuffer()) return;
  // XOR mode means that a rubber figure is on the picture. It is switched off so that the
  // background and the document are drawn in their own colours, and put back at the end; the fill
  // has wiped out the figure, so FCtl is told of the repaint.
  const bool rubber = rw->XorMode();
  rw->SetXorMode(false);
  ResizeView(*rw, FPaintBox->width(), FPaintBox->height());
  TCanvas* canvas = rw->Canvas();
  if (!canvas) return;
  canvas->Brush.Color = ColorRec.BackGround;
  canvas->Brush.Style = bsSolid;
  canvas->FillRect({0, 0, rw->ScreenWidth(), rw->ScreenHeight()});
  FDocument->Draw(*canvas, rw->ScreenWidth(), rw->ScreenHeight());
  if (Handlers.PaintSimulator) Handlers.PaintSimulator();
  UpdateZoomBars();
  rw->SetXorMode(rubber);
  if (rubber) FCtl.Repainted();
}

void TKelmoraForm::UpdateZoomBars() {
  TRealWorld* rw = GetRealWorld();
  if (!rw || FUpdatingZoomBars) return;
  // Setting the models can call the bars' change handlers, which would zoom the viewport from
  // values that are half updated. ZoomlerXScrolling and ZoomlerYScrolling return while this flag
  // is set.
  TFlagScope guard(FUpdatingZoomBars);
  const TFRect& l = rw->WorldLimits();
  const TFRect& v = rw->VisibleWindow();
  FZoomlerX->Model().SetRange(double(l.Min.x), double(l.Max.x));
  FZoomlerX->Model().SetSelection(double(v.Min.x), double(v.Max.x));
  // World y grows upwards but the bar runs downwards, so the values are negated and the ends
  // swapped. Limits of 0 to 800 give the range -800 to 0, and a visible part of 100 to 300 the
  // selection -300 to -100.
  FZoomlerY->Model().SetRange(double(-l.Max.y), double(-l.Min.y));
  FZoomlerY->Model().SetSelection(double(-v.Max.y), double(-v.Min.y));
}

void TKelmoraForm::ZoomlerXScrolling() {
  TRealWorld* rw = GetRealWorld();
  if (!rw || FUpdatingZoomBars || FZoomXBusy) return;
  // Changed can set off further updates of the bars; the flag keeps one scroll from starting
  // another inside itself.
  TFlagScope guard(FZoomXBusy);
  rw->ZoomXRange(FZoomlerX->Model().Start(), FZoomlerX->Model().Finish());
  rw->Changed();
}

void TKelmoraForm::ZoomlerYScrolling() {
  TRealWorld* rw = GetRealWorld();
  if (!rw || FUpdatingZoomBars || FZoomYBusy) return;
  TFlagScope guard(FZoomYBusy);
  // The reverse of UpdateZoomBars: a selection from -300 to -100 becomes the world range 100 to
  // 300.
  rw->ZoomYRange(-FZoomlerY->Model().Finish(), -FZoomlerY->Model().Start());
  rw->Changed();
}

TVektor TKelmoraForm::ScreenToWorld(const TPoint& P) const {
  TRealWorld* rw = GetRealWorld();
  return rw ? rw->ScreenToWorld(P) : TVektor{};
}

// An event that FCtl does not use, or one with no vertical movement, is ignored so that Qt offers
// it to the parent.
void TKelmoraForm::ScrollBoxMouseWheel(QWheelEvent* E) {
  const Integer delta = E->angleDelta().y();
  if (delta != 0 && FCtl.MouseWheel(ShiftOf(E->modifiers()), delta))
    E->accept();
  else
    E->ignore();
}

void TKelmoraForm::SetPaintCursor(Integer Code) {
  FCursorCode = Code;
  FPaintBox->setCursor(EditorCursor(Code));
}

void TKelmoraForm::FocusDrawing() { FScrollBox->setFocus(Qt::MouseFocusReason); }

void TKelmoraForm::ShowPopupMenu(const TPoint& P) {
  FPopupMenu->popup(FPaintBox->mapToGlobal(QPoint(P.X, P.Y)));
}

void TKelmoraForm::ShowHintAt(const std::string& Text, const TPoint& P) {
  FDispHint->setText(ToQ(Text));
  FDispHint->adjustSize();
  // The offset of 12 and 16 pixels keeps the hint clear of the pointer. The position is turned
  // into screen coordinates because the hint is a window of its own.
  FDispHint->move(FPaintBox->mapToGlobal(QPoint(P.X + 12, P.Y + 16)));
  FDispHint->show();
}

void TKelmoraForm::HideHint() {
  if (!FDispHint) return;  // the window is still being built
  FDispHint->clear();
  FDispHint->hide();
}

void TKelmoraForm::ShowPosition(const std::string& Text) { FLbPosition->setText(ToQ(Text)); }

void TKelmoraForm::ZoomButtonDown(bool Down) {
  QToolButton* b = Button("BtnZoomIn");
  // The former blocking state is kept and put back, so a caller that has already blocked the
  // signals finds them blocked afterwards.
  const bool blocked = b->blockSignals(true);
  b->setChecked(Down);
  b->blockSignals(blocked);
}

bool TKelmoraForm::PauseSimulator(bool Pause) {
  return Handlers.PauseSimulator ? Handlers.PauseSimulator(Pause) : false;
}

void TKelmoraForm::EditAktItem() {
  if (Handlers.EditAktItem) Handlers.EditAktItem();
}

// The handler closes the edit when there is one; without it the document cancels the edited item
// itself. In both cases no item is current afterwards.
void TKelmoraForm::CancelItemEdit() {
  if (Handlers.CancelItemEdit)
    Handlers.CancelItemEdit();
  else if (FDocument && FDocument->EdItem())
    FDocument->CancelEdItem();
  if (FDocument) FDocument->SetAktItem(nullptr);
}

// Moves the scroll box with the drawing between the editor and a borderless window; adding it to a
// layout takes it out of its former parent. Zoom mode is on for as long as the full screen lasts.
void TKelmoraForm::ShowFullScreen(bool On) {
  if (On == FullScreen()) return;
  if (On) {
    auto* form = new TFullScreenForm;
    // The window manager's close (it has no frame of its own) leaves full
    // screen as the right click does, and takes the drawing back with it.
    form->OnClose = [this] { ShowFullScreen(false); };
    FFullScreenForm = form;
    FFullScreenForm->setObjectName("FullScreenForm");
    auto* lay = new QVBoxLayout(FFullScreenForm);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FScrollBox);
    SetZoomMode(true);
    // Brought forward as the window to work in: a second start raises it,
    // not the editor behind it.
    FFullScreenForm->setWindowState(Qt::WindowMaximized);
    BringWindowForward(*FFullScreenForm);
  } else {
    SetZoomMode(false);
    auto* form = static_cast<TFullScreenForm*>(FFullScreenForm);
    FFullScreenForm = nullptr;
    form->OnClose = nullptr;
    // The drawing goes back to where ShowSplitter had put it: the first section while the splitter
    // is shown, else the left panel.
    QWidget* home = FSplitter->isVisible() ? FSection1 : FPanelLeft;
    home->layout()->addWidget(FScrollBox);
    FScrollBox->show();
    // Left from the window's own mouse press (the right click) or close:
    // Qt is still delivering that event to it, so it goes once the event
    // is done.
    form->hide();
    // An earlier form whose deferred deletion has not happened yet is deleted now, so at most one
    // is waiting. Deleting null is harmless when it has already gone.
    delete FRetiredFullScreenForm.data();
    FRetiredFullScreenForm = form;
    form->deleteLater();
  }
}

void TKelmoraForm::ShowSplitter(bool On) {
  // In full screen the scroll box is in the other window, and moving it here would empty that one.
  if (FullScreen()) return;
  if (On) {
    FSection1->layout()->addWidget(FScrollBox);
    FSplitter->show();
    if (PendingSplitterPosition >= 0) {
      // The second section gets the rest, and at least 50 pixels. With 235 waiting, a width of 600
      // gives 235 and 365; a splitter not laid out yet and 100 wide gives 235 and 50, and Qt
      // scales both to the real width.
      const int total = std::max(FSplitter->width(), PendingSplitterPosition + 50);
      FSplitter->setSizes({PendingSplitterPosition, total - PendingSplitterPosition});
      // The width is used up; from here on the splitter itself holds it, until it is hidden again.
      PendingSplitterPosition = -1;
    }
  } else {
    // Read before hide(), as a hidden splitter no longer reports the width the user gave the
    // drawing.
    if (FSplitter->isVisible() && !FSplitter->sizes().isEmpty())
      PendingSplitterPosition = FSplitter->sizes().front();
    FSplitter->hide();
    FPanelLeft->layout()->addWidget(FScrollBox);
  }
  FScrollBox->show();
}

// ---------------------------------------------------------------- commands

void TKelmoraForm::BtnZoomOutClick() {
  if (TRealWorld* rw = GetRealWorld()) {
    rw->ZoomBack();
    rw->Changed();
  }
}

void TKelmoraForm::PMZoomAllClick() {
  if (TRealWorld* rw = GetRealWorld()) {
    rw->ZoomAll();
    rw->Changed();
  }
}

void TKelmoraForm::BtnRotateClick(Integer Area) {
  if (!FDocument) return;
  // Indexed by area minus 2: up 1, down -1, left -2, right 2, centre -3. A click on the right,
  // area 5, takes codes[3] and turns with 2.
  static const Integer codes[] = {1, -1, -2, 2, -3};
  if (Area >= 2 && Area <= 6) FDocument->TurnAround(codes[Area - 2]);
}

void TKelmoraForm::BtnMirrorClick(bool Right) {
  // The right click sends 11, the left one 12.
  if (FDocument) FDocument->TurnAround(Right ? 11 : 12);
}

void TKelmoraForm::ChkStandardZClick() {
  if (TItemPanel* panel = GetItemPanel()) panel->SetUseDefOfsZ(FChkStandardZ->isChecked() ? 1 : 0);
  // While the standard value is used the Z offset cannot be typed, so its field follows the box.
  FFields[5]->setEnabled(!FChkStandardZ->isChecked());
}

// ---------------------------------------------------------------- tools

void TKelmoraForm::SetConstructor(std::unique_ptr<TConstructor> Tool) { FCtl.SetConstructor(std::move(Tool)); }

// Runs at each change of a tool button's state. Pressing starts the button's tool; releasing ends
// the construction just when the running tool belongs to this button, so a leftover button does
// not stop another one's tool.
void TKelmoraForm::DoConstructorClick(QToolButton* B) {
  if (B->isChecked()) {
    // At most one tool button is down.
    for (QToolButton* other : FToolBar1->findChildren<QToolButton*>())
      if (other != B && other->isChecked()) {
        // Unblocked, the other button would report its release and come back here, ending the
        // construction of its own tool before SetConstructor replaces it.
        const bool blocked = other->blockSignals(true);
        other->setChecked(false);
        other->blockSignals(blocked);
      }
    SetConstructor(CreateConstructor(B, B->property("Tag").toInt()));
  } else if (FCtl.Constructor() && FCtl.Constructor()->Owner() == B) {
    EndConstruction();
  }
}

// Brings buttons and tool windows into line after a change of tool. Old or New may be null: at the
// first tool there is no old one, and at the end of a construction no new one.
void TKelmoraForm::ToolChanged(TConstructor* Old, TConstructor* New) {
  if (Old) {
    TAktuell* oldWin = Old->GetAktuell();
    // A window that the next tool uses too stays open, with its place and its Escape function.
    if (oldWin && (!New || New->GetAktuell() != oldWin)) {
      oldWin->hide();
      oldWin->OnEscape = nullptr;
    }
    // The owner is an untyped pointer, so it is compared with the buttons of the bar and not cast
    // to one. The signals are blocked because the release would otherwise ask to end a
    // construction that is already changing.
    for (QToolButton* b : FToolBar1->findChildren<QToolButton*>())
      if (b == Old->Owner()) {
        const bool blocked = b->blockSignals(true);
        b->setChecked(false);
        b->blockSignals(blocked);
      }
  }
  if (New) {
    TAktuell* win = New->GetAktuell();
    if (win && !win->isVisible()) {
      const QPoint corner = FPanelLeft->mapToGlobal(QPoint(FPanelLeft->width(), 0));
      // The window's right edge meets that of the left panel: with the corner at 900 and a width
      // of 200 it starts at 700.
      win->move(corner.x() - win->width(), corner.y());
      // Escape in the tool's window is handed on as if it had been pressed in the editor, so both
      // take the same path through FCtl.
      win->OnEscape = [this](TAktuell*, Integer) { FCtl.KeyPress(char(VK_ESCAPE), FocusInfo()); };
      win->show();
      // Showing the window may take the activation; the editor takes it back so that the keys go
      // on reaching it.
      activateWindow();
    }
  }
}

void TKelmoraForm::ShowConstructPrompt(const std::string& Text) {
  FLbConstruct->setText(ToQ(Text));
  FLbConstruct->setVisible(!Text.empty());
}

// Kind 0 asks for absolute, 1 for relative and 2 for polar coordinates; another number returns
// false. P receives the numbers as they were entered, so for polar input x is the length and y the
// angle in degrees. A window from Windows() keeps its last values for the next use, while one made
// here is gone after the call.
bool TKelmoraForm::OpenCoordinateWindow(Integer Kind, TVektor& P) {
  if (Kind < 0 || Kind > 2) return false;
  TKoordinatenBase* win = Windows().Koordinaten[std::size_t(Kind)];
  std::unique_ptr<TKoordinatenBase> own;
  if (!win) {
    if (Kind == 0)
      own = std::make_unique<TKoordinatenAbs>(this);
    else if (Kind == 1)
      own = std::make_unique<TKoordinatenRel>(this);
    else
      own = std::make_unique<TKoordinatenPol>(this);
    win = own.get();
  }
  win->move(FPaintBox->mapToGlobal(QPoint(FCtl.RubberAnchor.X, FCtl.RubberAnchor.Y)));
  win->OnEvaluate = [this](const std::string& Text) {
    return FDocument ? FDocument->Evaluate(Text) : Text;
  };
  const bool ok = win->Execute(P);
  // The function refers to this form, and a window from Windows() can outlive it, so it is taken
  // away again after use.
  win->OnEvaluate = nullptr;
  return ok;
}

void TKelmoraForm::SwitchToJobList() {
  if (Handlers.SwitchToJobList)
    Handlers.SwitchToJobList();
  else
    ShowFormOnScreen(Windows().JobListForm);
}

void TKelmoraForm::EditConfig() {
  if (Handlers.EditConfig)
    Handlers.EditConfig();
  else
    CallMachineCallback(CurrentMachine());
}

void TKelmoraForm::ActivateWindow() {
  if (!isActiveWindow() && !FullScreen()) activateWindow();
}

// ---------------------------------------------------------------- keys

void TKelmoraForm::AddDeleteOwner(QWidget* W, bool TextEntry) { FDeleteOwners.emplace_back(W, TextEntry); }

// Tells FCtl whether the focused widget needs the keys itself. A registered owner answers for its
// children too, and text fields of the usual Qt kinds count as both text entry and owner of the
// Delete key without registration. With no focus both flags stay at their defaults.
TKeyFocus TKelmoraForm::FocusInfo() const {
  TKeyFocus f;
  QWidget* w = QApplication::focusWidget();
  if (!w) return f;
  for (const auto& [owner, text] : FDeleteOwners)
    if (owner && (owner == w || owner->isAncestorOf(w))) {
      f.OwnsDelete = true;
      f.TextEntry = f.TextEntry || text;
    }
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
      qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
    f.TextEntry = true;
    f.OwnsDelete = true;
  }
  return f;
}

// Offers a key to the editor in three stages: function keys and Delete as key codes, then Escape
// and printable characters, then Enter in an entry field. True means that the key is used up and
// its receiver does not get it.
bool TKelmoraForm::PreviewKey(QKeyEvent* E) {
  const TShiftState shift = ShiftOf(E->modifiers());
  Integer vk = 0;
  switch (E->key()) {
    case Qt::Key_F1: vk = VK_F1; break;
    case Qt::Key_F8: vk = VK_F8; break;
    case Qt::Key_F9: vk = VK_F9; break;
    case Qt::Key_Delete: vk = VK_DELETE; break;
    default: break;
  }
  const TKeyFocus focus = FocusInfo();
  if (vk && FCtl.KeyDown(vk, shift, focus)) return true;
  char ch = 0;
  if (E->key() == Qt::Key_Escape)
    ch = char(VK_ESCAPE);
  else if (E->text().size() == 1 && E->text().at(0).unicode() < 128 && E->text().at(0).isPrint())
    ch = E->text().at(0).toLatin1();
  if (ch && FCtl.KeyPress(ch, focus)) return true;
  // Enter moves between the entry fields.
  if ((E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) &&
      dynamic_cast<TFormelField*>(QApplication::focusWidget())) {
    // Moving the focus makes the field lose it, as the Tab key would.
    focusNextChild();
    return true;
  }
  return false;
}

void TKelmoraForm::FieldKeyEscape(TFormelLengField* Field) {
  // The field shows its parameter's value again.
  const bool wasModified = Field->Modified();
  if (!wasModified) return;
  // Linking the fields anew replaces the typed text by the value; the flag is cleared afterwards,
  // so that the field does not count as edited and CommitPanelFields passes it over.
  BindPanelFields();
  Field->SetModified(false);
}

bool TKelmoraForm::eventFilter(QObject* Watched, QEvent* E) {
  if (E->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(Watched);
    QWidget* top = w ? w->window() : nullptr;
    if (top == this || (FFullScreenForm && top == FFullScreenForm)) {
      // A key that its receiver passed on to the parent was seen already.
      auto* last = qobject_cast<QWidget*>(FLastKeyReceiver.data());
      // The same event object arrives again with a parent of its first receiver. Without this test
      // one key press would run its command twice.
      if (E == FLastKey && last && last != w && w->isAncestorOf(last)) return false;
      // The address is kept for comparison and not for use, since the event is gone after its
      // delivery. A later event may get the same address, which is why the receiver is compared
      // too.
      FLastKey = E;
      FLastKeyReceiver = Watched;
      auto* k = static_cast<QKeyEvent*>(E);
      if (PreviewKey(k)) return true;
      // Escape cancels a typed size just when PreviewKey had no use for the key.
      if (k->key() == Qt::Key_Escape)
        for (TFormelLengField* f : FFields)
          if (Watched == f && f->Modified()) {
            FieldKeyEscape(f);
            return true;
          }
    }
  }
  if (E->type() == QEvent::MouseButtonPress && Watched == Button("BtnRotate")) {
    auto* m = static_cast<QMouseEvent*>(E);
    const QWidget* b = Button("BtnRotate");
    const QPointF p = m->position();
    // Distances from the middle of the button. On one of 24 x 24 pixels the centre is less than 4
    // pixels away in both directions; (20, 12) gives dx 8 and dy 0, the right area, and (12, 2)
    // gives dy -10, the upper one. On a diagonal the vertical direction wins.
    const double dx = p.x() - b->width() / 2.0, dy = p.y() - b->height() / 2.0;
    Integer area;
    if (std::abs(dx) < b->width() / 6.0 && std::abs(dy) < b->height() / 6.0)
      area = 6;
    else if (std::abs(dy) >= std::abs(dx))
      area = dy < 0 ? 2 : 3;
    else
      area = dx < 0 ? 4 : 5;
    BtnRotateClick(area);
    // The press ends here, so the button does not go down and sends no clicked signal.
    return true;
  }
  return QMainWindow::eventFilter(Watched, E);
}

// ---------------------------------------------------------------- caption

void TKelmoraForm::UpdateCaption() { setWindowTitle(EditorCaption(FDocument)); }

void TKelmoraForm::MultLang1Translated() {
  // The translator writes the design caption back; the caption carries the
  // machine, file and version.
  UpdateCaption();
  if (TGlobalStore* store = Windows().GlobalStore) store->BuildExtrasMenu(*FMExtras);
  if (Handlers.Translated) Handlers.Translated();
}

// The viewport is pointed at the drawing area again and takes its present size, as both may have
// changed while the window was hidden.
void TKelmoraForm::showEvent(QShowEvent* E) {
  QMainWindow::showEvent(E);
  if (TRealWorld* rw = GetRealWorld()) {
    rw->SetPaintBox(FPaintBox);
    ResizeView(*rw, FPaintBox->width(), FPaintBox->height());
  }
  FCtl.RubberCurrent = {};
  ShowPosition(FCtl.PositionText());
}

// The hint is a window of its own: it would stay over the window that
// covers or replaces this one.
void TKelmoraForm::hideEvent(QHideEvent* E) {
  HideHint();
  QMainWindow::hideEvent(E);
}

void TKelmoraForm::changeEvent(QEvent* E) {
  // Covers a switch to another window, during which this one stays visible and gets no hide event.
  if (E->type() == QEvent::ActivationChange && !isActiveWindow()) HideHint();
  QMainWindow::changeEvent(E);
}

void TKelmoraForm::closeEvent(QCloseEvent* E) {
  // A save of "Ja" that fails keeps the window with its document, and the
  // program with it.
  CloseWhen(*E, [this] {
    // A CloseQuery handler replaces the question about saving altogether. Once it or
    // QuerySaveChanges agrees, the state is stored and the drawing is fetched back from the full
    // screen.
    const bool ok = Handlers.CloseQuery ? Handlers.CloseQuery() : QuerySaveChanges();
    if (!ok) return false;
    if (Handlers.FormClose) Handlers.FormClose();
    StoreState();
    if (FFullScreenForm) ShowFullScreen(false);
    return true;
  });
  // As the main window, closing it ends the program, whatever other
  // windows are open.
  if (E->isAccepted() && Windows().KelmoraForm == this) QCoreApplication::quit();
}

// ---------------------------------------------------------------- files

bool TKelmoraForm::QuerySaveChanges() {
  // Pending text and fields are taken over first, because this can change the document and so
  // decide whether the question is needed. A field that refuses its entry stops the command before
  // anything is asked.
  if (Handlers.CommitNcText) Handlers.CommitNcText();
  if (!CommitPanelFields()) return false;
  if (!FDocument || !FDocument->Modified()) return true;
  switch (MessageDlg(TextLookup("save_changes"), TMsgDlgType::mtConfirmation, mbYesNoCancel)) {
    case mrYes:
      SaveFile(FDocument->AktFile());
      // A save that was cancelled or refused keeps the changes and stops the
      // command that asked.
      return !FDocument->Modified();
    case mrNo:
      // The changes are given up, so a second call during the same command does not ask again.
      FDocument->SetModified(false);
      return true;
    default:
      return false;
  }
}

bool TKelmoraForm::CommitPanelFields() {
  // A menu, a tool button or the window's close takes no focus from the
  // field, so a size typed without Enter would otherwise be dropped unasked.
  for (TFormelLengField* f : FFields) {
    if (!f || !f->Modified()) continue;
    if (!f->LeaveField()) {
      // The focus shows the user which entry was refused; the fields after it are not looked at.
      f->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}

// Ends what depends on the present content: hint, zoom mode, tool, simulator and program view.
// NewPanel and OpenFile call it before they ask about saving, so these are ended even when the
// user then cancels.
void TKelmoraForm::ResetView() {
  HideHint();
  SetZoomMode(false);
  EndConstruction();
  if (Handlers.ResetSimulator) Handlers.ResetSimulator();
  if (Handlers.CloseNcView) Handlers.CloseNcView();
  if (Handlers.SetTreeMode) Handlers.SetTreeMode(false);
}

void TKelmoraForm::NewPanel() {
  if (!FDocument) return;
  ResetView();
  if (!QuerySaveChanges()) return;
  if (Handlers.CloseNcView) Handlers.CloseNcView();
  // Every open panel publishes its size as the program-wide panel values; a
  // new panel starts from the settings' defaults, not from the last panel.
  if (Ini) GlobalLoadPanel();
  // Comes after GlobalLoadPanel, because the emptied document takes its size from the program-wide
  // values set there.
  FDocument->ClearData();
  AktPosEdgeX = FDocument->PosEdgeX();
  AktPosEdgeY = FDocument->PosEdgeY();
  UpdateCaption();
}

// With a name, as from the list of recent files, the file is opened without a dialog; an empty
// name asks for one. The question about unsaved changes comes before the dialog.
void TKelmoraForm::OpenFile(const std::string& Name) {
  if (!FDocument) return;
  ResetView();
  if (!QuerySaveChanges()) return;
  std::string file = Name;
  if (file.empty()) {
    TFileDialogParams p;
    p.Title = TextLookup("open_file");
    p.Filter = OpenFilter;
    p.DefaultExt = "ldf";
    p.FilterIndex = SystemRec.LastFilter;
    std::string dir = ExtractFilePath(FDocument->AktFile());
    // The dialog starts in the folder of the open document. Filter 3 goes to WDXDir regardless,
    // and a document without a file to the folder of the filter: DxfInDir for 2, LdfDir for the
    // rest.
    if (p.FilterIndex == 3 || dir.empty()) {
      switch (p.FilterIndex) {
        case 2: dir = DxfInDir; break;
        case 3: dir = WDXDir; break;
        default: dir = LdfDir; break;
      }
    }
    p.InitialDir = dir;
    p.FileName = FLastOpenName;
    bool ok;
    if (FPreviewEnabled) {
      TOpenPreview preview;
      preview.Width = width();
      preview.Height = height();
      preview.SelectionChange = [this](const std::string& F, std::string& Label) {
        return DlgOpenFileSelectionChange(F, Label);
      };
      preview.Draw = [this](TCanvas& C, Integer W, Integer H) { DlgOpenFileOwnerDraw(C, W, H); };
      preview.Close = [this] { DlgOpenFileClose(); };
      ok = UiServices().OpenPreviewDialog(p, preview);
    } else {
      ok = UiServices().OpenFileDialog(p);
    }
    // The filter is kept even when the dialog is cancelled, and InsertFile offers it the next
    // time.
    FOpenFilterIndex = p.FilterIndex;
    if (!ok) return;
    FLastOpenName = p.FileName;
    FOpenDlgName = p.FileName;
    file = p.FileName;
    // The chosen file's folder becomes the current folder, so that the
    // next dialog and relative names in scripts start there.
    const QString folder = QFileInfo(ToQPath(file)).absolutePath();
    if (!folder.isEmpty()) QDir::setCurrent(folder);
  }
  FDocument->LoadFromFile(file);
  // Comes after the load, so a file whose loading throws does not enter the list.
  FMRU->Add(file);
  UpdateCaption();
}

// A name saves directly, an empty one asks. Whatever the document was read from, saving under its
// name writes a panel file: "Door.dxf" leads to "Door.LDF" in the same folder. DXF is written when
// it is chosen in the dialog.
void TKelmoraForm::SaveFile(const std::string& Name) {
  if (!FDocument) return;
  std::string file;
  if (!Name.empty()) {
    file = ReplaceFileExt(Name, ".LDF");
    // "&Speichern" of a document read from another kind writes beside it:
    // an existing panel file of that name that is not the document's own is
    // only replaced when the user agrees, as the save dialog would ask.
    if (!SameFile(file, FDocument->AktFile()) && FileExists(file) && !ConfirmReplace(file)) return;
  } else {
    TFileDialogParams p;
    p.Title = "Datei speichern";
    p.Filter = SaveFilter;
    p.DefaultExt = "ldf";
    p.FileName = ChangeFileExt(ExtractFileName(FDocument->AktFile()), "");
    const std::string dir = ExtractFilePath(FDocument->AktFile());
    p.InitialDir = dir.empty() ? LdfDir : dir;
    // The filter's kind replaces whatever extension was typed; the dialog
    // asks about replacing the file of that name.
    p.WrittenName = SavedName;
    if (!UiServices().SaveFileDialog(p)) return;
    file = SavedName(p.FileName, p.FilterIndex);
    if (file.empty()) return;
  }
  FDocument->SaveToFile(file);
  FMRU->Add(file);
  UpdateCaption();
}

// Adds to the present document, so nothing is asked about saving and the view is not reset.
// AsGroup is 1 for a group; another value inserts without one.
void TKelmoraForm::InsertFile(const std::string& Name, Integer AsGroup) {
  if (!FDocument) return;
  std::string file = Name;
  if (file.empty()) {
    TFileDialogParams p;
    p.Title = TextLookup("insert_file");
    p.Filter = OpenFilter;
    p.DefaultExt = "ldf";
    p.InitialDir = GrpDir;
    p.FilterIndex = FOpenFilterIndex;
    p.FileName = FOpenDlgName;
    const bool ok = UiServices().OpenFileDialog(p);
    FOpenFilterIndex = p.FilterIndex;
    if (!ok) return;
    // Shared with OpenFile, which sets this name too, so the dialog offers the file last chosen in
    // either place.
    FOpenDlgName = p.FileName;
    file = p.FileName;
  }
  FDocument->InsertFromFile(file, AsGroup == 1);
}

namespace {

// The palette's name as it is kept: a file in the configuration folder by
// its bare name, any other by its full path. The dialog answers host paths;
// ConfDir stays as the settings file wrote it, often with "\" separators.
std::string PaletteName(const std::string& File) {
  // The file is compared with one of the same name in ConfDir: "Doors.pal" lying there becomes
  // "Doors", while the same file elsewhere keeps its whole path.
  if (SameFile(File, IncludeTrailingPathDelimiter(ConfDir) + ExtractFileName(File)))
    return ChangeFileExt(ExtractFileName(File), "");
  return File;
}

void OpenPalette(const std::string& Name) {
  SystemRec.User = Name;
  // A bare name is completed with the extension and looked for in ConfDir, so "Doors" opens
  // "Doors.PAL" there. This is the way back from what PaletteName returns.
  UserIni = std::make_unique<TMyIniFile>(MakeAbsolutePath(WithDefaultExt(Name, ".PAL"), ConfDir));
}

}  // namespace

void TKelmoraForm::LoadPalette() {
  TFileDialogParams p;
  p.Title = "Palette w\xE4hlen";
  p.Filter = PaletteFilter;
  p.DefaultExt = "PAL";
  p.InitialDir = FPaletteDir.empty() ? ConfDir : FPaletteDir;
  p.FileName = SystemRec.User;
  if (!UiServices().OpenFileDialog(p)) return;
  FPaletteDir = ExtractFilePath(p.FileName);
  // Released before the new one is built. The assignment in OpenPalette would build the new file
  // object first, and for a while two of them could stand for the same file.
  UserIni.reset();
  OpenPalette(PaletteName(p.FileName));
  if (Handlers.LoadPages) Handlers.LoadPages();
}

void TKelmoraForm::SavePaletteAs() {
  TFileDialogParams p;
  p.Title = "Palette speichern";
  p.Filter = PaletteFilter;
  p.DefaultExt = "pal";
  p.InitialDir = FPaletteDir.empty() ? ConfDir : FPaletteDir;
  p.FileName = SystemRec.User;
  if (!UiServices().SaveFileDialog(p)) return;
  FPaletteDir = ExtractFilePath(p.FileName);
  // When no palette is open or the copy cannot be written, the palette in use stays and its name
  // is not changed. After a successful save the editor works on with the new file.
  if (!UserIni || !UserIni->SaveAs(p.FileName)) return;
  UserIni.reset();
  OpenPalette(PaletteName(p.FileName));
  if (Handlers.LoadPages) Handlers.LoadPages();
}

// Loads the selected file into a document kept for the preview alone, so the one being edited is
// not touched. It is created at the first selection and used again for the next ones. False means
// that there is nothing to show.
bool TKelmoraForm::DlgOpenFileSelectionChange(const std::string& FileName, std::string& Label) {
  if (!FPreviewDocument) FPreviewDocument = std::make_unique<TKelmDoc>();
  // Emptied before the checks, so a file that cannot be previewed does not leave the previous one
  // in the picture.
  FPreviewDocument->ClearData();
  if (FileName.empty() || !FileExists(FileName) || !TKelmDoc::CanPreview(FileName)) return false;
  try {
    FPreviewDocument->LoadFromFile(FileName);
  } catch (const std::exception&) {
    // A load that throws may have got halfway; what it left behind is removed, and the dialog goes
    // on without a preview.
    FPreviewDocument->ClearData();
    return false;
  }
  TItemPlatte* root = FPreviewDocument->ItemPlatte();
  if (!root) return false;
  // Sizes of 800, 600 and 19 read "800.0 x 600.0 x 19.0".
  Label = Format("%1.1f x %1.1f x %1.1f", {root->DX(), root->DY(), root->DZ()});
  return true;
}

void TKelmoraForm::DlgOpenFileOwnerDraw(TCanvas& Canvas, Integer Width, Integer Height) {
  if (!FPreviewDocument) return;
  TRealWorld& rw = FPreviewDocument->RealWorld();
  // The scale depends on the screen size, so the size is set before CalcScale and both come before
  // the drawing.
  rw.SetScreenSize(Width, Height);
  FPreviewDocument->CalcScale();
  FPreviewDocument->Draw(Canvas, Width, Height);
  // The canvas belongs to the dialog and is lent for this call, so the viewport does not keep it.
  rw.SetCanvas(nullptr);
}

void TKelmoraForm::DlgOpenFileClose() { FPreviewDocument.reset(); }

}  // namespace kl

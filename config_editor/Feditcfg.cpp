/*
 * The window in which tools are mounted on a machine's places, by dragging, menus and dialogs, and
 * in which the mounting is saved as a configuration. SetMachineDef leads through LoadMachine to
 * the displays, the page tabs and the place file. The machine definition holds the data; the place
 * list, the paint box and the tool bar are views that point into it and are refilled after a
 * change. FModified records unsaved mounting and QuerySave asks about it before it is lost.
 * EditMachineConfig runs the window and afterwards brings the machine in line with the result.
 */
#include "config_editor/Feditcfg.h"
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRubberBand>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "config_editor/Fglbpara.h"
#include "config_editor/Fplaceed.h"
#include "config_editor/Ftooled.h"
#include "config_editor/Sprite.h"
#include "editor/GlobalStore.h"
#include "editor/Finfo.h"
#include "editor/MsgDlg.h"
#include "editor/MultLang.h"
#include "editor/PainterCanvas.h"
#include "editor/PrintLayout.h"
#include "editor/PrintSheet.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/ToolPictures.h"
#include "editor/UiServices.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/TypeCnt0.h"
#include "machine/Cfgtypes.h"
#include "machine/MachineLink.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

// ---------------------------------------------------------------------------
// Names and helpers

std::string ConfigFolder() {
  // NcCfgPath takes precedence; ConfDir serves while it is empty.
  return IncludeTrailingPathDelimiter(NcCfgPath.empty() ? ConfDir : NcCfgPath);
}

std::string ConfigFileName(const std::string& Name) {
  // An empty name stays empty instead of becoming a folder with an extension: OpenFile and
  // SaveConfig take an empty FConfigFile to mean that there is no file.
  if (Name.empty()) return {};
  const std::string base = NcCfgPath.empty() ? ConfDir : NcCfgPath;
  return MakeAbsolutePath(WithDefaultExt(Name, std::string(".") + ConfigExt), base);
}

Integer MaxToolButtons() {
  // The default is 10, with or without an Ini.
  const Integer n = Ini ? Ini->ReadInteger("System", "MaxToolBtn", 10) : 10;
  // A button needs a place on the bar; a thousand is more than any screen.
  return std::clamp<Integer>(n, 1, 1000);
}

namespace {

// Turns V about the Z axis and keeps z: (1, 0) turned by 90 degrees becomes (0, 1).
TVektor Rotated(const TVektor& V, Extended Degrees) {
  const Extended a = Degrees * GradPi;
  const Extended c = std::cos(a), s = std::sin(a);
  return TVektor{V.x * c - V.y * s, V.x * s + V.y * c, V.z};
}

// The sign of the code plays no part: 2 and -2 both give 90. Codes other than 2, 3 and 4 give 0.
Extended DirectionDegrees(Integer Code) {
  switch (std::abs(Code)) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

// The display head goes before the place's own head; a place with neither is not turned.
Extended HeadDispAngle(const TPlaceDef& P) {
  THeadDef* h = P.GetDispHead();
  if (!h) h = P.GetHead();
  return h ? h->GetAbsDispAngle() : 0;
}

// Grows R in x and y until it holds P. R must already be a valid rectangle, as it is never made
// smaller; z is left alone.
void Widen(TFRect& R, const TVektor& P) {
  R.Min.x = std::min(R.Min.x, P.x);
  R.Min.y = std::min(R.Min.y, P.y);
  R.Max.x = std::max(R.Max.x, P.x);
  R.Max.y = std::max(R.Max.y, P.y);
}

// Right-aligns numbers for PlaceListEntry, so that sorting by text also sorts by number: "T  5"
// comes before "T 12". A text longer than N is not cut.
std::string PadLeft(const std::string& S, std::size_t N) {
  return S.size() >= N ? S : std::string(N - S.size(), ' ') + S;
}

// Marks a drag as the editor's own. HandleDrag tests for this format but takes the tool from
// FDrag, not from the data.
constexpr const char* DragMime = "application/x-kelmora-tool";

}  // namespace

// The outline of a tool that lies flat, beginning at its place. The rectangle is built around the
// origin, turned by direction plus head angle and then moved. Place.Tool must be set. Example:
// diameter 10, length 50, direction 2, head angle 0, place at (100, 0), Tooltype other than 2: the
// corners (-5, 0) to (5, 50) turn into x from 50 to 100 and y from -5 to 5.
std::array<TVektor, 4> HorizontalToolCorners(const TPlaceDef& Place, Extended MinRadius) {
  const TToolDef& t = *Place.Tool;
  Extended a, b;
  // For this type the length reaches to both sides of the place and the diameter forward; for the
  // others half the diameter goes sideways and the length forward.
  if (t.Tooltype == 2) {
    a = t.GetLength();
    b = t.Diameter;
  } else {
    a = t.Diameter / 2;
    b = t.GetLength();
  }
  // MinRadius sets a lower bound for both measures, so that a thin tool can still be hit with the
  // mouse. Draw passes 0 to get the real size.
  a = std::max(a, MinRadius);
  b = std::max(b, MinRadius);
  const TVektor p = Place.GetAbsDispPosition();
  const Extended angle = DirectionDegrees(Place.Direction) + HeadDispAngle(Place);
  const TVektor corners[4] = {{-a, 0, 0}, {a, 0, 0}, {a, b, 0}, {-a, b, 0}};
  std::array<TVektor, 4> r;
  for (std::size_t i = 0; i < 4; ++i) {
    const TVektor q = Rotated(corners[i], angle);
    r[i] = TVektor{q.x + p.x, q.y + p.y, 0};
  }
  return r;
}

// The upright rectangle around a place that HitTest uses. A tool with a direction gives the box
// around its turned corners, another tool a square around its circle, and an empty place a square
// of MinRadius. With diameter 8 and MinRadius 10 the square is 20 wide.
TFRect PlaceExtent(const TPlaceDef& Place, Extended MinRadius) {
  const TVektor p = Place.GetAbsDispPosition();
  const TVektor c{p.x, p.y, 0};
  Extended r = MinRadius;
  if (Place.Tool && Place.Direction != 0) {
    // Starts as the single point of the place, which Widen then grows by the four corners.
    TFRect e{c, c};
    for (const TVektor& q : HorizontalToolCorners(Place, MinRadius)) Widen(e, q);
    return e;
  }
  if (Place.Tool) r = std::max(Place.Tool->Diameter / 2, MinRadius);
  return TFRect{TVektor{p.x - r, p.y - r, 0}, TVektor{p.x + r, p.y + r, 0}};
}

// Place 5 with edge 2 and a tool whose hint is Mill gives "T  5 D2 Mill". The edge is left out
// below 1, and the rest for an empty place. FillPlaceList sorts by this text.
std::string PlaceListEntry(const TPlaceDef& P) {
  std::string s = "T" + PadLeft(IntToStr(P.GetToolPlaceNr()), 3);
  if (P.ToolEdgeNr >= 1) s += " D" + IntToStr(P.ToolEdgeNr);
  if (P.Tool) s += " " + P.Tool->Hint;
  return s;
}

std::vector<std::string> PrintColumns(const std::vector<std::string>& Entries) {
  const std::size_t n = Entries.size();
  const std::size_t left = (n + 1) / 2;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < left; ++i) {
    std::string l = Entries[i];
    // Pads to the start of the right column; a longer entry is kept whole and pushes its neighbour
    // to the right.
    if (l.size() < 40) l.append(40 - l.size(), ' ');
    if (left + i < n) l += Entries[left + i];
    lines.push_back(l);
  }
  return lines;
}

// ---------------------------------------------------------------------------
// TDispPlace

TDispPlace::TDispPlace(TPlaceDef* APlace) : Place(APlace) {}

TToolDef* TDispPlace::GetTool() const { return Place ? Place->Tool : nullptr; }

// The extent depends on the mounted tool, so it is recalculated at once; otherwise HitTest would
// go on using the former tool's size.
void TDispPlace::SetTool(TToolDef* Tool) {
  if (Place) Place->SetTool(Tool);
  CalcExtent();
}

void TDispPlace::CalcExtent() {
  if (Place) Extent = PlaceExtent(*Place, SystemRec.ToolplaceRadius);
}

// The mapped rectangle can have its sides swapped, as the world's y may run against the screen's,
// so the sides are put in order before the test. Points on the border count as hits. An extent
// that cannot be mapped is never hit.
bool TDispPlace::HitTest(TRealWorld& World, Integer X, Integer Y) {
  TRect r;
  if (!World.WorldRectToScreen(Extent, r)) return false;
  const Integer l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
  const Integer t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
  return X >= l && X <= rr && Y >= t && Y <= b;
}

// A mounted tool is drawn filled in red, with a white outline when selected and a black one
// otherwise. An empty place shows a white cross when selected and nothing otherwise. The place
// number is independent of both.
void TDispPlace::Draw(TRealWorld& World) {
  if (!Place || !World.Canvas()) return;
  TCanvas& c = *World.Canvas();
  const TVektor p = Place->GetAbsDispPosition();
  const TVektor pc{p.x, p.y, 0};
  if (TToolDef* t = Place->Tool) {
    TPen& pen = World.GetPen();
    pen.Color = Place->Selected ? clWhite : clBlack;
    pen.Style = psSolid;
    pen.Width = 1;
    pen.Mode = pmCopy;
    TBrush& brush = World.GetBrush();
    brush.Style = bsSolid;
    brush.Color = clRed;
    if (Place->Direction != 0) {
      // Zero as the smallest radius draws the tool at its real size, although Extent may be
      // larger.
      const auto corners = HorizontalToolCorners(*Place, 0);
      World.Polygon(std::span<const TVektor>(corners.data(), corners.size()));
    } else {
      World.Circle(pc, t->Diameter / 2);
    }
  } else if (Place->Selected) {
    TPen& pen = World.GetPen();
    pen.Color = clWhite;
    pen.Style = psSolid;
    pen.Width = 1;
    pen.Mode = pmCopy;
    World.Line(TVektor{p.x - 10, p.y - 10, 0}, TVektor{p.x + 10, p.y + 10, 0});
    World.Line(TVektor{p.x - 10, p.y + 10, 0}, TVektor{p.x + 10, p.y - 10, 0});
  }
  if (SystemRec.DispPlaceNr) {
    TPoint s;
    if (!World.WorldToScreen(pc, s)) return;
    const std::string text = "T" + IntToStr(Place->GetToolPlaceNr());
    c.Font.Name = "Small Fonts";
    c.Font.Size = 7;
    c.Font.Style = 0;
    c.Font.Color = clBlack;
    c.Brush.Style = bsSolid;
    c.Brush.Color = clYellow;
    const TSize sz = c.TextExtent(text);
    // The label is anchored at the place's point; direction 2 lifts it by its own height and
    // direction 3 moves it left by its own width.
    const Integer code = std::abs(Place->Direction);
    if (code == 2) s.Y -= sz.cy;
    if (code == 3) s.X -= sz.cx;
    c.TextOut(s.X, s.Y, text);
  }
}

TDragTool::TDragTool() = default;
TDragTool::~TDragTool() = default;

// ---------------------------------------------------------------------------
// The paint box

class TCfgPaintBox : public QWidget, public TPaintBox {
public:
  TCfgPaintBox(TEditCfg* Editor, QWidget* Parent) : QWidget(Parent), FEditor(Editor) {
    setObjectName("PaintBox1");
    // Moves must arrive without a pressed button too, for the hover hint and the position label.
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(200, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
  }
  // Stays null: PaintDisplays hands the world a canvas for the length of a single paint.
  TCanvas* Canvas() override { return FCanvas; }
  Integer Width() const override { return width(); }
  Integer Height() const override { return height(); }
  TPoint ClientOrigin() const override {
    const QPoint p = mapToGlobal(QPoint(0, 0));
    return TPoint{p.x(), p.y()};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FEditor->PaintDisplays(p, width(), height());
  }
  // Keeps the world's mapping in step with the widget; without it drawing and hit testing would
  // use the old size.
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    FEditor->SetViewSize(width(), height());
  }

private:
  TEditCfg* FEditor;
  TCanvas* FCanvas = nullptr;
};

// ---------------------------------------------------------------------------
// TEditCfg

namespace {

QToolButton* MakeButton(QWidget* Parent, const char* Name, const char* Text) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(ToQ(Text));
  b->setToolTip(ToQ(Text));
  return b;
}

// The drag cursor over empty space: a waste bin.
QPixmap TrashCursor() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::white);
  p.drawRect(9, 10, 14, 18);
  p.drawLine(6, 8, 26, 8);
  p.drawRect(13, 4, 6, 4);
  p.drawLine(13, 13, 13, 25);
  p.drawLine(19, 13, 19, 25);
  return pm;
}

}  // namespace

TEditCfg::TEditCfg(QWidget* Parent)
    : QDialog(Parent), FWorld(std::make_unique<TRealWorld>(false, true)) {
  setObjectName("EditCfg");
  setWindowTitle("Kelmora 32 Maschinenkonfiguration");
  BeginWait();
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(2, 2, 2, 2);

  // Menu
  auto* menu = new QMenuBar(this);
  menu->setObjectName("MainMenu1");
  FMenuFile = menu->addMenu("Datei");
  FMenuFile->setObjectName("MnuFile");
  // Adds a named menu entry that runs F; an empty key sequence leaves it without a shortcut.
  auto act = [&](QMenu* M, const char* Name, const char* Text, const QKeySequence& Key,
                 std::function<void()> F) {
    QAction* a = M->addAction(ToQ(Text));
    a->setObjectName(Name);
    if (!Key.isEmpty()) a->setShortcut(Key);
    connect(a, &QAction::triggered, this, [F = std::move(F)] { F(); });
    return a;
  };
  act(FMenuFile, "MnuNew", "Neu", QKeySequence(Qt::CTRL | Qt::Key_F3), [this] { NewConfig(); });
  act(FMenuFile, "MnuOpen", "\xD6" "ffnen...", QKeySequence(Qt::Key_F3), [this] { OpenConfig(); });
  act(FMenuFile, "MnuSave", "Speichern", QKeySequence(Qt::Key_F2),
      [this] { SaveConfig(FConfigFile); });
  act(FMenuFile, "MnuSaveAs", "Speichern als...", QKeySequence(Qt::SHIFT | Qt::Key_F2),
      [this] { SaveConfigAs(); });
  FRecentMenu = FMenuFile->addMenu("Zuletzt ge\xF6" "ffnet");
  FRecentMenu->setObjectName("MnuRecent");
  FRecentMenu->setTitle(ToQ("Zuletzt ge\xF6" "ffnet"));
  // May be null, and the recent files then get no state store.
  TGlobalStore* store = Windows().GlobalStore;
  FRecent = std::make_unique<TRecentFiles>(*FRecentMenu, nullptr, store ? &store->StateStore() : nullptr,
                                           "TEditCfg.MnuRecent");
  // Loading another file discards the current mounting, so QuerySave may stop it first.
  FRecent->OnClick = [this](const std::string& Name) {
    if (QuerySave()) LoadConfig(Name);
  };
  FMenuFile->addSeparator();
  act(FMenuFile, "MnuPrint", "Drucken", QKeySequence(), [this] { Print(); });
  FMenuFile->addSeparator();
  act(FMenuFile, "MnuExit", "Beenden", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { accept(); });
  FMExtras = menu->addMenu("Extras");
  FMExtras->setObjectName("MExtras");
  FMExtras->menuAction()->setVisible(false);
  QMenu* help = menu->addMenu("?");
  help->setObjectName("MnuHelp");
  act(help, "MnuInfo", "Info...", QKeySequence(), [this] { ShowAboutBox(this); });
  top->setMenuBar(menu);

  // Command bar
  auto* bar = new QHBoxLayout;
  auto* btnNew = MakeButton(this, "BtnNew", "Neue Konfiguration");
  auto* btnOpen = MakeButton(this, "BtnOpen", "Konfiguration \xF6" "ffnen");
  auto* btnSave = MakeButton(this, "BtnSave", "Konfiguration speichern");
  auto* btnExit = MakeButton(this, "BtnExit", "Beenden");
  FBtnZoomIn = MakeButton(this, "BtnZoomIn", "Zoom");
  FBtnZoomIn->setCheckable(true);
  FBtnZoomOut = MakeButton(this, "BtnZoomOut", "Zoom back");
  FBtnPlaceNr = MakeButton(this, "BtnPlaceNr", "Werkzeugplatznummern anzeigen");
  FBtnPlaceNr->setCheckable(true);
  FBtnGlobal = MakeButton(this, "BtnGlobalParams", "Globale Maschinenparameter");
  // SetPlaceParameterMode shows it again.
  FBtnGlobal->hide();
  FBtnTranslate = MakeButton(this, "BtnTranslate", "T");
  FBtnTranslate->setVisible(SystemRec.LangEdit);
  for (QToolButton* b : {btnNew, btnOpen, btnSave, btnExit, FBtnZoomIn, FBtnZoomOut, FBtnPlaceNr,
                         FBtnGlobal, FBtnTranslate})
    bar->addWidget(b);
  bar->addStretch();
  top->addLayout(bar);
  ShowToolPictures(*this);
  connect(btnNew, &QToolButton::clicked, this, [this] { NewConfig(); });
  connect(btnOpen, &QToolButton::clicked, this, [this] { OpenConfig(); });
  connect(btnSave, &QToolButton::clicked, this, [this] { SaveConfig(FConfigFile); });
  connect(btnExit, &QToolButton::clicked, this, [this] { accept(); });
  // FPaintBox is created further down; this handler runs on a later toggle, when it exists.
  connect(FBtnZoomIn, &QToolButton::toggled, this, [this](bool On) {
    FZoomMode = On;
    FPaintBox->setCursor(On ? Qt::CrossCursor : Qt::ArrowCursor);
  });
  connect(FBtnZoomOut, &QToolButton::clicked, this, [this] {
    FWorld->ZoomBack();
    FPaintBox->update();
  });
  // A right click on this button shows the whole machine, while a left click goes back through
  // ZoomBack.
  FBtnZoomOut->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FBtnZoomOut, &QWidget::customContextMenuRequested, this, [this] {
    FWorld->ZoomAll();
    FPaintBox->update();
  });
  connect(FBtnPlaceNr, &QToolButton::toggled, this, [this](bool On) {
    // Kept in SystemRec, where TDispPlace::Draw reads it and showEvent restores the button from
    // it.
    SystemRec.DispPlaceNr = On;
    FPaintBox->update();
  });
  connect(FBtnGlobal, &QToolButton::clicked, this, [this] { EditGlobalParameters(); });
  connect(FBtnTranslate, &QToolButton::clicked, this, [this] {
    if (FMultLang->EditTexts(this)) FMultLang->Refresh();
  });

  // Page tabs and the tool buttons
  FSelectPage = new QTabBar(this);
  FSelectPage->setObjectName("SelectPage");
  FSelectPage->installEventFilter(this);
  // A child of the tab bar, so tabRect gives its position without conversion.
  FSelectPageEdit = new QLineEdit(FSelectPage);
  FSelectPageEdit->setObjectName("SelectPageEdit");
  FSelectPageEdit->hide();
  connect(FSelectPageEdit, &QLineEdit::editingFinished, this, [this] {
    // FEditedPage is -2 while no name is being edited, -1 for a page to be added, and otherwise
    // the tab being renamed. It is reset before the field is hidden, because hiding a focused
    // field finishes its editing once more; that second call then ends here instead of committing
    // twice.
    if (FEditedPage < -1) return;
    const Integer page = FEditedPage;
    FEditedPage = -2;
    FSelectPageEdit->hide();
    CommitPageName(page, FromQ(FSelectPageEdit->text()));
  });
  connect(FSelectPage, &QTabBar::currentChanged, this, [this](int Index) {
    if (FEditedPage >= -1) {
      // The name field follows the tab.
      const Integer page = FEditedPage;
      FEditedPage = -2;
      FSelectPageEdit->hide();
      CommitPageName(page, FromQ(FSelectPageEdit->text()));
    }
    LoadToolPage(Index);
  });
  top->addWidget(FSelectPage);
  FToolBar = new QWidget(this);
  FToolBar->setObjectName("ToolBtnPanel");
  FToolBar->setMinimumHeight(48);
  FToolBar->setAcceptDrops(true);
  FToolBar->installEventFilter(this);
  top->addWidget(FToolBar);

  FToolPopup = new QMenu(this);
  FToolPopup->setObjectName("ToolPopup");
  QAction* tEdit = FToolPopup->addAction("&Bearbeiten...");
  QAction* tCut = FToolPopup->addAction("&Ausschneiden");
  QAction* tCopy = FToolPopup->addAction("&Kopieren");
  QAction* tPaste = FToolPopup->addAction(ToQ("&Einf\xFCgen"));
  QAction* tDelete = FToolPopup->addAction(ToQ("&L\xF6schen"));
  tEdit->setObjectName("MnuToolEdit");
  tCut->setObjectName("MnuToolCut");
  tCopy->setObjectName("MnuToolCopy");
  tPaste->setObjectName("MnuToolPaste");
  tDelete->setObjectName("MnuToolDelete");
  connect(tEdit, &QAction::triggered, this, [this] { ToolButtonEdit(FPopupButton); });
  connect(tCut, &QAction::triggered, this, [this] { ToolButtonCut(FPopupButton); });
  connect(tCopy, &QAction::triggered, this, [this] { ToolButtonCopy(FPopupButton); });
  connect(tPaste, &QAction::triggered, this, [this] { ToolButtonPaste(); });
  connect(tDelete, &QAction::triggered, this, [this] { ToolButtonDelete(FPopupButton); });
  // The button's Tag holds its tool's number, with 0 for none. The commands on a tool need one;
  // pasting needs a button without a tool and a filled clipboard. The actions are captured by
  // value, as the local pointers end with the constructor.
  connect(FToolPopup, &QMenu::aboutToShow, this, [=, this] {
    const bool has = FPopupButton && FPopupButton->property("Tag").toInt() != 0;
    tEdit->setEnabled(has);
    tCut->setEnabled(has);
    tCopy->setEnabled(has);
    tDelete->setEnabled(has);
    tPaste->setEnabled(!has && FClipboardTool);
  });

  // The first tool button; the others are its copies.
  FMaxToolBtn = MaxToolButtons();
  for (Integer n = 1; n <= FMaxToolBtn; ++n) {
    if (n > 1 && GetToolButton(n)) continue;
    auto* b = new QToolButton(FToolBar);
    b->setObjectName(ToQ("UserBtn" + IntToStr(n)));
    b->setCheckable(true);
    b->setAutoExclusive(false);
    b->setFixedSize(48, 48);
    // Neighbours overlap by one pixel: the buttons stand at 0, 47, 94 and so on.
    b->move((n - 1) * (b->width() - 1), 0);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAcceptDrops(true);
    b->installEventFilter(this);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    // No tool yet: the button stays hidden until SetToolButton fills it.
    b->setProperty("Tag", 0);
    b->hide();
    connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint& P) {
      // The popup's actions do not say which button was clicked, so it is remembered for them.
      FPopupButton = b;
      FToolPopup->popup(b->mapToGlobal(P));
    });
    connect(b, &QToolButton::clicked, this, [this, b](bool Down) {
      // The button is checkable, so a second click releases it; a drag starts on the way down
      // only.
      if (!Down) return;
      FPressedButton = b;
      if (auto d = DragFromButton(b)) StartDrag(std::move(d));
    });
  }

  // The place list and the paint box
  auto* split = new QSplitter(this);
  split->setObjectName("Splitter1");
  FLstConfig = new QListWidget(split);
  FLstConfig->setObjectName("LstConfig");
  // Mouse and drop events of a list arrive at its viewport and key presses at the list itself, so
  // both are watched.
  FLstConfig->viewport()->installEventFilter(this);
  FLstConfig->viewport()->setAcceptDrops(true);
  FLstConfig->installEventFilter(this);
  FPaintBox = new TCfgPaintBox(this, split);
  FPaintBox->installEventFilter(this);
  split->addWidget(FLstConfig);
  split->addWidget(FPaintBox);
  split->setStretchFactor(1, 1);
  top->addWidget(split, 1);
  FRubber = new QRubberBand(QRubberBand::Rectangle, FPaintBox);

  auto* status = new QHBoxLayout;
  FLbAktConfig = new QLabel(this);
  FLbAktConfig->setObjectName("LbAktConfig");
  FLbAktConfig->installEventFilter(this);
  SetNoTranslate(FLbAktConfig);
  FLbPosition = new QLabel(this);
  FLbPosition->setObjectName("LbPosition");
  FLbPosition->installEventFilter(this);
  SetNoTranslate(FLbPosition);
  status->addWidget(FLbAktConfig, 1);
  status->addWidget(FLbPosition);
  top->addLayout(status);

  FPlacePopup = new QMenu(this);
  FPlacePopup->setObjectName("PlacePopup");
  QAction* pChange = FPlacePopup->addAction(ToQ("\xC4" "ndern..."));
  QAction* pFree = FPlacePopup->addAction("Freigeben");
  FActParameter = FPlacePopup->addAction("Parameter");
  pChange->setObjectName("MnuPlaceChange");
  pFree->setObjectName("MnuPlaceFree");
  FActParameter->setObjectName("MnuPlaceParameter");
  // This action's visibility is also the place parameter mode: PlaceParameterMode reads it and
  // SetPlaceParameterMode changes it.
  FActParameter->setVisible(false);
  connect(FPlacePopup, &QMenu::aboutToShow, this, [=, this] {
    const bool has = FPopupPlace && FPopupPlace->Tool;
    pChange->setEnabled(has);
    pFree->setEnabled(has);
  });
  connect(pChange, &QAction::triggered, this, [this] {
    // Runs ToolChanged, which saves the tool, after an accepted dialog; a cancelled one changes
    // nothing here.
    if (FPopupPlace && EditTool(FPopupPlace, FPopupPlace->Tool)) ToolChanged(FPopupPlace->Tool);
  });
  connect(pFree, &QAction::triggered, this, [this] {
    if (!FPopupPlace) return;
    SetPlaceTool(DisplayOf(FPopupPlace), nullptr);
    FillPlaceList();
    FPaintBox->update();
  });
  connect(FActParameter, &QAction::triggered, this, [this] {
    if (FPopupPlace && EditPlace(FPopupPlace)) {
      // EditPlace rebuilds the displays when it succeeds, so the display is looked up afterwards
      // and not before.
      if (TDispPlace* d = DisplayOf(FPopupPlace)) d->CalcExtent();
      FillPlaceList();
    }
  });

  // Enter never closes the window: the invisible default button moves on.
  auto* next = new QPushButton(this);
  next->setObjectName("BtnNextField");
  next->setDefault(true);
  next->setFixedSize(0, 0);
  connect(next, &QPushButton::clicked, this, [this] { focusNextChild(); });

  FWorld->SetPaintBox(FPaintBox);
  FWorld->OnChange = [this](TRealWorld*) { FPaintBox->update(); };
  FWorld->SetScreenSize(FPaintBox->width(), FPaintBox->height());
  // A small area that is not empty, in place until BuildDisplay knows the machine's size.
  FExtents = TFRect{TVektor{0, 0, 0}, TVektor{1, 1, 0}};

  FMultLang = std::make_unique<TMultLang>(this);
  // The Extras menu follows the language; its entries come from EXTRAS.MNU.
  FMultLang->OnTranslated = [this] {
    if (TGlobalStore* s = Windows().GlobalStore) s->BuildExtrasMenu(*FMExtras);
  };
  // Follows the assignment of OnTranslated, so the handler is in place when the first language is
  // set.
  FMultLang->SetLanguage(SystemRec.Language);
  Windows().EditCfg = this;
  resize(900, 640);
  // From here on eventFilter may compare against the member widgets, as all of them exist.
  FReady = true;
  EndWait();
}

TEditCfg::~TEditCfg() {
  // Another window may have registered itself in the meantime; its entry is left alone.
  if (Windows().EditCfg == this) Windows().EditCfg = nullptr;
  FDrag.reset();
  // The machine definition is written whatever became of the configuration.
  if (FMachineDef) {
    // An exception must not leave a destructor, so a failed save is logged and shown.
    try {
      FMachineDef->Save();
    } catch (const std::exception& e) {
      LogException(e.what());
      ShowMessage(e.what());
    }
  }
  // Displays go before the contours, because a picture's display reads its contour through a plain
  // pointer.
  FDisplays.Clear();
  FHeadContours.clear();
}

void TEditCfg::SetViewSize(Integer Width, Integer Height) {
  FWorld->BeginUpdate();
  FWorld->SetScreenSize(Width, Height);
  FWorld->EndUpdate();
}

// The canvas lives for this call only, so the world must let go of it on the way out, after an
// exception as well; otherwise it would keep a pointer to a destroyed object.
void TEditCfg::PaintDisplays(QPainter& Painter, Integer Width, Integer Height) {
  TPainterCanvas canvas(Painter, Width, Height);
  FWorld->SetCanvas(&canvas);
  try {
    FDisplays.Draw(*FWorld);
  } catch (...) {
    FWorld->SetCanvas(nullptr);
    throw;
  }
  FWorld->SetCanvas(nullptr);
}

void TEditCfg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FSelectPage->count() > 0) {
    // Changing the tab loads the page through currentChanged. If tab 0 is already current no
    // signal comes, and the page is loaded directly.
    if (FSelectPage->currentIndex() != 0) FSelectPage->setCurrentIndex(0);
    else LoadToolPage(0);
  }
  FBtnPlaceNr->setChecked(SystemRec.DispPlaceNr);
  SetViewSize(FPaintBox->width(), FPaintBox->height());
}

// The definition is not owned and must outlive the window, whose destructor still saves it. A null
// definition makes LoadMachine use one of the window's own.
void TEditCfg::SetMachineDef(TMaschDef* Definition) {
  FMachineDef = Definition;
  LoadMachine(false);
}

void TEditCfg::LoadMachine(bool Reload) {
  if (!FMachineDef) {
    // A machine without definition is edited on an empty one of our own.
    FOwnDef = std::make_unique<TMaschDef>("", "");
    FMachineDef = FOwnDef.get();
  } else if (Reload) {
    FMachineDef->Reload();
  }
  // Displays come before the file: OpenFile recalculates their extents once the tools are mounted.
  // With Reload set, the caller must have cleared the selection first.
  BuildDisplay();
  BuildPageTabs();
  OpenFile(FMachineDef ? FMachineDef->PlaceFileName() : std::string());
}

// Removing and adding tabs would run the currentChanged handler again and again with a half-built
// bar. The signals are blocked, and the current page is loaded once at the end.
void TEditCfg::BuildPageTabs() {
  FSelectPage->blockSignals(true);
  while (FSelectPage->count() > 0) FSelectPage->removeTab(0);
  if (FMachineDef) {
    TToolList& tools = FMachineDef->Tools();
    for (Integer i = 0; i < tools.PageCount(); ++i)
      FSelectPage->addTab(ToQ(tools.GetPage(i)->Caption));
  }
  FSelectPage->blockSignals(false);
  // The bar shows the tab's page (a tab bar with tabs always has one).
  LoadToolPage(FSelectPage->currentIndex());
}

// Index -1 adds a page and other values rename one. An empty text or an unchanged name ends
// without saving the tools.
void TEditCfg::CommitPageName(Integer Index, const std::string& Text) {
  if (!FMachineDef || Text.empty()) return;
  TToolList& tools = FMachineDef->Tools();
  if (Index < 0) {
    tools.AddPage(Text);
    // Keeps the new tab from running the currentChanged handler if it becomes the current one.
    FSelectPage->blockSignals(true);
    FSelectPage->addTab(ToQ(Text));
    FSelectPage->blockSignals(false);
  } else {
    TPageDef* page = tools.GetPage(Index);
    if (!page || page->Caption == Text) return;
    page->Caption = Text;
    FSelectPage->setTabText(Index, ToQ(Text));
  }
  FMachineDef->SaveTools();
}

// Takes over the name, mounts the places from the file and refreshes the views. An empty name
// loads nothing. A load that fails is reported, and the views then show whatever is mounted.
void TEditCfg::OpenFile(const std::string& Name) {
  SetConfigName(Name);
  if (FMachineDef && !FConfigFile.empty()) {
    try {
      FMachineDef->LoadPlaces(FConfigFile);
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
  }
  // The extents depend on the mounted tools, which loading may have changed.
  RecalcDisplays();
  FillPlaceList();
  FPaintBox->update();
  UpdateConfigLabel();
}

void TEditCfg::UpdateConfigLabel() { FLbAktConfig->setText(NameToQ(FConfigFile)); }

void TEditCfg::SetConfigName(const std::string& Name) { FConfigFile = ConfigFileName(Name); }

// True means that the caller may go on: nothing was changed, the answer was no, or the save
// succeeded. "No" leaves FModified set; a caller that goes on to ClearConfig resets it there.
bool TEditCfg::QuerySave() {
  if (!FModified) return true;
  const Integer r = MessageDlg(TextLookup("config_not_saved") + "\n" + TextLookup("want_to_save"),
                               TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (r == mrCancel) return false;
  // A save that did not happen (its dialog was cancelled) is no answer.
  if (r == mrYes) return SaveConfig(FConfigFile);
  return true;
}

namespace {

TFileDialogParams ConfigDialogParams(const std::string& File) {
  TFileDialogParams p;
  p.InitialDir = ConfigFolder();
  p.DefaultExt = ConfigExt;
  p.Filter = TextLookup("configurations") + "|*." + ConfigExt;
  p.FileName = File;
  return p;
}

}  // namespace

void TEditCfg::OpenConfig() {
  if (!QuerySave()) return;
  TFileDialogParams p = ConfigDialogParams(FConfigFile);
  if (UiServices().OpenFileDialog(p)) LoadConfig(p.FileName);
}

// Discards the present mounting without asking, so callers go through QuerySave first. Clearing
// comes before opening, so that no tool of the old configuration stays mounted if the new file
// does not load.
void TEditCfg::LoadConfig(const std::string& Name) {
  ClearConfig();
  OpenFile(Name);
  // FConfigFile is used instead of Name because it has been completed with folder and extension.
  AddRecent(FConfigFile);
}

void TEditCfg::AddRecent(const std::string& Name) { FRecent->Add(Name); }

// An empty name opens the file dialog, which SaveConfigAs relies on. The result is true only if
// the places were written; QuerySave passes it on as permission to continue.
bool TEditCfg::SaveConfig(const std::string& Name) {
  if (!Name.empty()) {
    SetConfigName(Name);
  } else {
    TFileDialogParams p = ConfigDialogParams(FConfigFile);
    if (!UiServices().SaveFileDialog(p)) {
      UpdateConfigLabel();
      return false;
    }
    SetConfigName(p.FileName);
  }
  bool saved = false;
  if (!FConfigFile.empty() && FMachineDef) {
    FMachineDef->SavePlaces(FConfigFile);
    // Reached only if SavePlaces did not throw, so after a failed save the changes still count as
    // unsaved.
    FModified = false;
    AddRecent(FConfigFile);
    saved = true;
  }
  UpdateConfigLabel();
  return saved;
}

void TEditCfg::SaveConfigAs() { SaveConfig({}); }

void TEditCfg::ClearConfig() {
  // The display list also holds head pictures and frame lines; the cast picks out the places.
  // Disabled places have no display and are not touched.
  for (const auto& node : FDisplays.Nodes())
    if (auto* d = dynamic_cast<TDispPlace*>(node.get())) d->SetTool(nullptr);
  FConfigFile.clear();
  FModified = false;
  FillPlaceList();
  FPaintBox->update();
}

void TEditCfg::NewConfig() {
  if (!QuerySave()) return;
  ClearConfig();
  // The new configuration has no file yet: closing asks to save it like a
  // changed one, and it becomes the machine's only when it is saved.
  FModified = true;
}

std::vector<std::string> TEditCfg::ListEntries() const {
  std::vector<std::string> r;
  for (int i = 0; i < FLstConfig->count(); ++i) r.push_back(FromQ(FLstConfig->item(i)->text()));
  return r;
}

// Rebuilds the list from the enabled places, sorted by text. The row number is kept across the
// rebuild, and signals are blocked while rows come and go.
void TEditCfg::FillPlaceList() {
  const int index = FLstConfig->currentRow();
  FLstConfig->blockSignals(true);
  FLstConfig->clear();
  if (FMachineDef) {
    struct TEntry {
      std::string Text;
      TPlaceDef* Place;
    };
    std::vector<TEntry> entries;
    // Places are numbered from 1.
    for (Integer n = 1; n <= FMachineDef->PlaceCount(); ++n) {
      TPlaceDef* p = FMachineDef->GetPlace(n);
      if (p && p->IsEnabled()) entries.push_back({PlaceListEntry(*p), p});
    }
    // A stable sort without regard to case; places with equal texts keep the order of their
    // numbers.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) {
      return CompareText(A.Text, B.Text) < 0;
    });
    for (const TEntry& e : entries) {
      auto* item = new QListWidgetItem(ToQ(e.Text), FLstConfig);
      // The item carries a plain pointer to its place, which PlaceOfItem reads back. The
      // definition keeps ownership, so the list must be refilled when places are replaced.
      item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(e.Place)));
    }
  }
  if (index >= 0 && index < FLstConfig->count()) FLstConfig->setCurrentRow(index);
  FLstConfig->blockSignals(false);
}

namespace {

// A missing item gives null, so a click or drop beside the rows counts as "no place".
TPlaceDef* PlaceOfItem(QListWidgetItem* Item) {
  return Item ? static_cast<TPlaceDef*>(Item->data(Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

// Moves the selection in the place's own flag, in FSelectedPlace and in the list together; null
// deselects. The former place is written to and must still exist. Repainting is left to the
// caller.
void TEditCfg::SetSelectedPlace(TPlaceDef* Place) {
  if (FSelectedPlace) FSelectedPlace->Selected = false;
  FSelectedPlace = Place;
  if (Place) Place->Selected = true;
  FLstConfig->blockSignals(true);
  FLstConfig->setCurrentRow(-1);
  for (int i = 0; i < FLstConfig->count(); ++i)
    if (Place && PlaceOfItem(FLstConfig->item(i)) == Place) FLstConfig->setCurrentRow(i);
  FLstConfig->blockSignals(false);
}

// Searches the nodes in order. The result is null for a place without a display, such as a
// disabled one, and ends with the next BuildDisplay.
TDispPlace* TEditCfg::DisplayOf(const TPlaceDef* Place) const {
  for (const auto& node : FDisplays.Nodes())
    if (auto* d = dynamic_cast<TDispPlace*>(node.get()); d && d->Place == Place) return d;
  return nullptr;
}

// Mounting what is already there does not count as a change. A null display is ignored, so callers
// may pass the result of DisplayOf directly.
void TEditCfg::SetPlaceTool(TDispPlace* Display, TToolDef* Tool) {
  if (!Display || Display->GetTool() == Tool) return;
  Display->SetTool(Tool);
  FModified = true;
}

// Lends the tool to Place while the dialog is open and then gives it back its former place, also
// after an exception. Place is null for a tool edited from the tool bar. Acceptance marks the
// configuration as changed; saving the tool is the caller's part, through ToolChanged or AddTool.
bool TEditCfg::EditTool(TPlaceDef* Place, TToolDef* Tool) {
  if (!Tool) return false;
  TToolEdit dlg(this);
  TPlaceDef* saved = Tool->Place();
  Tool->SetPlace(Place);
  bool ok = false;
  try {
    dlg.Execute(Tool);
    ok = dlg.exec() == QDialog::Accepted;
  } catch (...) {
    Tool->SetPlace(saved);
    throw;
  }
  Tool->SetPlace(saved);
  if (ok) FModified = true;
  return ok;
}

// Lends the place's tool to it as EditTool does, but an empty place can be edited too. Success
// rebuilds the displays, so a TDispPlace pointer held from before is no longer valid.
bool TEditCfg::EditPlace(TPlaceDef* Place) {
  if (!Place) return false;
  TPlaceEdit dlg(this);
  TToolDef* tool = Place->Tool;
  TPlaceDef* saved = tool ? tool->Place() : nullptr;
  if (tool) tool->SetPlace(Place);
  bool ok = false;
  try {
    ok = dlg.Execute(Place);
  } catch (...) {
    if (tool) tool->SetPlace(saved);
    throw;
  }
  if (tool) tool->SetPlace(saved);
  if (ok) BuildDisplay();
  return ok;
}

bool TEditCfg::PlaceParameterMode() const { return FActParameter->isVisible(); }

void TEditCfg::SetPlaceParameterMode(bool On) {
  FActParameter->setVisible(On);
  FBtnGlobal->setVisible(On);
}

// The tool is saved first, then everything that shows it is refreshed: extents, list texts and
// drawing. FMachineDef and Tool may be null; the views are refreshed even then.
void TEditCfg::ToolChanged(TToolDef* Tool) {
  if (FMachineDef && Tool) FMachineDef->Tools().SaveTool(*Tool);
  RecalcDisplays();
  FillPlaceList();
  FPaintBox->update();
}

void TEditCfg::EditSelected() {
  TPlaceDef* p = FSelectedPlace;
  if (!p) return;
  // The mode decides what a double-click edits: the place itself or the tool mounted on it. An
  // empty place has no tool, so EditTool returns false.
  if (PlaceParameterMode()) {
    if (EditPlace(p))
      if (TDispPlace* d = DisplayOf(p)) d->CalcExtent();
  } else if (EditTool(p, p->Tool)) {
    ToolChanged(p->Tool);
  }
  FillPlaceList();
}

QToolButton* TEditCfg::GetToolButton(Integer N) const {
  if (N < 1 || N > FMaxToolBtn) return nullptr;
  // Found as "Userbtn" + n and made as "UserBtn" + n: the name is compared
  // without regard to case.
  const QString name = ToQ("Userbtn" + IntToStr(N));
  for (QToolButton* b : FToolBar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->objectName().compare(name, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

void TEditCfg::SetToolButton(QToolButton* Button, TToolDef* Tool) {
  if (!Button || !Tool) return;
  Button->setText(ToQ(Tool->Caption));
  Button->setToolTip(ToQ(Tool->Hint));
  QIcon icon;
  // A relative glyph name is looked up in WkzBmpDir. With no name or no such file the button gets
  // an empty icon, which also removes that of its former tool.
  const std::string glyph =
      Tool->Glyph.empty() ? std::string() : MakeAbsolutePath(Tool->Glyph, WkzBmpDir);
  if (!glyph.empty() && FileExists(glyph)) icon = QIcon(QString::fromStdString(ResolvePath(glyph)));
  Button->setIcon(icon);
  // The link from button to tool is the tool's number, looked up with FindTool at each use, so no
  // pointer to a deleted tool stays behind.
  Button->setProperty("Tag", Tool->Number);
  Button->show();
}

Integer TEditCfg::CurrentPage() const { return FSelectPage->currentIndex(); }

TPageDef* TEditCfg::CurrentPageDef() const {
  return FMachineDef ? FMachineDef->Tools().GetPage(CurrentPage()) : nullptr;
}

// Counts filled buttons instead of the page's entries, since LoadToolPage leaves out entries whose
// tool does not exist.
Integer TEditCfg::UsedToolButtons() const {
  Integer n = 0;
  for (Integer i = 1; i <= FMaxToolBtn; ++i)
    if (QToolButton* b = GetToolButton(i); b && b->property("Tag").toInt() != 0) ++n;
  return n;
}

// Fills the buttons from the left with the page's tools and empties the rest. For an unknown page,
// or without a definition, it returns false and leaves the bar as it is.
bool TEditCfg::LoadToolPage(Integer Index) {
  if (Index < 0 || !FMachineDef) return false;
  TToolList& tools = FMachineDef->Tools();
  TPageDef* page = tools.GetPage(Index);
  if (!page) return false;
  FNextButton = 1;
  for (Integer number : page->Items) {
    if (FNextButton > FMaxToolBtn) break;
    TToolDef* t = tools.FindTool(number);
    // A missing tool leaves no gap: with the entries 3, 7 and 9 and no tool 7, the buttons 1 and 2
    // show 3 and 9, and FNextButton ends at 3.
    if (!t) continue;
    SetToolButton(GetToolButton(FNextButton), t);
    ++FNextButton;
  }
  for (Integer n = FNextButton; n <= FMaxToolBtn; ++n)
    if (QToolButton* b = GetToolButton(n)) {
      b->hide();
      b->setIcon(QIcon());
      b->setProperty("Tag", 0);
      b->setChecked(false);
    }
  return true;
}

// Where extents overlap, the place that comes first in the display list wins.
TDispPlace* TEditCfg::FindPlaceAt(Integer X, Integer Y) {
  for (const auto& node : FDisplays.Nodes())
    if (auto* d = dynamic_cast<TDispPlace*>(node.get()); d && d->HitTest(*FWorld, X, Y)) return d;
  return nullptr;
}

void TEditCfg::RecalcDisplays() {
  for (const auto& node : FDisplays.Nodes())
    if (auto* d = dynamic_cast<TDispPlace*>(node.get())) d->CalcExtent();
}

void TEditCfg::BuildDisplay() {
  const int index = FLstConfig->currentRow();
  // The selection and the hover pointer are dropped before the nodes are destroyed, and the nodes
  // before the contours they read. FHoverPlace points straight at a node and would otherwise be
  // left dangling.
  SetSelectedPlace(nullptr);
  FHoverPlace = nullptr;
  FDisplays.Clear();
  FHeadContours.clear();
  FExtents = TFRect{TVektor{0, 0, 0}, TVektor{1, 1, 0}};
  if (FMachineDef) {
    TMaschDef& d = *FMachineDef;
    for (Integer i = 1; i <= d.MaxHeadIndex(); ++i) {
      THeadDef* h = d.GetHead(i);
      if (!h || !h->IsEnabled() || h->Image.empty()) continue;
      TKontur* picture = h->GetImage();
      if (!picture) continue;
      auto group = std::make_unique<TItemKonturGruppe>();
      // Works on a copy, so that the head's own picture keeps its position for the next rebuild.
      auto k = std::make_unique<TKontur>();
      k->Assign(picture);
      // Turned about the origin first and moved afterwards; in the other order the turn would also
      // swing the picture away from its head.
      k->Rotate(TVektor{0, 0, 0}, h->GetAbsDispAngle() * GradPi);
      k->MoveDelta(h->GetAbsDispPosition());
      // Comes after the turn and the move, before Min and Max are read for the extents.
      k->GetMinMax();
      Widen(FExtents, k->Min());
      Widen(FExtents, k->Max());
      // The plain pointer stays valid when FHeadContours grows, since the group itself does not
      // move. The display asks it for the contour each time.
      TItemKonturGruppe* g = group.get();
      group->SetKontur(std::move(k));
      FHeadContours.push_back(std::move(group));
      FDisplays.Append(std::make_unique<TDispKontur>(0, [g] { return g->Kontur(); }));
    }
    // The frame of the working area needs an extent in both directions. The corners are multiplied
    // by the axis factors: AxisX -1 with a range from 0 to 500 puts them at 0 and -500.
    if (d.MinP.x != d.MaxP.x && d.MinP.y != d.MaxP.y) {
      const Extended x1 = d.AxisX * d.MinP.x, y1 = d.AxisY * d.MinP.y;
      const Extended x2 = d.AxisX * d.MaxP.x, y2 = d.AxisY * d.MaxP.y;
      const TVektor c[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
      for (int i = 0; i < 4; ++i) {
        const TVektor& a = c[i];
        // The remainder joins the last corner to the first.
        const TVektor& b = c[(i + 1) % 4];
        FDisplays.Append(std::make_unique<TDispLine>(0, 0, 1, a, b, a, b));
      }
    }
    for (Integer n = 1; n <= d.PlaceCount(); ++n) {
      TPlaceDef* p = d.GetPlace(n);
      if (!p || !p->IsEnabled()) continue;
      // A place enters the extents with its point and not with its tool's size; the larger limits
      // below leave room for the tool.
      Widen(FExtents, p->GetAbsDispPosition());
      auto disp = std::make_unique<TDispPlace>(p);
      disp->CalcExtent();
      FDisplays.Append(std::move(disp));
    }
  }
  TFRect limits = FExtents;
  ScaleFRect(limits, 1.2L);
  FWorld->SetWorldLimits(limits);
  // The row that was current before the rebuild is selected again, with the place its list item
  // points to.
  if (index >= 0 && index < FLstConfig->count()) {
    FLstConfig->setCurrentRow(index);
    SetSelectedPlace(PlaceOfItem(FLstConfig->item(index)));
  }
  FPaintBox->update();
}

// ---------------------------------------------------------------------------
// Drag and drop

std::unique_ptr<TDragTool> TEditCfg::DragFromPlace(TPlaceDef* Place) {
  // An empty place gives no drag; StartDrag takes null as nothing to do.
  if (!Place || !Place->Tool) return nullptr;
  auto d = std::make_unique<TDragTool>();
  d->Tool = Place->Tool;
  d->SourcePlace = Place;
  const std::string glyph =
      Place->Tool->Glyph.empty() ? std::string() : MakeAbsolutePath(Place->Tool->Glyph, WkzBmpDir);
  // The picture is optional: without a readable file the drag goes ahead with no sprite.
  if (!glyph.empty() && FileExists(glyph)) {
    QImage img(QString::fromStdString(ResolvePath(glyph)));
    if (!img.isNull()) d->Sprite = std::make_unique<TSprite>(img);
  }
  return d;
}

std::unique_ptr<TDragTool> TEditCfg::DragFromButton(QToolButton* Button) {
  if (!Button || !FMachineDef) return nullptr;
  TToolDef* t = FMachineDef->Tools().FindTool(Button->property("Tag").toInt());
  if (!t) return nullptr;
  auto d = std::make_unique<TDragTool>();
  d->Tool = t;
  d->SourceButton = Button;
  if (!Button->icon().isNull()) {
    const QImage img = Button->icon().pixmap(32, 32).toImage();
    if (!img.isNull()) d->Sprite = std::make_unique<TSprite>(img);
  }
  return d;
}

// Decides for both moving and dropping. Empty space is accepted and sets RemoveFlag, which means
// "take the tool off"; a place is accepted if it is free and takes this tool. The flag is cleared
// first, because the same drag comes here at every move.
bool TEditCfg::DragOverPaintBox(TDragTool& D, Integer X, Integer Y) {
  D.RemoveFlag = false;
  TDispPlace* p = FindPlaceAt(X, Y);
  if (!p) {
    D.RemoveFlag = true;
    return true;
  }
  return !p->HasTool() && D.Tool && p->Place->AcceptsTool(*D.Tool);
}

void TEditCfg::ReleaseButton(QToolButton* Button) {
  if (Button) Button->setChecked(false);
}

void TEditCfg::DropOnPaintBox(TDragTool& D, Integer X, Integer Y, bool Ctrl) {
  // The guard is set by a double-click and blocks a drop here until a left press or a finished
  // drop clears it.
  if (FDblClickGuard) return;
  // Without Ctrl the drop moves the tool: its source place is emptied, or its tool button
  // released, before the target is filled. With Ctrl the source keeps it.
  if (!Ctrl) {
    if (D.SourcePlace) {
      SetPlaceTool(DisplayOf(D.SourcePlace), nullptr);
      FModified = true;
    }
    ReleaseButton(D.SourceButton);
  }
  // Over empty space there is no target, and emptying the source was the whole effect.
  if (TDispPlace* p = FindPlaceAt(X, Y)) {
    SetSelectedPlace(p->Place);
    SetPlaceTool(p, D.Tool);
  }
  FillPlaceList();
  FPaintBox->update();
}

// The list's counterpart of DragOverPaintBox: row -1, which HandleDrag passes for a point below
// the entries, has no item and means removal.
bool TEditCfg::DragOverList(TDragTool& D, Integer Row) {
  D.RemoveFlag = false;
  TPlaceDef* p = PlaceOfItem(FLstConfig->item(Row));
  if (!p) {
    D.RemoveFlag = true;
    return true;
  }
  return !p->Tool && D.Tool && p->AcceptsTool(*D.Tool);
}

// Unlike the paint box, the list takes a drop also while the double-click
// guard is set (a tool button dragged onto it right after a double-click).
void TEditCfg::DropOnList(TDragTool& D, Integer Row, bool Ctrl) {
  // Read before FillPlaceList, which destroys the items and renumbers the rows.
  TPlaceDef* target = PlaceOfItem(FLstConfig->item(Row));
  if (!Ctrl) {
    if (D.SourcePlace) {
      SetPlaceTool(DisplayOf(D.SourcePlace), nullptr);
      FModified = true;
    }
    ReleaseButton(D.SourceButton);
  }
  if (target) {
    // Set on the place itself, so it also works without a display; a display that exists then gets
    // its new extent.
    target->SetTool(D.Tool);
    if (TDispPlace* d = DisplayOf(target)) d->CalcExtent();
    FModified = true;
    SetSelectedPlace(target);
  }
  FillPlaceList();
  FPaintBox->update();
}

// A tool button accepts nothing but its own drag; dropping there just releases it, which is a way
// to cancel.
bool TEditCfg::DragOverButton(TDragTool& D, QToolButton* Button) {
  return Button && D.SourceButton == Button;
}

void TEditCfg::DropOnButton(TDragTool& D, QToolButton* Button) {
  if (DragOverButton(D, Button)) ReleaseButton(Button);
}

bool TEditCfg::DragOverBar(TDragTool& D) { return D.Tool && UsedToolButtons() < FMaxToolBtn; }

void TEditCfg::DropOnBar(TDragTool& D) {
  TPageDef* page = CurrentPageDef();
  // The conditions are tested again before the page is changed: a free button and a current page.
  // A page exists only with a definition, so FMachineDef is set below.
  if (!DragOverBar(D) || !page) return;
  // The page gets a copy, and the dragged tool stays where it is.
  FMachineDef->Tools().AddTool(std::make_unique<TToolDef>(*D.Tool), page);
  LoadToolPage(CurrentPage());
}

void TEditCfg::NewToolOnBar() {
  TPageDef* page = CurrentPageDef();
  if (!page || UsedToolButtons() >= FMaxToolBtn) return;
  // The new tool belongs to this function until its dialog is accepted; after a cancel it is
  // simply destroyed and the page is unchanged.
  auto tool = std::make_unique<TToolDef>();
  if (EditTool(nullptr, tool.get())) {
    FMachineDef->Tools().AddTool(std::move(tool), page);
    LoadToolPage(CurrentPage());
  }
}

// One drag at a time: a second one is dropped while FDrag is set. The call to exec blocks and runs
// its own event loop, in which HandleDrag reads FDrag, so the drag is released only after it
// returns.
void TEditCfg::StartDrag(std::unique_ptr<TDragTool> Drag) {
  if (!Drag || FDrag) return;
  FDrag = std::move(Drag);
  auto* q = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(DragMime, QByteArray::number(FDrag->Tool ? FDrag->Tool->Number : 0));
  q->setMimeData(mime);
  if (FDrag->Sprite) {
    q->setPixmap(FDrag->Sprite->DragPixmap());
    q->setHotSpot(FDrag->HotSpot);
  }
  // The bin stands for the move action, which HandleDrag reports while RemoveFlag is set.
  q->setDragCursor(TrashCursor(), Qt::MoveAction);
  q->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  FDrag.reset();
}

// Sends a drag event to the pair of methods for the widget under it. The result says whether the
// event was used up, which holds for refused drags as well; other kinds of events give false.
bool TEditCfg::HandleDrag(QObject* Watched, QEvent* Event) {
  const QEvent::Type t = Event->type();
  if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop &&
      t != QEvent::DragLeave)
    return false;
  // Leaving carries no position or data and is no QDropEvent, so it ends before the cast below.
  if (t == QEvent::DragLeave) return true;
  auto* e = static_cast<QDropEvent*>(Event);
  // Refuses drags from elsewhere and those without a running FDrag.
  if (!FDrag || !e->mimeData()->hasFormat(DragMime)) {
    e->ignore();
    return true;
  }
  const QPoint pos = e->position().toPoint();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  bool accept = false;
  if (Watched == FPaintBox) {
    accept = DragOverPaintBox(*FDrag, pos.x(), pos.y());
    // A drop asks the same question as a move, at its final position, and is carried out only if
    // the answer is still yes.
    if (t == QEvent::Drop && accept) DropOnPaintBox(*FDrag, pos.x(), pos.y(), ctrl);
  } else if (Watched == FLstConfig->viewport()) {
    QListWidgetItem* item = FLstConfig->itemAt(pos);
    const int row = item ? FLstConfig->row(item) : -1;
    accept = DragOverList(*FDrag, row);
    if (t == QEvent::Drop && accept) DropOnList(*FDrag, row, ctrl);
  } else if (Watched == FToolBar) {
    accept = DragOverBar(*FDrag);
    if (t == QEvent::Drop && accept) DropOnBar(*FDrag);
  } else if (auto* b = qobject_cast<QToolButton*>(Watched)) {
    accept = DragOverButton(*FDrag, b);
    if (t == QEvent::Drop && accept) DropOnButton(*FDrag, b);
  }
  if (accept) {
    // The action picks the cursor: the bin for removal, the usual one for mounting.
    e->setDropAction(FDrag->RemoveFlag ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
  // A drop ends the double-click guard, whether or not it was accepted.
  if (t == QEvent::Drop) FDblClickGuard = false;
  return true;
}

// ---------------------------------------------------------------------------
// Tool-button popup

void TEditCfg::ToolButtonEdit(QToolButton* Button) {
  if (!Button || !FMachineDef) return;
  TToolDef* t = FMachineDef->Tools().FindTool(Button->property("Tag").toInt());
  // The tool is edited without a place. The button is refreshed directly and ToolChanged covers
  // the file and the other views.
  if (!t || !EditTool(nullptr, t)) return;
  SetToolButton(Button, t);
  ToolChanged(t);
}

void TEditCfg::ToolButtonCopy(QToolButton* Button) {
  if (!Button || !FMachineDef) return;
  if (TToolDef* t = FMachineDef->Tools().FindTool(Button->property("Tag").toInt()))
    FClipboardTool = std::make_unique<TToolDef>(*t);
}

// The copy must come first, while the tool still exists; the clipboard holds its own object and
// survives the deletion.
void TEditCfg::ToolButtonCut(QToolButton* Button) {
  ToolButtonCopy(Button);
  ToolButtonDelete(Button);
}

void TEditCfg::ToolButtonPaste() {
  TPageDef* page = CurrentPageDef();
  if (!FClipboardTool || !page) return;
  // Copied before the clipboard's object is given to the page. The copy becomes the new clipboard,
  // so the same tool can be pasted again as a separate object.
  auto fresh = std::make_unique<TToolDef>(*FClipboardTool);
  FMachineDef->Tools().AddTool(std::move(FClipboardTool), page);
  FClipboardTool = std::move(fresh);
  LoadToolPage(CurrentPage());
}

void TEditCfg::ToolButtonDelete(QToolButton* Button) {
  if (!Button || !FMachineDef) return;
  if (TToolDef* t = FMachineDef->Tools().FindTool(Button->property("Tag").toInt())) {
    // The list and the extents read the places' tools, so they are refreshed after the definition
    // has dropped this one.
    FMachineDef->DeleteTool(t);
    RecalcDisplays();
    FillPlaceList();
    FPaintBox->update();
  }
  LoadToolPage(CurrentPage());
}

// ---------------------------------------------------------------------------
// Mouse, keys and commands

std::string TEditCfg::HoverHint() const {
  if (!FHoverPlace || !FHoverPlace->Place) return {};
  std::string h = "T" + IntToStr(FHoverPlace->Place->GetToolPlaceNr());
  if (TToolDef* t = FHoverPlace->GetTool()) h += " " + t->Hint;
  return h;
}

void TEditCfg::PaintBoxMouseMove(const QPoint& P) {
  FMousePoint = P;
  // Hovering rests while a zoom rectangle is being drawn; the position label below is updated all
  // the same.
  if (!FRubberShown) {
    FHoverPlace = FindPlaceAt(P.x(), P.y());
    const std::string hint = HoverHint();
    FPaintBox->setToolTip(ToQ(hint));
    if (hint.empty()) {
      QToolTip::hideText();
    } else if (FPaintBox->isVisible()) {
      TRect r;
      // The hint goes ten pixels beside the upper right corner of the extent. A filled hint
      // implies that FHoverPlace is set.
      if (FWorld->WorldRectToScreen(FHoverPlace->Extent, r)) {
        const QPoint at(std::max(r.Left, r.Right) + 10, std::min(r.Top, r.Bottom) - 10);
        QToolTip::showText(FPaintBox->mapToGlobal(at), ToQ(hint), FPaintBox);
      }
    }
  }
  const TVektor w = FWorld->ScreenToWorld(TPoint{P.x(), P.y()});
  // Turns display coordinates back into machine coordinates: with AxisX -1, a point drawn at -500
  // reads 500.000. Without a definition the axes count as 1.
  const Integer ax = FMachineDef ? FMachineDef->AxisX : 1;
  const Integer ay = FMachineDef ? FMachineDef->AxisY : 1;
  FLbPosition->setText(
      ToQ(FormatFloat("###0.000", w.x * ax) + " : " + FormatFloat("###0.000", w.y * ay)));
}

// A press anchors the zoom rectangle, moving stretches it and the release zooms to it. Moves and
// releases without a preceding press have no effect.
void TEditCfg::ZoomMouse(QEvent* Event) {
  auto* m = static_cast<QMouseEvent*>(Event);
  const QPoint p = m->position().toPoint();
  if (Event->type() == QEvent::MouseButtonPress) {
    // The right button leaves zoom mode through the button's toggled handler.
    if (m->button() == Qt::RightButton) {
      FBtnZoomIn->setChecked(false);
      return;
    }
    FRubberAnchor = FRubberCurrent = p;
    FRubber->setGeometry(QRect(p, QSize()));
    FRubber->show();
    FRubberShown = true;
  } else if (Event->type() == QEvent::MouseMove && FRubberShown) {
    FRubberCurrent = p;
    FRubber->setGeometry(QRect(FRubberAnchor, FRubberCurrent).normalized());
  } else if (Event->type() == QEvent::MouseButtonRelease && FRubberShown) {
    FRubber->hide();
    FRubberShown = false;
    const QRect r = QRect(FRubberAnchor, p).normalized();
    // At most five pixels both ways count as a click and do not zoom; the rectangle can be drawn
    // in any direction, as it has been normalized.
    if (r.width() > 5 || r.height() > 5) {
      // Bottom left and top right are taken as the two corners because the screen's y grows
      // downwards; NormalizeFRect then puts them in order.
      TFRect w{FWorld->ScreenToWorld(TPoint{r.left(), r.bottom()}),
               FWorld->ScreenToWorld(TPoint{r.right(), r.top()})};
      NormalizeFRect(w);
      FWorld->ZoomTo(w);
      FPaintBox->update();
    }
  }
}

void TEditCfg::PlacePopup(const QPoint& Global, TPlaceDef* Place) {
  // Stored for the popup's actions, which run later and have no place of their own.
  FPopupPlace = Place;
  FPlacePopup->popup(Global);
}

bool TEditCfg::eventFilter(QObject* Watched, QEvent* Event) {
  // Children report their creation before the window is complete.
  if (!FReady) return QDialog::eventFilter(Watched, Event);
  // Drag events go first, since they concern the same widgets as the branches below.
  if (HandleDrag(Watched, Event)) return true;
  const QEvent::Type t = Event->type();
  const bool inPaint = Watched == FPaintBox;
  const bool inList = Watched == FLstConfig->viewport();
  if ((inPaint || inList) && (t == QEvent::MouseButtonPress || t == QEvent::MouseMove ||
                              t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)) {
    auto* m = static_cast<QMouseEvent*>(Event);
    const QPoint p = m->position().toPoint();
    // In zoom mode the paint box gives its mouse events to the zoom; a double-click still opens
    // the editor.
    if (inPaint && FZoomMode && t != QEvent::MouseButtonDblClick) {
      ZoomMouse(Event);
      if (t == QEvent::MouseMove) PaintBoxMouseMove(p);
      return true;
    }
    TPlaceDef* place = nullptr;
    if (inPaint) {
      if (TDispPlace* d = FindPlaceAt(p.x(), p.y())) place = d->Place;
    } else {
      place = PlaceOfItem(FLstConfig->itemAt(p));
    }
    if (t == QEvent::MouseButtonDblClick) {
      SetSelectedPlace(place);
      // The next left press sees the guard, does not prepare a drag and clears it. It is set
      // before the dialog opens, because EditSelected returns only once that is closed.
      FDblClickGuard = true;
      EditSelected();
      FPaintBox->update();
      return true;
    }
    if (t == QEvent::MouseButtonPress) {
      if (m->button() == Qt::LeftButton) {
        SetSelectedPlace(place);
        FPaintBox->update();
        // The press only prepares a drag; the move branch starts it once the mouse has gone far
        // enough. An empty place prepares nothing.
        FPressPlace = (!FDblClickGuard && place && place->Tool) ? place : nullptr;
        FPressPoint = p;
        FDblClickGuard = false;
      } else if (m->button() == Qt::RightButton && FPressedButton) {
        // A right press in the list or the paint box picks up the tool button pressed last once
        // more, so its tool can be mounted repeatedly.
        FPressedButton->setChecked(true);
        if (auto d = DragFromButton(FPressedButton)) StartDrag(std::move(d));
      }
      return true;
    }
    if (t == QEvent::MouseMove) {
      if (inPaint) PaintBoxMouseMove(p);
      if (FPressPlace && (m->buttons() & Qt::LeftButton) &&
          (p - FPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        TPlaceDef* src = FPressPlace;
        // Cleared before the drag's event loop begins, so that a later move cannot start the same
        // drag again.
        FPressPlace = nullptr;
        StartDrag(DragFromPlace(src));
      }
      // The list still gets its own moves; those of the paint box end here.
      return inPaint;
    }
    if (t == QEvent::MouseButtonRelease) {
      FPressPlace = nullptr;
      if (m->button() == Qt::RightButton && place) PlacePopup(m->globalPosition().toPoint(), place);
      return true;
    }
  }
  if (Watched == FLstConfig && t == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Delete takes the tool off the selected place, except together with Shift. An already empty
    // place does not count as a change.
    if (k->key() == Qt::Key_Delete && !(k->modifiers() & Qt::ShiftModifier)) {
      if (FSelectedPlace) {
        if (FSelectedPlace->Tool) FModified = true;
        // Goes through the display where there is one, so that its extent is renewed along with
        // the tool.
        if (TDispPlace* d = DisplayOf(FSelectedPlace)) d->SetTool(nullptr);
        else FSelectedPlace->SetTool(nullptr);
      }
      FillPlaceList();
      FPaintBox->update();
      return true;
    }
  }
  if (Watched == FLbPosition && t == QEvent::MouseButtonDblClick) {
    // A double-click on the position label switches the place parameter mode, if
    // SystemRec.PlaceEdit allows it.
    if (SystemRec.PlaceEdit) SetPlaceParameterMode(!PlaceParameterMode());
    return true;
  }
  if (Watched == FLbAktConfig && t == QEvent::MouseButtonDblClick) {
    OpenConfig();
    return true;
  }
  if (Watched == FToolBar && t == QEvent::MouseButtonPress) {
    // Presses on a tool button are reported for that button, so this one hit the bar beside them.
    NewToolOnBar();
    return true;
  }
  if (Watched == FSelectPage && t == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(Event);
    if (m->button() == Qt::RightButton) {
      // A right click while a name is open finishes that name and does not open another.
      if (FEditedPage >= -1) {
        const Integer page = FEditedPage;
        FEditedPage = -2;
        FSelectPageEdit->hide();
        CommitPageName(page, FromQ(FSelectPageEdit->text()));
        return true;
      }
      // Beside the tabs the result is -1, which FEditedPage reads as "new page": the field then
      // opens empty, 100 pixels wide, at the mouse.
      const int tab = FSelectPage->tabAt(m->position().toPoint());
      FEditedPage = tab;
      FSelectPageEdit->setText(tab >= 0 ? FSelectPage->tabText(tab) : QString());
      const QRect r = tab >= 0 ? FSelectPage->tabRect(tab)
                               : QRect(m->position().toPoint(), QSize(100, FSelectPage->height()));
      FSelectPageEdit->setGeometry(r);
      FSelectPageEdit->show();
      FSelectPageEdit->setFocus();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TEditCfg::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1 || Event->key() == Qt::Key_F9) {
    close();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

// Both accept and reject end here, so the question about unsaved changes is asked in one spot;
// returning early keeps the window open. The selection is cleared because its flag lives in the
// place, which outlasts the window.
void TEditCfg::done(int Result) {
  if (!QuerySave()) return;
  SetSelectedPlace(nullptr);
  QDialog::done(Result);
}

// The title bar and F1, F9: reject asks QuerySave and hides the window when
// it may close; a save of "Ja" that fails keeps it open with the mounting.
void TEditCfg::closeEvent(QCloseEvent* Event) {
  CloseWhen(*Event, [this] {
    if (isVisible()) reject();
    return !isVisible();
  });
}

void TEditCfg::EditGlobalParameters() {
  // Unsaved mounting would be lost in the reload below, so it is asked about first.
  if (!FMachineDef || !QuerySave()) return;
  // Must happen before the reload: SetSelectedPlace writes to the old place, and with no current
  // row BuildDisplay takes no place from the old list.
  SetSelectedPlace(nullptr);
  if (!EditGlobalParams(*FMachineDef)) return;
  BeginWait();
  try {
    const Integer r = FMachineDef->TransferMachineData();
    // A failed transfer is reported, and the machine is loaded again all the same.
    if (r != 0) ShowMessage(FMachineDef->TransmissionErrorText(r));
    LoadMachine(true);
    OpenFile(FConfigFile);
  } catch (...) {
    // EndWait has to match BeginWait on the way out through an exception too.
    EndWait();
    throw;
  }
  EndWait();
}

// ---------------------------------------------------------------------------
// Printing

void TEditCfg::PrintTo(QPrinter& Printer) { PrintSheet(Printer, PrintedSheet()); }

TPrintSheet TEditCfg::PrintedSheet() {
  TPrintSheet sheet;
  // Three title lines; only the third has text.
  sheet.TitleLines = 3;
  sheet.TitleLine = 2;
  sheet.Title = FConfigFile;
  // The same extents and margin as on screen, but without the current zoom.
  sheet.Limits = FExtents;
  ScaleFRect(sheet.Limits, 1.2L);
  sheet.Lines = PrintColumns(ListEntries());
  // Reads the displays when the sheet is printed, so the window and its displays must still exist
  // then.
  sheet.Draw = [this](TRealWorld& World) {
    const auto& nodes = FDisplays.Nodes();
    // Runs from the last node to the first, so that the first ends up on top.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->Draw(World);
  };
  return sheet;
}

void TEditCfg::Print() {
  QPrinter printer(QPrinter::HighResolution);
  if (ChoosePrinter(printer)) PrintTo(printer);
}

// ---------------------------------------------------------------------------
// The machine-edit hook

namespace {

// The machine's configuration read again from its file; a machine without
// one has no tool mounted. A file that cannot be read is reported and
// changes neither the machine nor its setting.
void RestoreMachineConfig(TMachine& Machine) {
  try {
    if (!Machine.ConfigName().empty()) {
      Machine.LoadConfig(Machine.ConfigName(), true);
    } else if (TMaschDef* def = Machine.Definition()) {
      for (Integer n = 1; n <= def->PlaceCount(); ++n)
        if (TPlaceDef* p = def->GetPlace(n)) p->SetTool(nullptr);
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

}  // namespace

void EditMachineConfig(TMachine* Machine) {
  if (!Machine) return;
  if (IMachineLink* link = MachineLink.get()) {
    // Mounting must not change under a running program: an active table or a busy channel, 1 or 2,
    // ends the call. Without a link there is nothing to ask.
    if (link->GetTableActive(1) != 0 || link->GetTableActive(2) != 0 || link->IsChannelBusy(1) ||
        link->IsChannelBusy(2)) {
      ShowMessage(TextLookup("program_active"));
      return;
    }
  }
  int result = QDialog::Rejected;
  std::string file;
  {
    // The inner block matters: the editor's destructor saves the machine definition, and this has
    // to be done before the machine reads its configuration below. Result and file name are
    // therefore copied out first.
    TEditCfg editor;
    editor.SetMachineDef(Machine->Definition());
    result = editor.exec();
    file = editor.ConfigFile();
  }
  if (file.empty()) {
    // A configuration that was never saved is none of the installation's:
    // the machine keeps its own, as it is on disk, and the mounting the
    // editor left in its definition goes.
    RestoreMachineConfig(*Machine);
  } else if (result == QDialog::Accepted) {
    // The setting keeps the bare name, without folder and extension, while the machine gets the
    // path relative to NcCfgPath.
    SystemRec.AktConfig = ChangeFileExt(ExtractFileName(file), "");
    Machine->LoadConfig(MakeRelativePath(file, NcCfgPath), false);
  }
  // Handlers are told after a rejected dialog as well, since the definition may have been edited
  // and saved meanwhile.
  TMachine::NotifyChangeHandlers(Machine);
}

// Connects the editor to the hook, through which it can be opened without a direct call to this
// code.
void InitConfigEditor() { MachineEditHook = EditMachineConfig; }

}  // namespace kl

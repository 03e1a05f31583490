/*
 * Draws the panel model TSoftKeyPanel with Qt widgets and feeds user input back into it. Clicks,
 * menu choices and panel resizes call the model; Changed then copies captions, states, bounds,
 * lights and message from the model to the widgets, so the model holds the truth and the widgets
 * only mirror it. Function keys are caught by an application-wide event filter and replayed as
 * mouse events on the matching button. The constructor builds the widgets, and FormCreate must
 * follow it to start the model and lay out the keys; FBuilt and FSyncing decide when the two sides
 * may talk.
 */
#include "joblist/FSoftkey.h"
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/TimerPump.h"
#include "joblist/FMessageWnd.h"
#include "joblist/PwdDialog.h"

namespace kl {

// Red sits in the lowest byte, the reverse of the usual RGB order: 0x00FF8000 becomes red 0, green
// 128, blue 255.
QColor WinColorToQ(TColor Color) {
  const auto c = static_cast<Cardinal>(Color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {
// The glyph of the lights in laser mode: a small beam symbol.
QPixmap MakeLedGlyph() {
  QPixmap p(12, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::red, 2));
  g.drawLine(6, 1, 6, 11);
  g.drawLine(1, 6, 11, 6);
  g.drawLine(2, 2, 10, 10);
  g.drawLine(10, 2, 2, 10);
  return p;
}

// The images of the service button by index: 0 service off, 2 service on,
// 4 no access.
std::vector<QIcon> MakeServiceImages() {
  // The grey entries at 1 and 3 keep the list dense, so a service image index can be used as a
  // subscript without mapping.
  const QColor colours[5] = {Qt::darkGray, Qt::gray, Qt::green, Qt::gray, Qt::red};
  std::vector<QIcon> images;
  for (const QColor& c : colours) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::black);
    g.setBrush(c);
    g.drawRoundedRect(2, 6, 12, 9, 2, 2);
    g.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse, on
    // top of the filled body.
    g.drawArc(4, 1, 8, 10, 0, 180 * 16);
    images.emplace_back(p);
  }
  return images;
}

// These are bottom keys 2 and 3. Their captions follow the table modes, so both the translator and
// SwitchLanguage must leave them alone.
bool IsTableKey(Integer Side, Integer N) { return Side == 0 && (N == 2 || N == 3); }

void SetBounds(QWidget* W, const TBoundsRect& R) { W->setGeometry(R.Left, R.Top, R.Width, R.Height); }
}  // namespace

TStatusLight::TStatusLight(QWidget* Parent) : QWidget(Parent) {}

void TStatusLight::SetState(const TStatusLightState& State, const QPixmap* Glyph) {
  FLit = State.Lit;
  FLitColor = State.LitColor;
  FNotLitColor = State.NotLitColor;
  // The glyph needs both the state's wish and a picture. When it is switched off the old pixmap
  // stays stored, but paintEvent no longer draws it.
  FHasGlyph = State.ShowGlyph && Glyph;
  if (FHasGlyph) FGlyph = *Glyph;
  update();
}

void TStatusLight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::black);
  p.setBrush(WinColorToQ(FLit ? FLitColor : FNotLitColor));
  // The outline is drawn on the right and bottom edge of its rectangle, so one pixel is taken off
  // to keep the circle inside the widget.
  p.drawEllipse(rect().adjusted(0, 0, -1, -1));
  if (FHasGlyph) {
    // The glyph is fitted to the shorter side and centred: in a light of 30 x 20 the 12 x 12
    // picture becomes 20 x 20 and is drawn at x = 5, y = 0.
    const QPixmap g = FGlyph.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawPixmap((width() - g.width()) / 2, (height() - g.height()) / 2, g);
  }
}

// Builds the widgets only. Work that relies on virtual methods belongs in FormCreate, because
// during construction a call would not reach the overrides of a derived form.
TSoftKeyForm::TSoftKeyForm(QWidget* Parent, TTimerPool::TClockFunc Clock)
    : QWidget(Parent, Qt::Window), TSoftKeyPanel(std::move(Clock)) {
  setObjectName("SoftKeyForm");
  resize(640, 480);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  BuildMenu(outer);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  FPnlMain = new QFrame(this);
  FPnlMain->setObjectName("PnlMain");
  FMainLayout = new QVBoxLayout(FPnlMain);
  FMainLayout->setContentsMargins(0, 0, 0, 0);
  FMainLayout->setSpacing(0);
  FClientLayout = new QHBoxLayout;
  FClientLayout->setSpacing(0);
  // A placeholder that fills the row until SetClientWidget swaps it for a real control.
  FClientLayout->addStretch(1);
  FMainLayout->addLayout(FClientLayout, 1);
  FPnlMessage = new QFrame(FPnlMain);
  FPnlMessage->setObjectName("PnlMessage");
  FPnlMessage->setFrameShape(QFrame::Panel);
  FPnlMessage->setFrameShadow(QFrame::Sunken);
  auto* msg = new QHBoxLayout(FPnlMessage);
  msg->setContentsMargins(4, 2, 2, 2);
  FLbMessage = new QLabel(ToQ("Message"), FPnlMessage);
  FLbMessage->setObjectName("LbMessage");
  SetNoTranslate(FLbMessage);
  msg->addWidget(FLbMessage, 1);
  FToolBar1 = new QToolBar(FPnlMessage);
  FToolBar1->setObjectName("ToolBar1");
  FBtnService = new QToolButton(FToolBar1);
  FBtnService->setObjectName("BtnService");
  SetNoTranslate(FBtnService);  // its hint tells the access level
  FToolBar1->addWidget(FBtnService);
  msg->addWidget(FToolBar1);
  FMainLayout->addWidget(FPnlMessage);
  middle->addWidget(FPnlMain, 1);

  FPnlSoftKeysRight = new QFrame(this);
  FPnlSoftKeysRight->setObjectName("PnlSoftKeysRight");
  FPnlSoftKeysRight->setFixedWidth(90);
  FPnlSoftKeysRightOffset = new QFrame(FPnlSoftKeysRight);
  FPnlSoftKeysRightOffset->setObjectName("PnlSoftKeysRightOffset");
  // The offset frame starts with height 0. Its current height is passed to SetRightPanelSize along
  // with the panel's size, so it has a say in where the right keys go.
  FPnlSoftKeysRightOffset->setGeometry(0, 0, 90, 0);
  middle->addWidget(FPnlSoftKeysRight);
  outer->addLayout(middle, 1);

  FPnlSoftKeysBottom = new QFrame(this);
  FPnlSoftKeysBottom->setObjectName("PnlSoftKeysBottom");
  outer->addWidget(FPnlSoftKeysBottom);

  // Side 0 is the bottom row and side 1 the right column. The model numbers keys from 1, the
  // button arrays from 0, hence i + 1 in each call to the model.
  for (int i = 0; i < 8; ++i) {
    for (int side = 0; side < 2; ++side) {
      QWidget* parent = side == 0 ? static_cast<QWidget*>(FPnlSoftKeysBottom) : FPnlSoftKeysRight;
      auto* key = new QToolButton(parent);
      key->setObjectName(QString(side == 0 ? "SoftKeyBottom%1" : "SoftKeyRight%1").arg(i + 1));
      key->setProperty("Tag", i + 1);
      key->setCheckable(true);
      key->setText(ToQ(GetSoftKey(side, i + 1)->Caption));
      // Side and i are captured by value, since the loop variables are gone by the time a click
      // arrives.
      connect(key, &QToolButton::clicked, this, [this, side, i] { SoftKeyClicked(side, i + 1); });
      if (IsTableKey(side, i + 1)) SetNoTranslate(key);
      (side == 0 ? FBottomKeys : FRightKeys)[i] = key;
    }
  }
  // Index 6 is bottom key 7, the one key shown in bold red.
  QFont red = FBottomKeys[6]->font();
  red.setBold(true);
  FBottomKeys[6]->setFont(red);
  QPalette pal = FBottomKeys[6]->palette();
  pal.setColor(QPalette::ButtonText, Qt::red);
  FBottomKeys[6]->setPalette(pal);

  FLedGlyph = MakeLedGlyph();
  FLed1 = new TStatusLight(FPnlSoftKeysBottom);
  FLed1->setObjectName("LED1");
  FLed2 = new TStatusLight(FPnlSoftKeysBottom);
  FLed2->setObjectName("LED2");
  // The lights sit on the keys.
  FLed1->raise();
  FLed2->raise();
  // Mouse events pass through the lights, so a click on a lamp still reaches the soft key beneath
  // it.
  FLed1->setAttribute(Qt::WA_TransparentForMouseEvents);
  FLed2->setAttribute(Qt::WA_TransparentForMouseEvents);
  FImageList = MakeServiceImages();
  connect(FBtnService, &QToolButton::clicked, this, [this] { BtnServiceClick(); });

  FPnlSoftKeysBottom->installEventFilter(this);
  FPnlSoftKeysRight->installEventFilter(this);
  // Key preview: function keys reach the form before its controls.
  qApp->installEventFilter(this);
  FMultLang = std::make_unique<TMultLang>(this);
  FPump = std::make_unique<TTimerPump>(BlinkTimerPool());
  // Set last: until now Changed returns at once and the event filter ignores resizes and keys, so
  // neither works on half-built widgets.
  FBuilt = true;
}

// The child widgets are deleted later, by the QWidget base, when the members and the panel model
// are already gone. The filter is therefore removed and FBuilt cleared first, so late events no
// longer reach the model. The pump goes while the timer pool it was given still exists.
TSoftKeyForm::~TSoftKeyForm() {
  qApp->removeEventFilter(this);
  FBuilt = false;
  FPump.reset();
}

void TSoftKeyForm::SetClientWidget(QWidget* Client) {
  // The stretch that keeps the empty row in place gives way to the client,
  // which takes every pixel the panels at its sides leave.
  for (int i = FClientLayout->count() - 1; i >= 0; --i)
    if (QLayoutItem* item = FClientLayout->itemAt(i); item->spacerItem()) delete FClientLayout->takeAt(i);
  FClientLayout->addWidget(Client, 1);
}

void TSoftKeyForm::BuildMenu(QVBoxLayout* Layout) {
  FMainMenu = new QMenuBar(this);
  FMainMenu->setObjectName("MainMenu1");
  auto addMenu = [this](const char* Title, const char* Name) {
    QMenu* m = FMainMenu->addMenu(ToQ(Title));
    m->setObjectName(Name);
    return m;
  };
  QMenu* datei = addMenu("Datei", "Datei1");
  QAction* exit = datei->addAction(ToQ("Exit"));
  exit->setObjectName("MExit");
  connect(exit, &QAction::triggered, this, [this] { close(); });
  addMenu("Bearbeiten", "Bearbeiten1");
  FMenuAnsicht = addMenu("Ansicht", "Ansicht1");
  auto addCheck = [this](const char* Text, const char* Name) {
    QAction* a = FMenuAnsicht->addAction(ToQ(Text));
    a->setObjectName(Name);
    a->setCheckable(true);
    return a;
  };
  FMShowMessages = addCheck("Meldungen", "MShowMessages");
  FMShowSoftkeysRight = addCheck("Softkeys rechts", "MShowSoftkeysRight");
  FMShowSoftKeysBottom = addCheck("Softkeys unten", "MShowSoftKeysBottom");
  // A click has already flipped the action's own check mark, so the handlers toggle the model's
  // value instead of reading the action. Changed later sets the mark from the model; setChecked
  // does not emit triggered, so this causes no loop.
  connect(FMShowMessages, &QAction::triggered, this, [this] { SetShowMessages(!ShowMessages()); });
  connect(FMShowSoftkeysRight, &QAction::triggered, this,
          [this] { SetShowSoftKeysRight(!ShowSoftKeysRight()); });
  connect(FMShowSoftKeysBottom, &QAction::triggered, this,
          [this] { SetShowSoftKeysBottom(!ShowSoftKeysBottom()); });
  addMenu("Option", "Option1");
  addMenu("AktConfig", "AktConfig1");
  addMenu("Extras", "Extras1");
  addMenu("Hilfe", "Hilfe1");
  Layout->setMenuBar(FMainMenu);
}

void TSoftKeyForm::FormCreate() {
  // The base creation comes first; the sizes below are then handed to a model that has been set
  // up.
  TSoftKeyPanel::FormCreate();
  // A hidden panel hears of no resize until it is shown; its keys need
  // their places before that, for the function keys.
  FPnlSoftKeysBottom->resize(width(), BottomPanelHeight());
  SetBottomPanelSize(FPnlSoftKeysBottom->width(), FPnlSoftKeysBottom->height());
  // The right panel ends where the bottom one starts, so its height is the form's height less the
  // bottom panel's. The menu bar and the layout may still change this; the Resize events then
  // bring the real sizes.
  FPnlSoftKeysRight->resize(FPnlSoftKeysRight->width(), height() - BottomPanelHeight());
  SetRightPanelSize(FPnlSoftKeysRight->width(), FPnlSoftKeysRight->height(), FPnlSoftKeysRightOffset->height());
  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
}

QToolButton* TSoftKeyForm::SoftKeyButton(Integer Side, Integer N) const {
  if (N < 1 || N > 8) return nullptr;
  if (Side == 0) return FBottomKeys[N - 1];
  if (Side == 1) return FRightKeys[N - 1];
  return nullptr;
}

// Without a primary screen the height is 0, a value the model has to be able to take.
Integer TSoftKeyForm::ScreenHeight() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

void TSoftKeyForm::SwitchLanguage(const std::string& Language) {
  // The translator changes the texts of the buttons, not of the model. They have to be read back
  // into the model before Changed runs, or it would write the old captions over the translated
  // ones.
  FMultLang->SetLanguage(Language);
  // The translated captions become the keys' own; the table keys take
  // theirs from the table modes.
  for (Integer side = 0; side < 2; ++side)
    for (Integer n = 1; n <= 8; ++n)
      if (!IsTableKey(side, n)) GetSoftKey(side, n)->Caption = FromQ(SoftKeyButton(side, n)->text());
  Changed();
}

void TSoftKeyForm::ShowMessageText(const std::string& Text) { ShowMessageWindow(Text); }

std::string TSoftKeyForm::AskServicePassword() { return ShowPasswordDialog(); }

// Copies one key from the model to its button. setChecked and setText do not emit clicked, so the
// copy cannot trigger SoftKeyClicked.
void TSoftKeyForm::SyncKey(QToolButton* Button, const TSoftKeyState& State) {
  Button->setText(ToQ(State.Caption));
  Button->setChecked(State.Down);
  Button->setEnabled(State.Enabled);
  SetBounds(Button, State.Bounds);
  // A pixel size must be above 0 for Qt to accept it. A key that follows its parent's font, or has
  // no height, keeps the font it has.
  if (!State.ParentFont && State.FontHeight > 0) {
    QFont f = Button->font();
    f.setPixelSize(State.FontHeight);
    Button->setFont(f);
  }
}

// The single path from model to widgets, safe to repeat because it sets whole states, not
// differences.
void TSoftKeyForm::Changed() {
  // Showing or resizing a panel below can send a Resize event, which eventFilter passes to the
  // model, and that may call Changed again. The flag turns such a nested call into a no-op, while
  // the outer one goes on reading the model.
  if (!FBuilt || FSyncing) return;
  FSyncing = true;
  FPnlMessage->setVisible(ShowMessages());
  FPnlSoftKeysRight->setVisible(ShowSoftKeysRight());
  FPnlSoftKeysBottom->setVisible(ShowSoftKeysBottom());
  FMShowMessages->setChecked(ShowMessages());
  FMShowSoftkeysRight->setChecked(ShowSoftKeysRight());
  FMShowSoftKeysBottom->setChecked(ShowSoftKeysBottom());
  // The panel's height and font are set ahead of the keys, so that a key's own font, applied in
  // SyncKey, comes after the one inherited from the panel.
  FPnlSoftKeysBottom->setFixedHeight(BottomPanelHeight());
  QFont f = FPnlSoftKeysBottom->font();
  if (BottomFontHeight() > 0) {
    f.setPixelSize(BottomFontHeight());
    FPnlSoftKeysBottom->setFont(f);
  }
  for (int i = 0; i < 8; ++i) {
    SyncKey(FBottomKeys[i], *GetSoftKey(0, i + 1));
    SyncKey(FRightKeys[i], *GetSoftKey(1, i + 1));
  }
  FLed1->SetState(GetLED(1), &FLedGlyph);
  FLed2->SetState(GetLED(2), &FLedGlyph);
  SetBounds(FLed1, GetLED(1).Bounds);
  SetBounds(FLed2, GetLED(2).Bounds);
  FLbMessage->setText(ToQ(MessageText()));
  QPalette pal = FLbMessage->palette();
  pal.setColor(QPalette::WindowText, WinColorToQ(MessageColor()));
  FLbMessage->setPalette(pal);
  const Integer image = ServiceImageIndex();
  // An index outside the list leaves the previous icon in place.
  if (image >= 0 && image < static_cast<Integer>(FImageList.size())) FBtnService->setIcon(FImageList[image]);
  FBtnService->setToolTip(ToQ(ServiceHint()));
  FSyncing = false;
}

bool TSoftKeyForm::HandleKey(int QtKey, Qt::KeyboardModifiers Modifiers, bool Down) {
  Integer code = 0;
  // Qt and Windows both number F1 to F24 in sequence, so the offset carries over: F3 becomes VK_F1
  // + 2. Other keys go to MapKey as code 0.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) code = VK_F1 + (QtKey - Qt::Key_F1);
  const TSoftKeyRef ref = MapKey(
      code, {Modifiers.testFlag(Qt::ShiftModifier), Modifiers.testFlag(Qt::ControlModifier),
             Modifiers.testFlag(Qt::AltModifier)});
  if (!ref.Valid()) return false;
  QToolButton* key = SoftKeyButton(ref.Side, ref.Number);
  const TSoftKeyState* state = GetSoftKey(ref.Side, ref.Number);
  // Returning false leaves the key event to the focused control; a disabled soft key therefore
  // does not swallow its function key.
  if (!key || !state || !state->Enabled || !key->isEnabled()) return false;
  // A left-button press or release in the key's middle, so the key behaves
  // as if clicked, whether or not its panel is shown.
  const QPointF centre(key->width() / 2.0, key->height() / 2.0);
  // Press and release are sent separately, so the button stays down as long as the function key
  // does and clicks on release. The buttons argument lists what is held after the event: left on a
  // press, none on a release. Shift, Ctrl and Alt only served to choose the soft key and are not
  // passed on.
  QMouseEvent mouse(Down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, centre,
                    key->mapToGlobal(centre), Qt::LeftButton, Down ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(key, &mouse);
  return true;
}

bool TSoftKeyForm::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  // The Resize is only observed: control falls through to the base filter, so the panel still
  // handles the event itself.
  if (type == QEvent::Resize && FBuilt) {
    if (Watched == FPnlSoftKeysBottom)
      SetBottomPanelSize(FPnlSoftKeysBottom->width(), FPnlSoftKeysBottom->height());
    else if (Watched == FPnlSoftKeysRight)
      SetRightPanelSize(FPnlSoftKeysRight->width(), FPnlSoftKeysRight->height(),
                        FPnlSoftKeysRightOffset->height());
  } else if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && FBuilt) {
    auto* w = qobject_cast<QWidget*>(Watched);
    // The filter on the application sees the keys of other windows too, such as dialogs, and also
    // events sent to objects that are no widgets. Only widgets inside this form may work its soft
    // keys.
    if (w && w->window() == this) {
      auto* key = static_cast<QKeyEvent*>(Event);
      // Auto-repeat would otherwise press and release the soft key again and again while the
      // function key is held.
      if (key->isAutoRepeat()) return false;
      if (HandleKey(key->key(), key->modifiers(), type == QEvent::KeyPress)) return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace kl

// The soft-key operator panel as a window: a row of eight soft keys with the
// two table lights at the bottom, a column of eight at the right, the
// message line with the service button and the main menu. The window is a
// view of its panel model; the derived windows override the model's hooks.
#pragma once
#include <QWidget>
#include <memory>
#include <string>
#include "joblist/SoftKeyPanel.h"

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace kl {

class TMultLang;
class TTimerPump;

// The table light: a round lamp, lit or unlit in its colours, with an
// optional glyph.
class TStatusLight : public QWidget {
public:
  explicit TStatusLight(QWidget* Parent = nullptr);
  void SetState(const TStatusLightState& State, const QPixmap* Glyph);
  bool Lit() const { return FLit; }
  TColor LitColor() const { return FLitColor; }
  TColor NotLitColor() const { return FNotLitColor; }
  bool HasGlyph() const { return FHasGlyph; }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  bool FLit = false;
  TColor FLitColor = clYellow;
  TColor FNotLitColor = clGray;
  bool FHasGlyph = false;
  QPixmap FGlyph;
};

// A Windows colour value (0x00BBGGRR) as Qt's colour.
QColor WinColorToQ(TColor Color);

class TSoftKeyForm : public QWidget, public TSoftKeyPanel {
public:
  explicit TSoftKeyForm(QWidget* Parent = nullptr, TTimerPool::TClockFunc Clock = {});
  ~TSoftKeyForm() override;

  void FormCreate() override;

  QFrame* PnlSoftKeysBottom() const { return FPnlSoftKeysBottom; }
  QFrame* PnlSoftKeysRight() const { return FPnlSoftKeysRight; }
  QFrame* PnlSoftKeysRightOffset() const { return FPnlSoftKeysRightOffset; }
  QFrame* PnlMain() const { return FPnlMain; }
  QFrame* PnlMessage() const { return FPnlMessage; }
  QLabel* LbMessage() const { return FLbMessage; }
  QToolButton* BtnService() const { return FBtnService; }
  TStatusLight* LED(Integer Table) const { return Table == 1 ? FLed1 : Table == 2 ? FLed2 : nullptr; }
  // Nil for another side or number.
  QToolButton* SoftKeyButton(Integer Side, Integer N) const;
  QMenuBar* MainMenu1() const { return FMainMenu; }
  QMenu* MenuAnsicht() const { return FMenuAnsicht; }
  QAction* MShowMessages() const { return FMShowMessages; }
  QAction* MShowSoftkeysRight() const { return FMShowSoftkeysRight; }
  QAction* MShowSoftKeysBottom() const { return FMShowSoftKeysBottom; }
  TMultLang& MultLang1() const { return *FMultLang; }

  // A function key as a click on its soft key: true when a key took it.
  bool HandleKey(int QtKey, Qt::KeyboardModifiers Modifiers, bool Down);

protected:
  Integer ScreenHeight() const override;
  void SwitchLanguage(const std::string& Language) override;
  void ShowMessageText(const std::string& Text) override;
  std::string AskServicePassword() override;
  void Changed() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  // Where derived windows put their panels: above the client area, and its
  // row from the left.
  QVBoxLayout* MainLayout() const { return FMainLayout; }
  QHBoxLayout* ClientLayout() const { return FClientLayout; }
  // The control that fills the rest of the client row (the job list's
  // table, grid and file browser); until there is one the row stays empty.
  void SetClientWidget(QWidget* Client);

private:
  void BuildMenu(QVBoxLayout* Layout);
  void SyncKey(QToolButton* Button, const TSoftKeyState& State);

  QMenuBar* FMainMenu;
  QMenu* FMenuAnsicht;
  QAction* FMShowMessages;
  QAction* FMShowSoftkeysRight;
  QAction* FMShowSoftKeysBottom;
  QFrame* FPnlMain;
  QVBoxLayout* FMainLayout;
  QHBoxLayout* FClientLayout;
  QFrame* FPnlMessage;
  QLabel* FLbMessage;
  QToolBar* FToolBar1;
  QToolButton* FBtnService;
  QFrame* FPnlSoftKeysRight;
  QFrame* FPnlSoftKeysRightOffset;
  QFrame* FPnlSoftKeysBottom;
  QToolButton* FBottomKeys[8];
  QToolButton* FRightKeys[8];
  TStatusLight* FLed1;
  TStatusLight* FLed2;
  QPixmap FLedGlyph;
  std::vector<QIcon> FImageList;
  std::unique_ptr<TMultLang> FMultLang;
  std::unique_ptr<TTimerPump> FPump;
  bool FBuilt = false;
  bool FSyncing = false;
};

// Builds a soft-key form (or a derived one) and runs its creation.
template <class TForm, class... TArgs>
TForm* CreateSoftKeyForm(TArgs&&... Args) {
  auto* form = new TForm(std::forward<TArgs>(Args)...);
  form->FormCreate();
  return form;
}

}  // namespace kl

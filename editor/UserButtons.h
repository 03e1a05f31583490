// The user buttons of the editor: tabbed pages of up to MaxUserBtn buttons,
// each creating an item, inserting a file or running a macro as its section
// of the user palette says. TUserButtons holds their state and every rule
// without widgets; TUserButtonBar shows it.
#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>
#include "platform/Types.h"

class QLineEdit;
class QTabBar;
class QToolButton;

namespace kl {

// Buttons of the window's design; more are cloned from the first.
constexpr Integer DesignUserButtons = 10;
// The most buttons and pages taken from the settings, however large a
// count there is.
constexpr Integer UserButtonLimit = 200;
constexpr Integer UserPageLimit = 200;

// [System] MaxUserBtn (default 10, at least 0, at most UserButtonLimit)
// into the global MaxUserBtn.
void ReadMaxUserBtn();
// "Page<p>-<b>".
std::string UserButtonSection(Integer Page, Integer Button);

struct TUserButtonState {
  Integer Tag = 0;
  bool Visible = true;
  bool Down = false;
  std::string Caption;
  std::string Hint;
  std::string Glyph;  // the picture file when it exists, else empty
};

class TUserButtons {
public:
  TUserButtons();

  // Adds buttons cloned from the first up to MaxUserBtn.
  void CreateButtons();
  Integer ButtonCount() const { return static_cast<Integer>(FButtons.size()); }
  // Any existing button (1-based).
  TUserButtonState& Button(Integer N) { return FButtons.at(static_cast<std::size_t>(N - 1)); }
  // The button n, or none below 1 or above MaxUserBtn.
  TUserButtonState* GetUserButton(Integer N);

  const std::vector<std::string>& Pages() const { return FPages; }
  Integer SelectedPage() const { return FSelectedPage; }
  Integer ActiveUserButton() const { return FActive; }
  Integer RunningPage() const { return FRunningPage; }
  bool RunningUserButton() const { return FRunning; }
  void SetRunningUserButton(bool R) { FRunning = R; }
  // The running button's page forgotten.
  void ForgetRunningPage() { FRunningPage = -1; }

  // The window's parts these rules call.
  std::function<void()> OnEndConstruction;
  std::function<void()> OnCancelEdit;
  // Runs the section with the document; nothing without one.
  std::function<void(const std::string& Section)> OnCreateUserItem;
  std::function<bool()> OnIsEditing;
  // "Sichern" and "Zufügen" shown or hidden.
  std::function<void(bool Save, bool Add)> OnShowEditButtons;
  // The user-button editor for a section; true when it changed it.
  std::function<bool(const std::string& Section)> OnEditButton;
  // Anything shown changed.
  std::function<void()> OnChanged;

  void LoadPages();
  void SavePages();
  void SelectPageChange(Integer Page);
  void LoadUserButtonPage(Integer Page);
  void LoadUserButton(Integer Page, Integer N);
  void UserBtnClick(Integer N, bool NowDown);
  void UserBtnRightClick(Integer N);
  void RunUserButton(Integer Page, Integer N);
  void SetActiveUserButton(Integer N);
  void PanelUserBtnsClick();

  // The page-name edit.
  bool PageEditOpen() const { return FEditOpen; }
  Integer PageEditIndex() const { return FEditIndex; }
  const std::string& PageEditText() const { return FEditText; }
  void SetPageEditText(const std::string& T) { FEditText = T; }
  // A right click on the tab bar at the tab Index (-1 none).
  void PageTabsRightClick(Integer Index);
  void OpenPageEdit(Integer Index);
  // Also when the edit loses the focus; the edit closes.
  void CommitPageEdit();

private:
  void Changed() {
    if (OnChanged) OnChanged();
  }

  std::vector<TUserButtonState> FButtons;
  std::vector<std::string> FPages;
  Integer FSelectedPage = -1;
  Integer FActive = 0;
  Integer FRunningPage = -1;
  bool FRunning = false;
  bool FEditOpen = false;
  Integer FEditIndex = -1;
  std::string FEditText;
};

// The button bar: the buttons, the page tabs and the page-name edit. It
// either takes a window's own controls (the design buttons, UserBtn1 first)
// or builds them into a widget of its own.
class TUserButtonBar : public QObject {
public:
  TUserButtonBar(TUserButtons* Buttons, QWidget* Panel, QTabBar* Tabs,
                 std::vector<QToolButton*> DesignButtons);
  // Builds a panel with ten design buttons and the tabs into Parent.
  TUserButtonBar(TUserButtons* Buttons, QWidget* Parent);
  ~TUserButtonBar() override;

  QToolButton* UserBtn(Integer N) const;
  QWidget* PanelUserBtns() const { return FPanel; }
  QTabBar* SelectPage() const { return FTabs; }
  QLineEdit* SelectPageEdit() const { return FEdit; }
  // Shows the state; buttons the state has more of are cloned from the
  // first.
  void Sync();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Bind();
  void BindButton(QToolButton* B, Integer N);
  QToolButton* CloneFirst(Integer N);

  TUserButtons* FModel;
  QWidget* FPanel;
  QTabBar* FTabs;
  std::vector<QToolButton*> FBtns;
  QLineEdit* FEdit = nullptr;
  bool FSyncing = false;
};

}  // namespace kl

/*
 * Keeps the pages of user buttons and mirrors them on Qt widgets. The model reads captions, hints
 * and pictures from the user palette into its button states and calls OnChanged when what is shown
 * changes; the bar answers with Sync, which copies the state onto buttons, tabs and the page-name
 * edit. Input runs the other way: signals and the event filter pass clicks to the model, which
 * then reports back through OnChanged. Pages count from 0 and buttons from 1, in the palette's
 * sections as in the calls. CreateButtons goes by MaxUserBtn, so ReadMaxUserBtn has to run first
 * for the setting to count.
 */
#include "editor/UserButtons.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "platform/Paths.h"

namespace kl {

void ReadMaxUserBtn() {
  Integer N = Ini ? Ini->ReadInteger("System", "MaxUserBtn", 10) : 10;
  // A setting of 500 becomes 200 and one of -3 becomes 0.
  MaxUserBtn = std::clamp<Integer>(N, 0, UserButtonLimit);
}

// The third button of the first page is "Page0-3".
std::string UserButtonSection(Integer Page, Integer Button) {
  return "Page" + std::to_string(Page) + "-" + std::to_string(Button);
}

namespace {
std::string PageSection(Integer Page) { return "Page" + std::to_string(Page); }
}  // namespace

// ---------------------------------------------------------------------------

TUserButtons::TUserButtons() {
  FButtons.resize(DesignUserButtons);
  // Tag is the index plus 1, the number by which SetActiveUserButton finds its button.
  for (Integer I = 0; I < DesignUserButtons; ++I) FButtons[static_cast<std::size_t>(I)].Tag = I + 1;
}

void TUserButtons::CreateButtons() {
  if (MaxUserBtn <= 1) return;
  const Integer Max = std::min<Integer>(MaxUserBtn, UserButtonLimit);
  // The list only grows: a MaxUserBtn of 15 adds the buttons 11 to 15, while one of 5 leaves the
  // ten design buttons and GetUserButton refuses 6 to 10.
  while (ButtonCount() < Max) {
    TUserButtonState B;
    B.Tag = ButtonCount() + 1;
    FButtons.push_back(B);
  }
  Changed();
}

// The pointer leads into FButtons, so don't keep it across CreateButtons, which may move the
// elements.
TUserButtonState* TUserButtons::GetUserButton(Integer N) {
  if (N < 1 || N > MaxUserBtn || N > ButtonCount()) return nullptr;
  return &Button(N);
}

void TUserButtons::LoadPages() {
  FPages.clear();
  FSelectedPage = -1;
  if (UserIni) {
    // No "Count" entry means one page; a negative count means none.
    const Integer Count = std::min<Integer>(UserIni->ReadInteger("Pages", "Count", 1), UserPageLimit);
    for (Integer N = 0; N < Count; ++N)
      FPages.push_back(UserIni->ReadString(PageSection(N), "Caption", "Seite " + std::to_string(N)));
    const Integer Last = UserIni->ReadInteger("Pages", "Last", 0);
    // A remembered page that no longer exists falls back to the first: with 3 pages, a Last of 5
    // selects page 0. Without pages the selection stays -1 and LoadUserButtonPage leaves the
    // buttons as they are.
    if (Last >= 0 && Last < static_cast<Integer>(FPages.size())) FSelectedPage = Last;
    else if (!FPages.empty()) FSelectedPage = 0;
  }
  LoadUserButtonPage(FSelectedPage);
  Changed();
}

void TUserButtons::SavePages() {
  if (!UserIni) return;
  UserIni->BeginUpdate();
  try {
    UserIni->WriteInteger("Pages", "Count", static_cast<Integer>(FPages.size()));
    for (std::size_t N = 0; N < FPages.size(); ++N)
      UserIni->WriteString(PageSection(static_cast<Integer>(N)), "Caption", FPages[N]);
  } catch (...) {
    // The update is closed on this path too, so that a failing write doesn't leave BeginUpdate
    // without its EndUpdate.
    UserIni->EndUpdate();
    throw;
  }
  UserIni->EndUpdate();
}

void TUserButtons::SelectPageChange(Integer Page) {
  if (OnEndConstruction) OnEndConstruction();
  // Set before the loading, because that ends in Sync, which puts the tab bar on SelectedPage();
  // with the old value the tab would jump back.
  FSelectedPage = Page;
  LoadUserButtonPage(Page);
  if (FEditOpen) {
    // The open edit follows the selection: the commit stores the text under the old index, and
    // only then does OpenPageEdit take the new page's name.
    CommitPageEdit();
    OpenPageEdit(Page);
  }
  Changed();
}

void TUserButtons::LoadUserButtonPage(Integer Page) {
  if (Page < 0) return;
  Integer N = UserIni ? UserIni->ReadInteger(PageSection(Page), "Count", 0) : 0;
  N = std::min(N, MaxUserBtn);
  for (Integer I = 1; I <= N; ++I) LoadUserButton(Page, I);
  // With a Count of 4 and a MaxUserBtn of 10, the buttons 5 to 10 are hidden. The lower bound of 1
  // covers a negative Count, which hides them all.
  for (Integer I = std::max<Integer>(N + 1, 1); I <= MaxUserBtn; ++I)
    if (TUserButtonState* B = GetUserButton(I)) B->Visible = false;
  Changed();
}

// A section without an ItemType, or with 0, gives a blank button that is still visible; whether a
// button shows at all depends on the page's Count.
void TUserButtons::LoadUserButton(Integer Page, Integer N) {
  TUserButtonState* B = GetUserButton(N);
  if (!B) return;
  const std::string Section = UserButtonSection(Page, N);
  if (UserIni && UserIni->ReadInteger(Section, "ItemType", 0) != 0) {
    B->Caption = UserIni->ReadString(Section, "Caption", "");
    B->Hint = UserIni->ReadString(Section, "Hint", "");
    const std::string Glyph = UserIni->ReadString(Section, "Glyph", "");
    const std::string Path = Glyph.empty() ? Glyph : MakeAbsolutePath(Glyph, PalBmpDir);
    // A picture file that is missing leaves Glyph empty, so Sync gives the button an empty icon.
    B->Glyph = !Path.empty() && FileExists(Path) ? Path : std::string();
  } else {
    B->Caption.clear();
    B->Hint.clear();
    B->Glyph.clear();
  }
  // Pages share the same button states, so the pressed look is worked out anew at each load:
  // coming back to the running page shows its active button down again. An FActive of 0 matches no
  // button.
  B->Down = Page == FRunningPage && N == FActive;
  B->Visible = true;
  Changed();
}

// NowDown is the state after the click. The first click on a button runs it, a second one on the
// pressed button releases it and cancels the edit.
void TUserButtons::UserBtnClick(Integer N, bool NowDown) {
  if (OnEndConstruction) OnEndConstruction();
  if (NowDown)
    RunUserButton(FSelectedPage, N);
  else if (OnCancelEdit)
    OnCancelEdit();
}

void TUserButtons::RunUserButton(Integer Page, Integer N) {
  // The handlers called below may lead back here; a nested call ends at once instead of starting a
  // second item.
  if (FRunning) return;
  FRunning = true;
  try {
    // The old edit is cancelled before the new button is marked, so a handler that clears the
    // active button can't clear the new one.
    if (OnCancelEdit) OnCancelEdit();
    FRunningPage = Page;
    SetActiveUserButton(N);
    if (OnCreateUserItem) OnCreateUserItem(UserButtonSection(Page, N));
    // An item still being edited keeps its button down and shows the first edit button; one that
    // is already finished releases its button here.
    if (OnIsEditing && OnIsEditing()) {
      if (OnShowEditButtons) OnShowEditButtons(true, false);
    } else {
      if (OnShowEditButtons) OnShowEditButtons(false, false);
      SetActiveUserButton(0);
    }
  } catch (...) {
    // Left set, the flag would make each later call return at the top.
    FRunning = false;
    SetActiveUserButton(0);
    throw;
  }
  FRunning = false;
}

void TUserButtons::SetActiveUserButton(Integer N) {
  // At 0 every button is released.
  for (TUserButtonState& B : FButtons) B.Down = N != 0 && B.Tag == N;
  FActive = N;
  Changed();
}

void TUserButtons::UserBtnRightClick(Integer N) {
  if (!OnEditButton || FSelectedPage < 0) return;
  // The section is read again only if the editor reports a change, else the button keeps what it
  // shows.
  if (OnEditButton(UserButtonSection(FSelectedPage, N))) LoadUserButton(FSelectedPage, N);
}

// A click on the panel brings back one button, the first hidden one, and stops there. If all are
// visible nothing happens.
void TUserButtons::PanelUserBtnsClick() {
  if (FSelectedPage < 0) return;
  for (Integer I = 1; I <= MaxUserBtn; ++I) {
    TUserButtonState* B = GetUserButton(I);
    if (!B || B->Visible) continue;
    LoadUserButton(FSelectedPage, I);
    if (UserIni) {
      const std::string Section = PageSection(FSelectedPage);
      // Count has to reach the new button, or the next LoadUserButtonPage would hide it again:
      // with a Count of 4, showing button 5 writes 5. A larger Count is left alone.
      if (UserIni->ReadInteger(Section, "Count", 0) < I) UserIni->WriteInteger(Section, "Count", I);
    }
    return;
  }
}

// The right click toggles: with the edit open it commits, whichever tab was hit.
void TUserButtons::PageTabsRightClick(Integer Index) {
  if (FEditOpen)
    CommitPageEdit();
  else
    OpenPageEdit(Index);
}

void TUserButtons::OpenPageEdit(Integer Index) {
  const bool Valid = Index >= 0 && Index < static_cast<Integer>(FPages.size());
  // An index outside the pages, such as -1 for a click beside the tabs, stands for a new page and
  // starts with an empty text.
  FEditIndex = Valid ? Index : -1;
  FEditText = Valid ? FPages[static_cast<std::size_t>(Index)] : std::string();
  FEditOpen = true;
  Changed();
}

void TUserButtons::CommitPageEdit() {
  if (!FEditOpen) return;
  // Cleared before Changed, since Sync then hides the edit; the loss of focus this causes comes
  // back here and must find the edit closed.
  FEditOpen = false;
  // An empty text neither adds a page nor renames one.
  if (!FEditText.empty()) {
    if (FEditIndex < 0) {
      FPages.push_back(FEditText);
      // With 3 pages before, the new one gets index 3.
      FEditIndex = static_cast<Integer>(FPages.size()) - 1;
      SavePages();
    } else if (FEditIndex < static_cast<Integer>(FPages.size()) &&
               FPages[static_cast<std::size_t>(FEditIndex)] != FEditText) {
      FPages[static_cast<std::size_t>(FEditIndex)] = FEditText;
      SavePages();
    }
  }
  Changed();
}

// ---------------------------------------------------------------------------
// Bar

namespace {
constexpr int ButtonWidth = 28;
constexpr int ButtonHeight = 26;
}  // namespace

// The place in DesignButtons gives the number: the first element becomes button 1. The panel is
// the bar's QObject parent and deletes it.
TUserButtonBar::TUserButtonBar(TUserButtons* Buttons, QWidget* Panel, QTabBar* Tabs,
                               std::vector<QToolButton*> DesignButtons)
    : QObject(Panel), FModel(Buttons), FPanel(Panel), FTabs(Tabs), FBtns(std::move(DesignButtons)) {
  Bind();
}

TUserButtonBar::TUserButtonBar(TUserButtons* Buttons, QWidget* Parent)
    : QObject(Parent), FModel(Buttons) {
  auto* Lay = new QVBoxLayout(Parent);
  Lay->setContentsMargins(0, 0, 0, 0);
  Lay->setSpacing(0);
  FTabs = new QTabBar(Parent);
  FTabs->setObjectName("SelectPage");
  FPanel = new QWidget(Parent);
  FPanel->setObjectName("PanelUserBtns");
  FPanel->setMinimumHeight(ButtonHeight + 2);
  Lay->addWidget(FTabs);
  Lay->addWidget(FPanel);
  for (Integer N = 1; N <= DesignUserButtons; ++N) {
    auto* B = new QToolButton(FPanel);
    B->setObjectName(ToQ("UserBtn" + std::to_string(N)));
    SetNoTranslate(B);  // caption and hint come from the palette
    B->setCheckable(true);
    B->setAutoRaise(true);
    // Neighbours share one pixel column: the buttons start at x = 2, 29, 56 and so on, each 28
    // wide.
    B->setGeometry(2 + static_cast<int>(N - 1) * (ButtonWidth - 1), 1, ButtonWidth, ButtonHeight);
    FBtns.push_back(B);
  }
  Bind();
}

// The callback captures this bar, so it must not outlive it. The model in turn has to live longer
// than the bar.
TUserButtonBar::~TUserButtonBar() { FModel->OnChanged = nullptr; }

void TUserButtonBar::Bind() {
  FTabs->installEventFilter(this);
  FPanel->installEventFilter(this);
  FEdit = new QLineEdit(FTabs);
  FEdit->setObjectName("SelectPageEdit");
  SetNoTranslate(FEdit);
  FEdit->hide();
  FEdit->installEventFilter(this);
  for (std::size_t I = 0; I < FBtns.size(); ++I) BindButton(FBtns[I], static_cast<Integer>(I) + 1);
  // The signal also comes when Sync adds, removes or selects tabs; FSyncing keeps those from being
  // taken for a user's choice.
  connect(FTabs, &QTabBar::currentChanged, this, [this](int I) {
    if (!FSyncing) FModel->SelectPageChange(I);
  });
  // textEdited reports typing only, so the setText in Sync doesn't come back to the model.
  connect(FEdit, &QLineEdit::textEdited, this,
          [this](const QString& T) { FModel->SetPageEditText(FromQ(T)); });
  connect(FEdit, &QLineEdit::returnPressed, this, [this] { FModel->CommitPageEdit(); });
  FModel->OnChanged = [this] { Sync(); };
  // The model may have been loaded before the bar existed.
  Sync();
}

void TUserButtonBar::BindButton(QToolButton* B, Integer N) {
  B->setCheckable(true);
  B->setProperty("Tag", N);
  B->installEventFilter(this);
  // clicked isn't sent for setChecked, so Sync can press and release buttons without running them.
  connect(B, &QToolButton::clicked, this, [this, N](bool Down) { FModel->UserBtnClick(N, Down); });
}

// Needs at least one button in FBtns to copy from. With the first at x = 2 and 28 wide, number 11
// lands at 2 + 10 * 27 = 272.
QToolButton* TUserButtonBar::CloneFirst(Integer N) {
  QToolButton* First = FBtns.front();
  auto* B = new QToolButton(First->parentWidget());
  B->setObjectName(ToQ("UserBtn" + std::to_string(N)));
  SetNoTranslate(B);
  B->setAutoRaise(First->autoRaise());
  B->setCursor(First->cursor());
  B->setFont(First->font());
  B->setToolButtonStyle(First->toolButtonStyle());
  B->setIconSize(First->iconSize());
  B->setContextMenuPolicy(First->contextMenuPolicy());
  B->setSizePolicy(First->sizePolicy());
  // Each next button overlaps the one before by a pixel.
  B->setGeometry(First->x() + static_cast<int>(N - 1) * (First->width() - 1), First->y(),
                 First->width(), First->height());
  B->show();
  BindButton(B, N);
  return B;
}

QToolButton* TUserButtonBar::UserBtn(Integer N) const {
  if (N < 1 || N > static_cast<Integer>(FBtns.size())) return nullptr;
  return FBtns[static_cast<std::size_t>(N - 1)];
}

void TUserButtonBar::Sync() {
  FSyncing = true;
  // A failing copy ends the copying; the buttons made so far stay.
  try {
    while (!FBtns.empty() && static_cast<Integer>(FBtns.size()) < FModel->ButtonCount())
      FBtns.push_back(CloneFirst(static_cast<Integer>(FBtns.size()) + 1));
  } catch (const std::exception&) {
  }
  // After a failed copy there are fewer widgets than states, so the smaller count limits the loop.
  const Integer Count = std::min<Integer>(FModel->ButtonCount(), static_cast<Integer>(FBtns.size()));
  for (Integer N = 1; N <= Count; ++N) {
    const TUserButtonState& S = FModel->Button(N);
    QToolButton* B = FBtns[static_cast<std::size_t>(N - 1)];
    B->setText(ToQ(S.Caption));
    B->setToolTip(ToQ(S.Hint));
    B->setIcon(S.Glyph.empty() ? QIcon() : QIcon(QString::fromStdString(ResolvePath(S.Glyph))));
    B->setChecked(S.Down);
    B->setVisible(S.Visible);
  }
  const auto& Pages = FModel->Pages();
  while (FTabs->count() > static_cast<int>(Pages.size())) FTabs->removeTab(FTabs->count() - 1);
  // Existing tabs are renamed in place and only the missing ones are added.
  for (std::size_t I = 0; I < Pages.size(); ++I) {
    if (static_cast<int>(I) >= FTabs->count())
      FTabs->addTab(ToQ(Pages[I]));
    else
      FTabs->setTabText(static_cast<int>(I), ToQ(Pages[I]));
  }
  FTabs->setCurrentIndex(static_cast<int>(FModel->SelectedPage()));
  if (FModel->PageEditOpen()) {
    const Integer I = FModel->PageEditIndex();
    // A new page has no tab yet, so its edit sits at the left end of the bar, 80 pixels wide.
    const QRect R = I >= 0 ? FTabs->tabRect(static_cast<int>(I)) : QRect(0, 0, 80, FTabs->height());
    FEdit->setGeometry(R);
    // Setting an equal text again would move the cursor to the end while the user types.
    if (FromQ(FEdit->text()) != FModel->PageEditText()) FEdit->setText(ToQ(FModel->PageEditText()));
    // The focus is taken only when the edit appears, not at each later Sync.
    if (FEdit->isHidden()) {
      FEdit->show();
      FEdit->setFocus();
    }
  } else {
    FEdit->hide();
  }
  FSyncing = false;
}

// Returning true swallows the press, so the watched widget doesn't see it.
bool TUserButtonBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonPress) {
    auto* M = static_cast<QMouseEvent*>(Event);
    if (Watched == FPanel && M->button() == Qt::LeftButton) {
      FModel->PanelUserBtnsClick();
      return true;
    }
    if (Watched == FTabs && M->button() == Qt::RightButton) {
      FModel->PageTabsRightClick(FTabs->tabAt(M->position().toPoint()));
      return true;
    }
    if (M->button() == Qt::RightButton)
      for (QToolButton* B : FBtns)
        if (Watched == B) {
          // The Tag was set by BindButton. Returning right after the call also ends the loop
          // before FBtns is touched again, should a Sync have added buttons to it.
          FModel->UserBtnRightClick(B->property("Tag").toInt());
          return true;
        }
  }
  if (Watched == FEdit && Event->type() == QEvent::FocusOut && FModel->PageEditOpen())
    FModel->CommitPageEdit();
  // A FocusOut is passed on, as the edit needs it for its own state.
  return QObject::eventFilter(Watched, Event);
}

}  // namespace kl

/*
 * Drives a TJobDocumentEdit through a host made of callbacks and plain widgets, and checks how a
 * job document takes the place of the window's own one. The callbacks read and write the fixture's
 * Current pointer and count the cancels, while the buttons and actions show the lock.
 * EditJobDocument swaps the document in and locks; EndJobDocumentEdit swaps back, unlocks and then
 * runs the completion once.
 */
#include "editor/JobDocEdit.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>
#include "ToolFixture.h"

namespace kl::test {
namespace {

class JobDocEditTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    JobDoc = std::make_unique<TKelmDoc>();
    for (QPushButton*& b : Buttons) b = new QPushButton(&Window);
    BtnExit = new QPushButton(&Window);
    BtnClose = new QPushButton(&Window);
    // Hidden from the start because the unlocked state is BtnExit shown and BtnClose hidden;
    // locking exchanges the two.
    BtnClose->hide();
    Current = Doc.get();
    TJobDocumentHost host;
    host.Window = &Window;
    host.GetDocument = [this] { return Current; };
    host.SetDocument = [this](TKelmDoc* D) { Current = D; };
    host.CancelEdit = [this] { ++Cancels; };
    host.LockedButtons.assign(Buttons.begin(), Buttons.end());
    host.LockedActions = {&Save, &Area};
    host.BtnExit = BtnExit;
    host.BtnClose = BtnClose;
    Edit = std::make_unique<TJobDocumentEdit>(host);
  }
  void TearDown() override {
    // Edit goes first, since its host holds lambdas and pointers that lead into the fixture's
    // members.
    Edit.reset();
    JobDoc.reset();
    ToolTest::TearDown();
  }
  bool Locked() const {
    for (QPushButton* b : Buttons)
      if (b->isEnabled()) return false;
    // isHidden() reads a button's own flag, so the answer does not depend on whether Window is on
    // screen, as isVisible() would.
    return !Save.isEnabled() && !Area.isEnabled() && BtnExit->isHidden() && !BtnClose->isHidden();
  }
  bool Unlocked() const {
    for (QPushButton* b : Buttons)
      if (!b->isEnabled()) return false;
    return Save.isEnabled() && Area.isEnabled() && !BtnExit->isHidden() && BtnClose->isHidden();
  }

  QWidget Window;
  std::array<QPushButton*, 4> Buttons{};  // BtnNcStart, BtnView, BtnEditConfig, BtnSave
  QPushButton* BtnExit = nullptr;
  QPushButton* BtnClose = nullptr;
  QAction Save{"&Speichern"}, Area{"Be&reich"};
  TKelmDoc* Current = nullptr;
  int Cancels = 0;
  std::unique_ptr<TKelmDoc> JobDoc;
  std::unique_ptr<TJobDocumentEdit> Edit;
};

TEST_F(JobDocEditTest, TheJobDocumentIsSwappedInLockedAndHandedBackOnce) {
  std::vector<std::pair<QWidget*, TKelmDoc*>> done;
  Edit->EditJobDocument(JobDoc.get(), [&](QWidget* W, TKelmDoc* D) { done.emplace_back(W, D); });
  EXPECT_TRUE(Edit->EditingJobDocument());
  EXPECT_EQ(Current, JobDoc.get());
  EXPECT_EQ(Edit->OwnDocument(), Doc.get());
  EXPECT_FALSE(JobDoc->CanCopyToNc());
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(Window.isVisible());

  // A second document while one is edited changes nothing.
  TKelmDoc other;
  // The refused edit must not keep its completion either: FAIL() would report it if it ever ran.
  Edit->EditJobDocument(&other, [&](QWidget*, TKelmDoc*) { FAIL(); });
  EXPECT_EQ(Current, JobDoc.get());
  EXPECT_TRUE(other.CanCopyToNc());

  Edit->EndJobDocumentEdit(JobDoc.get());
  EXPECT_FALSE(Edit->EditingJobDocument());
  EXPECT_EQ(Current, Doc.get());
  EXPECT_EQ(Edit->OwnDocument(), nullptr);
  EXPECT_TRUE(Unlocked());
  EXPECT_TRUE(JobDoc->CanCopyToNc());
  EXPECT_EQ(Cancels, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].first, &Window);
  EXPECT_EQ(done[0].second, JobDoc.get());
  // Ending again calls nobody.
  Edit->EndJobDocumentEdit(JobDoc.get());
  EXPECT_EQ(done.size(), 1u);

  // The completion may start the next edit at once.
  Edit->EditJobDocument(JobDoc.get(), [&](QWidget*, TKelmDoc*) {
    // Runs inside EndJobDocumentEdit, so the finished edit must already be cleared by then.
    // Otherwise this call would be refused like the second document above, and Current would not
    // be &other. The completion given here is empty, and ending that edit must cope with it.
    Edit->EditJobDocument(&other, {});
  });
  Edit->EndJobDocumentEdit(JobDoc.get());
  EXPECT_EQ(Current, &other);
  EXPECT_TRUE(Edit->EditingJobDocument());
  Edit->EndJobDocumentEdit(&other);
  EXPECT_EQ(Current, Doc.get());
}

}  // namespace
}  // namespace kl::test

/*
 * Checks the widgets around the table view: the file browser with its folder list and preview, and
 * the picture that takes dropped documents. They work on a table view, which in turn works on the
 * fixture's rows.
 */
#include "joblist/JobTableBox.h"
#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QMimeData>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include "joblist/JobTableView.h"
#include "tests/editor/EditorTest.h"
#include "tests/joblist/JobRowsFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl {
namespace {

// The view refers to the fixture's rows, so it is made after the base set-up and destroyed before
// the base tear-down.
struct Browser : test::JobFixture {
  std::unique_ptr<TJobTableView> Table;
  void SetUp() override {
    test::App();
    JobFixture::SetUp();
    Table = std::make_unique<TJobTableView>(Rows);
  }
  void TearDown() override {
    Table.reset();
    JobFixture::TearDown();
  }
};

TEST_F(Browser, TheFileListShowsPanelFilesOfTheFolder) {
  Write("a.ldf", "x");
  Write("b.DXF", "x");
  Write("c.klw", "x");
  Write("d.txt", "x");
  TJobFileBrowser browser(*Table);
  EXPECT_FALSE(browser.SetFolder(Path("missing")));
  ASSERT_TRUE(browser.SetFolder(Dir.string()));
  auto* model = static_cast<QFileSystemModel*>(browser.FileList()->model());
  const QModelIndex root = browser.FileList()->rootIndex();
  // The Qt model reads folders in the background, so the rows appear some time after SetFolder
  // returns. Of the four files d.txt is filtered out.
  EXPECT_TRUE(test::WaitUntil([&] { return model->rowCount(root) == 3; })) << model->rowCount(root);
  QStringList names;
  for (int r = 0; r < model->rowCount(root); ++r) names << model->fileName(model->index(r, 0, root));
  names.sort();
  EXPECT_EQ(names, (QStringList{"a.ldf", "b.DXF", "c.klw"}));
  EXPECT_GE(browser.DriveBox()->count(), 1);
  EXPECT_EQ(TJobFileBrowser::Drives().isEmpty(), false);
}

TEST_F(Browser, AFileThatCannotBeReadLeavesThePreviewEmpty) {
  const std::string bad = Write("bad.ldf", "no panel document");
  TJobFileBrowser browser(*Table);
  browser.SelectFile(bad);
  EXPECT_EQ(Table->PreviewDocument().AktFile(), "");
  ASSERT_EQ(Messages.size(), 1u);
  browser.SelectFile(Path("gone.ldf"));
  // Still the one message of the unreadable file: a file that does not exist is passed over
  // silently.
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(Browser, ThePictureAcceptsOnlyDocumentDrags) {
  QMimeData text;
  text.setText("x");
  EXPECT_FALSE(IsDocumentDrag(&text));
  QMimeData doc;
  // Empty data is enough, as the presence of the format decides.
  doc.setData(KelmDocMimeType, QByteArray());
  EXPECT_TRUE(IsDocumentDrag(&doc));
  EXPECT_FALSE(IsDocumentDrag(nullptr));
  TJobTableBox box(*Table);
  box.resize(300, 200);
  Rows.AddStop(1, 1, Vektor(0, 0, 0));
  Table->SetTableRect(MakeFRect(Vektor(-100, -100, 0), Vektor(100, 100, 0)));
  const QImage shot = test::PictureOf(box);
  EXPECT_EQ(shot.width(), 300);
  EXPECT_TRUE(box.acceptDrops());
}

}  // namespace
}  // namespace kl

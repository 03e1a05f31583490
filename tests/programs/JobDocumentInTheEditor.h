// The whole program on the shipped installation with the job list shown: the
// helpers of the tests that hand job-list documents to the editor window and
// drag panels between the file browser, the table picture and the rows.
#pragma once
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QFileSystemModel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include "document/KelmDocs.h"
#include "editor/BaseForm.h"
#include "editor/FormelField.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/NcView.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "joblist/JobListRows.h"
#include "joblist/JobLists.h"
#include "joblist/JobTableBox.h"
#include "joblist/JobTableView.h"
#include "postproc/simulate.h"
#include "tests/programs/JobListWindow.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {

namespace fs = std::filesystem;

// Counts the times a file of a folder is written (closed after writing or
// renamed into place).
class WriteCounter {
public:
  explicit WriteCounter(const fs::path& Folder) {
    FFd = inotify_init1(IN_NONBLOCK);
    if (FFd >= 0) inotify_add_watch(FFd, Folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~WriteCounter() {
    if (FFd >= 0) close(FFd);
  }
  bool Ok() const { return FFd >= 0; }
  // The writes of Name since the last call.
  int Writes(const std::string& Name) {
    int n = 0;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t len = read(FFd, buf, sizeof buf);
      if (len <= 0) break;
      for (char* p = buf; p < buf + len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0 && Name == e->name) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return n;
  }

private:
  int FFd = -1;
};

class JobDocumentInTheEditor : public JobListWindow {
protected:
  void SetUp() override {
    JobListWindow::SetUp();
    if (HasFatalFailure()) return;
    Part = NcPartOf(*Editor);
    ASSERT_NE(Part, nullptr);
  }

  // Presses the mouse on Doc's panel in the table picture and drops it
  // outside the table, as a drag of the panel out of the table does.
  void DragOutOfTheTable(TKelmDoc* Doc) {
    QWidget* box = Jobs->PbMain();
    TJobTableView& table = Jobs->Table();
    const QPoint on = PointOnPanel(Doc);
    const QPoint outside = PointOfRow(0);
    ASSERT_GE(on.x(), 0);
    ASSERT_GE(outside.x(), 0) << "the picture shows nothing outside the table";
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, on);
    // What the picture's drop does at that point (Qt takes a drop only
    // inside a drag of its own).
    table.DropDocument(table.StopAtPoint(table.View().ScreenToWorld({outside.x(), outside.y()})));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, on);
  }

  std::string SelectedFile() {
    auto* model = static_cast<QFileSystemModel*>(FileList()->model());
    return fs::path(model->filePath(FileList()->currentIndex()).toStdString()).filename().string();
  }

  // A double click as the platform reports it: press, release, double
  // click, release.
  static void DoubleClick(QWidget* W, QPoint P) {
    QTest::mousePress(W, Qt::LeftButton, Qt::NoModifier, P);
    QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, P);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, P, W->mapToGlobal(P), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(W, &dbl);
    QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, P);
  }

  // Opens Name of the file browser in the editor with a double click.
  void EditFromBrowser(const std::string& Name) {
    DoubleClick(FileList()->viewport(), FileAt(Name));
    QApplication::processEvents();
  }

  // The handle pocket of the shipped door; none when it has none.
  static TItemBase* ThePocket(TKelmDoc& Doc) {
    TItemBase* pocket = nullptr;
    for (const auto& node : Doc.ItemPlatte()->Elements().Nodes())
      if (dynamic_cast<TItemRT*>(node.get())) pocket = node.get();
    return pocket;
  }

  // Deletes the handle pocket of the shipped door, as the user does: picks
  // it and clicks the delete button.
  void DeleteThePocket(TKelmDoc& Doc) {
    TItemBase* pocket = ThePocket(Doc);
    ASSERT_NE(pocket, nullptr) << "the door has no pocket";
    Doc.SelectItem(pocket);
    Editor->Button("BtnDelete")->click();
    ASSERT_TRUE(Doc.Modified());
  }

  // The pockets of the panel file File.
  static int Pockets(const fs::path& File) {
    TKelmDoc doc;
    doc.LoadFromFile(File.string());
    int n = 0;
    for (const auto& node : doc.ItemPlatte()->Elements().Nodes())
      if (dynamic_cast<TItemRT*>(node.get())) ++n;
    return n;
  }

  // A point on Doc's panel.
  QPoint PointOnPanel(TKelmDoc* Doc) {
    const QPoint p = FirstPoint([&](QPoint P) { return Jobs->Table().DocumentAt(P.x(), P.y()) == Doc; });
    EXPECT_GE(p.x(), 0) << "the panel is not in the picture";
    return p;
  }

  // The pixels of the editor's drawing in the colour that marks selected
  // items.
  int SelectedPixels(const char* Picture) {
    const QImage shot = PictureOf(*Editor->PaintBox1());
    Keep(shot, Picture);
    const Integer c = ColorRec.Selected;
    const QRgb selected = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (selected & 0xFFFFFF)) ++n;
    return n;
  }
  // A pixel of the editor's drawing in Colour (0x00BBGGRR).
  QPoint PixelOfColour(Integer Colour) {
    const QImage shot = PictureOf(*Editor->PaintBox1());
    const QRgb want = qRgb(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) return QPoint(x, y);
    ADD_FAILURE() << "no pixel of the colour " << Colour;
    return QPoint(0, 0);
  }

  TNcPart* Part = nullptr;
};

}  // namespace kl::test

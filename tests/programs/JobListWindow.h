// The job-list window of the whole program on the shipped installation,
// used as a user uses it: its file browser, the stops of its table picture
// and a file dragged from the browser onto a stop.
#pragma once
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>
#include "document/KelmDocs.h"
#include "editor/Main.h"
#include "editor/WinRegistry.h"
#include "geometry/Realwrld.h"
#include "joblist/JobListRows.h"
#include "joblist/JobLists.h"
#include "joblist/JobTableBox.h"
#include "joblist/JobTableView.h"
#include "tests/programs/Installation.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {

class JobListWindow : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Ui = Answering<OpeningUi>();
    Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
    Editor = KelmoraForm();
    ASSERT_TRUE(Jobs && Editor);
  }

  QAction* JobAction(const char* Name) { return Jobs->findChild<QAction*>(Name); }
  QListView* FileList() { return Jobs->findChild<QListView*>("FileListBox1"); }
  QWidget* PreviewBox() { return Jobs->findChild<QWidget*>("PbPreview"); }

  // The job list shown with its file browser in the installation's folder.
  void ShowJobList() {
    Jobs->SetAutoGenerate(false);
    Jobs->resize(800, 600);
    Jobs->show();
    QApplication::processEvents();
  }

  // Where the file list shows Name.
  QPoint FileAt(const std::string& Name) {
    QListView* list = FileList();
    auto* model = static_cast<QFileSystemModel*>(list->model());
    const QString path = QString::fromStdString((Dir / Name).string());
    QModelIndex i;
    EXPECT_TRUE(WaitUntil([&] {
      i = model->index(path);
      return i.isValid() && !list->visualRect(i).isEmpty();
    })) << Name;
    list->scrollTo(i);
    return list->visualRect(i).center();
  }

  // The row whose stop is named Name.
  Integer RowNamed(const std::string& Name) {
    for (Integer row = 1; row <= Jobs->GetRowCount(); ++row)
      if (Jobs->Rows().Cell(0, row) == Name) return row;
    ADD_FAILURE() << "no stop " << Name;
    return 0;
  }

  // The first point of the table picture where Test holds; (-1, -1) when
  // there is none.
  QPoint FirstPoint(const std::function<bool(QPoint)>& Test) {
    QWidget* box = Jobs->PbMain();
    (void)box->grab();  // the picture takes its size when it paints
    for (int y = 0; y < box->height(); y += 3)
      for (int x = 0; x < box->width(); x += 3)
        if (Test(QPoint(x, y))) return QPoint(x, y);
    return QPoint(-1, -1);
  }
  // A point whose nearest stop is Row's (0: outside the table).
  QPoint PointOfRow(Integer Row) {
    TJobTableView& table = Jobs->Table();
    return FirstPoint([&](QPoint P) { return table.StopAtPoint(table.View().ScreenToWorld({P.x(), P.y()})) == Row; });
  }

  // Drags Name from the file browser onto the stop of Row. Qt's offscreen
  // platform ends a drag as soon as it starts, so the drag's own part is
  // played here: the file list's document becomes the dragged one, and the
  // picture gets the drag's enter, move and drop at the stop.
  void DragFileToRow(const std::string& Name, Integer Row) {
    QTest::mouseClick(FileList()->viewport(), Qt::LeftButton, Qt::NoModifier, FileAt(Name));
    ASSERT_EQ(std::filesystem::path(Jobs->PreviewDocument().AktFile()).filename(), Name);
    const QPoint at = PointOfRow(Row);
    ASSERT_GE(at.x(), 0) << "row " << Row << " is not in the picture";
    TJobTableView& table = Jobs->Table();
    table.StartPreviewDrag();
    TKelmDocDragObject data;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Jobs->PbMain(), &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Jobs->PbMain(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Jobs->PbMain(), &drop);
    table.EndDrag(TDragSource::dsFileList);
    QApplication::processEvents();
  }

  OpeningUi* Ui = nullptr;
  TJobListForm* Jobs = nullptr;
  TKelmoraForm* Editor = nullptr;
};

}  // namespace kl::test

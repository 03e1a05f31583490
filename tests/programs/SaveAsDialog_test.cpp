// "Speichern als" and "Öffnen" of the editor on the shipped installation,
// through the real file dialogs: the extension follows the chosen filter,
// the question about replacing a file names the file that is then written,
// and an opened file's folder becomes the current one.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include "document/KelmDocs.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "items/Typeitem.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// The Qt dialogs, with the program's own message boxes recorded as they
// read (UTF-8) and answered from a queue (No when it is empty).
class DialogUi : public TQtUiServices {
public:
  explicit DialogUi(std::vector<std::string>& Shown) : FShown(Shown) {}
  std::deque<Integer> Answers;
  Integer ShowBox(const QString& Text, TMsgDlgType, TMsgDlgButtons) override {
    FShown.push_back(Text.toStdString());
    if (Answers.empty()) return mrNo;
    const Integer A = Answers.front();
    Answers.pop_front();
    return A;
  }

private:
  std::vector<std::string>& FShown;
};

class SaveAsDialog : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Ui = Answering<DialogUi>();
    Editor = KelmoraForm();
    ASSERT_NE(Editor, nullptr);
    Out = Dir / "out";
    fs::create_directory(Out);
  }

  std::set<std::string> OutFiles() const {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(Out)) r.insert(e.path().filename().string());
    return r;
  }

  // Runs the menu command Action and works the file dialog it opens as a
  // user does: Answer fills it in, then Button is clicked. A box that Qt
  // shows itself is recorded and answered No; the dialog is cancelled when
  // it stays open.
  void WorkFileDialog(const char* Action, const std::function<void(QFileDialog&)>& Answer,
                      QDialogButtonBox::StandardButton Button) {
    QtBoxes.clear();
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QtBoxes.push_back(box->text().toStdString());
        box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
        return;
      }
      auto* dlg = qobject_cast<QFileDialog*>(w);
      if (!dlg) return;
      if (answered) {
        dlg->reject();
        return;
      }
      answered = true;
      auto* buttons = dlg->findChild<QDialogButtonBox*>("buttonBox");
      ASSERT_NE(buttons, nullptr);
      Answer(*dlg);
      if (::testing::Test::HasFatalFailure()) return;
      // Clicked once this poll is over, so that it can answer a box that
      // the click opens.
      QTimer::singleShot(0, buttons->button(Button), &QAbstractButton::click);
    });
    poll.start();
    Editor->MFile()->findChild<QAction*>(Action)->trigger();
    poll.stop();
  }

  // "Speichern als": picks the filter with the keys and types Name.
  void SaveAs(int Filter, const std::string& Name) {
    WorkFileDialog(
        "MFileSaveAs",
        [&](QFileDialog& dlg) {
          auto* types = dlg.findChild<QComboBox*>("fileTypeCombo");
          auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
          ASSERT_TRUE(types && name);
          types->setFocus();
          while (types->currentIndex() > 0) QTest::keyClick(types, Qt::Key_Up);
          for (int i = 1; i < Filter; ++i) QTest::keyClick(types, Qt::Key_Down);
          ASSERT_EQ(types->currentIndex(), Filter - 1);
          // Typed at once, so that no completion list takes the click.
          name->setText(QString::fromStdString((Out / Name).string()));
        },
        QDialogButtonBox::Save);
  }

  // "Öffnen": goes to File's folder, where the file it offers is no longer
  // chosen, and types File's full name (into a field that has the focus,
  // the dialog itself writes nothing).
  void Open(const fs::path& File) {
    WorkFileDialog(
        "MFileOpen",
        [&](QFileDialog& dlg) {
          const QString full = QString::fromStdString(File.string());
          auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
          ASSERT_NE(name, nullptr);
          dlg.selectFile(full);
          name->setText(full);
        },
        QDialogButtonBox::Open);
  }

  DialogUi* Ui = nullptr;
  TKelmoraForm* Editor = nullptr;
  fs::path Out;
  std::vector<std::string> QtBoxes;
};

// The question about replacing File (a host path), as the box reads.
std::string ReplaceQuestion(const std::string& File) {
  const std::string T = Win1252ToUtf8(TextLookup("file_exists_replace"));
  return T.find("%s") == std::string::npos ? File + "\n" + T
                                           : T.substr(0, T.find("%s")) + File + T.substr(T.find("%s") + 2);
}

TEST_F(SaveAsDialog, TheQuestionNamesTheFileThatIsWritten) {
  struct Case {
    const char* What;
    std::set<std::string> Before;
    int Filter;
    const char* Typed;
    Integer Answer;
    // The file asked about (none: no question) and the file written (none:
    // nothing written).
    const char* Asked;
    const char* Written;
  };
  // The dialog gives a name typed without extension that of the chosen
  // filter; the document's kind replaces a typed one. A file that differs
  // only in case is the same file to the installation's paths.
  const Case cases[] = {
      {"DXF beside a panel file of the name", {"hand1.ldf"}, 2, "hand1", mrYes, nullptr, "hand1.dxf"},
      {"DXF over a DXF, replaced", {"hand1.ldf", "hand1.dxf"}, 2, "hand1", mrYes, "hand1.dxf", "hand1.dxf"},
      {"DXF over a DXF, kept", {"hand1.dxf"}, 2, "hand1", mrNo, "hand1.dxf", nullptr},
      {"DXF over one in capitals", {"hand1.DXF"}, 2, "hand1", mrYes, "hand1.dxf", "hand1.DXF"},
      {"LDF with a typed DXF extension", {"hand1.DXF", "hand1.LDF"}, 1, "hand1.DXF", mrYes, "hand1.LDF",
       "hand1.LDF"},
      {"LDF, new", {"hand1.DXF"}, 1, "hand1", mrYes, nullptr, "hand1.ldf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Out);
    fs::create_directory(Out);
    for (const std::string& f : c.Before) WriteBytes(Out / f, "old");
    Shown.clear();
    Ui->Answers = {c.Answer};
    SaveAs(c.Filter, c.Typed);
    EXPECT_EQ(QtBoxes, std::vector<std::string>{});
    if (c.Asked)
      EXPECT_EQ(Shown, std::vector<std::string>{ReplaceQuestion((Out / c.Asked).string())});
    else
      EXPECT_EQ(Shown, std::vector<std::string>{});
    std::set<std::string> after = c.Before;
    if (c.Written) after.insert(c.Written);
    EXPECT_EQ(OutFiles(), after);
    for (const std::string& f : c.Before)
      EXPECT_EQ(ReadBytes(Out / f) == "old", !c.Written || f != c.Written) << f;
  }
}

// The folder of a file chosen in the open dialog becomes the current
// folder, whatever letters its name has, and the document keeps a name
// that leads to the file; the user reads it as it is where Windows-1252
// has its letters.
TEST_F(SaveAsDialog, OeffnenMakesTheChosenFilesFolderTheCurrentOne) {
  const struct {
    const char* Name;
    bool Readable;
  } Folders[] = {{"Platten", true}, {"T\u00fcren", true}, {"B\u00f6den K\u00fcche", true}, {"\u0141\u00f3d\u017a", false}};
  for (const auto& F : Folders) {
    SCOPED_TRACE(F.Name);
    const fs::path Folder = Out / F.Name;
    const fs::path File = Folder / "Tuer.LDF";
    fs::create_directories(Folder);
    fs::copy_file(Dir / "Tuer.LDF", File, fs::copy_options::overwrite_existing);
    fs::current_path(Dir);
    Open(File);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), Folder)) << fs::current_path();
    ASSERT_NE(Editor->GetDocument(), nullptr);
    const std::string Kept = Editor->GetDocument()->AktFile();
    EXPECT_EQ(ResolvePath(Kept), File.string());
    if (F.Readable) {
      EXPECT_EQ(ToQ(Kept), QString::fromStdString(File.string()));
    }
  }
  EXPECT_EQ(Shown, std::vector<std::string>{});
}

// "Speichern als" offers the panel's own name as the file system spells it;
// accepting the offer asks about replacing that very file and writes it,
// and no other. The title and the recent files show the name so too.
TEST_F(SaveAsDialog, AcceptingTheOfferedNameReplacesThePanelsOwnFile) {
  for (const char* Name : {"K\u00fcche.ldf", "\u0141\u00f3d\u017a.ldf", "Kap\u0131 \u20ac.ldf"}) {
    SCOPED_TRACE(Name);
    fs::remove_all(Out);
    fs::create_directory(Out);
    const fs::path File = Out / Name;
    const std::string Stem = File.stem().string();
    fs::copy_file(Dir / "Tuer.LDF", File);
    Open(File);
    ASSERT_NE(Editor->GetDocument(), nullptr);
    Editor->GetDocument()->ItemPanel()->SetDX(777);
    Shown.clear();
    Ui->Answers = {mrYes};
    QString offered;
    WorkFileDialog(
        "MFileSaveAs",
        [&](QFileDialog& dlg) {
          auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
          ASSERT_NE(name, nullptr);
          offered = name->text();
        },
        QDialogButtonBox::Save);
    EXPECT_EQ(offered.toStdString(), Stem);
    EXPECT_EQ(QtBoxes, std::vector<std::string>{});
    EXPECT_EQ(Shown, std::vector<std::string>{ReplaceQuestion(File.string())});
    EXPECT_EQ(OutFiles(), std::set<std::string>{Name});
    TKelmDoc Saved;
    Saved.LoadFromFile(HostPathAsName(File.string()));
    EXPECT_DOUBLE_EQ(Saved.ItemPanel()->DX(), 777);
    EXPECT_TRUE(Editor->windowTitle().contains(": " + QString::fromStdString(Stem) + " [")) << Editor->windowTitle().toStdString();
    ASSERT_NE(Editor->MainMenuMRU().Action(0), nullptr);
    EXPECT_TRUE(Editor->MainMenuMRU().Action(0)->text().endsWith(QString::fromStdString(File.string())))
        << Editor->MainMenuMRU().Action(0)->text().toStdString();
  }
}

}  // namespace
}  // namespace kl::test

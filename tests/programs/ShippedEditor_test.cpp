// The editor window on the shipped installation, as a new user meets it:
// a drilling entered through its form, NcStart, and the program that the
// worker thread generates shown in the program view.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "config_editor/Feditcfg.h"
#include "document/KelmDocs.h"
#include "editor/FormelField.h"
#include "editor/Main.h"
#include "editor/PickBase.h"
#include "editor/NcView.h"
#include "editor/PainterCanvas.h"
#include "editor/PanelPrint.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "editor/WinRegistry.h"
#include "editor/Zoomler.h"
#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "items/KlItemVisitorTypes.h"
#include "items/TypeBohr.h"
#include "items/Typeitem.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "postproc/simulate.h"
#include "programs/AppMain.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/SamplePanels.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ModalRescue.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class ShippedEditor : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    // The installation in a folder of its own: the program writes its NC
    // programs beside that folder, so they stay in this test's temporary
    // folder and apart from those of the test processes running beside it.
    Root = MakeTempDir("ShippedEditor");
    Dir = Root / "bin";
    fs::copy(DemoDataDir(), Dir, fs::copy_options::recursive);
    // The settings file is named after the program.
    fs::copy_file(Dir / "KELMORA.INI", Dir / (fs::path(ProgramFileName()).stem().string() + ".INI"));
    SetExePath(Dir.string() + "/");
    SetUiServices(std::make_unique<RecordingUi>(Shown));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    SetExePath("");
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Root);
  }

  // Types Text into the form's field Name and leaves it.
  static void Type(QWidget& Form, const char* Name, const std::string& Text) {
    auto* Field = Form.findChild<TFormelField*>(Name);
    ASSERT_NE(Field, nullptr) << Name;
    Field->setText(ToQ(Text));
    Field->SetModified(true);
    ASSERT_TRUE(Field->LeaveField()) << Name << ": " << Field->LastError();
  }

  // The editor window of the started shell at 1200 x 900, shown with the
  // sample Name opened.
  void ShowSample(const char* Name, TKelmoraForm*& Form, TKelmDoc*& Doc) {
    Form = KelmoraForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1200, 900);
    Form->show();
    Form->OpenFile((Dir / Name).string());
    Doc = Form->GetDocument();
    ASSERT_NE(Doc, nullptr);
  }

  // NcStart: the job runs on the worker; its completion comes back through
  // the event loop.
  static void NcStart(TKelmoraForm& Form, TKelmDoc& Doc) {
    Form.Button("BtnNcStart")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Doc.Generating() && !Doc.LastNcTextName().empty(); }))
        << "no program";
  }

  // The machine-program view, shown as the "View" button shows it.
  static void ShowProgramView(TKelmoraForm& Form, TNcProgramView*& View) {
    View = dynamic_cast<TNcProgramView*>(Form.findChild<QWidget*>("NcProgramView"));
    ASSERT_NE(View, nullptr);
    if (!View->isVisible()) Form.Button("BtnView")->click();
    ASSERT_TRUE(View->isVisible());
    // The drawing area shrinks beside the view: its new size is laid out
    // and painted before anything is measured on it.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }

  // Start, on a clock that runs a minute per step, and wait for the end.
  static void ReplayToTheEnd(TNcProgramView& View) {
    TSimulator& Sim = View.GetSimulator();
    Int64 Now = 0;
    Sim.Clock = [&Now] { return Now += 60000; };
    View.BtnStart->click();
    const bool Ended = WaitUntil([&] { return !Sim.Running() && Now != 0; });
    Sim.Clock = nullptr;
    ASSERT_TRUE(Ended) << "the replay did not end";
    QApplication::processEvents();
  }

  // The points among Points whose pixel in Shot is (Yellow) or is not
  // (!Yellow) the yellow of the travelled path, as "x/y " texts.
  static std::string PointsWhere(const QImage& Shot, TKelmDoc& Doc, const std::vector<TVektor>& Points,
                                 bool Yellow) {
    std::string Text;
    for (const TVektor& At : Points) {
      TPoint P;
      EXPECT_TRUE(Doc.RealWorld().WorldToScreen(At, P));
      const QColor C = Shot.pixelColor(P.X, P.Y);
      if ((C.red() > 200 && C.green() > 200 && C.blue() < 80) == Yellow)
        Text += std::to_string(static_cast<int>(At.x)) + "/" + std::to_string(static_cast<int>(At.y)) + " ";
    }
    return Text;
  }

  // The demo machine switched to the post-processor Number, a panel of
  // holes generated on the second stop, shown and simulated.
  void SimulateHolesOnTheSecondStop(int Number);

  fs::path Root;
  fs::path Dir;  // the installation's program folder
  std::vector<std::string> Shown;

private:
  KeepCurrentFolder KeepCwd;
};

TEST_F(ShippedEditor, NcStartGeneratesTheDrillingOfTheFormOnTheWorkerThread) {
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  ASSERT_TRUE(UseNcThreads);  // [System] UseNcThreads=1 of the shipped settings
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->show();
  TKelmDoc* Doc = Form->GetDocument();
  ASSERT_NE(Doc, nullptr);

  // Bohren > Vertikalbohrung: X 300, Y 200, Durchmesser 8, Typ 0, OK.
  auto* Menu = Form->findChild<QAction*>("MVertikalbohrung");
  ASSERT_NE(Menu, nullptr);
  Menu->trigger();
  ASSERT_NE(dynamic_cast<TItemVert*>(Doc->EdItem()), nullptr);
  Type(*Form, "FldP0X", "300");
  Type(*Form, "FldP0Y", "200");
  Type(*Form, "FldDiameter", "8");
  Type(*Form, "FldTooltype", "0");
  Form->Button("BtnOK")->click();
  ASSERT_EQ(Doc->EdItem(), nullptr);
  ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), 1);

  ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
  EXPECT_FALSE(Doc->HasErrors());
  EXPECT_EQ(Doc->ItemPlatte()->Elements().First()->ItemError(), 0);

  // The program holds the drilling: a drill group and the cycle at the
  // hole, 200 mm into the panel's width.
  std::ifstream In(ResolvePath(Doc->LastNcTextName()), std::ios::binary);
  std::vector<std::string> Lines;
  for (std::string L; std::getline(In, L);) Lines.push_back(L.substr(0, L.find('\r')));
  std::string Program;
  for (const auto& L : Lines) Program += L + "\n";
  const auto Drilling = std::find_if(Lines.begin(), Lines.end(), [](const std::string& L) {
    return L.find("BORINGVER(") != std::string::npos;
  });
  ASSERT_NE(Drilling, Lines.end()) << Program;
  EXPECT_NE(Program.find("SETDRILLS("), std::string::npos) << Program;
  EXPECT_TRUE(Lines.back().ends_with(" M30")) << Program;

  // The program view shows the same text.
  auto* View = Form->findChild<TNcViewEdit*>();
  ASSERT_NE(View, nullptr);
  EXPECT_TRUE(View->IsOpen());
  ASSERT_EQ(View->LineCount(), static_cast<Integer>(Lines.size()));
  const Integer At = static_cast<Integer>(Drilling - Lines.begin()) + 1;
  EXPECT_EQ(View->Line(At), *Drilling);
  EXPECT_TRUE(Shown.empty()) << Shown.front();

  Form->Button("BtnNcStart")->click();  // automatic generation off again
  Doc->SetModified(false);
  Shell.Stop();
}

// A panel generated and replayed on the worker thread, then given a drilling
// in its rear edge, which only the tool list's last tool drills, and that
// tool has lost its feed: the generation anew is refused. The program view
// then shows no program and the drawing no path of the earlier one, Start
// replays nothing, and the earlier program is gone from where it was
// written.
TEST_F(ShippedEditor, ARefusedProgramLeavesNoEarlierOneInTheProgramView) {
  fs::copy_file(fs::path(KL_TEST_DATA) / "machine" / "tool-list-cut-in-tool18.WKZ", Dir / "DEMO840D.WKZ",
                fs::copy_options::overwrite_existing);
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  ASSERT_TRUE(UseNcThreads);
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->resize(1200, 900);
  Form->show();
  TKelmDoc* Doc = Form->GetDocument();
  ASSERT_NE(Doc, nullptr);

  // Bohren > Vertikalbohrung: X 300, Y 200, Durchmesser 8, Typ 0, OK.
  Form->findChild<QAction*>("MVertikalbohrung")->trigger();
  Type(*Form, "FldP0X", "300");
  Type(*Form, "FldP0Y", "200");
  Type(*Form, "FldDiameter", "8");
  Type(*Form, "FldTooltype", "0");
  Form->Button("BtnOK")->click();
  ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
  ASSERT_TRUE(Shown.empty()) << Shown.front();
  const std::string Earlier = ResolvePath(Doc->LastNcTextName());
  ASSERT_TRUE(fs::exists(Earlier));
  TNcProgramView* View = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowProgramView(*Form, View));
  ASSERT_TRUE(View->NcView->IsOpen());
  ASSERT_NO_FATAL_FAILURE(ReplayToTheEnd(*View));
  const std::vector<TVektor> Hole{TVektor{300, 200, 0}};
  ASSERT_EQ(PointsWhere(PictureOf(*Form->PaintBox1()), *Doc, Hole, true), "300/200 ");

  // Bohren > Horizontalbohrung, Hinten, OK: generated anew, and refused.
  Form->findChild<QAction*>("MHorizontalbohrung")->trigger();
  auto* Rear = Form->findChild<QToolButton*>("BtnRear");
  ASSERT_NE(Rear, nullptr);
  Rear->click();
  Form->Button("BtnOK")->click();
  ASSERT_TRUE(WaitUntil([&] { return !Doc->Generating() && !Shown.empty(); }));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("no program is written"), std::string::npos) << Shown[0];
  QApplication::processEvents();

  EXPECT_EQ(Doc->LastNcTextName(), "");
  EXPECT_FALSE(fs::exists(Earlier)) << Earlier;
  EXPECT_FALSE(View->NcView->IsOpen());
  EXPECT_EQ(View->NcView->LineCount(), 0);
  const QImage Refused = PictureOf(*Form->PaintBox1());
  ASSERT_TRUE(Refused.save(QString::fromStdString((Dir / "refused.png").string())));
  EXPECT_EQ(PointsWhere(Refused, *Doc, Hole, true), "") << "the earlier program's path is still drawn";
  // Start, on a clock that runs a minute per step: nothing to replay.
  TSimulator& Sim = View->GetSimulator();
  Int64 Now = 0;
  Sim.Clock = [&Now] { return Now += 60000; };
  View->BtnStart->click();
  EXPECT_TRUE(WaitUntil([&] { return !Sim.Running(); }));
  Sim.Clock = nullptr;
  QApplication::processEvents();
  EXPECT_EQ(Now, 0) << "Start replays a program";
  EXPECT_EQ(PointsWhere(PictureOf(*Form->PaintBox1()), *Doc, Hole, true), "")
      << "Start replays the earlier program";

  Form->Button("BtnNcStart")->click();  // automatic generation off again
  Doc->SetModified(false);
  Shell.Stop();
}

// The boxes recorded; the print dialog is the real one.
class PrintingUi : public RecordingUi {
public:
  using RecordingUi::RecordingUi;
  bool PrintDialog(TPrintParams& Params) override { return TQtUiServices().PrintDialog(Params); }
};

// What a user chooses in the print dialog before "Drucken"; what is not
// set stays as the dialog offers it.
struct TPrintChoice {
  fs::path File;  // the file entry (the printer list's last) with this name
  int Copies = 0;
  QString Paper;  // an entry of the page sizes of "Properties"
  bool Landscape = false;  // with Paper
};
// What the dialog offered when it opened.
struct TPrintOffer {
  bool ToFile = false;  // the file entry
  QString File;
  int Copies = 0;
};

// Runs Print and answers the print dialog it opens as Choice says, on a
// machine without a printer; Offer (when given) gets what it offered.
void AnswerPrintDialog(const TPrintChoice& Choice, const std::function<void()>& Print, TPrintOffer* Offer = nullptr) {
  enum { Waiting, InProperties, PropertiesDone, Answered } Step = Waiting;
  QPointer<QPrintDialog> AnsweredDialog;
  QTimer Poll;
  // Clicked from the loop, not from a tick: a box the click opens runs a
  // loop of its own, in which the poll must tick again.
  const auto ClickLater = [](QAbstractButton* B) { QTimer::singleShot(0, B, &QAbstractButton::click); };
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    auto* Dlg = qobject_cast<QPrintDialog*>(Modal);
    switch (Step) {
      case Waiting: {
        if (!Dlg || !Dlg->isVisible()) return;
        AnsweredDialog = Dlg;
        auto* Printers = Dlg->findChild<QComboBox*>("printers");
        auto* Name = Dlg->findChild<QLineEdit*>("filename");
        auto* Copies = Dlg->findChild<QSpinBox*>("copies");
        auto* Properties = Dlg->findChild<QPushButton*>("properties");
        auto* Buttons = Dlg->findChild<QDialogButtonBox*>();
        if (!Printers || !Name || !Copies || !Properties || !Buttons) {
          ADD_FAILURE() << "not the print dialog the test knows";
          Step = Answered;
          Dlg->reject();
          return;
        }
        if (Offer) *Offer = TPrintOffer{Printers->currentIndex() == Printers->count() - 1, Name->text(), Copies->value()};
        if (!Choice.File.empty()) {
          Printers->setCurrentIndex(Printers->count() - 1);
          Name->setText(QString::fromStdString(Choice.File.string()));
        }
        if (Choice.Copies > 0) Copies->setValue(Choice.Copies);
        Step = Choice.Paper.isEmpty() ? Answered : InProperties;
        ClickLater(Choice.Paper.isEmpty() ? Buttons->button(QDialogButtonBox::Ok) : Properties);
        return;
      }
      case InProperties: {
        if (!Modal || !Modal->inherits("QPrintPropertiesDialog")) return;
        auto* Sizes = Modal->findChild<QComboBox*>("pageSizeCombo");
        auto* Orientation = Modal->findChild<QRadioButton*>(Choice.Landscape ? "landscape" : "portrait");
        auto* Buttons = Modal->findChild<QDialogButtonBox*>();
        const int Paper = Sizes ? Sizes->findText(Choice.Paper) : -1;
        if (Paper < 0 || !Orientation || !Buttons) {
          ADD_FAILURE() << "not the properties the test knows, or no paper " << Choice.Paper.toStdString();
          static_cast<QDialog*>(Modal)->reject();
        } else {
          Sizes->setCurrentIndex(Paper);
          Orientation->click();
          ClickLater(Buttons->button(QDialogButtonBox::Ok));
        }
        Step = PropertiesDone;
        return;
      }
      case PropertiesDone:
        if (Dlg != AnsweredDialog || !Dlg) return;
        Step = Answered;
        ClickLater(Dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        return;
      case Answered:
        // A dialog that refuses the file (with a box of its own) stays
        // open after "Drucken": nothing waits for it.
        if (Modal && !Dlg && Modal->inherits("QMessageBox")) {
          ADD_FAILURE() << "the print dialog refused the file";
          Modal->close();
        } else if (Dlg && Dlg == AnsweredDialog && Dlg->isVisible()) {
          ADD_FAILURE() << "the print dialog stayed open";
          Dlg->reject();
        }
        return;
    }
  });
  Poll.start(20);
  const TModalRescue Rescue;
  Print();
  Poll.stop();
  EXPECT_EQ(Step, Answered) << "no print dialog, or it was left half answered";
}

// Print into the PDF file Pdf on A4 in portrait through the print dialog,
// whatever an earlier print of the process chose.
void PrintIntoPdf(const fs::path& Pdf, const std::function<void()>& Print) {
  AnswerPrintDialog(TPrintChoice{Pdf, 0, "A4", false}, Print);
}

// Opens the configuration editor from the editor and chooses its menu
// "Drucken"; ConfigFile and Entries get the file and the list it showed.
void PrintFromConfigEditor(TKelmoraForm& Form, std::string& ConfigFile, std::vector<std::string>* Entries = nullptr) {
  QTimer Script;
  QObject::connect(&Script, &QTimer::timeout, [&] {
    auto* E = dynamic_cast<TEditCfg*>(QApplication::activeModalWidget());
    if (!E || !E->isVisible()) return;
    Script.stop();
    ConfigFile = E->ConfigFile();
    if (Entries) *Entries = E->ListEntries();
    E->findChild<QAction*>("MnuPrint")->trigger();
    E->close();
  });
  Script.start(5);
  Form.Button("BtnEditConfig")->click();
}

// The words of a PDF's first page with their boxes (points, y downwards),
// as pdftotext finds them.
struct PdfWord {
  double Top, Bottom;
  std::string Text;
};
std::vector<PdfWord> FirstPageWords(const fs::path& Pdf) {
  int Status = 0;
  const std::string Xml = RunAndRead("pdftotext -bbox -f 1 -l 1 '" + Pdf.string() + "' -", Status);
  EXPECT_EQ(Status, 0) << Xml;
  std::vector<PdfWord> Words;
  const QRegularExpression Word(R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re");
  for (auto It = Word.globalMatch(QString::fromStdString(Xml)); It.hasNext();) {
    const auto M = It.next();
    Words.push_back({M.captured(1).toDouble(), M.captured(2).toDouble(), M.captured(3).toStdString()});
  }
  return Words;
}

// The dark pixels of the first page, at 72 pixels an inch, in the rows
// from Top to Bottom (points).
int DarkPixelsBetween(const fs::path& Pdf, double Top, double Bottom) {
  const QImage Page = PdfPageImage(Pdf, 1, 72, Pdf.stem().string());
  EXPECT_FALSE(Page.isNull()) << Pdf;
  int Dark = 0;
  for (int Y = std::max(0, static_cast<int>(Top) + 1); Y < std::min(Page.height(), static_cast<int>(Bottom)); ++Y)
    for (int X = 0; X < Page.width(); ++X)
      if (qGray(Page.pixel(X, Y)) < 128) ++Dark;
  return Dark;
}

// "Drucken" of the editor and of the configuration editor, through the real
// print dialog into the PDF file it names: the file holds the title, the
// drawing below it and the lines below the drawing.
TEST_F(ShippedEditor, DruckenPrintsIntoThePdfFileOfThePrintDialog) {
  SetUiServices(std::make_unique<PrintingUi>(Shown));
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = nullptr;
  TKelmDoc* Doc = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowSample("Seitenwand.LDF", Form, Doc));
  ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
  TNcProgramView* View = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowProgramView(*Form, View));
  ASSERT_GT(View->NcView->LineCount(), 20);
  std::vector<std::string> Program;
  for (Integer I = 1; I <= View->NcView->LineCount(); ++I) Program.push_back(View->NcView->Line(I));

  // The editor: the panel's file name, the panel, the program.
  const fs::path Panel = Root / "Seitenwand.pdf";
  ASSERT_NO_FATAL_FAILURE(PrintIntoPdf(Panel, [&] { Form->findChild<QAction*>("MPrint")->trigger(); }));
  EXPECT_TRUE(Shown.empty()) << Shown.front();
  ASSERT_TRUE(fs::exists(Panel));
  int Status = 0;
  const std::string Text = RunAndRead("pdftotext -layout '" + Panel.string() + "' -", Status);
  ASSERT_EQ(Status, 0) << Text;
  std::size_t At = Text.find(Doc->AktFile());
  ASSERT_NE(At, std::string::npos) << Text;
  for (const std::string& L : Program) {
    const std::size_t Next = Text.find(L, At);
    ASSERT_NE(Next, std::string::npos) << L;
    At = Next;
  }
  const std::vector<PdfWord> Words = FirstPageWords(Panel);
  ASSERT_GE(Words.size(), 2u);
  EXPECT_EQ(Words[0].Text, Doc->AktFile());
  // The drawing stands between the title and the first program line.
  EXPECT_GT(DarkPixelsBetween(Panel, Words[0].Bottom, Words[1].Top), 200);

  // The configuration editor, from its menu "Drucken": the configuration's
  // file name, the places, their list.
  const fs::path Config = Root / "Maschine.pdf";
  std::string ConfigFile;
  std::vector<std::string> Entries;
  ASSERT_NO_FATAL_FAILURE(PrintIntoPdf(Config, [&] { PrintFromConfigEditor(*Form, ConfigFile, &Entries); }));
  EXPECT_TRUE(Shown.empty()) << Shown.front();
  ASSERT_TRUE(fs::exists(Config));
  const std::string ConfigText = RunAndRead("pdftotext -layout '" + Config.string() + "' -", Status);
  ASSERT_EQ(Status, 0) << ConfigText;
  EXPECT_NE(ConfigText.find(ConfigFile), std::string::npos) << ConfigText;
  // The list's first column stands at the margin, whole (the text reader
  // takes runs of blanks as one).
  const auto OneBlank = [](const std::string& T) {
    return QString::fromStdString(T).simplified().toStdString();
  };
  ASSERT_FALSE(Entries.empty());
  const std::string Printed = OneBlank(ConfigText);
  for (std::size_t I = 0; I < (Entries.size() + 1) / 2; ++I)
    EXPECT_NE(Printed.find(OneBlank(Entries[I])), std::string::npos) << Entries[I];
  const std::vector<PdfWord> ConfigWords = FirstPageWords(Config);
  ASSERT_GE(ConfigWords.size(), 2u);
  EXPECT_GT(DarkPixelsBetween(Config, ConfigWords[0].Bottom, ConfigWords[1].Top), 200);

  Form->Button("BtnNcStart")->click();  // automatic generation off again
  Doc->SetModified(false);
  Shell.Stop();
}

// "Drucken" offers the file, the paper and the orientation of the run's
// last print, in the editor and in the configuration editor; copies start
// again at one.
TEST_F(ShippedEditor, DruckenOffersTheLastPrintsChoices) {
  SetUiServices(std::make_unique<PrintingUi>(Shown));
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = nullptr;
  TKelmDoc* Doc = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowSample("Seitenwand.LDF", Form, Doc));
  fs::create_directories(Root / "Drucke");
  const fs::path Pdf = Root / "Drucke" / "Seitenwand A3.pdf";
  const auto PrintPanel = [&] { Form->findChild<QAction*>("MPrint")->trigger(); };
  const auto ExpectA3Landscape = [](const TPdfInfo& Info) {
    EXPECT_NEAR(Info.Width, 1190.55, 1);
    EXPECT_NEAR(Info.Height, 841.89, 1);
  };
  ASSERT_NO_FATAL_FAILURE(AnswerPrintDialog(TPrintChoice{Pdf, 2, "A3", true}, PrintPanel));
  const TPdfInfo Two = PdfInfo(Pdf);
  EXPECT_EQ(Two.Pages, 2);
  ExpectA3Landscape(Two);

  // "Drucken" with nothing changed: one copy into the same file, on A3 in
  // landscape.
  fs::remove(Pdf);
  TPrintOffer Offer;
  ASSERT_NO_FATAL_FAILURE(AnswerPrintDialog(TPrintChoice{}, PrintPanel, &Offer));
  EXPECT_TRUE(Offer.ToFile);
  EXPECT_EQ(Offer.File.toStdString(), Pdf.string());
  EXPECT_EQ(Offer.Copies, 1);
  const TPdfInfo One = PdfInfo(Pdf);
  EXPECT_EQ(One.Pages, 1);
  ExpectA3Landscape(One);

  // The configuration editor prints on the same set-up.
  fs::remove(Pdf);
  std::string ConfigFile;
  ASSERT_NO_FATAL_FAILURE(
      AnswerPrintDialog(TPrintChoice{}, [&] { PrintFromConfigEditor(*Form, ConfigFile); }, &Offer));
  EXPECT_TRUE(Offer.ToFile);
  EXPECT_EQ(Offer.File.toStdString(), Pdf.string());
  EXPECT_EQ(Offer.Copies, 1);
  ExpectA3Landscape(PdfInfo(Pdf));
  int Status = 0;
  EXPECT_NE(RunAndRead("pdftotext '" + Pdf.string() + "' -", Status).find(ConfigFile), std::string::npos);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
  Doc->SetModified(false);
  Shell.Stop();
}

// A save and a print into a folder with umlauts that fail (a read-only
// file, which stops root too; a disk that fills) show the file in the error
// box as the user named it, through the program's error handler.
TEST_F(ShippedEditor, AFailedSaveOrPrintNamesTheFileAsTheUserReadsIt) {
  SetUiServices(std::make_unique<PrintingUi>(Shown));
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->show();
  const fs::path Folder = Root / "\u00dcbergr\u00f6\u00dfe";
  fs::create_directories(Folder);
  const fs::path Panel = Folder / "Platte.LDF";
  const fs::path Pdf = Folder / "Platte.pdf";
  fs::copy_file(Dir / "Seitenwand.LDF", Panel);
  fs::permissions(Panel, fs::perms::owner_read);
  // Opened as the open dialog hands a name over: in the program's text.
  Form->OpenFile(Utf8ToWin1252(Panel.string()));
  TKelmDoc* Doc = Form->GetDocument();
  ASSERT_NE(Doc, nullptr);
  ASSERT_EQ(ToQ(Doc->AktFile()), QString::fromStdString(Panel.string()));
  const std::string PanelBefore = ReadBytes(Panel);

  // The command of "Speichern" or "Drucken", its error handed to the
  // program's handler as the event loop hands it one (run from here: Qt's
  // frames between a menu and its command are built without exceptions,
  // and an error unwound through them leaves what they hold behind).
  const auto RunUntilAMessage = [&](const std::function<void()>& Command) {
    Shown.clear();
    try {
      Command();
    } catch (const std::exception& E) {
      App().HandleException(E);
    }
    EXPECT_TRUE(WaitUntil([&] { return !Shown.empty(); })) << "no message";
  };
  const auto ExpectNamed = [&](const fs::path& File) {
    ASSERT_EQ(Shown.size(), 1u);
    // What the message box shows.
    const QString Box = ToQ(Shown.front());
    EXPECT_TRUE(Box.contains(QString::fromStdString(File.string()))) << Box.toStdString();
    EXPECT_FALSE(Box.contains(QString::fromUtf8("\u00c3"))) << Box.toStdString();
  };
  RunUntilAMessage([&] { Form->SaveFile(Doc->AktFile()); });
  ExpectNamed(Panel);
  EXPECT_EQ(ReadBytes(Panel), PanelBefore);

  // The print dialog refuses a read-only file itself.
  ASSERT_NO_FATAL_FAILURE(AnswerPrintDialog(TPrintChoice{Pdf, 0, "A4", false}, [&] {
    const TFileSizeLimit Full(4096);
    RunUntilAMessage([&] { PrintPanel(*Doc, nullptr); });
  }));
  ExpectNamed(Pdf);
  EXPECT_FALSE(fs::exists(Pdf));
  Doc->SetModified(false);
  Shell.Stop();
}

// The vertical holes of a panel program, as the item visitor lists them.
class TTopHoles : public TItemVisitor {
public:
  std::vector<TVektor> Centres;
  void AddHole(TItemBase*, Integer Side, const TVektor& Position, const TVektor&, Integer,
               Extended, Extended, bool) override {
    if (Side == 0) Centres.push_back(Position);
  }
};

// A sample opened, generated, shown and simulated as a user does it: the
// drawing then shows the yellow mark of the drill on every hole of the
// panel's top.
TEST_F(ShippedEditor, TheSimulationDrawsTheSamplesDrillingsOnItsHoles) {
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = nullptr;
  TKelmDoc* Doc = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowSample("Seitenwand.LDF", Form, Doc));
  ASSERT_EQ(Doc->ItemPanel()->DX(), 720);

  ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
  ASSERT_FALSE(Doc->HasErrors());
  TNcProgramView* View = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowProgramView(*Form, View));
  ASSERT_GT(View->NcView->LineCount(), 20);
  ASSERT_NO_FATAL_FAILURE(ReplayToTheEnd(*View));

  const QImage Shot = PictureOf(*Form->PaintBox1());
  ASSERT_TRUE(Shot.save(QString::fromStdString((Dir / "Seitenwand.png").string())));
  TTopHoles Holes;
  Doc->ItemPlatte()->AcceptItemVisitor(Holes);
  ASSERT_EQ(Holes.Centres.size(), 46u);  // two rows of 17, eight dowels, four bolts
  EXPECT_EQ(PointsWhere(Shot, *Doc, Holes.Centres, false), "") << "holes without the drill's mark";

  // No mark where the tool never cut: along the rapid from the last
  // drilling, beside the front edge, to the end position at the origin, and
  // at the drilling group's first spindle, which does not drill at the
  // front edge.
  EXPECT_EQ(PointsWhere(Shot, *Doc,
                        {TVektor{50, 9.75, 0}, TVektor{100, 19.5, 0}, TVektor{150, 29.25, 0},
                         TVektor{200, 65, 0}, TVektor{200, 80, 0}},
                        true),
            "")
      << "marks where the tool never cut";

  Doc->SetModified(false);
  Shell.Stop();
}

// The pixels of After that differ from Before and are not the yellow of the
// travelled path inside the panel's rectangle Panel, as "x/y" texts (the
// first few), and how many there are.
std::pair<std::string, int> StrayPixels(const QImage& Before, const QImage& After, const TRect& Panel) {
  std::string First;
  int Count = 0;
  for (int y = 0; y < After.height(); ++y)
    for (int x = 0; x < After.width(); ++x) {
      const QRgb b = Before.pixel(x, y), a = After.pixel(x, y);
      if (a == b) continue;
      const bool inPanel = x >= Panel.Left && x <= Panel.Right && y >= Panel.Top && y <= Panel.Bottom;
      if (inPanel && a == qRgb(255, 255, 0)) continue;
      if (++Count <= 8) First += std::to_string(x) + "/" + std::to_string(y) + " ";
    }
  return {First, Count};
}

// A sample opened, generated and simulated as a user does it: the moving
// tool symbol is shown once, where the tool is, over the drawing; after the
// run, and after the drawing is painted anew, nothing has changed but the
// travelled path on the panel. The door's head outline passes over the
// whole panel and beside it; the side panel's trail crosses its dimension
// lines.
TEST_F(ShippedEditor, TheToolSymbolLeavesNoTraceOnTheDrawing) {
  for (const char* Sample : {"Tuer.LDF", "Seitenwand.LDF"}) {
    SCOPED_TRACE(Sample);
    TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
    Shell.Start();
    TKelmoraForm* Form = nullptr;
    TKelmDoc* Doc = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowSample(Sample, Form, Doc));
    ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
    ASSERT_FALSE(Doc->HasErrors());
    TNcProgramView* View = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowProgramView(*Form, View));
    TDrawingArea* Area = Form->PaintBox1();
    QApplication::processEvents();
    const QImage Before = PictureOf(*Area);
    TRect Panel;
    ASSERT_TRUE(Doc->RealWorld().WorldRectToScreen(
        MakeFRect(NullVektor, TVektor{Doc->ItemPanel()->DX(), Doc->ItemPanel()->DY(), 0}), Panel));

    // Start on a clock of 40 ms a step and pause in the middle of a cut.
    TSimulator& Sim = View->GetSimulator();
    Int64 Now = 0;
    Sim.Clock = [&Now] { return Now += 40; };
    View->BtnStart->click();
    auto Below = [&Sim] {
      TVektor P;
      Sim.GetPosition(P);
      return P.z < 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return !Sim.Running() || (Sim.SimTime() > 5 && Below()); }));
    ASSERT_TRUE(Sim.Running()) << "the replay ended before a cut";
    Sim.SetPaused(true);
    QApplication::processEvents();

    // The symbol lies over the drawing once, at the tool; the drawing
    // behind it holds the panel and the path cut so far.
    const TToolDraw& Symbol = Sim.ToolSymbol();
    EXPECT_TRUE(Area->OverlayShown());
    TVektor Tool;
    Sim.GetPosition(Tool);
    const TVektor At = Symbol.GetToolPoint();
    // The symbol follows the tool by whole pixels: it stays where it is
    // while the tool moves less than a pixel.
    const double Pixel = static_cast<double>(Doc->RealWorld().InvScale());
    EXPECT_NEAR(static_cast<double>(At.x), static_cast<double>(Tool.x), Pixel);
    EXPECT_NEAR(static_cast<double>(At.y), static_cast<double>(Tool.y), Pixel);
    TPoint S;
    ASSERT_TRUE(Doc->RealWorld().WorldToScreen(Symbol.ShownPoint(), S));
    EXPECT_EQ(Symbol.LastScreenPoint(), S);
    const QImage Backing = Form->DrawingImage()->convertToFormat(QImage::Format_RGB32);
    QImage Expected = Backing.copy();
    {
      QPainter P(&Expected);
      TPainterCanvas C(P, Expected.width(), Expected.height());
      Symbol.Picture().PlayOn(C, S.X - Symbol.HotSpot().X, S.Y - Symbol.HotSpot().Y);
    }
    const QImage Running = PictureOf(*Area);
    EXPECT_TRUE(Running == Expected) << "the symbol is not shown once over the drawing";
    EXPECT_FALSE(Running == Backing) << "no symbol is shown";
    auto Stray = StrayPixels(Before, Backing, Panel);
    EXPECT_EQ(Stray.second, 0) << "changed while running: " << Stray.first;

    // On to the end, a minute a step.
    Sim.Clock = [&Now] { return Now += 60000; };
    View->BtnStart->click();  // resumes
    ASSERT_TRUE(WaitUntil([&] { return !Sim.Running(); })) << "the replay did not end";
    QApplication::processEvents();
    EXPECT_FALSE(Area->OverlayShown());
    const QImage After = PictureOf(*Area);
    ASSERT_TRUE(After.save(QString::fromStdString((Dir / (std::string(Sample) + ".png")).string())));
    EXPECT_TRUE(After.convertToFormat(QImage::Format_RGB32) ==
                Form->DrawingImage()->convertToFormat(QImage::Format_RGB32));
    Stray = StrayPixels(Before, After, Panel);
    EXPECT_EQ(Stray.second, 0) << "changed after the run: " << Stray.first;
    int Cut = 0;
    for (int y = Panel.Top; y <= Panel.Bottom; ++y)
      for (int x = Panel.Left; x <= Panel.Right; ++x) Cut += After.pixel(x, y) == qRgb(255, 255, 0);
    EXPECT_GT(Cut, 100) << "no travelled path";

    // Painted anew: the same.
    Area->Invalidate();
    QApplication::processEvents();
    const QImage Repainted = PictureOf(*Area);
    Stray = StrayPixels(Before, Repainted, Panel);
    EXPECT_EQ(Stray.second, 0) << "changed after a repaint: " << Stray.first;
    Form->Button("BtnNcStart")->click();  // automatic generation off again
    Doc->SetModified(false);
    Shell.Stop();
  }
}

// "Linie \xFCber 2 Punkte" on the door, as a user draws with it: a first
// point clicked on the panel, the mouse taken twice round in circles over
// the door's profile, its pocket and its edges, then Esc takes the first
// point back. The band is erased by drawing it again, not by a repaint,
// and leaves the picture exactly as it was before the first click.
TEST_F(ShippedEditor, TheRubberBandLeavesNoTrail) {
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = nullptr;
  TKelmDoc* Doc = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowSample("Tuer.LDF", Form, Doc));
  Form->activateWindow();
  QApplication::setActiveWindow(Form);
  QToolButton* Tool = Form->ToolButton(1);
  ASSERT_NE(Tool, nullptr);
  ASSERT_EQ(FromQ(Tool->toolTip()), "Linie \xFC" "ber 2 Punkte");
  Tool->click();
  ASSERT_NE(Form->Constructor(), nullptr);
  TDrawingArea* Area = Form->PaintBox1();
  QApplication::processEvents();
  const QImage Before = PictureOf(*Area);
  Keep(Before, "band_before");

  // Pixels of the window by world points of the door.
  auto At = [&](const TVektor& P) {
    TPoint S;
    EXPECT_TRUE(Doc->RealWorld().WorldToScreen(P, S));
    return Area->mapTo(Form, QPoint(S.X, S.Y));
  };
  const TVektor Centre{Doc->ItemPanel()->DX() / 2, Doc->ItemPanel()->DY() / 2, 0};
  QTest::mouseMove(Form->windowHandle(), At(Centre));
  QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, At(Centre));
  QApplication::processEvents();
  ASSERT_TRUE(Form->Controller().RubberShown);
  ASSERT_EQ(Form->Constructor()->Step(), 1);
  // Circles reaching past the panel's edges, in steps of 5 degrees.
  const Extended R = std::max(Doc->ItemPanel()->DX(), Doc->ItemPanel()->DY()) * 0.55L;
  for (int Step = 0; Step <= 144; ++Step) {
    const Extended A = Step * Pi / 36, Radius = R * (0.4L + 0.6L * (Step % 72) / 72);
    QTest::mouseMove(Form->windowHandle(),
                     At({Centre.x + Radius * std::cos(A), Centre.y + Radius * std::sin(A), 0}));
  }
  QApplication::processEvents();
  const QImage Shown = Form->DrawingImage()->convertToFormat(QImage::Format_RGB32);
  Keep(Shown, "band_shown");
  EXPECT_FALSE(Shown == Before) << "no rubber band";

  QTest::keyClick(Form->ScrollBox(), Qt::Key_Escape);
  ASSERT_NE(Form->Constructor(), nullptr);
  ASSERT_EQ(Form->Constructor()->Step(), 0);
  ASSERT_FALSE(Area->Dirty()) << "repainted: the band was not erased by drawing";
  const QImage After = PictureOf(*Area);
  Keep(After, "band_after");
  // No travelled path to pass over: no panel rectangle.
  auto Stray = StrayPixels(Before, After, TRect{-1, -1, -1, -1});
  EXPECT_EQ(Stray.second, 0) << "left behind: " << Stray.first;

  QTest::keyClick(Form->ScrollBox(), Qt::Key_Escape);  // the tool ends
  EXPECT_EQ(Form->Constructor(), nullptr);
  Doc->SetModified(false);
  Shell.Stop();
}

// The demo machine switched to Pelkor (15) or to Sorvig (14), given what
// its replay needs to find the spindles of a drill group (Pelkor: the
// drill places numbered as it counts its drills, from 101 on the top and
// 160 on face 1, and tools named by those numbers; Sorvig: spindle banks
// of one spindle each). A panel of four vertical holes and one in the left
// edge on the second stop, generated, shown and simulated as a user does
// it: the drawing shows the yellow mark of the drill on every hole, and
// none where the drilling head stands while a spindle beside its first
// drills.
void ShippedEditor::SimulateHolesOnTheSecondStop(int Number) {
  auto Replace = [](const fs::path& File, const std::string& From, const std::string& To) {
    std::string Text = ReadBytes(File);
    const std::size_t At = Text.find(From);
    ASSERT_NE(At, std::string::npos) << From;
    Text.replace(At, From.size(), To);
    WriteBytes(File, Text);
  };
  const fs::path Settings = Dir / (fs::path(ProgramFileName()).stem().string() + ".INI");
  Replace(Settings, "POSTPROCESSOR=16", "POSTPROCESSOR=" + std::to_string(Number));
  if (Number == 15) {
    Replace(Dir / "DEMO840D.INI", "ToolIdMode=1", "ToolIdMode=0");
    // The vertical spindles 1 to 6 (places 1 to 6) are the drills 101 to
    // 106, the horizontal spindle 7 on face 1 (place 7) is the drill 166.
    std::string Mas = ReadBytes(Dir / "DEMO840D.MAS");
    for (int Place = 1; Place <= 7; ++Place) {
      const std::size_t At = Mas.find("[Place" + std::to_string(Place) + "]");
      const std::size_t Nr = Mas.find("ToolPlaceNr=0", At);
      ASSERT_NE(Nr, std::string::npos);
      Mas.replace(Nr, 13, "ToolPlaceNr=" + std::to_string(Place < 7 ? 100 + Place : 166));
    }
    WriteBytes(Dir / "DEMO840D.MAS", Mas);
  } else {
    Replace(Dir / "DEMO840D.INI", "FIRSTHOR=1",
            "FIRSTHOR=1\r\nOFFSETV1=0\r\nOFFSETV2=1\r\nOFFSETV3=2");
  }

  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  ASSERT_NE(CurrentMachine(), nullptr);
  EXPECT_EQ(CurrentMachine()->ClassName(), Number == 15 ? "TPelkor" : "TSorvig");
  Form->resize(1200, 900);
  Form->show();
  TKelmDoc* Doc = Form->GetDocument();
  ASSERT_NE(Doc, nullptr);
  Doc->BeginUpdate();
  samples::detail::Drill(*Doc, 300, 200, 8, 12);
  samples::detail::Drill(*Doc, 100, 50, 8, 12);
  samples::detail::Drill(*Doc, 540, 350, 5, 12);
  samples::detail::Drill(*Doc, 32, 368, 8, 12);
  samples::detail::EdgeDrill(*Doc, 1, 200, 8, 30);
  Doc->EndUpdate();
  Doc->SetAnschlag(2);

  ASSERT_NO_FATAL_FAILURE(NcStart(*Form, *Doc));
  ASSERT_FALSE(Doc->HasErrors());
  TNcProgramView* View = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowProgramView(*Form, View));
  std::string Program;
  for (Integer I = 1; I <= View->NcView->LineCount(); ++I) Program += View->NcView->Line(I) + "\n";
  EXPECT_NE(Program.find("SETOFFSET(2,"), std::string::npos) << Program;

  ASSERT_NO_FATAL_FAILURE(ReplayToTheEnd(*View));

  const QImage Shot = PictureOf(*Form->PaintBox1());
  const std::string Name = "Holes" + std::to_string(Number) + ".png";
  ASSERT_TRUE(Shot.save(QString::fromStdString((Dir / Name).string())));
  auto Marked = [&](const std::vector<TVektor>& Points) { return PointsWhere(Shot, *Doc, Points, true); };
  // The holes, the one in the edge half way along its 30 mm.
  EXPECT_EQ(Marked({TVektor{300, 200, 0}, TVektor{100, 50, 0}, TVektor{540, 350, 0},
                    TVektor{32, 368, 0}, TVektor{15, 200, 0}}),
            "300/200 100/50 540/350 32/368 15/200 ")
      << Program;
  // The head's point for the holes at 100/50 and 540/350.
  EXPECT_EQ(Marked({TVektor{68, 50, 0}, TVektor{476, 350, 0}}), "") << Program;

  Doc->SetModified(false);
  Shell.Stop();
}

TEST_F(ShippedEditor, ThePelkorSimulationDrawsTheDrillingsOnTheirHoles) {
  SimulateHolesOnTheSecondStop(15);
}

TEST_F(ShippedEditor, TheSorvigSimulationDrawsTheDrillingsOnTheirHoles) {
  SimulateHolesOnTheSecondStop(14);
}

// A panel too large to draw (a thickness of 1e308), opened from its file or
// typed into a new panel, as a user meets it: its program is refused, which
// is the one report, also on a resize. Once the panel is gone (Neu, another
// panel, the thickness set back), Neu, a resize and a form opened and
// closed report nothing, the zoom bars show the panel's extent again and
// the drawing shows the new panel with the drilling entered through the
// form.
TEST_F(ShippedEditor, APanelTooLargeToDrawLeavesTheDrawingWorkingOnceItIsGone) {
  fs::copy_file(fs::path(KL_TEST_DATA) / "ldf" / "panel-thickness-1e308.LDF", Dir / "Thick.LDF");
  TApplicationShell Shell(TEdition{"Kelmora", "", nullptr});
  Shell.Start();
  ASSERT_TRUE(UseNcThreads);
  auto* Ui = new OpeningUi(Shown);
  SetUiServices(std::unique_ptr<IUiServices>(Ui));
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->resize(1200, 900);
  Form->show();
  QApplication::processEvents();
  TKelmDoc* Doc = Form->GetDocument();
  ASSERT_NE(Doc, nullptr);
  // Buttons and menu entries as the user's mouse delivers them: from an
  // event of the loop, whose last handler shows what they raise.
  auto Click = [&](const char* Name) {
    QToolButton* B = Form->Button(Name);
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, B->rect().center());
    QApplication::processEvents();
  };
  auto Menu = [&](const char* Name) {
    QTimer::singleShot(0, Form, [Form, Name] { Form->findChild<QAction*>(Name)->trigger(); });
    QApplication::processEvents();
  };
  auto Open = [&](const fs::path& File) {
    Ui->Files = {File.string()};
    Click("BtnOpen");
  };
  // A changed panel is not saved; the question is no report.
  auto Neu = [&] {
    Ui->Answers = {mrNo};
    Click("BtnNew");
    Ui->Answers.clear();
    std::erase(Shown, TextLookup("save_changes"));
  };
  auto Thickness = [&](const char* Text) { Type(*Form, "FldDZ", Text); };
  struct Case {
    const char* Name;
    std::function<void()> Make, Remove;
  };
  const Case Cases[] = {
      {"the file, then Neu", [&] { Open(Dir / "Thick.LDF"); }, Neu},
      {"the file, then another panel", [&] { Open(Dir / "Thick.LDF"); }, [&] { Open(Dir / "Schild.LDF"); }},
      {"typed into a new panel, then set back",
       [&] {
         Neu();
         Thickness("1e308");
       },
       [&] { Thickness("19"); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Form->resize(1200, 900);
    ASSERT_NO_FATAL_FAILURE(C.Make());
    QApplication::processEvents();
    ASSERT_GT(Doc->ItemPanel()->DZ(), 1e307L);
    // Generated on the worker: refused for the value, and nothing else is
    // reported, neither then nor on a resize.
    Click("BtnNcStart");
    ASSERT_TRUE(WaitUntil([&] { return !Doc->Generating() && !Shown.empty(); }));
    Click("BtnNcStart");  // automatic generation off again
    Form->resize(1100, 850);
    QApplication::processEvents();
    ASSERT_EQ(Shown.size(), 1u) << Shown.back();
    EXPECT_NE(Shown[0].find("1E308"), std::string::npos) << Shown[0];
    Shown.clear();

    ASSERT_NO_FATAL_FAILURE(C.Remove());
    ASSERT_LT(Doc->ItemPanel()->DZ(), 100);
    Neu();
    Form->resize(1000, 800);
    QApplication::processEvents();
    // Bohren > Vertikalbohrung, Abbrechen; again, X 300, Y 200,
    // Durchmesser 8, OK.
    Menu("MVertikalbohrung");
    ASSERT_NE(Doc->EdItem(), nullptr);
    Click("BtnEsc");
    ASSERT_EQ(Doc->EdItem(), nullptr);
    Menu("MVertikalbohrung");
    Type(*Form, "FldP0X", "300");
    Type(*Form, "FldP0Y", "200");
    Type(*Form, "FldDiameter", "8");
    Click("BtnOK");
    ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), 1);
    const QImage Shot = PictureOf(*Form->PaintBox1());
    // Whatever a handler let through is logged, also while a box is shown.
    EXPECT_EQ(ReadBytes(Dir / "EXCEPT.TXT"), "");
    EXPECT_TRUE(Shown.empty()) << Shown.front();

    // The bars show the viewport's extent and visible part again, with
    // their thumbs where a bar given only these values has them.
    const TRealWorld& World = Doc->RealWorld();
    const TFRect& L = World.WorldLimits();
    const TFRect& V = World.VisibleWindow();
    const struct {
      const TZoomlerModel& Bar;
      double Min, Max, Start, Finish;
    } Bars[] = {
        {Form->ZoomlerX()->Model(), double(L.Min.x), double(L.Max.x), double(V.Min.x), double(V.Max.x)},
        {Form->ZoomlerY()->Model(), double(-L.Max.y), double(-L.Min.y), double(-V.Max.y), double(-V.Min.y)},
    };
    for (const auto& B : Bars) {
      EXPECT_EQ(B.Bar.Min(), B.Min);
      EXPECT_EQ(B.Bar.Max(), B.Max);
      EXPECT_EQ(B.Bar.Start(), B.Start);
      EXPECT_EQ(B.Bar.Finish(), B.Finish);
      TZoomlerModel Fresh;
      Fresh.SetSize(B.Bar.Length(), B.Bar.Thickness());
      Fresh.SetRange(B.Min, B.Max);
      Fresh.SetSelection(B.Start, B.Finish);
      EXPECT_EQ(B.Bar.StartPos(), Fresh.StartPos());
      EXPECT_EQ(B.Bar.FinishPos(), Fresh.FinishPos());
    }

    // The picture: the new panel's four edges and the drilling.
    const std::string Name = std::string("absurd-") + std::to_string(&C - Cases) + ".png";
    ASSERT_TRUE(Shot.save(QString::fromStdString((Dir / Name).string())));
    Keep(Shot, Name.substr(0, Name.size() - 4));
    const Extended DX = Doc->ItemPanel()->DX(), DY = Doc->ItemPanel()->DY();
    ASSERT_GT(DX, 100);
    std::string Missing;
    for (const TVektor& At : {Vektor(DX / 2, 0), Vektor(DX / 2, DY), Vektor(0, DY / 2), Vektor(DX, DY / 2),
                              Vektor(300 - 4, 200), Vektor(300 + 4, 200)})
      if (!DarkNear(Shot, World, At)) Missing += std::to_string(int(At.x)) + "/" + std::to_string(int(At.y)) + " ";
    EXPECT_EQ(Missing, "") << "not drawn";
    Doc->SetModified(false);
  }
  Shell.Stop();
}

}  // namespace
}  // namespace kl::test


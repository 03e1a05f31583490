#include "config_editor/Feditcfg.h"
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>
#include "ConfigTest.h"
#include "editor/FormelField.h"
#include "geometry/Realwrld.h"
#include "machine/MachineLink.h"
#include "platform/RecordingCanvas.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"
#include "platform/SysUtils.h"
#include "tests/support/ModalRescue.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/TestWriter.h"

using namespace kl;
using namespace kl::test;
namespace fs = std::filesystem;

namespace {

// A place of its own at (100, 100) on head 0, which stands at the origin
// without turn.
struct ExtentFixture : ConfigFixture {
  TPlaceDef& Place(Integer Direction, TToolDef* Tool) {
    TPlaceDef& p = *Demo().GetPlace(1);
    p.HeadNr = 0;
    p.DispHeadNr = 0;
    p.DispPosition = TVektor{100, 100, 0};
    p.Direction = Direction;
    p.SetTool(Tool);
    return p;
  }
};

void ExpectRect(const TFRect& R, double X1, double Y1, double X2, double Y2) {
  EXPECT_NEAR(double(R.Min.x), X1, 1e-9);
  EXPECT_NEAR(double(R.Min.y), Y1, 1e-9);
  EXPECT_NEAR(double(R.Max.x), X2, 1e-9);
  EXPECT_NEAR(double(R.Max.y), Y2, 1e-9);
}

struct EditorFixture : ConfigFixture {
  void SetUp() override {
    ConfigFixture::SetUp();
    SystemRec.ToolplaceRadius = 15;
  }
  std::unique_ptr<TEditCfg> Open() {
    auto e = std::make_unique<TEditCfg>();
    e->SetMachineDef(&Demo());
    e->SetViewSize(600, 400);
    e->SelectPage()->setCurrentIndex(0);
    return e;
  }
  // The pixel of a place's display position.
  static QPoint PixelOf(TEditCfg& E, const TPlaceDef& P) {
    TPoint s;
    EXPECT_TRUE(E.World().WorldToScreen(P.GetAbsDispPosition(), s));
    return QPoint(s.X, s.Y);
  }
  // A pixel of the paint box where no place lies.
  static QPoint EmptyPixel(TEditCfg& E) {
    for (int y = 0; y < 400; y += 7)
      for (int x = 0; x < 600; x += 7)
        if (!E.FindPlaceAt(x, y)) return QPoint(x, y);
    ADD_FAILURE() << "no empty pixel";
    return {};
  }
};

}  // namespace

TEST_F(ExtentFixture, ExtentsOfPlacesAndTools) {
  const Extended r0 = 15;
  ExpectRect(PlaceExtent(Place(0, nullptr), r0), 85, 85, 115, 115);
  TToolDef vertical;
  vertical.Diameter = 40;
  ExpectRect(PlaceExtent(Place(0, &vertical), r0), 80, 80, 120, 120);
  vertical.Diameter = 10;  // narrower than the radius: the radius holds
  ExpectRect(PlaceExtent(Place(0, &vertical), r0), 85, 85, 115, 115);
  TToolDef drill;
  drill.Diameter = 20;
  drill.SetLength(50);
  ExpectRect(PlaceExtent(Place(2, &drill), r0), 50, 85, 100, 115);
  ExpectRect(PlaceExtent(Place(-2, &drill), r0), 50, 85, 100, 115);
  TToolDef saw;
  saw.Tooltype = 2;
  saw.Diameter = 4;
  saw.SetLength(60);
  ExpectRect(PlaceExtent(Place(1, &saw), r0), 40, 100, 160, 115);
  // Drawn at its own size: the drill's half-width is 10, not 15.
  const auto corners = HorizontalToolCorners(Place(2, &drill), 0);
  Extended minY = 1e9, maxY = -1e9;
  for (const TVektor& c : corners) {
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  EXPECT_NEAR(double(minY), 90, 1e-9);
  EXPECT_NEAR(double(maxY), 110, 1e-9);
}

TEST_F(ExtentFixture, APlaceIsDrawnWithItsToolsOwnSizeAndItsNumber) {
  SystemRec.ToolplaceRadius = 15;
  TToolDef narrow;
  narrow.Diameter = 10;
  TDispPlace d(&Place(0, &narrow));
  d.CalcExtent();
  ExpectRect(d.Extent, 85, 85, 115, 115);
  TRealWorld world(false, true);
  TRecordingCanvas canvas(400, 400);
  world.SetCanvas(&canvas);
  world.SetScreenSize(400, 400);
  world.SetWorldLimits(TFRect{TVektor{0, 0, 0}, TVektor{200, 200, 0}});
  world.ZoomAll();
  d.Draw(world);
  ASSERT_EQ(canvas.Count("Ellipse"), 1);
  const TCanvasCall& e = canvas.Calls.back();
  const Integer width = e.Args[2] - e.Args[0] - 1;
  EXPECT_NEAR(width, 10 * double(world.Scale()), 2);
  EXPECT_EQ(e.Brush.Color, clRed);
  EXPECT_EQ(e.Pen.Color, clBlack);
  // Place numbers on: "T" and the number on yellow.
  SystemRec.DispPlaceNr = true;
  canvas.Clear();
  d.Draw(world);
  ASSERT_EQ(canvas.Count("TextOut"), 1);
  EXPECT_EQ(canvas.Calls.back().Text, "T" + IntToStr(d.Place->GetToolPlaceNr()));
  EXPECT_EQ(canvas.Calls.back().Brush.Color, clYellow);
  // Selected without tool: a white cross.
  d.SetTool(nullptr);
  d.Place->Selected = true;
  SystemRec.DispPlaceNr = false;
  canvas.Clear();
  d.Draw(world);
  EXPECT_EQ(canvas.Count("Ellipse"), 0);
  EXPECT_GE(canvas.Count("LineTo"), 2);
  world.SetCanvas(nullptr);
}

TEST_F(ConfigFixture, ConfigurationNamesGetTheExtensionAndTheFolder) {
  const std::string conf = IncludeTrailingPathDelimiter(ConfDir);
  EXPECT_EQ(ConfigFileName(""), "");
  EXPECT_EQ(ConfigFileName("Werk1"), conf + "Werk1.BSL");
  EXPECT_EQ(ConfigFileName("Werk1.cfg"), conf + "Werk1.cfg");
  EXPECT_EQ(ConfigFileName("/data/x/Werk1"), "/data/x/Werk1.BSL");
  NcCfgPath = "/cfg/place/";
  EXPECT_EQ(ConfigFileName("Werk1"), "/cfg/place/Werk1.BSL");
  EXPECT_EQ(ConfigFolder(), "/cfg/place/");
  NcCfgPath.clear();
}

TEST(PlaceList, EntriesAndPrintColumns) {
  EXPECT_EQ(PrintColumns({}).size(), 0u);
  const std::vector<std::string> odd = {"a", "b", "c", "d", "e"};
  const auto lines = PrintColumns(odd);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a" + std::string(39, ' ') + "d");
  EXPECT_EQ(lines[1], "b" + std::string(39, ' ') + "e");
  EXPECT_EQ(lines[2], "c" + std::string(39, ' '));
  EXPECT_EQ(PrintColumns({"a", "b"}).size(), 1u);
}

TEST_F(EditorFixture, OpensTheMachinesConfiguration) {
  auto e = Open();
  EXPECT_EQ(e->ConfigFile(), IncludeTrailingPathDelimiter(ConfDir) + "DEMO840D.BSL");
  const auto entries = e->ListEntries();
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& A, const auto& B) {
    return CompareText(A, B) < 0;
  }));
  const TPlaceDef& p = *Demo().GetPlace(1);
  EXPECT_EQ(PlaceListEntry(p).substr(0, 1), "T");
  EXPECT_NE(std::find(entries.begin(), entries.end(), PlaceListEntry(p)), entries.end());
  EXPECT_EQ(e->SelectPage()->count(), 3);
  EXPECT_GT(e->UsedToolButtons(), 0);
  EXPECT_EQ(e->GetToolButton(1), e->findChild<QToolButton*>("UserBtn1"));
  EXPECT_EQ(e->GetToolButton(10)->objectName().toStdString(), "UserBtn10");
  EXPECT_EQ(e->GetToolButton(11), nullptr);
  EXPECT_FALSE(e->Modified());
}

// A machine without definition is edited on an empty definition of the
// editor's own: no message, nothing to show, and no file written for it.
TEST_F(EditorFixture, AMachineWithoutDefinitionGetsAnEmptyOne) {
  const auto Before = std::distance(std::filesystem::directory_iterator(conf_),
                                    std::filesystem::directory_iterator());
  {
    TEditCfg e;
    e.SetMachineDef(nullptr);
    e.SetViewSize(600, 400);
    TMaschDef* Def = e.MachineDef();
    ASSERT_NE(Def, nullptr);
    EXPECT_EQ(Def->PlaceCount(), 0);
    EXPECT_EQ(Def->EdgeCount(), 0);
    EXPECT_EQ(Def->MaxHeadIndex(), 0);
    EXPECT_TRUE(e.ListEntries().empty());
    EXPECT_EQ(e.SelectPage()->count(), 0);
    EXPECT_EQ(e.UsedToolButtons(), 0);
    EXPECT_EQ(e.ConfigFile(), "");
    Def->Reload();
    Def->Save();
    EXPECT_EQ(Def->MaxHeadIndex(), 0);
  }
  EXPECT_TRUE(ui_->Messages.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(conf_),
                          std::filesystem::directory_iterator()),
            Before);
}

TEST_F(EditorFixture, DropOnEmptySpaceRemovesTheToolUnlessCtrlIsHeld) {
  auto e = Open();
  TPlaceDef* src = Demo().GetPlace(1);
  TToolDef* tool = src->Tool;
  ASSERT_NE(tool, nullptr);
  const QPoint empty = EmptyPixel(*e);
  {
    auto d = e->DragFromPlace(src);
    ASSERT_TRUE(e->DragOverPaintBox(*d, empty.x(), empty.y()));
    EXPECT_TRUE(d->RemoveFlag);
    e->DropOnPaintBox(*d, empty.x(), empty.y(), true);
    EXPECT_EQ(src->Tool, tool);
    EXPECT_FALSE(e->Modified());
  }
  auto d = e->DragFromPlace(src);
  e->DropOnPaintBox(*d, empty.x(), empty.y(), false);
  EXPECT_EQ(src->Tool, nullptr);
  EXPECT_TRUE(e->Modified());
  e->SetModified(false);
}

TEST_F(EditorFixture, PlacesRefuseATakenPlaceAndAToolTheyDoNotAccept) {
  auto e = Open();
  TPlaceDef* a = Demo().GetPlace(1);
  TPlaceDef* b = Demo().GetPlace(2);
  auto d = e->DragFromPlace(a);
  const QPoint pb = PixelOf(*e, *b);
  ASSERT_EQ(e->FindPlaceAt(pb.x(), pb.y())->Place, b);
  EXPECT_FALSE(e->DragOverPaintBox(*d, pb.x(), pb.y()));  // b holds a tool
  // Empty b: it takes the tool when it accepts its type and turn.
  e->SetPlaceTool(e->DisplayOf(b), nullptr);
  b->ValTools.assign(b->ValTools.size(), true);
  b->TurnLeft = b->TurnRight = true;
  EXPECT_TRUE(e->DragOverPaintBox(*d, pb.x(), pb.y()));
  EXPECT_FALSE(d->RemoveFlag);
  b->ValTools.assign(b->ValTools.size(), false);
  EXPECT_FALSE(e->DragOverPaintBox(*d, pb.x(), pb.y()));
  b->ValTools.assign(b->ValTools.size(), true);
  b->TurnLeft = !d->Tool->TurnLeft;
  b->TurnRight = !d->Tool->TurnRight;
  EXPECT_FALSE(e->DragOverPaintBox(*d, pb.x(), pb.y()));
  // The drop moves the tool from a to b.
  b->TurnLeft = b->TurnRight = true;
  e->DropOnPaintBox(*d, pb.x(), pb.y(), false);
  EXPECT_EQ(a->Tool, nullptr);
  EXPECT_EQ(b->Tool, d->Tool);
  EXPECT_EQ(e->SelectedPlace(), b);
  e->SetModified(false);
}

// A double-click on a place opens its tool and sets the guard against the
// next drop. The paint box ignores a drop while the guard is set; the place
// list takes it.
TEST_F(EditorFixture, AfterADoubleClickThePaintBoxIgnoresADropAndTheListTakesIt) {
  auto e = Open();
  TPlaceDef* a = Demo().GetPlace(1);
  TPlaceDef* b = Demo().GetPlace(2);
  TToolDef* tool = a->Tool;
  ASSERT_NE(tool, nullptr);
  e->SetPlaceTool(e->DisplayOf(b), nullptr);
  b->ValTools.assign(b->ValTools.size(), true);
  b->TurnLeft = b->TurnRight = true;
  e->FillPlaceList();
  e->SetModified(false);

  bool dialog = false;
  WhenModal([&](QWidget* W) {
    dialog = true;
    static_cast<QDialog*>(W)->reject();
  });
  const QPoint pa = PixelOf(*e, *a);
  auto* box = e->findChild<QWidget*>("PaintBox1");
  ASSERT_NE(box, nullptr);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, pa, box->mapToGlobal(pa), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &dbl);
  ASSERT_TRUE(dialog);

  auto d = e->DragFromPlace(a);
  const QPoint empty = EmptyPixel(*e);
  e->DropOnPaintBox(*d, empty.x(), empty.y(), false);
  EXPECT_EQ(a->Tool, tool);
  EXPECT_FALSE(e->Modified());

  const auto found = e->LstConfig()->findItems(QString::fromStdString(PlaceListEntry(*b)),
                                               Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  ASSERT_TRUE(e->DragOverList(*d, e->LstConfig()->row(found[0])));
  e->DropOnList(*d, e->LstConfig()->row(found[0]), false);
  EXPECT_EQ(a->Tool, nullptr);
  EXPECT_EQ(b->Tool, tool);
  EXPECT_EQ(e->SelectedPlace(), b);
  EXPECT_TRUE(e->Modified());
  e->SetModified(false);
}

TEST_F(EditorFixture, TheFreeBarTakesACopyOnlyWhileButtonsAreFree) {
  const Integer before = Demo().Tools().Count();
  {
    auto e = Open();
    const Integer used = e->UsedToolButtons();
    auto d = e->DragFromPlace(Demo().GetPlace(1));
    ASSERT_TRUE(e->DragOverBar(*d));
    e->DropOnBar(*d);
    EXPECT_EQ(e->UsedToolButtons(), used + 1);
    EXPECT_EQ(Demo().Tools().Count(), before + 1);
  }
  // Written to the tool file and read back.
  TToolList again("DEMO840D");
  EXPECT_EQ(again.Count(), before + 1);
  // With every button in use the bar refuses, and a click makes no tool.
  def_.reset();
  Ini->WriteInteger("System", "MaxToolBtn", 1);
  auto e = Open();
  EXPECT_EQ(e->UsedToolButtons(), 1);
  auto d = e->DragFromPlace(Demo().GetPlace(1));
  EXPECT_FALSE(e->DragOverBar(*d));
  e->NewToolOnBar();
  EXPECT_EQ(Demo().Tools().Count(), before + 1);
}

TEST_F(EditorFixture, PagesAndTheToolClipboardWriteTheToolFile) {
  const Integer pages = Demo().Tools().PageCount();
  const Integer tools = Demo().Tools().Count();
  {
    auto e = Open();
    e->CommitPageName(-1, "Neu");
    e->CommitPageName(0, "Bohren");
    e->CommitPageName(1, "");  // an empty name changes nothing
    EXPECT_EQ(e->SelectPage()->count(), pages + 1);
    EXPECT_EQ(e->SelectPage()->tabText(0).toStdString(), "Bohren");
    // Copy a tool of the first page onto the new, empty page.
    QToolButton* first = e->GetToolButton(1);
    ASSERT_NE(first->property("Tag").toInt(), 0);
    e->ToolButtonCopy(first);
    ASSERT_NE(e->ClipboardTool(), nullptr);
    e->SelectPage()->setCurrentIndex(pages);
    EXPECT_EQ(e->UsedToolButtons(), 0);
    e->ToolButtonPaste();
    EXPECT_EQ(e->UsedToolButtons(), 1);
    EXPECT_NE(e->ClipboardTool(), nullptr);
    // Delete takes it off the page and out of the list again.
    e->ToolButtonDelete(e->GetToolButton(1));
    EXPECT_EQ(e->UsedToolButtons(), 0);
    e->ToolButtonPaste();
  }
  TToolList again("DEMO840D");
  EXPECT_EQ(again.PageCount(), pages + 1);
  EXPECT_EQ(again.GetPage(0)->Caption, "Bohren");
  EXPECT_EQ(again.GetPage(pages)->Caption, "Neu");
  EXPECT_EQ(again.GetPage(pages)->Items.size(), 1u);
  EXPECT_EQ(again.Count(), tools + 1);
}

TEST_F(EditorFixture, ASavedConfigurationReadsBackWithTheSameMounting) {
  auto e = Open();
  TPlaceDef* a = Demo().GetPlace(1);
  e->SetPlaceTool(e->DisplayOf(a), nullptr);
  ASSERT_TRUE(e->SaveConfig("Werk2"));
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(e->ConfigFile(), IncludeTrailingPathDelimiter(ConfDir) + "Werk2.BSL");
  EXPECT_TRUE(fs::exists(conf_ / "Werk2.BSL"));
  EXPECT_EQ(e->RecentMenu()->actions().size(), 1);
  TMaschDef other("DEMO840D", "DEMO840D");
  other.LoadPlaces(e->ConfigFile());
  for (Integer n = 1; n <= Demo().PlaceCount(); ++n) {
    const TToolDef* t1 = Demo().GetPlace(n)->Tool;
    const TToolDef* t2 = other.GetPlace(n)->Tool;
    EXPECT_EQ(t1 ? t1->Number : -1, t2 ? t2->Number : -1) << n;
  }
  // Loading the demo configuration again mounts its tool.
  e->LoadConfig("DEMO840D");
  EXPECT_NE(a->Tool, nullptr);
}

TEST_F(EditorFixture, SaveQuestionAnswers) {
  auto e = Open();
  e->SetModified(true);
  ui_->Answers = {mrCancel};
  EXPECT_FALSE(e->QuerySave());
  ui_->Answers = {mrNo};
  EXPECT_TRUE(e->QuerySave());
  EXPECT_TRUE(e->Modified());
  // Yes for a configuration without a name: the save dialog asks; its
  // Cancel counts as Cancel.
  e->ClearConfig();
  e->SetModified(true);
  ui_->Answers = {mrYes};
  EXPECT_FALSE(e->QuerySave());
  EXPECT_EQ(ui_->FileDialogs, 1);
  ui_->Answers = {mrYes};
  ui_->Files = {"Werk3"};
  EXPECT_TRUE(e->QuerySave());
  EXPECT_TRUE(fs::exists(conf_ / "Werk3.BSL"));
  EXPECT_FALSE(e->Modified());
}

TEST_F(EditorFixture, DeleteInTheListFreesTheSelectedPlace) {
  auto e = Open();
  TPlaceDef* a = Demo().GetPlace(3);
  e->SetSelectedPlace(a);
  EXPECT_TRUE(a->Selected);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(e->LstConfig(), &del);
  EXPECT_EQ(a->Tool, nullptr);
  EXPECT_TRUE(e->Modified());
  e->SetModified(false);
}

TEST_F(EditorFixture, PositionLabelAndHint) {
  auto e = Open();
  TPlaceDef* a = Demo().GetPlace(1);
  const QPoint p = PixelOf(*e, *a);
  e->PaintBoxMouseMove(p);
  EXPECT_EQ(e->HoverHint(), "T" + IntToStr(a->GetToolPlaceNr()) + " " + a->Tool->Hint);
  const TVektor w = e->World().ScreenToWorld(TPoint{p.x(), p.y()});
  EXPECT_EQ(e->LbPosition()->text().toStdString(),
            FormatFloat("###0.000", w.x * Demo().AxisX) + " : " +
                FormatFloat("###0.000", w.y * Demo().AxisY));
}

// The printed configuration is whole on a landscape page: every place
// has its symbol at its position, the cup, the drills and the horizontal
// units at the drawing's far side included.
TEST_F(EditorFixture, ThePrintedConfigurationIsWholeOnALandscapePage) {
  auto e = Open();
  const fs::path Pdf = root_ / "cfg.pdf";
  for (const auto Paper : {QPageSize::A4, QPageSize::A3}) {
    SCOPED_TRACE(QPageSize::name(Paper).toStdString());
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(Pdf.string()));
    Printer.setPageSize(QPageSize(Paper));
    Printer.setPageOrientation(QPageLayout::Landscape);
    e->PrintTo(Printer);
    const QImage Page = PdfPageImage(Pdf, 1, 72, "config " + QPageSize::name(Paper).toStdString());
    ASSERT_FALSE(Page.isNull());
    const TPrintedWorld World(Printer, e->PrintedSheet(), 72);
    int Places = 0;
    for (Integer N = 1; N <= Demo().PlaceCount(); ++N) {
      const TPlaceDef* P = Demo().GetPlace(N);
      if (!P || !P->IsEnabled()) continue;
      ++Places;
      EXPECT_TRUE(DarkWithin(Page, World.OnPage(P->GetAbsDispPosition()), 3, PrintedDark)) << "place " << N;
    }
    EXPECT_GT(Places, 5);
  }
}

TEST_F(EditorFixture, PrintListsThePlacesInTwoColumns) {
  int status = 0;
  RunAndRead("pdftotext -v 2>&1", status);
  if (status != 0) GTEST_SKIP() << "pdftotext is not installed";
  Demo().GetPlace(12)->Enabled = false;  // eleven entries
  auto e = Open();
  const auto entries = e->ListEntries();
  ASSERT_EQ(entries.size(), 11u);
  const fs::path pdf = root_ / "cfg.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    e->PrintTo(printer);
  }
  const std::string text = RunAndRead("pdftotext -layout '" + pdf.string() + "' -", status);
  if (getenv("KL_SHOW_PDF")) std::cout << text;
  ASSERT_EQ(status, 0);
  EXPECT_NE(text.find(e->ConfigFile()), std::string::npos) << text;
  // pdftotext places the words by their positions: blanks are compared as
  // single blanks.
  auto squeeze = [](const std::string& S) {
    std::string r;
    for (char c : Trim(S))
      if (c != ' ' || r.empty() || r.back() != ' ') r += c;
    return r;
  };
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!squeeze(l).empty()) lines.push_back(squeeze(l));
  std::size_t first = 0;
  while (first < lines.size() && lines[first].rfind(squeeze(entries[0]), 0) != 0) ++first;
  ASSERT_LE(first + 6, lines.size()) << text;
  // Six lines: five with two entries, the last with the left one only.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(lines[first + i], squeeze(entries[i]) + " " + squeeze(entries[i + 6]));
  EXPECT_EQ(lines[first + 5], squeeze(entries[5]));
}

// ---------------------------------------------------------------------------
// The machine-edit hook

namespace {

const char* const Settings =
    "[System]\r\nMaxToolBtn=10\r\n"
    "[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"
    "[MACHINES]\r\nCOUNT=1\r\nM1=DEMO840D\r\n"
    "[DEMO840D]\r\nPOSTPROCESSOR=99\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
    "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n";

struct HookFixture : ConfigFixture {
  HookFixture() { SettingsText = Settings; }
  void SetUp() override {
    ConfigFixture::SetUp();
    SystemRec.AktMasch = "DEMO840D";
    InitMaschine();
    TTestWriter::Register();
    InstallDummyMachineLink();
    InitConfigEditor();
    handle_ = AddMachineChangeHandler([this](TMachine* M) { told_.push_back(M); });
    SelectMachine("DEMO840D");
    machine_ = CurrentMachine();
    told_.clear();
  }
  void TearDown() override {
    RemoveMachineChangeHandler(handle_);
    MachineEditHook = nullptr;
    ReleaseMachineLink();
    DoneMaschine();
    ConfigFixture::TearDown();
  }
  TMachineChangeHandle handle_ = 0;
  std::vector<TMachine*> told_;
  TMachine* machine_ = nullptr;
};

}  // namespace

TEST_F(HookFixture, RefusesWhileATableIsActive) {
  ASSERT_NE(machine_, nullptr);
  ASSERT_NE(machine_->Definition(), nullptr);
  MachineLink->SetTableActive(1, 1);
  bool opened = false;
  WhenModal([&](QWidget* W) {
    opened = true;
    static_cast<QDialog*>(W)->reject();
  });
  CallMachineCallback(machine_);
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  ASSERT_EQ(ui_->Messages.size(), 1u);
  EXPECT_EQ(ui_->Messages[0], TextLookup("program_active"));
  EXPECT_TRUE(told_.empty());
}

TEST_F(HookFixture, OkMakesTheConfigurationTheMachinesAndTellsTheListeners) {
  ASSERT_NE(machine_, nullptr);
  WhenModal([](QWidget* W) {
    auto* e = dynamic_cast<TEditCfg*>(W);
    ASSERT_NE(e, nullptr);
    e->LoadConfig("DEMO840D");
    ASSERT_TRUE(e->SaveConfig("Werk4"));
    e->accept();
  });
  CallMachineCallback(machine_);
  EXPECT_EQ(SystemRec.AktConfig, "Werk4");
  EXPECT_EQ(machine_->Definition()->PlaceFileName(),
            IncludeTrailingPathDelimiter(ConfDir) + "Werk4.BSL");
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0], machine_);
  // Cancel keeps the configuration, and the listeners are told all the same.
  WhenModal([](QWidget* W) { static_cast<QDialog*>(W)->reject(); });
  CallMachineCallback(machine_);
  EXPECT_EQ(SystemRec.AktConfig, "Werk4");
  EXPECT_EQ(told_.size(), 2u);
}

// A machine whose tools are not written yet: no tool list and no tool-place
// file. It is selected with no tool and no page, and the editor equips it;
// OK writes both files and the machine keeps the mounting.
TEST_F(HookFixture, AMachineWithoutToolFilesIsSelectedAndEquipped) {
  SelectMachine("");
  fs::remove(conf_ / "DEMO840D.WKZ");
  fs::remove(conf_ / "DEMO840D.BSL");
  ASSERT_NO_THROW(SelectMachine("DEMO840D"));
  machine_ = CurrentMachine();
  ASSERT_NE(machine_, nullptr);
  TMaschDef* def = machine_->Definition();
  ASSERT_NE(def, nullptr);
  ASSERT_GT(def->PlaceCount(), 0);
  EXPECT_EQ(def->Tools().Count(), 0);
  EXPECT_EQ(def->Tools().PageCount(), 0);
  for (Integer n = 1; n <= def->PlaceCount(); ++n) EXPECT_EQ(def->GetPlace(n)->Tool, nullptr) << n;
  told_.clear();
  bool equipped = false;
  WhenModal([&](QWidget* W) {
    auto* e = dynamic_cast<TEditCfg*>(W);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->SelectPage()->count(), 0);
    e->CommitPageName(-1, "Bohrer");
    ASSERT_EQ(e->SelectPage()->count(), 1);
    e->SelectPage()->setCurrentIndex(0);
    WhenModal([](QWidget* T) { static_cast<QDialog*>(T)->accept(); });  // the tool dialog
    e->NewToolOnBar();
    ASSERT_EQ(e->UsedToolButtons(), 1);
    TToolDef* tool = e->MachineDef()->Tools().FindTool(1);
    ASSERT_NE(tool, nullptr);
    e->SetPlaceTool(e->DisplayOf(e->MachineDef()->GetPlace(1)), tool);
    ASSERT_TRUE(e->SaveConfig("DEMO840D"));
    equipped = true;
    e->accept();
  });
  CallMachineCallback(machine_);
  ASSERT_TRUE(equipped);
  EXPECT_TRUE(ui_->Messages.empty());
  EXPECT_EQ(told_.size(), 1u);
  ASSERT_NE(def->GetPlace(1)->Tool, nullptr);
  EXPECT_EQ(def->GetPlace(1)->Tool->Number, 1);
  // Both files are written and read back as the editor left the machine.
  EXPECT_TRUE(fs::exists(conf_ / "DEMO840D.WKZ"));
  EXPECT_TRUE(fs::exists(conf_ / "DEMO840D.BSL"));
  TMaschDef again("DEMO840D", "DEMO840D");
  again.LoadPlaces("DEMO840D");
  EXPECT_EQ(again.Tools().PageCount(), 1);
  ASSERT_NE(again.GetPlace(1)->Tool, nullptr);
  EXPECT_EQ(again.GetPlace(1)->Tool->Number, 1);
}

// ---------------------------------------------------------------------------
// "Neu" and the close of the editor

namespace {

// A click of the left button on W, delivered to its window.
void ClickIn(QWidget* Window, QWidget* W) {
  ASSERT_NE(W, nullptr);
  QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    W->mapTo(Window, W->rect().center()));
}

// A value of the settings file as it stands on disk.
std::string SettingOnDisk(const fs::path& File, const std::string& Section, const std::string& Key) {
  std::istringstream In(ReadBytes(File));
  bool Inside = false;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line[0] == '[') Inside = Line == "[" + Section + "]";
    else if (Inside && Line.rfind(Key + "=", 0) == 0) return Line.substr(Key.size() + 1);
  }
  return "(none)";
}

// The tool number on each place of the machine, -1 for none.
std::vector<Integer> Mounting(TMachine* M) {
  std::vector<Integer> R;
  TMaschDef* Def = M->Definition();
  for (Integer N = 1; N <= Def->PlaceCount(); ++N)
    R.push_back(Def->GetPlace(N)->Tool ? Def->GetPlace(N)->Tool->Number : -1);
  return R;
}

struct TNewCase {
  const char* Name;
  Integer Answer;       // to the save question of "Beenden"
  const char* SavedAs;  // the save dialog's choice; nullptr: its Cancel
  bool StaysOpen;       // after that "Beenden"
  const char* Config;   // [DEMO840D] CONFIG= afterwards
};

void PrintTo(const TNewCase& C, std::ostream* Os) { *Os << C.Name; }

struct NewConfigClose : HookFixture, ::testing::WithParamInterface<TNewCase> {};

}  // namespace

// "Neu", then "Beenden", answered each way. The new configuration becomes
// the machine's only once it is saved; until then the settings keep the
// machine's configuration and the machine its mounting, both as on disk.
// When the editor stays open, a second "Beenden" closes it with "Nein".
TEST_P(NewConfigClose, ANewConfigurationIsTheMachinesOnlyOnceSaved) {
  const TNewCase& C = GetParam();
  ASSERT_NE(machine_, nullptr);
  const std::string Bsl = ReadBytes(conf_ / "DEMO840D.BSL");
  const std::vector<Integer> Before = Mounting(machine_);
  ASSERT_NE(std::count(Before.begin(), Before.end(), -1), std::ptrdiff_t(Before.size()));
  const std::string AktConfig = SystemRec.AktConfig;
  ASSERT_EQ(SettingOnDisk(root_ / "KELMORA.INI", "DEMO840D", "CONFIG"), "DEMO840D.BSL");
  if (C.SavedAs) ui_->Files = {C.SavedAs};
  bool Ran = false, StayedOpen = false;
  TModalRescue Rescue;
  WhenModal([&](QWidget* W) {
    auto* E = dynamic_cast<TEditCfg*>(W);
    ASSERT_NE(E, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(E));
    ClickIn(E, E->findChild<QToolButton*>("BtnNew"));
    EXPECT_TRUE(ui_->Messages.empty());  // nothing to save yet
    EXPECT_EQ(E->ConfigFile(), "");
    ui_->Answers = {C.Answer};
    ClickIn(E, E->findChild<QToolButton*>("BtnExit"));
    ASSERT_EQ(ui_->Messages.size(), 1u);
    EXPECT_EQ(ui_->Messages[0], TextLookup("config_not_saved") + "\n" + TextLookup("want_to_save"));
    StayedOpen = E->isVisible();
    if (StayedOpen) {
      EXPECT_EQ(E->ConfigFile(), "");
      ui_->Answers = {mrNo};
      ClickIn(E, E->findChild<QToolButton*>("BtnExit"));
      EXPECT_FALSE(E->isVisible());
    }
    Ran = true;
  });
  CallMachineCallback(machine_);
  ASSERT_TRUE(Ran);
  EXPECT_EQ(StayedOpen, C.StaysOpen);
  EXPECT_EQ(SettingOnDisk(root_ / "KELMORA.INI", "DEMO840D", "CONFIG"), C.Config);
  EXPECT_EQ(ReadBytes(conf_ / "DEMO840D.BSL"), Bsl);
  EXPECT_EQ(told_.size(), 1u);
  if (C.SavedAs) {
    // Saved: the empty configuration is the machine's, in memory and on disk.
    EXPECT_EQ(SystemRec.AktConfig, C.SavedAs);
    EXPECT_EQ(Mounting(machine_), std::vector<Integer>(Before.size(), -1));
    TMaschDef Saved("DEMO840D", "DEMO840D");
    Saved.LoadPlaces(std::string(C.SavedAs));
    for (Integer N = 1; N <= Saved.PlaceCount(); ++N) EXPECT_EQ(Saved.GetPlace(N)->Tool, nullptr) << N;
  } else {
    EXPECT_EQ(SystemRec.AktConfig, AktConfig);
    EXPECT_EQ(Mounting(machine_), Before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NewConfigClose,
    ::testing::Values(TNewCase{"Ja", mrYes, "Werk5", false, "Werk5.BSL"},
                      TNewCase{"JaSaveDialogCancelled", mrYes, nullptr, true, "DEMO840D.BSL"},
                      TNewCase{"Nein", mrNo, nullptr, false, "DEMO840D.BSL"},
                      TNewCase{"Abbrechen", mrCancel, nullptr, true, "DEMO840D.BSL"}),
    [](const ::testing::TestParamInfo<TNewCase>& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------
// The number fields of the editor's dialogs

namespace {

enum class TDialog { Tool, Place, Global };

struct TNumCase {
  TDialog Dialog;
  const char* Field;
  const char* Text;     // typed over the field's value
  const char* Caption;  // the field as the message names it; nullptr: taken
};

// Every file of the installation, by name.
std::map<std::string, std::string> Files(const fs::path& Root) {
  std::map<std::string, std::string> R;
  for (const auto& E : fs::recursive_directory_iterator(Root))
    if (E.is_regular_file()) R[E.path().string()] = ReadBytes(E.path());
  return R;
}

// Types Text over the field of the modal dialog W as a user does (its page's
// tab, a click into the field, select all, the keys) and clicks OK.
void TypeAndOk(QWidget* W, const char* Name, const std::string& Text) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  auto* F = W->findChild<TFormelField*>(Name);
  ASSERT_NE(F, nullptr) << Name;
  if (auto* Tabs = W->findChild<QTabWidget*>()) {
    for (int I = 0; I < Tabs->count(); ++I)
      if (Tabs->widget(I)->isAncestorOf(F) && I != Tabs->currentIndex()) {
        QTabBar* Bar = Tabs->tabBar();
        QTest::mouseClick(W->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Bar->mapTo(W, Bar->tabRect(I).center()));
      }
  }
  ASSERT_TRUE(F->isVisible()) << Name;
  ClickIn(W, F);
  ASSERT_TRUE(F->hasFocus()) << Name;
  QTest::keyClick(W->windowHandle(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(W->windowHandle(), Qt::Key_Backspace);
  for (char Key : Text) QTest::keyClick(W->windowHandle(), Key);
  ASSERT_EQ(F->Text(), Text);
  ClickIn(W, W->findChild<QPushButton*>("BtnOk"));
}

}  // namespace

// A text that gives no number in a number field of the tool, place or
// global-parameter dialog: OK shows a message that names the field and
// keeps the dialog open, and nothing is written. An empty field is 0, as
// the patterns show 0 as nothing.
TEST_F(EditorFixture, TheDialogsNumberFieldsTakeOnlyNumbers) {
  SystemRec.PlaceEdit = true;
  const TNumCase Cases[] = {
      {TDialog::Tool, "FldDiameter", "abc", "Durchmesser (D)"},
      {TDialog::Tool, "FldEdges", "zwei", "Schneiden"},
      {TDialog::Tool, "FldSpeed", "1.2.3", "Drehzahl"},
      {TDialog::Place, "FldAggregate", "x1", "agregate-nr"},
      {TDialog::Place, "FldPositionX", "12abc", "position: X"},
      {TDialog::Global, "FldMaxPX", "abc", "range max X"},
      {TDialog::Global, "FldRefEdge", "eins", "Referenzanschlag"},
      {TDialog::Global, "PosY", "y", "1: position Y"},
      {TDialog::Tool, "FldUseLength", "", nullptr},
  };
  auto E = Open();
  E->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(E.get()));
  // The place that holds the tool "Duebelbohrer 8 mm rechts", as the list shows it.
  QListWidgetItem* Item = nullptr;
  for (int I = 0; I < E->LstConfig()->count(); ++I)
    if (E->LstConfig()->item(I)->text().endsWith("Duebelbohrer 8 mm rechts")) Item = E->LstConfig()->item(I);
  ASSERT_NE(Item, nullptr);
  TPlaceDef* Place = static_cast<TPlaceDef*>(Item->data(Qt::UserRole).value<void*>());
  ASSERT_NE(Place->Tool, nullptr);
  const QPoint OnItem = E->LstConfig()->viewport()->mapTo(
      E.get(), E->LstConfig()->visualItemRect(Item).center());
  // Place-parameter mode, switched by a double click on the position label.
  auto Mode = [&](bool On) {
    if (E->PlaceParameterMode() == On) return;
    QTest::mouseDClick(E->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       E->LbPosition()->mapTo(E.get(), E->LbPosition()->rect().center()));
    ASSERT_EQ(E->PlaceParameterMode(), On);
  };
  for (const TNumCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Field) + " = \"" + C.Text + "\"");
    Mode(C.Dialog != TDialog::Tool);
    ui_->Messages.clear();
    Demo().Save();
    const auto Before = Files(root_);
    bool Ran = false;
    TModalRescue Rescue;
    WhenModal([&](QWidget* W) {
      TypeAndOk(W, C.Field, C.Text);
      Ran = true;
      if (!C.Caption) return;  // taken: the dialog closed
      EXPECT_TRUE(W->isVisible());
      ASSERT_EQ(ui_->Messages.size(), 1u);
      EXPECT_EQ(ui_->Messages[0].rfind(std::string(C.Caption) + ": '" + C.Text + "'", 0), 0u)
          << ui_->Messages[0];
      EXPECT_TRUE(W->findChild<TFormelField*>(C.Field)->hasFocus());
      // Nothing reached the place, the tool or a file while the dialog stays open.
      Demo().Save();
      EXPECT_EQ(Files(root_), Before);
      ClickIn(W, W->findChild<QPushButton*>("BtnCancel"));
    });
    if (C.Dialog == TDialog::Global)
      ClickIn(E.get(), E->BtnGlobalParams());
    else
      QTest::mouseDClick(E->windowHandle(), Qt::LeftButton, Qt::NoModifier, OnItem);
    ASSERT_TRUE(Ran);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Demo().Save();
    if (C.Caption) {
      EXPECT_EQ(Files(root_), Before);
    } else {
      EXPECT_TRUE(ui_->Messages.empty());
      EXPECT_EQ(double(Place->Tool->UseLength), 0);
      EXPECT_NE(Files(root_), Before);  // the tool is written at OK
    }
  }
}

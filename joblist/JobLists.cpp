#include "joblist/JobLists.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/KelmDocs.h"
#include "editor/GlobalStore.h"
#include "editor/MsgDlg.h"
#include "editor/RecentFiles.h"
#include "editor/WinRegistry.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "geometry/Realwrld.h"
#include "items/Typeitem.h"
#include "joblist/DConsoleModule.h"
#include "joblist/JobListParts.h"
#include "joblist/JobTableBox.h"
#include "joblist/JobTableView.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

TJobListForm* GJobListForm = nullptr;

// True when the editor window edits Doc.
bool EditedInEditor(const TKelmDoc* Doc) {
  return Doc && JobListHooks().EditedJobDocument && JobListHooks().EditedJobDocument() == Doc;
}

const char* const JobListFilter = "Kelmora Jobliste (*.klj)|*.klj";

// Tells the rows model while the grid has an in-place editor open.
class TJobGridDelegate : public QStyledItemDelegate {
public:
  TJobGridDelegate(TJobListRows& Rows, QObject* Parent) : QStyledItemDelegate(Parent), FRows(Rows) {}
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override {
    FRows.Editing = true;
    return QStyledItemDelegate::createEditor(Parent, Option, Index);
  }
  void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override {
    FRows.Editing = false;
    QStyledItemDelegate::destroyEditor(Editor, Index);
  }

private:
  TJobListRows& FRows;
};

}  // namespace

TJobListHooks& JobListHooks() {
  static TJobListHooks Hooks;
  return Hooks;
}

TJobListForm* JobListForm() { return GJobListForm; }

TJobListForm::TJobListForm(QWidget* Parent, TTimerPool::TClockFunc Clock)
    : TJobBaseForm(Parent, std::move(Clock)), FRows(std::make_unique<TJobListRows>()) {
  setObjectName("JobListForm");
  setWindowTitle(ToQ("Kelmora 32 Jobliste"));
  resize(800, 600);

  // Table view above the grid panel, the file browser at the right behind
  // its splitter; the table view takes what the others leave.
  auto* client = new QSplitter(Qt::Horizontal, PnlMain());
  client->setObjectName("Splitter2");
  client->setChildrenCollapsible(false);
  FSplitter = new QSplitter(Qt::Vertical, client);
  FSplitter->setObjectName("Splitter1");
  FSplitter->setChildrenCollapsible(false);
  FParts = std::make_unique<TJobListParts>(*this);
  FPbMain = FParts->TableBox = new TJobTableBox(Table(), FSplitter);
  FPbMain->setMinimumHeight(63);
  FPnlPlaceUse = new QFrame(FSplitter);
  FPnlPlaceUse->setObjectName("PnlPlaceUse");
  FPnlPlaceUse->setMinimumHeight(TJobListRows::MinPlaceUseHeight);
  auto* gridLayout = new QVBoxLayout(FPnlPlaceUse);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  FGrid = new QTableWidget(0, TJobListRows::ColCount, FPnlPlaceUse);
  FGrid->setObjectName("Grid");
  SetNoTranslate(FGrid);
  FGrid->verticalHeader()->setVisible(false);
  FGrid->verticalHeader()->setDefaultSectionSize(19);
  FGrid->horizontalHeader()->setDefaultSectionSize(30);
  // Where the window is too narrow for every column, the grid scrolls
  // rather than cut the last ones off.
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                         QAbstractItemView::SelectedClicked);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setItemDelegate(new TJobGridDelegate(*FRows, FGrid));
  FGrid->installEventFilter(this);
  FPnlPlaceUse->installEventFilter(this);
  FGrid->viewport()->installEventFilter(this);
  FGrid->horizontalScrollBar()->installEventFilter(this);
  gridLayout->addWidget(FGrid);
  FPnlPlaceUse->hide();
  FSplitter->setStretchFactor(0, 1);
  FSplitter->installEventFilter(this);
  FPnlFileSelect = new QFrame(client);
  FPnlFileSelect->setObjectName("PnlFileSelect");
  FPnlFileSelect->setMinimumWidth(147);
  client->setStretchFactor(0, 1);
  client->setStretchFactor(1, 0);
  SetClientWidget(client);

  BuildJobListMenus();
  BindGrid();
  CreateJobParts();
  MultLang1().SetInheritedForms({"JobBaseForm", "SoftKeyForm"});
}

TJobListForm::~TJobListForm() {
  if (FMachineHandle) RemoveMachineChangeHandler(FMachineHandle);
  FMachineHandle = 0;
  if (FCreated) {
    StoreState();
    if (TConsoleModule* M = ConsoleModule(); M && M->DocumentList() == FRows.get())
      M->SetDocumentList(nullptr);
    if (BarcodeModul) {
      BarcodeModul->SetOwner(nullptr);
      BarcodeModul->SetListener(nullptr);
    }
    Laser().EndLaserMode();
    try {
      FRows->SaveTempJobList();
    } catch (const Exception& E) {
      LogException(E.what());
    }
    for (Integer T = 1; T <= 2; ++T)
      if (TableActive(T)) SetTableActiveState(T, false);
  }
  if (GJobListForm == this) GJobListForm = nullptr;
  if (Windows().JobListForm == this) Windows().JobListForm = nullptr;
  FMRU.reset();
  // The grid goes with the widgets; the rows must no longer reach it.
  FRows->OnRowChanged = nullptr;
  FRows->OnRowCountChanged = nullptr;
  FRows->OnRepaint = nullptr;
  FRows->OnLaserUpdate = nullptr;
  FRows->OnShowMessage = nullptr;
  FRows->OnMachineSetup = nullptr;
  FRows->OnGenerationNotify = nullptr;
  FRows->OnDocumentFolder = nullptr;
  FParts.reset();
  // The grid's delegate reaches the rows; the grid goes first.
  FPnlPlaceUse->removeEventFilter(this);
  FSplitter->removeEventFilter(this);
  FGrid->horizontalScrollBar()->removeEventFilter(this);
  delete FGrid;
  FGrid = nullptr;
  FRows.reset();
}

// ------------------------------------------------------------ creation

void TJobListForm::BuildJobListMenus() {
  QMenuBar* bar = MainMenu1();
  FMenuDatei = bar->findChild<QMenu*>("Datei1");
  QAction* exit = FMenuDatei ? FMenuDatei->findChild<QAction*>("MExit") : nullptr;
  auto fileAction = [this, exit](const char* Text, const char* Name, auto Slot) {
    auto* a = new QAction(ToQ(Text), FMenuDatei);
    a->setObjectName(Name);
    FMenuDatei->insertAction(exit, a);
    connect(a, &QAction::triggered, this, Slot);
    return a;
  };
  fileAction("Neu", "MNew", [this] { NewJobList(); });
  fileAction("\xD6""ffnen...", "MOpen", [this] { OpenJobListDialog(); });
  fileAction("Speichern", "MSave", [this] { SaveJobListCommand(); });
  fileAction("Speichern als...", "MSaveAs", [this] { SaveJobListAsDialog(); });
  // The recent job lists stand before this separator.
  QAction* recentAnchor = FMenuDatei->insertSeparator(exit);
  TGlobalStore* store = Windows().GlobalStore;
  FMRU = std::make_unique<TRecentFiles>(*FMenuDatei, recentAnchor, store ? &store->StateStore() : nullptr,
                                        "TJobListForm.MainMenuMRU");
  FMRU->OnClick = [this](const std::string& Name) { OpenRecentJobList(Name); };
  fileAction("Datensicherung...", "MBackup", [] {
    if (TGlobalStore* S = Windows().GlobalStore) S->HookBackup();
  });
  fileAction("Datenr\xFC""cksicherung...", "MRestore", [] {
    if (TGlobalStore* S = Windows().GlobalStore) S->HookRestore();
  });
  FMenuDatei->insertSeparator(exit);

  if (QMenu* edit = bar->findChild<QMenu*>("Bearbeiten1")) edit->menuAction()->setVisible(false);

  QMenu* view = MenuAnsicht();
  auto viewCheck = [this, view](const char* Text, const char* Name) {
    QAction* a = view->addAction(ToQ(Text));
    a->setObjectName(Name);
    a->setCheckable(true);
    return a;
  };
  FMShowPlaceUse = viewCheck("Platzbelegung", "MShowPlaceUse");
  FMShowFileSelect = viewCheck("Dateiauswahl", "MShowFileSelect");
  FMWerkzeugkopf = viewCheck("Werkzeugkopf", "MWerkzeugkopf");
  FMRaster = viewCheck("Raster", "MRaster");
  connect(FMShowPlaceUse, &QAction::triggered, this, [this](bool On) { ShowPlaceUse(On); });
  connect(FMShowFileSelect, &QAction::triggered, this, [this](bool On) { ShowFileSelect(On); });
  connect(FMRaster, &QAction::triggered, this, [this](bool On) { SetRaster(On); });
  view->addSeparator();
  FMGrafikEditor = view->addAction(ToQ("Grafik-Editor"));
  FMGrafikEditor->setObjectName("MGrafikEditor");
  connect(FMGrafikEditor, &QAction::triggered, this, [] {
    ShowEditorWindow();
  });

  if (QMenu* option = bar->findChild<QMenu*>("Option1")) {
    FMAutoGenerate = option->addAction(ToQ("Programme erzeugen"));
    FMAutoGenerate->setObjectName("MAutoGenerate");
    FMAutoGenerate->setCheckable(true);
    connect(FMAutoGenerate, &QAction::triggered, this, [this](bool On) { SetAutoGenerate(On); });
    FMLangEditor = option->addAction(ToQ("Sprach-Editor"));
    FMLangEditor->setObjectName("MLangEditor");
    connect(FMLangEditor, &QAction::triggered, this, [this] {
      if (!SystemRec.LangEdit) return;
      MultLang1().EditTexts(this);
      MultLang1().Refresh();
    });
  }
  if (QMenu* akt = bar->findChild<QMenu*>("AktConfig1")) {
    FMAktConfig = akt->addAction(ToQ("AktConfig"));
    FMAktConfig->setObjectName("MAktConfig");
    SetNoTranslate(FMAktConfig);  // the configuration's name
    SetNoTranslate(akt);
    connect(FMAktConfig, &QAction::triggered, this, [] { CallMachineCallback(CurrentMachine()); });
  }
  FMenuExtras = bar->findChild<QMenu*>("Extras1");
  if (QMenu* help = bar->findChild<QMenu*>("Hilfe1")) {
    QAction* topics = help->addAction(ToQ("Hilfethemen"));
    topics->setObjectName("MHelpTopics");
    connect(topics, &QAction::triggered, this, [] {
      if (JobListHooks().ShowHelp) JobListHooks().ShowHelp(11);
    });
    QAction* info = help->addAction(ToQ("Info..."));
    info->setObjectName("MInfo");
    connect(info, &QAction::triggered, this, [] {
      if (JobListHooks().ShowAbout) JobListHooks().ShowAbout();
    });
  }
}

void TJobListForm::SetupSoftKeys() {
  struct TKey {
    Integer N;
    const char* Caption;
    Integer Group;
  };
  for (const TKey& K : {TKey{1, "Editor", 0}, TKey{4, "Teile", 4}, TKey{5, "Belegung", 5},
                        TKey{6, "Zusatzinfo", 6}, TKey{8, "Einrichten", 0}}) {
    TSoftKeyState* S = GetSoftKey(0, K.N);
    S->Caption = K.Caption;
    S->GroupIndex = K.Group;
    S->OwnGroupIndex = K.Group;
    S->AllowAllUp = true;
  }
  Changed();
}

void TJobListForm::ConnectSoftKeys() {
  // The panel's own click handling (down state of the toggle keys) runs
  // first; these follow it.
  connect(SoftKeyButton(0, 1), &QToolButton::clicked, this, [] { ShowEditorWindow(); });
  connect(SoftKeyButton(0, 4), &QToolButton::clicked, this,
          [this] { ShowFileSelect(GetSoftKey(0, 4)->Down); });
  connect(SoftKeyButton(0, 5), &QToolButton::clicked, this,
          [this] { ShowPlaceUse(GetSoftKey(0, 5)->Down); });
  connect(SoftKeyButton(0, 6), &QToolButton::clicked, this,
          [this] { ShowAdditionalInfo(GetSoftKey(0, 6)->Down); });
  connect(SoftKeyButton(0, 7), &QToolButton::pressed, this, [this] { SendLinkCommand(100, 0, 7, 1); });
  connect(SoftKeyButton(0, 8), &QToolButton::clicked, this, [] { CallMachineCallback(CurrentMachine()); });
}

void TJobListForm::BindGrid() {
  TJobListRows& R = *FRows;
  R.OnRowChanged = [this](Integer Row) {
    if (Row == 0) {
      QStringList labels;
      for (Integer C = 0; C < TJobListRows::ColCount; ++C) labels << ToQ(FRows->Cell(C, 0));
      FGrid->setHorizontalHeaderLabels(labels);
      SyncColumnWidths();
    } else {
      SyncGridRow(Row);
    }
  };
  R.OnRowCountChanged = [this] { SyncGridRows(); };
  R.OnRepaint = [this] { RepaintTableView(); };
  R.OnShowMessage = [this](const std::string& Text) { ShowMessage(Text); };
  R.OnBindDocument = [this](TKelmDoc* Doc) { BindDocumentToView(Doc); };
  R.OnMachineSetup = [this] {
    FitTableView();
    // The configuration's file name, quoted, as the file system spells it.
    if (FMAktConfig) FMAktConfig->setText(NameToQ(FRows->AktConfigCaption()));
  };
  R.OnRowEditable = [this](Integer Row) { return RowEditable(Row); };
  // A document the editor still edits goes back to the job list before the
  // rows free it.
  R.OnFreeDocument = [](TKelmDoc* Doc) {
    if (EditedInEditor(Doc) && JobListHooks().EndJobDocumentEdit) JobListHooks().EndJobDocumentEdit();
  };
  R.OnGetTableActive = [this](Integer Table) { return TableActive(Table); };
  R.OnSetTableActive = [this](Integer Table, bool Value) { SetTableActiveState(Table, Value); };
  R.OnAddRecentFile = [this](const std::string& Name) { FMRU->Add(Name); };
  R.OnDocumentFolder = [this] {
    return FParts && FParts->FileBrowser ? FParts->FileBrowser->Folder() : std::string();
  };
  connect(FGrid, &QTableWidget::cellChanged, this, [this](int GridRow, int Col) { GridCellChanged(GridRow, Col); });
  connect(FGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int GridRow, int Col) { GridDoubleClick(GridRow, Col); });
}

void TJobListForm::FormCreate() {
  FRows->SetRowCount(0);
  FRows->SetTempJobName(TJobListRows::ReadTempJobName());
  FRows->SetGridHeaders();
  FRows->ReadColWidths();
  SyncColumnWidths();
  FRows->SetupMachine(false);
  FMachineHandle = AddMachineChangeHandler([this](TMachine* M) { MachineChanged(M); });
  TJobBaseForm::FormCreate();
  SetupSoftKeys();
  ConnectSoftKeys();
  SetShowMessages(false);
  ShowActualValues(false);
  MShowActualValues()->setVisible(false);
  MShowAdditionalInfo()->setVisible(false);
  MShowMessages()->setVisible(false);
  MShowSoftKeysBottom()->setVisible(false);
  MShowSoftkeysRight()->setVisible(false);
  SetShowSoftKeysRight(false);
  FMWerkzeugkopf->setVisible(false);
  FMGrafikEditor->setVisible(false);
  FMRaster->setVisible(FRows->RasterAvailable());
  if (FMLangEditor) FMLangEditor->setVisible(SystemRec.LangEdit);
  JobPartsCreate();
  ShowFileSelect(true);
  ShowPlaceUse(true);
  GJobListForm = this;
  Windows().JobListForm = this;
  if (BarcodeModul) BarcodeModul->SetListener(FRows.get());
  if (TConsoleModule* M = ConsoleModule()) {
    M->SetDocumentList(FRows.get());
    M->SetPlacementMode(TConsoleModule::pmPerTable);
  }
  FCreated = true;
  // The rows of the last run come back once the rows of this machine stand.
  try {
    FRows->LoadTempJobList();
  } catch (const Exception& E) {
    LogException(E.what());
  }
  StartOutputFlush();
  RebuildExtrasMenu();
  MultLang1().OnTranslated = [this] { RebuildExtrasMenu(); };
  RestoreState();
}

void TJobListForm::RebuildExtrasMenu() {
  if (TGlobalStore* S = Windows().GlobalStore; S && FMenuExtras) S->BuildExtrasMenu(*FMenuExtras);
}

void TJobListForm::StoreState() {
  TGlobalStore* S = Windows().GlobalStore;
  if (!S) return;
  // Position and state; the size is the form's own.
  TMemIniFile& Ini = S->StateStore();
  StoreWindowPlace(Ini, "TJobListForm", *this, false);
  Ini.WriteInteger("TJobListForm", "State", isMaximized() ? 2 : isMinimized() ? 1 : 0);
}

void TJobListForm::RestoreState() {
  TGlobalStore* S = Windows().GlobalStore;
  if (!S) return;
  TMemIniFile& Ini = S->StateStore();
  if (!RestoreWindowPlace(Ini, "TJobListForm", *this, false)) return;
  const Integer State = Ini.ReadInteger("TJobListForm", "State", 0);
  if (State == 2) setWindowState(Qt::WindowMaximized);
  else if (State == 1) setWindowState(Qt::WindowMinimized);
}

// ------------------------------------------------------------ rows

void TJobListForm::SetupMachine(bool SaveTemp) {
  FRows->SetupMachine(SaveTemp);
  FMRaster->setVisible(FRows->RasterAvailable());
}

void TJobListForm::MachineChanged(TMachine* Machine) {
  if (Machine != CurrentMachine()) return;
  // Shown here as the application's handler would: the other machine-change
  // handlers must still hear of the change.
  try {
    SetupMachine(true);
  } catch (const Exception& E) {
    ShowMessage(E.what());
  }
}

bool TJobListForm::RowEditable(Integer Row) {
  const bool Exists = Row >= 1 && Row <= GetRowCount();
  TAnschlag* Stop = Exists ? GetRowStop(Row) : nullptr;
  const Integer Table = Stop ? Stop->Edge.Group : 0;
  if ((Table == 1 || Table == 2) && TableActive(Table)) return false;
  // The editor window holds the document until it hands it back.
  if (Exists && EditedInEditor(GetRowDocument(Row))) return false;
  return !GetSingleProgramBit();
}

void TJobListForm::SyncGridRows() {
  FSyncing = true;
  FGrid->setRowCount(FRows->GetRowCount());
  FSyncing = false;
  for (Integer R = 1; R <= FRows->GetRowCount(); ++R) SyncGridRow(R);
  SyncColumnWidths();
  FitPlaceUseHeight();
}

void TJobListForm::SyncGridRow(Integer Row) {
  if (Row < 1 || Row > FGrid->rowCount()) return;
  FSyncing = true;
  for (Integer C = 0; C < TJobListRows::ColCount; ++C) {
    QTableWidgetItem* It = FGrid->item(Row - 1, C);
    if (!It) {
      It = new QTableWidgetItem;
      if (C == 0) It->setFlags(It->flags() & ~Qt::ItemIsEditable);
      FGrid->setItem(Row - 1, C, It);
    }
    // The name column shows the file's name as the file system spells it.
    const QString T = C == TJobListRows::colName ? NameToQ(FRows->Cell(C, Row)) : ToQ(FRows->Cell(C, Row));
    if (It->text() != T) It->setText(T);
  }
  FSyncing = false;
  // A stop's name shows whole in the fixed column.
  if (HeadingWidth(0) > FGrid->columnWidth(0)) SyncColumnWidths();
}

Integer TJobListForm::HeadingWidth(Integer Col) const {
  const QHeaderView* Header = FGrid->horizontalHeader();
  const Integer Margin = Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
  Integer W = 0;
  if (QTableWidgetItem* H = FGrid->horizontalHeaderItem(Col); H && !H->text().isEmpty())
    W = Header->fontMetrics().horizontalAdvance(H->text()) + 2 * Margin + 2;
  // The fixed column heads the rows with the stop names; a cell's text
  // keeps the item margins and the grid line.
  if (Col == 0) {
    const Integer CellMargin = 2 * (FGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FGrid) + 1);
    for (int R = 0; R < FGrid->rowCount(); ++R)
      if (QTableWidgetItem* It = FGrid->item(R, 0))
        W = std::max(W, FGrid->fontMetrics().horizontalAdvance(It->text()) + CellMargin + 3);
  }
  return W;
}

void TJobListForm::FitPlaceUse() {
  // The table view takes all the height the grid panel leaves.
  const int Grid = FPnlPlaceUse->isHidden() ? 0 : FPnlPlaceUse->maximumHeight();
  FSplitter->setSizes({std::max(0, FSplitter->height() - FSplitter->handleWidth() - Grid), Grid});
}

void TJobListForm::FitPlaceUseHeight() {
  // Qt's heading and rows are as high as the style and font make them;
  // the scroll bar that a narrow window needs takes room of its own.
  const QHeaderView* Header = FGrid->horizontalHeader();
  int H = 2 * FGrid->frameWidth();
  if (!Header->isHidden()) H += std::max(Header->minimumHeight(), Header->sizeHint().height());
  const int Shown = std::min(FGrid->rowCount(), int(TJobListRows::MaxShownRows));
  for (int R = 0; R < Shown; ++R) H += FGrid->rowHeight(R);
  const QScrollBar* Bar = FGrid->horizontalScrollBar();
  if (Bar->isVisibleTo(FGrid)) H += Bar->sizeHint().height();
  H = std::max(H, int(TJobListRows::MinPlaceUseHeight));
  if (FPnlPlaceUse->minimumHeight() != H || FPnlPlaceUse->maximumHeight() != H)
    FPnlPlaceUse->setFixedHeight(H);
  FitPlaceUse();
}

void TJobListForm::SyncColumnWidths() {
  // The configured widths are those of the smallest font; no column is
  // narrower than its heading, so that "DX [mm]" shows whole at any font,
  // nor than the least width the heading bar gives a column at this font:
  // the widths the rows hold are those shown, and the info column takes
  // exactly the room that is left.
  const Integer Least = FGrid->horizontalHeader()->minimumSectionSize();
  for (Integer C = 0; C < TJobListRows::ColCount; ++C) {
    const Integer W = std::max({FRows->ColWidths()[static_cast<std::size_t>(C)], HeadingWidth(C), Least});
    FRows->SetColWidth(C, W);
    FGrid->setColumnWidth(C, W);
  }
  FitInfoColumn();
}

void TJobListForm::GridCellChanged(int GridRow, int Col) {
  if (FSyncing) return;
  QTableWidgetItem* It = FGrid->item(GridRow, Col);
  if (!It) return;
  // A name typed in the name column leads to its file whatever its letters.
  ApplyCellEdit(Col, GridRow + 1, Col == TJobListRows::colName ? FromQPath(It->text()) : FromQ(It->text()));
  SyncGridRow(GridRow + 1);
}

void TJobListForm::GridDoubleClick(int GridRow, int Col) {
  const Integer Row = GridRow + 1;
  if (Row < 1 || !RowEditable(Row)) return;
  if (Col == TJobListRows::colMirrorX) {
    FRows->SetRowMirrorX(Row, !FRows->GetRowMirrorX(Row));
  } else if (Col == TJobListRows::colMirrorY) {
    FRows->SetRowMirrorY(Row, !FRows->GetRowMirrorY(Row));
  } else if (Col > 0) {
    FGrid->editItem(FGrid->item(GridRow, Col));
  }
}

bool TJobListForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The grid's viewport is known by its parent and name: while the grid is
  // being destroyed it can still send events, and asking it for its
  // viewport then calls into a half-destroyed object.
  const bool gridViewport = FGrid && Watched->parent() == FGrid &&
                            Watched->objectName() == QLatin1String("qt_scrollarea_viewport");
  if ((Watched == FPnlPlaceUse || gridViewport) && Event->type() == QEvent::Resize)
    FitInfoColumn();
  if (Watched == FSplitter && Event->type() == QEvent::Resize)
    QMetaObject::invokeMethod(this, [this] { FitPlaceUse(); }, Qt::QueuedConnection);
  // The grid shows and hides its horizontal scroll bar (which lies in a
  // container of the grid's) while it is resized; the panel follows once
  // that is done.
  if (Event->type() == QEvent::Show || Event->type() == QEvent::Hide)
    if (auto* Bar = qobject_cast<QScrollBar*>(Watched);
        Bar && FGrid && Bar->parent() && Bar->parent()->parent() == FGrid && Bar->orientation() == Qt::Horizontal)
      QMetaObject::invokeMethod(this, [this] { if (FGrid) FitPlaceUseHeight(); }, Qt::QueuedConnection);
  if (Watched == FGrid && Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    const auto Mods = K->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (K->key() == Qt::Key_Delete && Mods == Qt::ControlModifier) {
      const Integer Row = FGrid->currentRow() + 1;
      if (Row > 0 && RowEditable(Row)) SetRowDocument(Row, nullptr);
      return true;
    }
  }
  return TJobBaseForm::eventFilter(Watched, Event);
}

void TJobListForm::FitInfoColumn() {
  if (!FGrid || !FRows) return;
  const Integer W = std::max(FRows->InfoColumnWidth(FGrid->viewport()->width(), FGrid->showGrid() ? 1 : 0),
                             HeadingWidth(TJobListRows::colInfo));
  FRows->SetColWidth(TJobListRows::colInfo, W);
  FGrid->setColumnWidth(TJobListRows::colInfo, W);
}

void TJobListForm::ShowMessage(const std::string& Text) { kl::ShowMessage(Text); }

// ------------------------------------------------------------ documents

void TJobListForm::BindDocumentToView(TKelmDoc* Doc) { Table().BindToTableView(*Doc); }

void TJobListForm::EditRowDocument(TKelmDoc* Doc) {
  if (!Doc) return;
  // The panel item, and the panel as the table picture marks a selected
  // document (every item on it): nothing shows selected in the editor.
  if (TItemPanel* P = Doc->ItemPanel()) P->SetSelected(false);
  TJobTableView::UnselectPanel(Doc);
  if (!JobListHooks().EditJobDocument) return;
  JobListHooks().EditJobDocument(Doc, [this](QWidget* Editor, TKelmDoc* D) { EditDocumentDone(Editor, D); });
}

void TJobListForm::EditDocumentDone(QWidget* /*Editor*/, TKelmDoc* Doc) {
  if (Doc) {
    if (FParts->FileBrowser) FParts->FileBrowser->Refresh();
    if (Table().HasPreviewDocument() && Doc == &Table().PreviewDocument()) {
      // The editor asked before it handed the file back: "Ja" has saved the
      // changes and "Nein" dropped them, and the file stays as it is. Only
      // changes nobody was asked about still go to the file.
      if (Doc->Modified()) Doc->SaveToFile(Doc->AktFile());
      // The preview shows the file as it now is, without changes dropped.
      if (FParts->FileBrowser) FParts->FileBrowser->ShowSelectedFile();
    } else if (Doc->Tag > 0 && Doc->Tag <= GetRowCount()) {
      RefreshRow(Doc->Tag);
    }
  }
  // The way back from the editor: a minimised job list comes back too.
  BringWindowForward(*this);
}

bool TJobListForm::MayChangePreview() {
  if (!Table().HasPreviewDocument() || !EditedInEditor(&Table().PreviewDocument())) return true;
  return JobListHooks().QueryEndJobDocumentEdit && JobListHooks().QueryEndJobDocumentEdit();
}

TKelmDoc& TJobListForm::PreviewDocument() { return Table().PreviewDocument(); }

TRealWorld& TJobListForm::TableView() { return Table().View(); }

void TJobListForm::FitTableView() {
  Table().SetMachine(CurrentMachine());
  Table().SetRasterAvailable(FRows->RasterAvailable());
  Table().SetTableRect(FRows->TableRect());
}

void TJobListForm::RepaintTableView() {
  if (FPbMain) FPbMain->update();
  // The projection follows everything the picture shows.
  if (FParts) Laser().UpdateLaserProjection();
}

void TJobListForm::SetAutoGenerate(bool Value) {
  if (FMAutoGenerate) FMAutoGenerate->setChecked(Value);
  FRows->SetAutoGenerate(Value);
}

void TJobListForm::SetRaster(bool Value) {
  FRaster = Value;
  FMRaster->setChecked(Value);
  Table().SetRasterOn(Value);
}

// ------------------------------------------------------------ panels

void TJobListForm::SetToggleKeyDown(Integer N, bool Value) {
  // The key stays a toggle key of its group; only its state follows.
  TSoftKeyState* Key = GetSoftKey(0, N);
  if (Key->Down == Value) return;
  Key->Down = Value;
  Changed();
}

void TJobListForm::ShowPlaceUse(bool Value) {
  FPnlPlaceUse->setVisible(Value);
  FitPlaceUse();
  FMShowPlaceUse->setChecked(Value);
  SetToggleKeyDown(5, Value);
}

void TJobListForm::ShowFileSelect(bool Value) {
  FPnlFileSelect->setVisible(Value);
  FMShowFileSelect->setChecked(Value);
  SetToggleKeyDown(4, Value);
}

void TJobListForm::ShowAdditionalInfo(bool Value) {
  TJobBaseForm::ShowAdditionalInfo(Value);
  SetToggleKeyDown(6, Value);
}

void TJobListForm::UnitsChanged() {
  TJobBaseForm::UnitsChanged();
  FRows->SetGridUnitHeaders();
  FRows->RefreshAllRows();
}


void TJobListForm::showEvent(QShowEvent* Event) {
  if (JobListHooks().HideSplash) JobListHooks().HideSplash();
  JobPartsShown();
  TJobBaseForm::showEvent(Event);
}

void TJobListForm::closeEvent(QCloseEvent* Event) {
  // Switching a table off sends the other table's job: a job that cannot be
  // written keeps the window.
  CloseWhen(*Event, [this] {
    if (!IsMainForm) {
      ShowEditorWindow();
    } else {
      for (Integer T = 1; T <= 2; ++T) SetTableActiveState(T, false);
    }
    return true;
  });
}

// ------------------------------------------------------------ job-list files

void TJobListForm::NewJobList() { FRows->NewJobList(); }

void TJobListForm::OpenJobList(const std::string& FileName) { FRows->OpenJobList(FileName); }

void TJobListForm::OpenJobListDialog() {
  TFileDialogParams P;
  P.Filter = JobListFilter;
  P.DefaultExt = "klj";
  P.FileName = FRows->JobListName;
  if (!UiServices().OpenFileDialog(P)) return;
  FRows->OpenJobList(P.FileName);
  FRows->JobListName = P.FileName;
}

void TJobListForm::OpenRecentJobList(const std::string& FileName) { FRows->OpenJobList(FileName); }

void TJobListForm::SaveJobListCommand() {
  if (FRows->JobListName.empty()) {
    SaveJobListAsDialog();
    return;
  }
  FRows->SaveJobList(FRows->JobListName);
}

void TJobListForm::SaveJobListAsDialog() {
  TFileDialogParams P;
  P.Filter = JobListFilter;
  P.DefaultExt = "klj";
  P.FileName = FRows->JobListName;
  if (!UiServices().SaveFileDialog(P)) return;
  FRows->JobListName = P.FileName;
  FRows->SaveJobList(P.FileName);
}

void TJobListForm::ShowEditorWindow() {
  if (JobListHooks().ShowEditor) JobListHooks().ShowEditor();
}

}  // namespace kl

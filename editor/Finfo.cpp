/*
 * Shows the program's about box and supplies its version text and memory load. The constructor
 * builds the widgets, translates them and sets the version once; showEvent then reads the memory
 * load and the optional logo, so these are current at each show. ShowAboutBox creates a new box
 * per call, which therefore picks up the present language and edition.
 */
#include "editor/Finfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <fstream>
#include <memory>
#include <sstream>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "platform/Paths.h"

namespace kl {

// Has to be set before a box is created, because the constructor copies the text into its label.
std::string EditionName;

std::string AboutVersionText() {
  std::string text = VersionText + "[52]";
  if (!EditionName.empty()) text += " " + EditionName;
  return text;
}

// Both figures have the same unit, so it cancels out: a total of 16000 with 4000 available gives
// 12000 * 100 / 16000 = 75, rounded down. If the file cannot be opened, the loop does not run and
// the result is -1.
Integer MemoryLoadPercent() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long long value = 0, total = -1, available = -1;
  std::string unit;
  while (in >> key >> value) {
    // Takes the rest of the line, the unit if there is one, so that the next read starts at a key.
    // Some lines have no unit.
    std::getline(in, unit);
    if (key == "MemTotal:") total = value;
    if (key == "MemAvailable:") available = value;
  }
  // The start values of -1 reveal a missing key, and the test of total also prevents a division by
  // zero.
  if (total <= 0 || available < 0 || available > total) return -1;
  return static_cast<Integer>((total - available) * 100 / total);
}

namespace {

QProgressBar* Meter(const char* Name, QWidget* Parent) {
  auto* m = new QProgressBar(Parent);
  m->setObjectName(Name);
  m->setRange(0, 100);
  // Qt replaces "%p" by the percentage; the second "%" is printed.
  m->setFormat("%p%");
  return m;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AboutBox");
  setWindowTitle(ToQ("Information"));
  auto* layout = new QVBoxLayout(this);
  // Keeps the box at its size hint, so it grows by itself when showEvent loads a logo.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Logo = new QLabel(this);
  Logo->setObjectName("Logo");
  layout->addWidget(Logo, 0, Qt::AlignHCenter);

  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName("ProgramIcon");
  // Without a window icon the style's computer icon stands in, so the label is not left blank.
  icon->setPixmap(QApplication::windowIcon().isNull()
                      ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32)
                      : QApplication::windowIcon().pixmap(32, 32));
  head->addWidget(icon);
  auto* texts = new QVBoxLayout;
  ProductName = new QLabel(ToQ("Kelmora 32"), this);
  ProductName->setObjectName("ProductName");
  QFont big = ProductName->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  ProductName->setFont(big);
  Version = new QLabel(this);
  Version->setObjectName("Version");
  SetNoTranslate(Version);
  Copyright = new QLabel(ToQ("CAM f\xFC" "r CNC-Plattenbearbeitung"), this);
  Copyright->setObjectName("Copyright");
  Comments = new QLabel(ToQ("Konstruktion, NC-Programme und Simulation"), this);
  Comments->setObjectName("Comments");
  for (QLabel* l : {ProductName, Version, Copyright, Comments}) texts->addWidget(l);
  head->addLayout(texts);
  layout->addLayout(head);

  auto* meters = new QGridLayout;
  MemoryMeter = Meter("MemoryMeter", this);
  GdiMeter = Meter("GdiMeter", this);
  UserMeter = Meter("UserMeter", this);
  // Each name serves as the caption and as the end of the label's object name, such as "LbGDI".
  // The order must match bars.
  const char* names[] = {"Memory", "GDI", "User"};
  QProgressBar* bars[] = {MemoryMeter, GdiMeter, UserMeter};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(ToQ(names[i]), this);
    label->setObjectName(QString("Lb") + names[i]);
    meters->addWidget(label, i, 0);
    meters->addWidget(bars[i], i, 1);
    // GDI and User resources were limits of the old 16-bit heaps only.
    const bool shown = i == 0 || !IsWinNT();
    label->setVisible(shown);
    bars[i]->setVisible(shown);
  }
  layout->addLayout(meters);

  OKButton = new QPushButton(ToQ("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);

  // FormCreate: translation, then the version label.
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
  Version->setText(ToQ(AboutVersionText()));
}

// Defined here because the header just declares TMultLang, and the unique_ptr needs the complete
// type to delete it.
TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* Event) {
  const Integer load = MemoryLoadPercent();
  // An unknown load of -1 is shown as 0, since it lies outside the meter's range.
  MemoryMeter->setValue(load < 0 ? 0 : load);
  if (Ini) {
    const std::string logo = Ini->ReadString("System", "BigLogo", "");
    if (!logo.empty()) {
      // A relative logo path counts from the program's folder. If the file is missing or cannot be
      // loaded, the label stays as it was.
      const std::string file = MakeAbsolutePath(logo, GetExeDir());
      QPixmap picture;
      if (FileExists(file) && picture.load(QString::fromStdString(ResolvePath(file))))
        Logo->setPixmap(picture);
    }
  }
  QDialog::showEvent(Event);
}

void ShowAboutBox(QWidget* Parent) {
  TAboutBox box(Parent);
  box.exec();
}

}  // namespace kl

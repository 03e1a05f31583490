// The about box: logo, product, version with the build number and the
// edition, and the memory meter.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include "platform/Types.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kl {

class TMultLang;

// The edition's name ("" in Kelmora); the edition's start-up sets it.
extern std::string EditionName;

// "Version x.y.z" (VersionText), "[52]" and, with an edition, a blank and
// its name.
std::string AboutVersionText();
// The share of the main memory in use, 0..100; -1 when unknown.
Integer MemoryLoadPercent();

class TAboutBox : public QDialog {
public:
  explicit TAboutBox(QWidget* Parent = nullptr);
  ~TAboutBox() override;

  QLabel* Logo = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QProgressBar* MemoryMeter = nullptr;
  QProgressBar* GdiMeter = nullptr;
  QProgressBar* UserMeter = nullptr;
  QPushButton* OKButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  std::unique_ptr<TMultLang> FMultLang;
};

// Creates the box, shows it modally and frees it.
void ShowAboutBox(QWidget* Parent = nullptr);

}  // namespace kl

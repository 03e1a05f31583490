/*
 * Gathers the reports of a DXF load in one list; the first to enter the empty list queues the
 * warning box on the event loop, where a QCoreApplication exists, and later ones only join.
 */
#include "editor/DxfReports.h"

#include <QCoreApplication>
#include <QTimer>
#include "document/NvDXFUtils.h"
#include "editor/MsgDlg.h"

namespace kl {

namespace {

std::vector<std::string>& Pending() {
  static std::vector<std::string> reports;
  return reports;
}

void Collect(const std::string& ItemClass, const std::string& Message) {
  const bool first = Pending().empty();
  Pending().push_back(ItemClass.empty() ? Message : ItemClass + ": " + Message);
  // The load runs on the main thread: the queued call comes after it.
  if (first && QCoreApplication::instance())
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ShowDxfReports(); });
}

}  // namespace

void InstallDxfReportBox() { nvdxf::DxfReportHook = Collect; }

void RemoveDxfReportBox() {
  nvdxf::DxfReportHook = nvdxf::LogDxfReport;
  Pending().clear();
}

const std::vector<std::string>& PendingDxfReports() { return Pending(); }

void ShowDxfReports() {
  if (Pending().empty()) return;
  std::string text;
  for (const std::string& r : Pending()) {
    if (!text.empty()) text += "\n";
    text += r;
  }
  // Emptied before the box opens: a report that comes in meanwhile finds an empty list and so
  // queues a box of its own.
  Pending().clear();
  MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

}  // namespace kl

// A printout as its reader sees it: the PDF file's pages rendered, and
// where a printed sheet's drawing puts a world point on such a page.
#pragma once
#include <QImage>
#include <QPoint>
#include <QPrinter>
#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>
#include "TestFiles.h"
#include "WidgetPicture.h"
#include "editor/PrintSheet.h"
#include "geometry/Realwrld.h"

namespace kl::test {

// Page Page (1 the first) of Pdf rendered at Dpi pixels an inch; a null
// image when it cannot be rendered. KL_TEST_PICTURES keeps it as Name.
inline QImage PdfPageImage(const std::filesystem::path& Pdf, int Page, int Dpi, const std::string& Name) {
  const std::filesystem::path Png = Pdf.parent_path() / (Pdf.stem().string() + "-page");
  int Status = 0;
  RunAndRead("pdftoppm -r " + std::to_string(Dpi) + " -f " + std::to_string(Page) + " -l " + std::to_string(Page) +
                 " -singlefile -png '" + Pdf.string() + "' '" + Png.string() + "'",
             Status);
  if (Status != 0) return QImage();
  QImage Image(QString::fromStdString(Png.string() + ".png"));
  std::filesystem::remove(Png.string() + ".png");
  Keep(Image, Name);
  return Image;
}

// What pdfinfo tells of a PDF file: its page count and the size of its
// first page in points (0 when it cannot be read).
struct TPdfInfo {
  int Pages = 0;
  double Width = 0, Height = 0;
};
inline TPdfInfo PdfInfo(const std::filesystem::path& Pdf) {
  int Status = 0;
  const QString Out = QString::fromStdString(RunAndRead("pdfinfo '" + Pdf.string() + "' 2>&1", Status));
  TPdfInfo Info;
  if (Status != 0) return Info;
  const auto Pages = QRegularExpression(R"(Pages:\s+(\d+))").match(Out);
  const auto Size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(Out);
  if (Pages.hasMatch()) Info.Pages = Pages.captured(1).toInt();
  if (Size.hasMatch()) {
    Info.Width = Size.captured(1).toDouble();
    Info.Height = Size.captured(2).toDouble();
  }
  return Info;
}

// A rendered page's grey below which a pixel is drawn: a hair line of the
// printer comes out light grey at a reader's resolution.
constexpr int PrintedDark = 160;

// Where the drawing of Sheet printed on Printer puts a world point, in the
// pixels of a page rendered at Dpi.
class TPrintedWorld {
public:
  TPrintedWorld(QPrinter& Printer, const TPrintSheet& Sheet, int Dpi)
      : FOrigin(Printer.pageLayout().paintRectPixels(Printer.resolution()).topLeft()),
        FScale(double(Dpi) / Printer.resolution()) {
    const TPrintLayoutResult L = PrintSheetLayout(Printer, Sheet);
    FWorld.SetDrawableRange(1e9L);
    FWorld.SetScreenRect(TRect{L.DrawX, L.DrawY, L.DrawX + L.DrawWidth, L.DrawY + L.DrawHeight});
    FWorld.SetWorldLimits(Sheet.Limits);
    FWorld.ZoomAll();
  }
  QPoint OnPage(const TVektor& P) const {
    TPoint S;
    FWorld.WorldToScreen(P, S);
    return QPoint(int((FOrigin.x() + S.X) * FScale + 0.5), int((FOrigin.y() + S.Y) * FScale + 0.5));
  }

  // The points along the closed outline Corners, Samples to each side,
  // that have no dark pixel within 2 pixels on Page: what the printout
  // left out of a line it should show.
  std::vector<TVektor> Missing(const QImage& Page, const std::vector<TVektor>& Corners, int Samples) const {
    std::vector<TVektor> Gone;
    for (std::size_t I = 0; I < Corners.size(); ++I) {
      const TVektor& A = Corners[I];
      const TVektor& B = Corners[(I + 1) % Corners.size()];
      for (int K = 0; K <= Samples; ++K) {
        const TVektor P{A.x + (B.x - A.x) * K / Samples, A.y + (B.y - A.y) * K / Samples, 0};
        if (!DarkWithin(Page, OnPage(P), 2, PrintedDark)) Gone.push_back(P);
      }
    }
    return Gone;
  }

private:
  TRealWorld FWorld{false, true};
  QPoint FOrigin;
  double FScale;
};

}  // namespace kl::test

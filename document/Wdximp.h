// Importer of the panel files (WDX) that the 3D design product Wendrik
// writes: a header and one section per panel with its size, drillings and
// milling contours. Every panel of the file is read; the user picks one.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/KL_Modules.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TCanvas;
class TItemPlatte;
class TRealWorld;

// A WDX file that cannot be read as panels (names the file).
class EWdxError : public Exception {
public:
  using Exception::Exception;
};

// The import settings, section [WDX] of the settings file.
struct TWdxSettings {
  Integer VertType1 = 1;
  Integer VertType2 = 2;
  Integer HoriType = 1;
  Integer Cycle1 = 1;
  Integer Cycle2 = 2;
  Integer MillType = 0;
  Extended MillDiameter = 0;
  Extended Eps = 0.001;
  // From the settings file; the defaults without one.
  void Load();
};

// One listed panel: its list line and the panel (owned).
struct TWdxPanel {
  std::string Line;
  std::unique_ptr<TItemPlatte> Panel;
};

// The text of a file read as header and panels.
class TWdxReader {
public:
  explicit TWdxReader(const TWdxSettings& Settings) : FSettings(Settings) {}
  ~TWdxReader();
  // Reads the whole file; the panels read before replace nothing until the
  // file is complete. Raises EWdxError for a file without panel section or
  // a contour side that names no axis, and EInOutError when it cannot be
  // read.
  void Read(const std::string& FileName);

  const std::string& Version() const { return FVersion; }
  const std::string& Drawing() const { return FDrawing; }
  Integer Count() const { return FCount; }
  const TStringList& Com() const { return FCom; }
  std::vector<TWdxPanel>& Panels() { return FPanels; }

private:
  void KeyLine(const std::string& Line);
  void HoleLine(const std::string& Value);
  void ContourLine(const std::string& Line);
  void EndPanel();

  TWdxSettings FSettings;
  std::string FFileName;
  Integer FLineNo = 0;
  Integer FSection = -1;
  std::unique_ptr<TItemPlatte> FPending;
  Integer FTopCount = 0;
  Integer FBottomCount = 0;
  std::string FVersion;
  std::string FDrawing;
  Integer FCount = 0;
  TStringList FCom;
  std::vector<TWdxPanel> FPanels;
};

// The value after Key ("XS=", case-sensitive, first occurrence): the run of
// "+-.0123456789" after it read with "."; 0 when it does not convert or
// lies beyond a Double's range.
Extended WdxNumber(const std::string& Value, const std::string& Key);
// The side of a direction text "X=.. Y=.. Z=..": 1 +X, 3 -X, 2 +Y, 4 -Y,
// 0 +Z, 5 -Z, 255 none.
Integer WdxDirection(const std::string& Value);

class TWDXImport : public IImporter {
public:
  // Chooses a line of the listed panels: its index, or -1 to cancel. The
  // editor's dialog answers here; tests script it.
  using TPicker = std::function<Integer(TWDXImport& Import, const std::vector<TWdxPanel>& Panels)>;

  TWDXImport();
  ~TWDXImport() override;

  // The whole import: every panel of the file, then the pick. The picked
  // panel belongs to the caller; none when cancelled. The program-wide
  // panel values and AllFacesView are kept, also on failure.
  std::unique_ptr<TPersistent> Import(std::string& FileName) override;

  // Without a picker the first panel is taken.
  TPicker Picker;

  // Shows P in the preview (none keeps the shown one).
  void ShowPanel(TItemPlatte* P);
  TItemPlatte* Shown() const { return FShown; }
  // "DX x DY x DZ" of the shown panel.
  const std::string& DispSize() const { return FDispSize; }
  TRealWorld& RealWorld() { return *FRealWorld; }
  // Draws the shown panel onto the canvas of that size.
  void Paint(TCanvas& Canvas, Integer Width, Integer Height);
  // What the last import read.
  const TWdxReader* Reader() const { return FReader.get(); }

private:
  std::unique_ptr<TRealWorld> FRealWorld;
  std::unique_ptr<TWdxReader> FReader;
  TItemPlatte* FShown = nullptr;
  std::string FDispSize;
};

// Start-up: the importer becomes the program-wide importer; shut-down
// clears it again.
extern std::shared_ptr<TWDXImport> WDXImport;
void InitWdximp();
void DoneWdximp();

}  // namespace kl

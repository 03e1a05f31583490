// The program's settings: the settings reader with its value shapes, the
// language texts, and the program-wide settings read at start-up and written
// back at shut-down.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/FastIni.h"
#include "geometry/Geobase.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TPointRef;

// ---------------------------------------------------------------------------
// Settings reader

// An integer set: member n is Bits[n].
using TIntSet = std::vector<bool>;

// The INI class of the settings, palette, language and configuration files.
class TMyIniFile : public TFastInifile {
public:
  using TFastInifile::TFastInifile;

  // The text of Key in [Strings], or Key itself.
  std::string GetString(const std::string& Key);

  // Copies the file on disk to FileName (date and attributes kept); on the
  // object's own file it only writes it. False when the copy fails.
  bool SaveAs(const std::string& FileName);

  // Members ascending, each followed by ";"; nil writes the empty text.
  void WriteSet(const std::string& Section, const std::string& Ident, const TIntSet* Bits);
  // Adds the members found in the value to Bits (set members stay set).
  void ReadSet(const std::string& Section, const std::string& Ident, TIntSet* Bits);
  // Elements in list order, each followed by ";".
  void WriteList(const std::string& Section, const std::string& Ident,
                 const std::vector<Integer>* List);
  // Appends the elements found in the value; List is not cleared.
  void ReadList(const std::string& Section, const std::string& Ident, std::vector<Integer>* List);

  void WritePoint(const std::string& Section, const std::string& Name, const TVektor& V);
  TVektor ReadPoint(const std::string& Section, const std::string& Name, const TVektor& Default);

  void LoadCfgList(const std::string& Section, TStringList& List, std::string& Config);
  void SaveCfgList(const std::string& Section, const std::string& Config, const TStringList& List);

  // Folder keys: read back absolute against BaseDir, written relative to it.
  std::string ReadPath(const std::string& Section, const std::string& Ident,
                       const std::string& Default, const std::string& BaseDir);
  void WritePath(const std::string& Section, const std::string& Ident, const std::string& Path,
                 const std::string& BaseDir);
};

// A string list in its own section: "Count", then "1" .. "Count". Reading
// refuses a count above 65536 (as LoadCfgList its "CfgCount") with an
// Exception naming the file, section and key; the list is left as it was.
void IniWriteStrings(TCustomIniFile& Ini, const std::string& Section, const TStringList& List);
void IniReadStrings(TCustomIniFile& Ini, const std::string& Section, TStringList& List);

// ---------------------------------------------------------------------------
// Language texts

// The current language's text file; replaced by every ChangeLanguage.
extern std::unique_ptr<TMyIniFile> LangTextFile;
// The application's help file, set with the language.
extern std::string ApplicationHelpFile;

// The current language's text of Key; Key itself when the text file lacks it
// (or before any language was chosen).
std::string TextLookup(const std::string& Key);
// Makes Language the program's language and opens its text file.
void ChangeLanguage(const std::string& Language);
// Name of edge Index (0..2) of the horizontal (Kind 0) or vertical (Kind 1)
// edges; any other Kind or Index leaves Name unchanged.
void EdgeNames(Integer Kind, Integer Index, std::string& Name);

// ---------------------------------------------------------------------------
// Settings records

struct TSystemRec {
  Integer Scaling = 80;
  Integer Fang = 5;  // capture radius in pixels
  std::string Language = "Deutsch";
  Boolean LangEdit = false;
  std::string LangFile;  // form translation file
  std::string User = "Kelmora";
  std::string WorkList;
  std::string FuncFile;
  std::string GlobFile;
  Integer LastFilter = 1;
  Integer DefPriority = 0;
  Integer AktPriority = 0;
  Integer IncPriority = 0;
  Boolean Transparent = false;
  Boolean ShowPriority = false;
  Boolean AutoShowNc = true;
  std::string LastKenn;
  std::string AktMasch;  // section name of the current machine
  std::string AktMAS;
  std::string AktTools;
  std::string AktConfig;
  Extended ToolplaceRadius = 15;
  Boolean FullScreen = false;
  Boolean PlaceEdit = false;
  Boolean DispPlaceNr = false;
  Integer MaxUndoCount = 100;
  Boolean PostOnEdItemChange = false;
  Boolean AutoCreatePRM = false;
  Boolean AutoCreateEMF = false;
};

// Windows colour references (0x00BBGGRR), kept as stored.
struct TColorRec {
  Integer BackGround = 12632256;
  Integer PanelFrame = 0;
  Integer PanelTop = 12632256;
  Integer PanelSide = 8421504;
  Integer MassLinie = 255;
  Integer MassZahl = 255;
  Integer FraesLinie = 8388608;
  Integer Gegenlauf = 8421376;
  Integer Startpunkt = 65535;
  Integer Nuten = 65535;
  Integer Vertikal = 0;
  Integer Horizontal = 32768;
  Integer Selected = 16777215;
  Integer Pocket = 16711680;
  Integer VertBottom = 255;
  Integer Origin = 8421504;
  Integer Errors = 16711935;
  Integer Disabled = 8421504;
  Integer Grid1 = 8421504;
  Integer Grid2 = 8388608;
};

// Panel defaults; lengths in mm.
struct TPanelRec {
  Double DX = 600, DY = 400, DZ = 19;
  SmallInt GutSeite = 0;
  Double OfsX = 0, OfsY = 0, OfsZ = 0;
  Double FinX = 0, FinY = 0, FinZ = 0;
  Extended DefOfsZ = 0;
  Boolean UseFinX = true, UseFinY = true, UseFinZ = true;
  Boolean UseStandardZOffset = true;
  Double Safe[6] = {10, 10, 10, 10, 10, 10};
  Double Maserung = 0;
  std::string Fields = "0";  // at most 8 characters
  SmallInt Side = 0;
  Integer DefEdge = 1;
};

// Older record forms of a lead-in or lead-out, a contour path's settings
// and a milling tool, as scripts see them.
struct TAttach0 {
  Integer Typ = 0;
  Double Distance = 0;
  Boolean Flying = false;
};
struct TKonturRecOld {
  Integer Nr = 0, Side = 0, Korrekt = 0, Option = 0, ZOverride = 0;
  Boolean Stop0 = false, Stop1 = false;
  Double DeltaDepth = 0;
  Integer DeltaCount = 0;
};
struct TMillRec0 {
  Double Diameter = 0;
  Integer Feed = 0, Tooltype = 0;
};

struct TMarginRec {
  Extended Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One entry of DxfColorMap as scripts see it.
struct TDxfColorMapping {
  Integer DxfNumber = 0;
  Integer WinColor = 0;
};

// The colour entries by index (the order of TColorRec) and their keys in
// [Colors].
constexpr int ColorCount = 20;
const char* ColorKey(int Index);
Integer& ColorEntry(TColorRec& Colors, int Index);
Integer ColorEntry(const TColorRec& Colors, int Index);

extern TSystemRec SystemRec;
extern TColorRec ColorRec;
extern TPanelRec PanelRec;
extern TMarginRec Margins[2];

// ---------------------------------------------------------------------------
// Program-wide settings ([System] unless noted)

extern Integer DebugMode;
extern Integer WaitMSec;
extern Integer WaitMSecEnd;
extern Boolean UseNcThreads;
extern Boolean ShowSplash;
extern Boolean HasVarek;
extern Boolean SwitchCorr;
extern Integer MaxOptBranch;

// Folders; relative folder keys are taken in BaseDir.
extern std::string BaseDir;
extern std::string LangDir;
extern std::string BackupDir;
extern std::string HelpDir;
extern std::string WkzBmpDir;
extern std::string PalBmpDir;
extern std::string PrgBmpDir;
extern std::string ConfDir;
extern std::string ConfDXFDir;
extern std::string LdfDir;
extern std::string WDXDir;
extern std::string GrpDir;
extern std::string DxfInDir;
extern std::string DxfOutDir;
extern std::string OutPath;
extern std::string TempDir;
extern std::string TempName;

extern Boolean SwapZ;
extern Boolean NewCAxisHandling;
extern Integer ExtCallThreshold;

// [DXF]
extern Integer FDxfType;
extern Extended FDxfFactor;
extern Extended FDxfMinHeight;
extern Boolean FSwitchCorrection;
extern Boolean FDxfUseBlocks;
extern Integer FColorPanel;
extern Integer FColorGroove;
extern Integer FColorVertical;
extern Integer FColorHorizontal;
extern Integer FColorStart;
extern Integer FColorMilling;
extern Integer FColorPocket;
extern Integer FColorRunfield;
// The lines of [DXFColorMap] ("number=colour name").
extern std::unique_ptr<TStringList> DxfColorMap;

// End point of the last posted item, the reference of the next construction.
extern std::unique_ptr<TPointRef> LastEndPoint;
// Default insertion point (50, 50, 0).
extern std::unique_ptr<TPointRef> cDefPointRef;

// The settings file and the user's palette file.
extern std::unique_ptr<TMyIniFile> Ini;
extern std::unique_ptr<TMyIniFile> UserIni;
// False when a redirected settings file says [FOREIGN] UPDATE=0.
extern Boolean UpdateIni;
// The machine choice that the settings keep ([NC-MODUL] MASCHINE) while no
// machine's name is published: the name read, then the section of each
// machine selected (empty after selecting no machine by an empty name). A
// selection that fails or gives no machine for a name leaves it, so one
// damaged machine file or mistyped section does not cost the installation
// its machine choice.
extern std::string StoredMachine;

// Program-wide values that the machine selection, the editor and scripts set;
// ReloadIni leaves them alone.
extern Boolean SwapX;  // the current machine's X axis runs negative
extern Boolean SwapY;  // the current machine's Y axis runs negative
extern Integer AktPosEdgeX;  // edge position codes of new items
extern Integer AktPosEdgeY;
extern Integer AktPosEdgeZ;
extern Boolean AllFacesView;  // draw every face, without the oblique view
extern std::string TraversenName;  // console configuration file of the current machine
extern std::string VersionText;  // "Version " and the program's version
extern Integer MaxUserBtn;  // number of user buttons of the editor ([System] MaxUserBtn)
extern Integer BlinkInterval;  // blinking of the table lights in ms ([System] BlinkInterval)
extern Integer MaxToolBtn;     // tool buttons of the tool bar ([System] MaxToolBtn)
extern TVektor DefPanelPos;  // panel position when a panel has none of its own

// ---------------------------------------------------------------------------
// Operations

// The program's file name (folder and name), from which the settings file and
// the form translation file take their names.
std::string ProgramFileName();

// Start-up of the settings: installs the panel-size hook, creates the point
// references, then ReloadIni.
void InitGlobals();
// (Re)opens the settings files and reads every setting.
void ReloadIni();
void GlobalLoadPanel();
// Writes [Panel] in one disk write.
void GlobalStorePanel();
Extended GetDefaultPanelSize(Integer Axis);
// Shut-down: writes back the settings the program changes (unless a
// redirected file forbids it) and frees the settings objects. A failed write
// goes to the exception log.
void SaveSettings();
// The two halves of SaveSettings, for a program whose windows still read the
// settings after the write-back: a second write-back writes again, a
// release without write-back loses the changes.
void WriteBackSettings();
void ReleaseSettings();

// Start-up of this subsystem, called by the program before any window
// exists: the object id map, the stored class names, then every setting. (The do-nothing optional
// modules are installed later in the program's sequence, after the worker
// thread.)
void InitGeometry();
// Shut-down of this subsystem, after every window is gone: the settings
// write-back.
void DoneGeometry();

}  // namespace kl

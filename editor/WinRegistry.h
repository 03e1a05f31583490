// The program's long-lived windows, so that the editor, the job list and
// the configuration editor reach each other without knowing each other's
// units: each window enters itself when it is created and leaves when it
// goes; the program's start-up enters the shared windows it creates.
#pragma once
#include <array>
#include <functional>
#include <string>

class QObject;
class QWidget;

namespace kl {

class TAktuell;
class TGlobalStore;
class TKelmoraForm;
class TKoordinatenBase;
class TShowPic;

struct TWindowRegistry {
  TGlobalStore* GlobalStore = nullptr;
  TKelmoraForm* KelmoraForm = nullptr;
  // The job-list window and the console module, once their units made them.
  QWidget* JobListForm = nullptr;
  QObject* ConsoleModule = nullptr;
  // The machine-configuration editor while it is open.
  QWidget* EditCfg = nullptr;
  // The coordinate windows by kind (absolute, relative, polar).
  std::array<TKoordinatenBase*, 3> Koordinaten{};
  TShowPic* ShowPic = nullptr;
};

// The one registry of the program.
TWindowRegistry& Windows();

// The editor window, none before it is created and after it is gone.
inline TKelmoraForm* KelmoraForm() { return Windows().KelmoraForm; }

}  // namespace kl

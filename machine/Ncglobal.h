// Settings of the NC module as a whole, read once from [NC-MODUL] of the
// program settings file before any machine exists, and the exception class
// of the NC objects.
#pragma once
#include <string>
#include "platform/Types.h"

namespace kl {

// Raised by the NC objects (for example an element that is neither a line
// nor an arc).
class ENcError : public Exception {
public:
  using Exception::Exception;
};

// Raised where a program would hold a number that its text cannot carry:
// one that is not finite, or too large to keep its decimals.
class ENcNumberError : public ENcError {
public:
  using ENcError::ENcError;
};

// Folders end in a backslash when they are not empty.
extern std::string NcFlaPath;  // FLA-PATH; kept, nothing depends on it
extern std::string NcCfgPath;  // CFG-PATH: folder of the tool-place files
extern std::string NcDefKenn;  // DEF-KENN
extern std::string NcDefFile;  // DEF-FILE
extern std::string NcDefExt;   // DEF-EXT
extern std::string NcGeoFile;  // GEOFILE
extern std::string NcParams;   // PARAMS
extern Boolean NcBeep;         // BEEP
// Tolerance of the NC geometry: equal points, equal diameters.
extern Extended Eps;

// Start-up of the NC module: reads [NC-MODUL] of the open settings file
// (the defaults when none is open). Called after the settings are read.
// A tolerance that is not a positive number raises EMachineFileError
// naming the file, the section and the key; Eps is then the default.
void InitNcModul();
// Shut-down: clears the folders and strings.
void DoneNcModul();

}  // namespace kl

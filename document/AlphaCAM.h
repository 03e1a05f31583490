// Reader of panel-headed machine-code files (KLW): AlphaCAM writes the
// finished program of a panel with a first line naming the panel's size.
#pragma once
#include <memory>
#include <string>

namespace kl {

class TItemPlatte;

class TAlphaCAM_Importer {
public:
  // A panel of the header's size whose only element is one raw machine-code
  // item holding every line of the file, the header included; none when
  // the first word of the first line is not ";#PANEL". Numbers are read
  // with "." whatever the locale. A size that is no number raises
  // EConvertError naming the file; an unreadable file its file error.
  std::unique_ptr<TItemPlatte> ImportFile(const std::string& FileName);
};

// The start-up instance; none outside InitAlphaCAM..DoneAlphaCAM.
extern std::unique_ptr<TAlphaCAM_Importer> AlphaCAM_Importer;
void InitAlphaCAM();
void DoneAlphaCAM();

}  // namespace kl

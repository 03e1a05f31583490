#include "document/AlphaCAM.h"

#include <vector>

#include "items/TypeBase.h"
#include "items/TypeDIN.h"
#include "items/Typeitem.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace kl {

std::unique_ptr<TAlphaCAM_Importer> AlphaCAM_Importer;

void InitAlphaCAM() { AlphaCAM_Importer = std::make_unique<TAlphaCAM_Importer>(); }
void DoneAlphaCAM() { AlphaCAM_Importer.reset(); }

std::unique_ptr<TItemPlatte> TAlphaCAM_Importer::ImportFile(const std::string& FileName) {
  TStringList Lines;
  Lines.LoadFromFile(ResolvePath(FileName));
  if (Lines.Count() == 0) return nullptr;
  const std::string Head = UpperCase(Trim(Lines[0]));
  std::vector<std::string> Words;
  std::size_t i = 0;
  while (i < Head.size() && Words.size() < 4) {
    // Blank-separated: a run of blanks gives empty words, as files of the
    // outside CAM product are read everywhere; an empty word is no number.
    const std::size_t j = Head.find(' ', i);
    Words.push_back(Head.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  if (Words.empty() || Words[0] != ";#PANEL") return nullptr;
  // The process-wide separator is left alone: the worker may be formatting
  // numbers at the same time.
  const TFormatSettings& Dot = InvariantFormat();
  Extended Size[3];
  for (int k = 0; k < 3; ++k) {
    const std::string Word = k + 1 < static_cast<int>(Words.size()) ? Words[k + 1] : std::string();
    try {
      if (Word.size() < 2) throw EConvertError("'" + Word + "' is not a valid floating point value");
      Size[k] = StrToFloat(Word.substr(1), Dot);
      // The panel keeps its size in Doubles.
      if (!FitsDouble(Size[k])) throw EConvertError("'" + Word.substr(1) + "' is beyond the range of a size");
    } catch (const EConvertError& E) {
      throw EConvertError("KLW file \"" + NameAsText(FileName) + "\": " + E.Message());
    }
  }
  auto Platte = NewItem<TItemPlatte>(nullptr);
  Platte->SetSize(Size[0], Size[1], Size[2]);
  auto Din = NewItem<TItemDIN>(Platte.get());
  Din->Lines().Assign(Lines);
  Platte->AddElement(std::move(Din));
  return Platte;
}

}  // namespace kl

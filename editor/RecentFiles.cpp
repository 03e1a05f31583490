/*
 * Keeps one list of names, newest first, and derives from it both the entries of a menu and a
 * section of the store. The constructor reads the section; after that each change is made in
 * FItems first, then Rebuild makes the menu entries anew and Save rewrites the section. A chosen
 * entry hands its name to OnClick and leaves the list as it is, so moving it to the front takes a
 * call of Add.
 */
#include "editor/RecentFiles.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "platform/IniFiles.h"

namespace kl {

TRecentFiles::TRecentFiles(QMenu& Menu, QAction* Anchor, TCustomIniFile* Store, std::string Section,
                           Integer MaxItems)
    : FMenu(Menu), FAnchor(Anchor), FStore(Store), FSection(std::move(Section)),
      FMaxItems(std::max<Integer>(1, MaxItems)) {
  if (FStore) {
    // A stored count above FMaxItems is cut to it, and a negative one reads nothing. Empty and
    // repeated names are skipped, so the list can end up shorter than the count.
    const Integer count = std::min(FStore->ReadInteger(FSection, "Count", 0), FMaxItems);
    for (Integer i = 1; i <= count; ++i) {
      const std::string name = FStore->ReadString(FSection, "Item" + std::to_string(i), "");
      if (!name.empty() && std::find(FItems.begin(), FItems.end(), name) == FItems.end())
        FItems.push_back(name);
    }
  }
  Rebuild();
}

TRecentFiles::~TRecentFiles() {
  // The actions are also children of the menu, which would delete them itself, so this object has
  // to go before the menu does.
  for (QAction* a : FActions) delete a;
  delete FSeparator;
}

void TRecentFiles::Add(const std::string& Name) {
  if (Name.empty()) return;
  // Erasing first turns a repeated name into a move: with A, B, C in the list, adding C gives C,
  // A, B.
  std::erase(FItems, Name);
  FItems.insert(FItems.begin(), Name);
  if (static_cast<Integer>(FItems.size()) > FMaxItems) FItems.resize(std::size_t(FMaxItems));
  Rebuild();
  Save();
}

void TRecentFiles::Remove(const std::string& Name) {
  // An unknown name leaves both the menu and the store untouched.
  if (std::erase(FItems, Name) == 0) return;
  Rebuild();
  Save();
}

void TRecentFiles::Clear() {
  FItems.clear();
  Rebuild();
  Save();
}

QAction* TRecentFiles::Action(Integer Index) const {
  return Index >= 0 && Index < static_cast<Integer>(FActions.size()) ? FActions[std::size_t(Index)]
                                                                      : nullptr;
}

QAction* TRecentFiles::First() const {
  return FActions.empty() ? FAnchor : FActions.front();
}

void TRecentFiles::Rebuild() {
  // Deleting a QAction also takes it out of the menu.
  for (QAction* a : FActions) delete a;
  FActions.clear();
  delete FSeparator;
  FSeparator = nullptr;
  if (FItems.empty()) return;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string name = FItems[i];
    QString text = NameToQ(name);
    // Qt reads a single "&" as an accelerator mark; doubled, it shows as one "&" in the name.
    text.replace("&", "&&");
    auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(text), &FMenu);
    a->setObjectName(QString("MRU%1").arg(i + 1));
    SetNoTranslate(a);  // a file name
    QObject::connect(a, &QAction::triggered, &FMenu, [this, name] {
      if (OnClick) OnClick(name);
    });
    // With a null anchor insertAction appends, so the entries keep list order either way.
    FMenu.insertAction(FAnchor, a);
    FActions.push_back(a);
  }
  // Inside a menu the list stands apart from the entry after it.
  if (FAnchor) {
    FSeparator = new QAction(&FMenu);
    FSeparator->setSeparator(true);
    FMenu.insertAction(FAnchor, FSeparator);
  }
}

void TRecentFiles::Save() {
  if (!FStore) return;
  // Without erasing, a list that has become shorter would leave old Item keys behind.
  FStore->EraseSection(FSection);
  FStore->WriteInteger(FSection, "Count", static_cast<Integer>(FItems.size()));
  for (std::size_t i = 0; i < FItems.size(); ++i)
    FStore->WriteString(FSection, "Item" + std::to_string(i + 1), FItems[i]);
}

}  // namespace kl

// A recent-file list inside a menu: its entries stand before an anchor
// entry with a separator between (or at the menu's end, as a submenu of
// its own, without an anchor), numbered with accelerators
// ("&1 C:\PANELS\A.LDF"); the newest is first. The list lives in a section
// of the state store, so it is there again at the next start.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/Types.h"

class QAction;
class QMenu;

namespace kl {

class TCustomIniFile;

class TRecentFiles {
public:
  // Store may be none (nothing kept); Section names the list in it.
  TRecentFiles(QMenu& Menu, QAction* Anchor, TCustomIniFile* Store, std::string Section,
               Integer MaxItems = 9);
  ~TRecentFiles();
  TRecentFiles(const TRecentFiles&) = delete;
  TRecentFiles& operator=(const TRecentFiles&) = delete;

  // A chosen entry, with its name.
  std::function<void(const std::string& Name)> OnClick;

  // Puts Name first; an entry of the same text moves there. Empty names are
  // ignored; the oldest entries beyond the maximum go.
  void Add(const std::string& Name);
  void Remove(const std::string& Name);
  void Clear();
  const std::vector<std::string>& Items() const { return FItems; }
  // The menu entry of item Index (from 0), none out of range.
  QAction* Action(Integer Index) const;
  // The entry the list starts at: its newest item, or the anchor while it
  // is empty. An entry inserted before it stands above the list for good.
  QAction* First() const;

private:
  void Rebuild();
  void Save();

  QMenu& FMenu;
  QAction* FAnchor;
  TCustomIniFile* FStore;
  std::string FSection;
  Integer FMaxItems;
  std::vector<std::string> FItems;
  std::vector<QAction*> FActions;
  QAction* FSeparator = nullptr;
};

}  // namespace kl

#include "platform/StringList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/FileWrite.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Windows-1252 upper case: ASCII letters and the accented letters of
// 0xE0..0xFE (except the division sign); the few letters in 0x80..0x9F
// (s, oe, z with caron, y with diaeresis) fold too.
unsigned char FoldUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareExact(const std::string& a, const std::string& b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

[[noreturn]] void IndexError(int i) {
  throw EListError("List index out of bounds (" + std::to_string(i) + ")");
}

[[noreturn]] void SortedError() { throw EListError("Operation not allowed on sorted list"); }

[[noreturn]] void DuplicateError() { throw EListError("String list does not allow duplicates"); }

}  // namespace

void TStringList::CheckIndex(int i) const {
  if (i < 0 || i >= Count()) IndexError(i);
}

TStringList& TStringList::operator=(const TStringList& other) {
  if (&other == this) return *this;
  TStringList copy(other);
  return *this = std::move(copy);
}

TStringList& TStringList::operator=(TStringList&& other) noexcept {
  if (&other == this) return *this;
  items_ = std::move(other.items_);
  objects_ = std::move(other.objects_);
  sorted_ = other.sorted_;
  caseSensitive_ = other.caseSensitive_;
  duplicates_ = other.duplicates_;
  // Past both counts: an index of either list sees a change.
  changes_ = std::max(changes_, other.changes_) + 1;
  ++other.changes_;
  return *this;
}

std::string TStringList::CompareKey(const std::string& s) const {
  if (caseSensitive_) return s;
  std::string key(s);
  for (char& c : key) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  return key;
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  return caseSensitive_ ? CompareExact(a, b) : CompareNoCase(a, b);
}

const std::string& TStringList::operator[](int i) const {
  CheckIndex(i);
  return items_[static_cast<std::size_t>(i)];
}

void TStringList::SetString(int i, const std::string& s) {
  if (sorted_) SortedError();
  CheckIndex(i);
  items_[static_cast<std::size_t>(i)] = s;
  ++changes_;
}

void* TStringList::Objects(int i) const {
  CheckIndex(i);
  return objects_[static_cast<std::size_t>(i)];
}

void TStringList::SetObject(int i, void* obj) {
  CheckIndex(i);
  objects_[static_cast<std::size_t>(i)] = obj;
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, void* obj) {
  int index = Count();
  if (sorted_) {
    if (Find(s, index)) {
      switch (duplicates_) {
        case TDuplicates::dupIgnore: return index;
        case TDuplicates::dupError: DuplicateError();
        case TDuplicates::dupAccept: break;
      }
    }
  }
  items_.insert(items_.begin() + index, s);
  objects_.insert(objects_.begin() + index, obj);
  ++changes_;
  return index;
}

void TStringList::Insert(int i, const std::string& s) {
  if (sorted_) SortedError();
  if (i < 0 || i > Count()) IndexError(i);
  items_.insert(items_.begin() + i, s);
  objects_.insert(objects_.begin() + i, nullptr);
  ++changes_;
}

void TStringList::Delete(int i) {
  CheckIndex(i);
  items_.erase(items_.begin() + i);
  objects_.erase(objects_.begin() + i);
  ++changes_;
}

void TStringList::Clear() {
  items_.clear();
  objects_.clear();
  ++changes_;
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  std::swap(objects_[static_cast<std::size_t>(a)], objects_[static_cast<std::size_t>(b)]);
  ++changes_;
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  if (sorted_) SortedError();
  CheckIndex(from);
  CheckIndex(to);
  std::string s = std::move(items_[static_cast<std::size_t>(from)]);
  void* obj = objects_[static_cast<std::size_t>(from)];
  Delete(from);
  items_.insert(items_.begin() + to, std::move(s));
  objects_.insert(objects_.begin() + to, obj);
  ++changes_;
}

void TStringList::AddStrings(const TStringList& other) {
  if (&other == this) {
    const TStringList copy = other;
    AddStrings(copy);
    return;
  }
  for (int i = 0; i < other.Count(); ++i) AddObject(other.items_[static_cast<std::size_t>(i)],
                                                     other.objects_[static_cast<std::size_t>(i)]);
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  Clear();
  AddStrings(other);
}

bool TStringList::Find(const std::string& s, int& index) const {
  // Binary search; with dupAccept the first of equal entries is found so an
  // insertion there keeps the list ordered.
  int lo = 0;
  int hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(items_[static_cast<std::size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<std::size_t>(i)], s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<std::size_t>(i)];
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && CompareStrings(line.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* obj) const {
  for (int i = 0; i < Count(); ++i)
    if (objects_[static_cast<std::size_t>(i)] == obj) return i;
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& line = (*this)[i];
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& line = (*this)[i];
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Values(const std::string& name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  const std::string line = name + "=" + value;
  if (i < 0) {
    Add(line);
  } else if (sorted_) {
    // A sorted list cannot be written in place: take the line out and add
    // the new one at its ordered position.
    void* obj = objects_[static_cast<std::size_t>(i)];
    Delete(i);
    AddObject(line, obj);
  } else {
    items_[static_cast<std::size_t>(i)] = line;
    ++changes_;
  }
}

void TStringList::Sort() {
  std::vector<std::size_t> order(items_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return CompareStrings(items_[a], items_[b]) < 0;
  });
  std::vector<std::string> items;
  std::vector<void*> objects;
  items.reserve(order.size());
  objects.reserve(order.size());
  for (std::size_t k : order) {
    items.push_back(std::move(items_[k]));
    objects.push_back(objects_[k]);
  }
  items_ = std::move(items);
  objects_ = std::move(objects);
  ++changes_;
}

void TStringList::SetSorted(bool v) {
  if (v && !sorted_) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  ++changes_;
  if (sorted_) Sort();
}

void TStringList::AddLines(std::vector<std::string> lines) {
  ++changes_;
  if (!sorted_) {
    items_.reserve(items_.size() + lines.size());
    for (auto& l : lines) {
      items_.push_back(std::move(l));
      objects_.push_back(nullptr);
    }
    return;
  }
  if (!items_.empty()) {
    for (const auto& l : lines) Add(l);
    return;
  }
  // Empty sorted list: sort once, then apply the duplicates rule.
  std::stable_sort(lines.begin(), lines.end(), [this](const std::string& a, const std::string& b) {
    return CompareStrings(a, b) < 0;
  });
  for (auto& l : lines) {
    if (!items_.empty() && CompareStrings(items_.back(), l) == 0) {
      if (duplicates_ == TDuplicates::dupIgnore) continue;
      if (duplicates_ == TDuplicates::dupError) {
        Clear();
        DuplicateError();
      }
    }
    items_.push_back(std::move(l));
    objects_.push_back(nullptr);
  }
}

std::string TStringList::Text() const {
  std::size_t n = 0;
  for (const auto& s : items_) n += s.size() + 2;
  std::string out;
  out.reserve(n);
  for (const auto& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    std::size_t e = p;
    while (e < n && text[e] != '\r' && text[e] != '\n') ++e;
    lines.emplace_back(text, p, e - p);
    p = e;
    if (p < n && text[p] == '\r') ++p;
    if (p < n && text[p] == '\n') ++p;
  }
  Clear();
  AddLines(std::move(lines));
}

std::string TStringList::DelimitedText(char delimiter, char quote) const {
  if (items_.size() == 1 && items_[0].empty()) return std::string(2, quote);
  std::string out;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string& s = items_[i];
    if (i > 0) out += delimiter;
    const bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == quote || c == delimiter;
    });
    if (!needsQuotes) {
      out += s;
      continue;
    }
    out += quote;
    for (char c : s) {
      out += c;
      if (c == quote) out += quote;
    }
    out += quote;
  }
  return out;
}

void TStringList::SetDelimitedText(const std::string& text, char delimiter, char quote,
                                   bool strictDelimiter) {
  const std::size_t n = text.size();
  auto blank = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) <= ' '; };
  std::vector<std::string> items;
  std::size_t p = 0;
  if (!strictDelimiter)
    while (p < n && blank(p)) ++p;
  while (p < n) {
    std::string s;
    if (text[p] == quote) {
      // Quoted item: doubled quotes stand for one; an unclosed quote runs to
      // the end of the text.
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && text[p] != delimiter && (strictDelimiter || !blank(p))) ++p;
      s.assign(text, start, p - start);
    }
    items.push_back(std::move(s));
    if (!strictDelimiter)
      while (p < n && blank(p)) ++p;
    if (p < n && text[p] == delimiter) {
      if (p + 1 == n) items.emplace_back();
      ++p;
      if (!strictDelimiter)
        while (p < n && blank(p)) ++p;
    }
  }
  Clear();
  AddLines(std::move(items));
}

std::string TStringList::CommaText() const { return DelimitedText(',', '"'); }

void TStringList::SetCommaText(const std::string& text) { SetDelimitedText(text, ',', '"'); }

void TStringList::LoadFromFile(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) {
    const int err = errno;
    throw EFOpenError("Cannot open file \"" + Utf8ToWin1252(fileName) + "\". " + SystemErrorText(err));
  }
  std::string data;
  char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) throw EReadError("Cannot read file \"" + Utf8ToWin1252(fileName) + "\". " + SystemErrorText(err));
  SetText(data);
}

void TStringList::SaveToFile(const std::string& fileName) const { WriteFileImage(fileName, Text()); }

void TStringList::LoadFromStream(TStream& s) {
  std::string data;
  char buf[65536];
  std::size_t got;
  while ((got = s.Read(buf, sizeof buf)) > 0) data.append(buf, got);
  SetText(data);
}

void TStringList::SaveToStream(TStream& s) const {
  const std::string data = Text();
  if (s.Write(data.data(), data.size()) != data.size()) throw EWriteError("Stream write error");
}

std::vector<std::string>::const_iterator TStringList::begin() const { return items_.begin(); }
std::vector<std::string>::const_iterator TStringList::end() const { return items_.end(); }

// ---------------------------------------------------------------------------
// TLineIndex

bool TLineIndex::KeyOf(const TStringList& L, int i, std::string& Key) const {
  const std::string& Line = L[i];
  if (FKeys == TKeys::Lines) {
    Key = L.CompareKey(Line);
    return true;
  }
  const std::size_t Eq = Line.find('=');
  if (Eq == std::string::npos) return false;
  Key = L.CompareKey(Line.substr(0, Eq));
  return true;
}

int TLineIndex::Find(const TStringList& L, const std::string& Key) {
  if (L.Sorted()) return FKeys == TKeys::Lines ? L.IndexOf(Key) : L.IndexOfName(Key);
  if (!Current(L)) {
    FFirst.clear();
    FFirst.reserve(static_cast<std::size_t>(L.Count()));
    std::string K;
    for (int i = 0; i < L.Count(); ++i)
      if (KeyOf(L, i, K)) FFirst.emplace(std::move(K), i);  // the first match stays
    FBuilt = true;
    FSeen = L.Changes();
  }
  const auto It = FFirst.find(L.CompareKey(Key));
  return It == FFirst.end() ? -1 : It->second;
}

void TLineIndex::Added(const TStringList& L, std::uint64_t Before, int Index) {
  // Only a line appended at the end leaves the other lines' places.
  if (FBuilt && FSeen == Before && L.Changes() == Before + 1 && !L.Sorted() && Index == L.Count() - 1) {
    std::string K;
    if (KeyOf(L, Index, K)) FFirst.emplace(std::move(K), Index);
    FSeen = L.Changes();
  }
}

void TLineIndex::Rewritten(const TStringList& L, std::uint64_t Before) {
  if (FKeys == TKeys::Names && FBuilt && FSeen == Before && L.Changes() == Before + 1) FSeen = L.Changes();
}

}  // namespace kl

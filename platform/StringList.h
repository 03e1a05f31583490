// String list with the runtime's semantics: name=value lines, sorting,
// duplicates, comma text; saves with CR LF, loads LF or CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include "platform/Types.h"

namespace kl {

class TStream;

// Index and duplicate errors of string lists.
class EListError : public Exception {
public:
  using Exception::Exception;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList(TStringList&&) = default;
  // An assignment counts as a change of the lines (see Changes).
  TStringList& operator=(const TStringList& other);
  TStringList& operator=(TStringList&& other) noexcept;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const;  // 0-based; raises "List index out of bounds (i)"
  const std::string& Strings(int i) const { return (*this)[i]; }
  void SetString(int i, const std::string& s);
  void* Objects(int i) const;
  void SetObject(int i, void* obj);

  int Add(const std::string& s);  // sorted lists insert in order
  int AddObject(const std::string& s, void* obj);
  void Insert(int i, const std::string& s);
  void Delete(int i);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);
  void AddStrings(const TStringList& other);
  void Assign(const TStringList& other);

  // Case-insensitive unless CaseSensitive; binary search when sorted.
  int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const void* obj) const;
  bool Find(const std::string& s, int& index) const;  // sorted lists only

  std::string Names(int i) const;           // text before the first "="
  std::string ValueFromIndex(int i) const;  // text after the first "="
  std::string Values(const std::string& name) const;  // "" when absent
  // Sets name=value; an empty value deletes the line (runtime behaviour).
  void SetValue(const std::string& name, const std::string& value);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  void Sort();
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  // Grows with every change of the lines or of how they compare (not of the
  // objects): an index kept beside the list tells from it whether it is
  // still current.
  std::uint64_t Changes() const { return changes_; }
  // What the list compares a line by: the line itself when case-sensitive,
  // else its upper case as IndexOf folds it.
  std::string CompareKey(const std::string& s) const;

  // Lines joined with CR LF, each line terminated.
  std::string Text() const;
  // Splits at CR LF, LF or lone CR.
  void SetText(const std::string& text);
  // Comma text: items with blanks, commas or quotes are double-quoted.
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  std::string DelimitedText(char delimiter, char quote = '"') const;
  void SetDelimitedText(const std::string& text, char delimiter, char quote = '"',
                        bool strictDelimiter = false);

  void LoadFromFile(const std::string& fileName);  // host path; raises EFOpenError
  void SaveToFile(const std::string& fileName) const;  // the whole file, as WriteFileImage writes it
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;

  std::vector<std::string>::const_iterator begin() const;
  std::vector<std::string>::const_iterator end() const;

private:
  void CheckIndex(int i) const;
  // Adds many lines at once; sorted lists sort once instead of per line.
  void AddLines(std::vector<std::string> lines);
  int CompareStrings(const std::string& a, const std::string& b) const;
  std::vector<std::string> items_;
  std::vector<void*> objects_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  std::uint64_t changes_ = 0;
};

// A hash index of an unsorted list's lines, or of their names before the
// first "=", for a list searched by name over and over (a document's
// variables): Find gives what IndexOf, or IndexOfName, gives, the first
// match, without a search through the list. The index is rebuilt when the
// list changed behind its back; a line its owner appends at the end, or
// rewrites under the same name, is taken in without a rebuild. Not for
// lists searched from more than one thread.
class TLineIndex {
public:
  enum class TKeys { Lines, Names };
  explicit TLineIndex(TKeys Keys) : FKeys(Keys) {}

  int Find(const TStringList& L, const std::string& Key);
  // Tell after adding line Index to L, with Before the list's Changes() of
  // before the add.
  void Added(const TStringList& L, std::uint64_t Before, int Index);
  // Tell after rewriting one line of L under the name it had (an index of
  // names keeps its place; one of whole lines is rebuilt).
  void Rewritten(const TStringList& L, std::uint64_t Before);

private:
  bool Current(const TStringList& L) const { return FBuilt && FSeen == L.Changes(); }
  bool KeyOf(const TStringList& L, int i, std::string& Key) const;
  TKeys FKeys;
  bool FBuilt = false;
  std::uint64_t FSeen = 0;
  std::unordered_map<std::string, int> FFirst;
};

}  // namespace kl

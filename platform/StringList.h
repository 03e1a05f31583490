// String list with the runtime's semantics: name=value lines, sorting,
// duplicates, comma text; saves with CR LF, loads LF or CR LF.
#pragma once
#include <string>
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
};

}  // namespace kl

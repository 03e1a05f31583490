// Zip archives for the backup and restore dialogs, on libzip. Archive names
// and the files added or extracted are host paths; entry names use "/".
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

class EZipError : public Exception {
public:
  using Exception::Exception;
};

// Raised when a progress handler asked to stop.
class EZipAbort : public EZipError {
public:
  using EZipError::EZipError;
};

// Builds a new archive in memory; Commit writes it as the target's whole
// content (WriteFileImage), so a failed or aborted run leaves an earlier
// archive of that name as it was.
class TZipWriter {
public:
  explicit TZipWriter(const std::string& HostFileName);
  ~TZipWriter();  // discards an uncommitted archive
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds the file HostPath as EntryName (compressed). The file is read when
  // the archive is written; a file that cannot be opened raises here.
  void AddFile(const std::string& HostPath, const std::string& EntryName);
  Integer Count() const { return static_cast<Integer>(FEntries.size()); }
  // Writes the archive and puts it in the target's place. Progress gets
  // 0..1 while writing and returns false to abort (EZipAbort).
  void Commit(const std::function<bool(double Fraction)>& Progress = {});

private:
  void Discard();
  std::string FFileName;
  void* FZip = nullptr;
  void* FImage = nullptr;  // the archive's bytes, kept past the archive's close
  std::vector<std::string> FEntries;
};

struct TZipEntry {
  std::string Name;       // as stored
  std::uint64_t Size = 0;  // uncompressed
  bool IsFolder = false;
};

class TZipReader {
public:
  // Raises EZipError naming the file when it is no readable archive.
  explicit TZipReader(const std::string& HostFileName);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::vector<TZipEntry>& Entries() const { return FEntries; }
  // Writes entry Index as the whole content of HostPath (parents made),
  // as WriteFileImage writes a file.
  void Extract(std::size_t Index, const std::string& HostPath);

private:
  std::string FFileName;
  void* FZip = nullptr;
  std::vector<TZipEntry> FEntries;
};

}  // namespace kl

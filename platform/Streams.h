// Little-endian binary streams (memory and file). Short reads raise.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A real that stored data holds must be a finite number: NaN and the
// infinities raise EReadError naming the offset where the real stood and,
// when given, what it stood in (an old record read as one block).
void CheckStoredReal(Extended V, Int64 Offset, const char* Within = nullptr);

// A real offered to a stream that is no finite number: the readers refuse
// it (CheckStoredReal), so the writers never write it.
class ENotFiniteError : public EWriteError {
public:
  using EWriteError::EWriteError;
};

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to n bytes; returns how many were read.
  virtual std::size_t Read(void* buf, std::size_t n) = 0;
  // Writes n bytes; returns how many were written.
  virtual std::size_t Write(const void* buf, std::size_t n) = 0;
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

  Int64 Position();
  void SetPosition(Int64 pos);
  Int64 Size();
  Int64 Remaining();

  // Exactly n bytes or EReadError / EWriteError.
  void ReadBuffer(void* buf, std::size_t n);
  void WriteBuffer(const void* buf, std::size_t n);
  Int64 CopyFrom(TStream& src, Int64 count);  // count 0 copies all of src

  Byte ReadByte();
  Word ReadWord();
  SmallInt ReadSmallInt();
  Integer ReadInteger();
  Cardinal ReadCardinal();
  Int64 ReadInt64();
  // Reals: one that is no finite number (NaN, an infinity) is damage in
  // whatever this system stores, and raises EReadError (CheckStoredReal).
  Single ReadSingle();
  Double ReadDouble();
  Extended ReadExtended();  // 10-byte form
  Boolean ReadBoolean();    // one byte
  // 32-bit length and the bytes; a negative length or one beyond the end of
  // the stream raises EReadError (never allocating more than the stream holds).
  std::string ReadString();

  void WriteByte(Byte v);
  void WriteWord(Word v);
  void WriteSmallInt(SmallInt v);
  void WriteInteger(Integer v);
  void WriteCardinal(Cardinal v);
  void WriteInt64(Int64 v);
  // Reals: one that is no finite number raises ENotFiniteError before
  // anything is written.
  void WriteSingle(Single v);
  void WriteDouble(Double v);
  void WriteExtended(Extended v);
  void WriteBoolean(Boolean v);
  void WriteString(const std::string& s);
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
  std::size_t Read(void* buf, std::size_t n) override;
  std::size_t Write(const void* buf, std::size_t n) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void Clear();
  void SetSize(Int64 n);
  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);  // the whole file, as WriteFileImage writes it
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s);

private:
  std::string data_;
  std::size_t pos_ = 0;
};

enum TFileMode { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };

class TFileStream : public TStream {
public:
  // fileName is a host path; raises EFOpenError naming the file.
  TFileStream(const std::string& fileName, int mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::size_t Read(void* buf, std::size_t n) override;
  std::size_t Write(const void* buf, std::size_t n) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  const std::string& FileName() const { return fileName_; }

private:
  std::FILE* f_ = nullptr;
  std::string fileName_;
  bool lastWrite_ = false;  // the C stream needs a seek between reads and writes
};

}  // namespace kl

#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/Extended10.h"
#include "platform/FileWrite.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";

template <class T>
T ReadLE(TStream& s) {
  Byte b[sizeof(T)];
  s.ReadBuffer(b, sizeof(T));
  std::uint64_t v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
  return static_cast<T>(v);
}

template <class T>
void WriteLE(TStream& s, T value) {
  Byte b[sizeof(T)];
  std::uint64_t v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<Byte>(v >> (8 * i));
  s.WriteBuffer(b, sizeof(T));
}

}  // namespace

// ---- TStream ----

Int64 TStream::Position() { return Seek(0, TSeekOrigin::soCurrent); }

void TStream::SetPosition(Int64 pos) { Seek(pos, TSeekOrigin::soBeginning); }

Int64 TStream::Size() {
  const Int64 pos = Seek(0, TSeekOrigin::soCurrent);
  const Int64 size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

Int64 TStream::Remaining() {
  const Int64 r = Size() - Position();
  return r < 0 ? 0 : r;
}

void TStream::ReadBuffer(void* buf, std::size_t n) {
  if (n != 0 && Read(buf, n) != n) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* buf, std::size_t n) {
  if (n != 0 && Write(buf, n) != n) throw EWriteError(kWriteError);
}

Int64 TStream::CopyFrom(TStream& src, Int64 count) {
  if (count < 0) throw EReadError(kReadError);
  if (count == 0) {
    src.SetPosition(0);
    count = src.Size();
  }
  std::vector<Byte> buf(static_cast<std::size_t>(std::min<Int64>(count, 65536)));
  for (Int64 left = count; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<Int64>(left, 65536));
    src.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= static_cast<Int64>(n);
  }
  return count;
}

Byte TStream::ReadByte() { return ReadLE<Byte>(*this); }
Word TStream::ReadWord() { return ReadLE<Word>(*this); }
SmallInt TStream::ReadSmallInt() { return static_cast<SmallInt>(ReadLE<Word>(*this)); }
Integer TStream::ReadInteger() { return static_cast<Integer>(ReadLE<Cardinal>(*this)); }
Cardinal TStream::ReadCardinal() { return ReadLE<Cardinal>(*this); }
Int64 TStream::ReadInt64() { return static_cast<Int64>(ReadLE<std::uint64_t>(*this)); }

void CheckStoredReal(Extended V, Int64 Offset, const char* Within) {
  if (std::isfinite(V)) return;
  const std::string Where = Within ? std::string(" ") + Within : std::string();
  throw EReadError(Format("number at offset %d%s is not finite (%s)", {Offset, Where, FloatToStr(V)}));
}

Single TStream::ReadSingle() {
  const std::uint32_t bits = ReadLE<std::uint32_t>(*this);
  Single v;
  std::memcpy(&v, &bits, sizeof v);
  if (!std::isfinite(v)) CheckStoredReal(v, Position() - 4);
  return v;
}

Double TStream::ReadDouble() {
  const std::uint64_t bits = ReadLE<std::uint64_t>(*this);
  Double v;
  std::memcpy(&v, &bits, sizeof v);
  if (!std::isfinite(v)) CheckStoredReal(v, Position() - 8);
  return v;
}

Extended TStream::ReadExtended() {
  Byte b[10];
  ReadBuffer(b, 10);
  const Extended v = BytesToExtended(b);
  if (!std::isfinite(v)) CheckStoredReal(v, Position() - 10);
  return v;
}

Boolean TStream::ReadBoolean() { return ReadByte() != 0; }

std::string TStream::ReadString() {
  const Integer len = ReadInteger();
  // Asking a file for its size costs seeks, so only lengths worth an
  // allocation are checked against the rest of the stream up front; a
  // shorter one beyond the end fails in the read below.
  if (len < 0 || (len > 65536 && len > Remaining()))
    throw EReadError("Invalid string length " + std::to_string(len) + " in stream");
  std::string s(static_cast<std::size_t>(len), '\0');
  ReadBuffer(s.data(), s.size());
  return s;
}

void TStream::WriteByte(Byte v) { WriteLE(*this, v); }
void TStream::WriteWord(Word v) { WriteLE(*this, v); }
void TStream::WriteSmallInt(SmallInt v) { WriteLE(*this, static_cast<Word>(v)); }
void TStream::WriteInteger(Integer v) { WriteLE(*this, static_cast<Cardinal>(v)); }
void TStream::WriteCardinal(Cardinal v) { WriteLE(*this, v); }
void TStream::WriteInt64(Int64 v) { WriteLE(*this, static_cast<std::uint64_t>(v)); }

namespace {

void CheckRealToStore(Extended V) {
  if (!std::isfinite(V)) throw ENotFiniteError(Format("number is not finite (%s)", {FloatToStr(V)}));
}

}  // namespace

void TStream::WriteSingle(Single v) {
  CheckRealToStore(v);
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof v);
  WriteLE(*this, bits);
}

void TStream::WriteDouble(Double v) {
  CheckRealToStore(v);
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof v);
  WriteLE(*this, bits);
}

void TStream::WriteExtended(Extended v) {
  CheckRealToStore(v);
  Byte b[10];
  ExtendedToBytes(v, b);
  WriteBuffer(b, 10);
}

void TStream::WriteBoolean(Boolean v) { WriteByte(v ? 1 : 0); }

void TStream::WriteString(const std::string& s) {
  if (s.size() > static_cast<std::size_t>(INT32_MAX)) throw EWriteError(kWriteError);
  WriteInteger(static_cast<Integer>(s.size()));
  WriteBuffer(s.data(), s.size());
}

// ---- TMemoryStream ----

std::size_t TMemoryStream::Read(void* buf, std::size_t n) {
  if (pos_ >= data_.size()) return 0;
  const std::size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

std::size_t TMemoryStream::Write(const void* buf, std::size_t n) {
  if (n == 0) return 0;
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);  // a gap past the end reads as zeros
  std::memcpy(data_.data() + pos_, buf, n);
  pos_ += n;
  return n;
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  Int64 base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = static_cast<Int64>(pos_); break;
    case TSeekOrigin::soEnd: base = static_cast<Int64>(data_.size()); break;
  }
  const Int64 p = base + offset;
  if (p < 0) throw EStreamError("Invalid stream position");
  pos_ = static_cast<std::size_t>(p);
  return p;
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

void TMemoryStream::SetSize(Int64 n) {
  if (n < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<std::size_t>(n));
  if (pos_ > data_.size()) pos_ = data_.size();
}

void TMemoryStream::LoadFromStream(TStream& s) {
  s.SetPosition(0);
  const Int64 n = s.Size();
  std::string bytes(static_cast<std::size_t>(n), '\0');
  s.ReadBuffer(bytes.data(), bytes.size());
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& s) { s.WriteBuffer(data_.data(), data_.size()); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) { WriteFileImage(fileName, data_); }

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, int mode) : fileName_(fileName) {
  const bool create = (mode & fmCreate) == fmCreate;
  const char* how = "rb";
  if (create)
    how = "w+b";
  else if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite)
    how = "r+b";
  f_ = std::fopen(fileName.c_str(), how);
  if (!f_) {
    const int err = errno;
    throw EFOpenError(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                      Utf8ToWin1252(fileName) + "\". " + SystemErrorText(err));
  }
}

TFileStream::~TFileStream() {
  if (f_) std::fclose(f_);
}

std::size_t TFileStream::Read(void* buf, std::size_t n) {
  if (lastWrite_) std::fseek(f_, 0, SEEK_CUR);  // required between a write and a read
  lastWrite_ = false;
  return std::fread(buf, 1, n, f_);
}

std::size_t TFileStream::Write(const void* buf, std::size_t n) {
  if (!lastWrite_) std::fseek(f_, 0, SEEK_CUR);  // required between a read and a write
  lastWrite_ = true;
  return std::fwrite(buf, 1, n, f_);
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  if (!(origin == TSeekOrigin::soCurrent && offset == 0)) {
    if (::fseeko(f_, static_cast<off_t>(offset), whence) != 0)
      throw EStreamError("Cannot seek in file \"" + Utf8ToWin1252(fileName_) + "\"");
  }
  return static_cast<Int64>(::ftello(f_));
}

}  // namespace kl

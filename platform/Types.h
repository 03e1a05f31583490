// Basic Delphi-compatible types and the root exception of the system.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kl {

using Extended = long double;  // 80-bit on x86-64: stored documents and programs rely on its digits
using Double = double;
using Single = float;
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using Word = std::uint16_t;
using SmallInt = std::int16_t;
using Byte = std::uint8_t;
using ShortInt = std::int8_t;
using Int64 = std::int64_t;
using Boolean = bool;

// Integer pixel point, rectangle (Left, Top, Right, Bottom) and size, as the
// platform's graphics records.
struct TPoint {
  Integer X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};
struct TSize {
  Integer cx = 0, cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Root of every exception the system raises; the message is an English
// phrase or a text key of the language files.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  std::string Message() const { return what(); }
};

// Raised where the runtime raised EConvertError (text to number).
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Stream read/write failures (short reads, bad lengths, unopenable files).
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// Zero divisors and invalid operations of the arithmetic.
class EMathError : public Exception {
public:
  using Exception::Exception;
};

// Class registry lookups of unknown stored class names.
class EClassNotFound : public Exception {
public:
  using Exception::Exception;
};

// Failed assertions keep their fixed assertion text, which the logs show.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// Values outside their permitted range (the runtime's ERangeError).
class ERangeError : public Exception {
public:
  explicit ERangeError(const std::string& msg = "Range check error") : Exception(msg) {}
};

// File operations that fail (the runtime's EInOutError).
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// An object of the wrong class where a given class is required.
class EInvalidCast : public Exception {
public:
  explicit EInvalidCast(const std::string& msg = "Invalid class typecast") : Exception(msg) {}
};

// Integer counters that would leave their range (the runtime's EIntOverflow).
class EIntOverflow : public Exception {
public:
  explicit EIntOverflow(const std::string& msg = "Integer overflow") : Exception(msg) {}
};

}  // namespace kl

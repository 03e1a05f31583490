#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/Extended10.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class StreamFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("streams");
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(Streams, LittleEndianLayout) {
  TMemoryStream m;
  m.WriteByte(0xAB);
  m.WriteWord(0x1234);
  m.WriteSmallInt(-2);
  m.WriteInteger(-2);
  m.WriteCardinal(0x01020304u);
  m.WriteInt64(0x0102030405060708LL);
  m.WriteBoolean(true);
  m.WriteString("TFoo");
  m.WriteExtended(1.0L);
  m.WriteDouble(1.0);
  m.WriteSingle(1.0f);
  EXPECT_EQ(Hex(m.Bytes()),
            "AB 34 12 FE FF FE FF FF FF 04 03 02 01 08 07 06 05 04 03 02 01 01 "
            "04 00 00 00 54 46 6F 6F "
            "00 00 00 00 00 00 00 80 FF 3F "
            "00 00 00 00 00 00 F0 3F 00 00 80 3F");
  m.SetPosition(0);
  EXPECT_EQ(m.ReadByte(), 0xAB);
  EXPECT_EQ(m.ReadWord(), 0x1234);
  EXPECT_EQ(m.ReadSmallInt(), -2);
  EXPECT_EQ(m.ReadInteger(), -2);
  EXPECT_EQ(m.ReadCardinal(), 0x01020304u);
  EXPECT_EQ(m.ReadInt64(), 0x0102030405060708LL);
  EXPECT_TRUE(m.ReadBoolean());
  EXPECT_EQ(m.ReadString(), "TFoo");
  EXPECT_EQ(m.ReadExtended(), 1.0L);
  EXPECT_EQ(m.ReadDouble(), 1.0);
  EXPECT_EQ(m.ReadSingle(), 1.0f);
  EXPECT_EQ(m.Remaining(), 0);
}

TEST(Streams, ShortReadsRaise) {
  TMemoryStream m(std::string("\x01\x02\x03", 3));
  EXPECT_THROW(m.ReadInteger(), EReadError);
  TMemoryStream e;
  EXPECT_THROW(e.ReadByte(), EReadError);
  EXPECT_THROW(e.ReadExtended(), EReadError);
  char buf[4];
  EXPECT_EQ(e.Read(buf, 4), 0u);  // the plain read reports the count instead
}

// Stored data never holds a real that is no finite number: reading one is
// refused with where it stood; the extremes that are numbers read as written.
TEST(Streams, RealsThatAreNoNumbersAreRefused) {
  const long double Inf = std::numeric_limits<long double>::infinity();
  const long double NaN = std::numeric_limits<long double>::quiet_NaN();
  const std::string Lead = "abc";  // the real stands at offset 3
  struct Case {
    const char* Name;
    std::string Bytes;  // the real's stored form
    std::function<long double(TStream&)> Read;
    bool Refused;
  };
  // The stored forms are made by hand: the writers refuse what is no number.
  auto AsDouble = [](double V) { return std::string(reinterpret_cast<const char*>(&V), 8); };
  auto AsSingle = [](float V) { return std::string(reinterpret_cast<const char*>(&V), 4); };
  auto AsExtended = [](long double V) {
    const TExtended10 B = ExtendedToBytes(V);
    return std::string(B.begin(), B.end());
  };
  const auto D = [](TStream& S) -> long double { return S.ReadDouble(); };
  const auto F = [](TStream& S) -> long double { return S.ReadSingle(); };
  const auto E = [](TStream& S) -> long double { return S.ReadExtended(); };
  const Case Cases[] = {
      {"double NaN", AsDouble(static_cast<double>(NaN)), D, true},
      {"double +inf", AsDouble(static_cast<double>(Inf)), D, true},
      {"double -inf", AsDouble(static_cast<double>(-Inf)), D, true},
      {"double max", AsDouble(std::numeric_limits<double>::max()), D, false},
      {"double denormal", AsDouble(std::numeric_limits<double>::denorm_min()), D, false},
      {"double -0", AsDouble(-0.0), D, false},
      {"single NaN", AsSingle(static_cast<float>(NaN)), F, true},
      {"single -inf", AsSingle(static_cast<float>(-Inf)), F, true},
      {"single max", AsSingle(std::numeric_limits<float>::max()), F, false},
      {"extended NaN", AsExtended(NaN), E, true},
      {"extended +inf", AsExtended(Inf), E, true},
      {"extended -inf", AsExtended(-Inf), E, true},
      // Exponent all ones without the integer bit: no number to the FPU.
      {"extended pseudo-infinity", std::string("\0\0\0\0\0\0\0\0\xFF\x7F", 10), E, true},
      {"extended max", AsExtended(std::numeric_limits<long double>::max()), E, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream M(Lead + C.Bytes + "z");
    M.SetPosition(3);
    if (!C.Refused) {
      const long double V = C.Read(M);
      EXPECT_TRUE(std::isfinite(V));
      EXPECT_EQ(M.ReadByte(), 'z');
      continue;
    }
    try {
      C.Read(M);
      ADD_FAILURE() << "read";
    } catch (const EReadError& Err) {
      EXPECT_NE(std::string(Err.what()).find("offset 3 "), std::string::npos) << Err.what();
      EXPECT_NE(std::string(Err.what()).find("not finite"), std::string::npos) << Err.what();
    }
  }
}

// What the readers refuse is never written: a real that is no finite
// number raises before a byte reaches the stream; the extremes that are
// numbers are written and read back as they were.
TEST(Streams, RealsThatAreNoNumbersAreNotWritten) {
  const long double Inf = std::numeric_limits<long double>::infinity();
  const long double NaN = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* Name;
    std::function<void(TStream&)> Write;
    std::function<long double(TStream&)> Read;  // none: refused
    long double Expected = 0;
  };
  const auto D = [](TStream& S) -> long double { return S.ReadDouble(); };
  const auto F = [](TStream& S) -> long double { return S.ReadSingle(); };
  const auto E = [](TStream& S) -> long double { return S.ReadExtended(); };
  const double DMax = std::numeric_limits<double>::max();
  const Case Cases[] = {
      {"double NaN", [&](TStream& S) { S.WriteDouble(static_cast<double>(NaN)); }, nullptr},
      {"double +inf", [&](TStream& S) { S.WriteDouble(static_cast<double>(Inf)); }, nullptr},
      // 1e999 is a finite Extended and an infinite Double
      {"double of 1e999", [&](TStream& S) { S.WriteDouble(static_cast<double>(1e999L)); }, nullptr},
      {"single -inf", [&](TStream& S) { S.WriteSingle(static_cast<float>(-Inf)); }, nullptr},
      {"extended NaN", [&](TStream& S) { S.WriteExtended(NaN); }, nullptr},
      {"extended -inf", [&](TStream& S) { S.WriteExtended(-Inf); }, nullptr},
      {"double max", [&](TStream& S) { S.WriteDouble(DMax); }, D, DMax},
      {"double -max", [&](TStream& S) { S.WriteDouble(-DMax); }, D, -DMax},
      {"double denormal", [&](TStream& S) { S.WriteDouble(4e-320); }, D, 4e-320},
      {"single max", [&](TStream& S) { S.WriteSingle(std::numeric_limits<float>::max()); }, F,
       std::numeric_limits<float>::max()},
      {"extended 1e999", [&](TStream& S) { S.WriteExtended(1e999L); }, E, 1e999L},
      {"extended -1e4000", [&](TStream& S) { S.WriteExtended(-1e4000L); }, E, -1e4000L},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream M("abc");
    M.SetPosition(3);
    if (!C.Read) {
      try {
        C.Write(M);
        ADD_FAILURE() << "written";
      } catch (const ENotFiniteError& Err) {
        EXPECT_NE(std::string(Err.what()).find("is not finite ("), std::string::npos) << Err.what();
      }
      EXPECT_EQ(M.Bytes(), "abc");
      continue;
    }
    C.Write(M);
    M.SetPosition(3);
    EXPECT_EQ(C.Read(M), C.Expected);
  }
}

TEST(Streams, ReadStringRefusesBadLengths) {
  // Negative length, length beyond the end, and a huge length that must not
  // allocate before it is refused.
  for (const char* bytes : {"\xFF\xFF\xFF\xFF", "\x05\x00\x00\x00" "abcd", "\xFF\xFF\xFF\x7F" "ab"}) {
    TMemoryStream m(std::string(bytes, 4 + std::char_traits<char>::length(bytes + 4)));
    EXPECT_THROW(m.ReadString(), EReadError);
  }
  TMemoryStream ok(std::string("\x00\x00\x00\x00", 4));
  EXPECT_EQ(ok.ReadString(), "");
}

TEST(Streams, MemorySeekSizeAndGaps) {
  TMemoryStream m;
  m.WriteInteger(7);
  EXPECT_EQ(m.Size(), 4);
  EXPECT_EQ(m.Position(), 4);
  m.Seek(2, TSeekOrigin::soEnd);
  m.WriteByte(9);
  EXPECT_EQ(Hex(m.Bytes()), "07 00 00 00 00 00 09");
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  EXPECT_THROW(m.Seek(-5, TSeekOrigin::soCurrent), EStreamError);
  TMemoryStream dst;
  dst.WriteByte(1);
  EXPECT_EQ(dst.CopyFrom(m, 0), 2);  // 0 copies the whole source
  EXPECT_EQ(Hex(dst.Bytes()), "01 07 00");
  m.SetPosition(1);
  EXPECT_THROW(dst.CopyFrom(m, 5), EReadError);
}

TEST_F(StreamFiles, FileStreamReadWrite) {
  const std::string p = Path("a.bin");
  {
    TFileStream f(p, fmCreate);
    f.WriteInteger(0x11223344);
    f.WriteString("xy");
    EXPECT_EQ(f.Size(), 10);
  }
  {
    TFileStream f(p, fmOpenReadWrite);
    EXPECT_EQ(f.ReadInteger(), 0x11223344);
    f.WriteInteger(2);  // switch from reading to writing in place
    f.SetPosition(4);
    EXPECT_EQ(f.ReadInteger(), 2);
  }
  TFileStream f(p, fmOpenRead);
  f.SetPosition(4);
  EXPECT_EQ(f.ReadInteger(), 2);
  EXPECT_THROW(f.ReadString(), EReadError);  // "xy" was overwritten by the length 2
  try {
    TFileStream missing(Path("none.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("none.bin"), std::string::npos);
  }
}

TEST_F(StreamFiles, MemorySaveReplacesCompletely) {
  const std::string p = Path("doc.ldf");
  TMemoryStream m(std::string("old content"));
  m.SaveToFile(p);
  ::chmod(p.c_str(), 0640);
  TMemoryStream n(std::string("new"));
  n.SaveToFile(p);
  EXPECT_EQ(ReadBytes(p), "new");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TMemoryStream back;
  back.LoadFromFile(p);
  EXPECT_EQ(back.Bytes(), "new");
  EXPECT_EQ(back.Position(), 0);
  // Only the document is left: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(StreamFiles, FailedRenameLeavesNoTemporary) {
  const std::string p = Path("sub");
  fs::create_directories(p + "/keep");
  EXPECT_THROW(TMemoryStream(std::string("x")).SaveToFile(p), EWriteError);
  EXPECT_TRUE(fs::is_directory(p + "/keep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(StreamFiles, FailedSaveKeepsOldFile) {
  const std::string p = Path("doc.ldf");
  TMemoryStream(std::string("precious")).SaveToFile(p);
  fs::permissions(p, fs::perms::owner_read);  // read-only also to root
  EXPECT_THROW(TMemoryStream(std::string("x")).SaveToFile(p), EStreamError);
  EXPECT_EQ(ReadBytes(p), "precious");
  EXPECT_THROW(TMemoryStream(std::string("x")).SaveToFile(Path("no/such/dir/f")), EFOpenError);
}

}  // namespace
}  // namespace kl

/*
 * Sends strings through CipherStream in memory and takes the results apart with the key schedule
 * and block calls, to pin down framing, the count byte, round limits and salt handling. One fixed
 * key and a repeating alphabet keep the input predictable. The cipher clock and the salt outlive a
 * single call, so the fixture resets both after each test.
 */
#include "items/DocCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "geometry/FastIni.h"
#include "platform/Streams.h"

namespace kl {
namespace {

const TCipherKey Key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string Cipher(const std::string& In, bool Encipher, const TCipherKey& K = Key) {
  TMemoryStream I(In), O;
  // The key schedule raises a request of 1 round to 4. Tests that build a TCipherContext by hand
  // must ask for the same count, or their blocks will not match this output.
  CipherStream(I, O, K, 1, Encipher);
  return O.Bytes();
}

std::string Text(std::size_t N) {
  std::string S;
  for (std::size_t i = 0; i < N; ++i) S += static_cast<char>('a' + i % 26);
  return S;
}

class DocCipher : public ::testing::Test {
protected:
  void TearDown() override {
    // A test may have installed a lambda that captures its own local by reference, so the clock
    // must not outlive the test body.
    SetCipherClock(nullptr);
    SetCipherSalt(DefaultCipherSalt);
  }
};

// The output is one leading block plus N / 16 + 1 further blocks. 15 bytes give 16 + 16 = 32,
// while 16 bytes give 16 + 32 = 48, because the last block has to keep its byte 15 for the count.
TEST_F(DocCipher, SizesFollowTheBlockFraming) {
  struct Case {
    std::size_t In, Out;
  } Cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {32, 64}, {40, 64}};
  for (const auto& C : Cases) EXPECT_EQ(Cipher(Text(C.In), true).size(), C.Out) << C.In;
}

TEST_F(DocCipher, EveryLengthRoundTrips) {
  for (std::size_t N = 0; N <= 40; ++N) {
    const std::string Plain = Text(N);
    const std::string Sealed = Cipher(Plain, true);
    EXPECT_EQ(Cipher(Sealed, false), Plain) << N;
    // Long enough that the plain text cannot turn up by chance.
    if (N >= 8) {
      EXPECT_EQ(Sealed.find(Plain), std::string::npos) << N;
    }
  }
}

TEST_F(DocCipher, LastBlockCarriesTheRemainingCount) {
  // Deciphering by hand: the last block's byte 15 is the count.
  for (std::size_t N : {16u, 17u}) {
    const std::string Sealed = Cipher(Text(N), true);
    TCipherContext Ctx;
    CipherKeySchedule(Key, 1, false, Ctx);
    Cardinal Prev[4], Block[4];
    // Each block is chained to the ciphertext block before it, so the last 32 bytes are enough to
    // decipher the final block.
    std::memcpy(Prev, Sealed.data() + Sealed.size() - 32, 16);
    std::memcpy(Block, Sealed.data() + Sealed.size() - 16, 16);
    CipherBlockChained(Ctx, Prev, Block);
    Byte Plain[16];
    std::memcpy(Plain, Block, 16);
    // With 16 bytes the final block holds no text and a count of 0; with 17 it holds one letter
    // and a count of 1.
    EXPECT_EQ(Plain[15], N % 16) << N;
    if (N == 17) {
      EXPECT_EQ(Plain[0], 'a' + 16);
    }
  }
}

TEST_F(DocCipher, ClockReadingsChangeTheCiphertextNotThePlaintext) {
  Cardinal T = 1000;
  // Each reading advances T, so setting T back to 1000 replays exactly the readings of the first
  // run.
  SetCipherClock([&] { return T++; });
  const std::string Plain = Text(33);
  const std::string A = Cipher(Plain, true);
  T = 5000;
  const std::string B = Cipher(Plain, true);
  EXPECT_NE(A, B);
  EXPECT_EQ(Cipher(A, false), Plain);
  EXPECT_EQ(Cipher(B, false), Plain);
  // The same readings give the same output: the clock is the only variation.
  T = 1000;
  EXPECT_EQ(Cipher(Plain, true), A);
}

TEST_F(DocCipher, RoundsAreClamped) {
  TCipherContext Ctx;
  for (auto [Asked, Got] : {std::pair{1, 4}, {0, 4}, {-5, 4}, {4, 4}, {9, 9}, {16, 16}, {20, 16}}) {
    CipherKeySchedule(Key, Asked, true, Ctx);
    EXPECT_EQ(Ctx.Rounds, Got) << Asked;
  }
  // Deciphering reverses the used pairs only.
  TCipherContext E, D;
  CipherKeySchedule(Key, 6, true, E);
  CipherKeySchedule(Key, 6, false, D);
  // With 6 rounds, deciphering pair 0 is enciphering pair 5. Pairs 6 to 15 take no part and keep
  // their places.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(D.P[r][0], E.P[5 - r][0]);
  for (int r = 6; r < 16; ++r) EXPECT_EQ(D.P[r][1], E.P[r][1]);
}

TEST_F(DocCipher, BlockTransformInvertsItself) {
  TCipherContext E, D;
  CipherKeySchedule(Key, 7, true, E);
  CipherKeySchedule(Key, 7, false, D);
  Cardinal B[4] = {0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0};
  const Cardinal Orig[4] = {B[0], B[1], B[2], B[3]};
  CipherBlock(E, B);
  // Without this check a transform that changes nothing would pass the comparison below.
  EXPECT_NE(std::memcmp(B, Orig, 16), 0);
  CipherBlock(D, B);
  EXPECT_EQ(std::memcmp(B, Orig, 16), 0);
}

TEST_F(DocCipher, ShortCiphertextIsRefused) {
  // The shortest valid input is 32 bytes, the leading block and one more, so 31 is the largest
  // length refused for its size.
  for (std::size_t N : {0u, 15u, 16u, 31u}) {
    try {
      Cipher(std::string(N, 'x'), false);
      ADD_FAILURE() << N;
    } catch (const ECipherException& E) {
      EXPECT_STREQ(E.what(), "Invalid file format");
    }
  }
}

TEST_F(DocCipher, LastBlockCountAboveFifteenIsRefused) {
  const std::string Sealed = Cipher("", true);
  // A last block whose plain count byte is 200.
  TCipherContext Ctx;
  CipherKeySchedule(Key, 1, true, Ctx);
  // Byte 15 of the block is the top byte of the fourth little-endian word, hence the shift by 24.
  Cardinal Prev[4], Block[4] = {0, 0, 0, 200u << 24};
  std::memcpy(Prev, Sealed.data(), 16);
  CipherBlockChained(Ctx, Prev, Block);
  std::string Bad = Sealed.substr(0, 16) + std::string(reinterpret_cast<const char*>(Block), 16);
  EXPECT_THROW(Cipher(Bad, false), ECipherException);
}

TEST_F(DocCipher, WrongKeyOrSaltDoesNotDecipher) {
  const std::string Plain = Text(40);
  const std::string Sealed = Cipher(Plain, true);
  TCipherKey Other = Key;
  Other[0] ^= 1;
  // A wrong key can give a count above 15, which throws, or one in range, which gives other text.
  // Both pass, as Out stays empty after an exception.
  std::string Out;
  try {
    Out = Cipher(Sealed, false, Other);
  } catch (const ECipherException&) {
  }
  EXPECT_NE(Out, Plain);
  SetCipherSalt({1, 2, 3, 4});
  Out.clear();
  try {
    Out = Cipher(Sealed, false);
  } catch (const ECipherException&) {
  }
  EXPECT_NE(Out, Plain);
}

TEST_F(DocCipher, SaltTextIsFourHexWords) {
  TCipherSalt S;
  // Blanks and commas may be mixed as separators. The words are hexadecimal with or without a $ or
  // 0x prefix, so "a" reads as 10.
  ASSERT_TRUE(ParseCipherSalt("4B656C6D 6F726120,4C444620 , 31393938", S));
  EXPECT_EQ(S, DefaultCipherSalt);
  ASSERT_TRUE(ParseCipherSalt("$1 0x2 a ffffffff", S));
  EXPECT_EQ(S, (TCipherSalt{1, 2, 10, 0xFFFFFFFF}));
  // 100000000 needs 33 bits and is refused, as is a prefix without digits.
  for (const char* Bad : {"", "1 2 3", "1 2 3 4 5", "1 2 3 G", "1 2 3 100000000", "1;2;3;4", "0x 1 2 3"})
    EXPECT_FALSE(ParseCipherSalt(Bad, S)) << Bad;
}

TEST_F(DocCipher, SaltSettingIsReadOrRefusedNamingFileAndKey) {
  TMemIniFile Ini("KELMORA.INI");
  LoadCipherSalt(Ini);
  EXPECT_EQ(CipherSalt(), DefaultCipherSalt);
  Ini.WriteString("System", "DocumentSalt", "10 20 30 40");
  LoadCipherSalt(Ini);
  EXPECT_EQ(CipherSalt(), (TCipherSalt{0x10, 0x20, 0x30, 0x40}));
  Ini.WriteString("System", "DocumentSalt", "10 20 zz 40");
  try {
    LoadCipherSalt(Ini);
    ADD_FAILURE();
  } catch (const Exception& E) {
    const std::string M = E.what();
    EXPECT_NE(M.find("KELMORA.INI"), std::string::npos) << M;
    EXPECT_NE(M.find("DocumentSalt"), std::string::npos) << M;
  }
  // The refused text left the salt of the last good load in force.
  EXPECT_EQ(CipherSalt(), (TCipherSalt{0x10, 0x20, 0x30, 0x40}));
}

}  // namespace
}  // namespace kl

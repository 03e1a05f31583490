#include "items/DocCipher.h"

#include <algorithm>
#include <cstring>
#include <random>
#include "platform/Clock.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

TCipherSalt gSalt = DefaultCipherSalt;
TCipherClock gClock;

Cardinal ReadClock() { return gClock ? gClock() : GetTickCount(); }

Cardinal LoadWord(const Byte* B) {
  return Cardinal(B[0]) | Cardinal(B[1]) << 8 | Cardinal(B[2]) << 16 | Cardinal(B[3]) << 24;
}

void StoreWord(Cardinal W, Byte* B) {
  B[0] = Byte(W);
  B[1] = Byte(W >> 8);
  B[2] = Byte(W >> 16);
  B[3] = Byte(W >> 24);
}

void LoadBlock(const Byte* B, Cardinal W[4]) {
  for (int i = 0; i < 4; ++i) W[i] = LoadWord(B + 4 * i);
}

void StoreBlock(const Cardinal W[4], Byte* B) {
  for (int i = 0; i < 4; ++i) StoreWord(W[i], B + 4 * i);
}

void IsaacMix(Cardinal& a, Cardinal& b, Cardinal& c, Cardinal& d, Cardinal& e, Cardinal& f,
              Cardinal& g, Cardinal& h) {
  a ^= b << 11; d += a; b += c;
  b ^= c >> 2;  e += b; c += d;
  c ^= d << 8;  f += c; d += e;
  d ^= e >> 16; g += d; e += f;
  e ^= f << 10; h += e; f += g;
  f ^= g >> 4;  a += f; g += h;
  g ^= h << 8;  b += g; h += a;
  h ^= a >> 9;  c += h; a += b;
}

void Mix128(Cardinal& AA, Cardinal& BB, Cardinal& CC, Cardinal& DD) {
  AA += DD; DD += AA; AA ^= AA >> 7;
  BB += AA; AA += BB; BB ^= BB << 13;
  CC += BB; BB += CC; CC ^= CC >> 17;
  DD += CC; CC += DD; DD ^= DD << 9;
  AA += DD; DD += AA; AA ^= AA >> 3;
  BB += AA; AA += BB; BB ^= BB << 7;
  CC += BB; BB += CC; CC ^= DD >> 15;
  DD += CC; CC += DD; DD ^= DD << 11;
}

// Exactly 16 bytes, else the ciphertext is damaged.
void ReadFull(TStream& In, Byte* B, std::size_t N) {
  if (In.Read(B, N) != N) throw ECipherException();
}

}  // namespace

const TCipherSalt& CipherSalt() { return gSalt; }

void SetCipherSalt(const TCipherSalt& Salt) { gSalt = Salt; }

bool ParseCipherSalt(const std::string& Text, TCipherSalt& Salt) {
  TCipherSalt R{};
  std::size_t Count = 0;
  std::size_t i = 0;
  const std::size_t N = Text.size();
  auto IsSep = [](char C) { return C == ' ' || C == '\t' || C == ','; };
  while (true) {
    while (i < N && IsSep(Text[i])) ++i;
    if (i >= N) break;
    std::size_t j = i;
    while (j < N && !IsSep(Text[j])) ++j;
    std::string Word = Text.substr(i, j - i);
    i = j;
    if (Word[0] == '$')
      Word.erase(0, 1);
    else if (Word.size() > 2 && Word[0] == '0' && (Word[1] == 'x' || Word[1] == 'X'))
      Word.erase(0, 2);
    if (Word.empty() || Word.size() > 8 || Count >= 4) return false;
    Cardinal V = 0;
    for (char C : Word) {
      int D;
      if (C >= '0' && C <= '9')
        D = C - '0';
      else if (C >= 'a' && C <= 'f')
        D = C - 'a' + 10;
      else if (C >= 'A' && C <= 'F')
        D = C - 'A' + 10;
      else
        return false;
      V = V << 4 | Cardinal(D);
    }
    R[Count++] = V;
  }
  if (Count != 4) return false;
  Salt = R;
  return true;
}

void LoadCipherSalt(TCustomIniFile& Ini) {
  const std::string Text = Ini.ReadString("System", "DocumentSalt", std::string());
  if (Trim(Text).empty()) {
    SetCipherSalt(DefaultCipherSalt);
    return;
  }
  TCipherSalt Salt;
  if (!ParseCipherSalt(Text, Salt))
    throw Exception(NameAsText(Ini.FileName) +
                    ": [System] DocumentSalt must be four hexadecimal words, not \"" + Text + "\"");
  SetCipherSalt(Salt);
}

void SetCipherClock(TCipherClock Clock) { gClock = std::move(Clock); }

TCipherKey NewCipherKey() {
  std::random_device Rd;
  TCipherKey Key;
  for (std::size_t i = 0; i < Key.size(); i += 4) StoreWord(Rd(), Key.data() + i);
  return Key;
}

void CipherKeySchedule(const TCipherKey& Key, Integer Rounds, bool Encipher, TCipherContext& Ctx) {
  Ctx.Encipher = Encipher;
  Ctx.Rounds = std::clamp<Integer>(Rounds, 4, 16);
  Cardinal K[4];
  LoadBlock(Key.data(), K);
  for (int i = 0; i < 4; ++i) {
    const Cardinal S = gSalt[static_cast<std::size_t>(i)];
    Cardinal a = K[0], b = S, c = K[1], d = S, e = K[2], f = S, g = K[3], h = S;
    for (int n = 0; n < 8; ++n) IsaacMix(a, b, c, d, e, f, g, h);
    Ctx.P[4 * i][0] = a;
    Ctx.P[4 * i][1] = b;
    Ctx.P[4 * i + 1][0] = c;
    Ctx.P[4 * i + 1][1] = d;
    Ctx.P[4 * i + 2][0] = e;
    Ctx.P[4 * i + 2][1] = f;
    Ctx.P[4 * i + 3][0] = g;
    Ctx.P[4 * i + 3][1] = h;
  }
  if (!Encipher)
    for (int r = 0; r < Ctx.Rounds / 2; ++r) {
      std::swap(Ctx.P[r][0], Ctx.P[Ctx.Rounds - 1 - r][0]);
      std::swap(Ctx.P[r][1], Ctx.P[Ctx.Rounds - 1 - r][1]);
    }
}

void CipherBlock(const TCipherContext& Ctx, Cardinal Block[4]) {
  Cardinal R0 = Block[0], R1 = Block[1];
  Cardinal L0 = Block[2], L1 = Block[3];
  for (int r = 0; r < Ctx.Rounds; ++r) {
    Cardinal AA = R0, BB = Ctx.P[r][0], CC = R1, DD = Ctx.P[r][1];
    Mix128(AA, BB, CC, DD);
    std::swap(AA, CC);
    std::swap(BB, DD);
    Mix128(AA, BB, CC, DD);
    const Cardinal W0 = L0 ^ AA ^ BB;
    const Cardinal W1 = L1 ^ CC ^ DD;
    L0 = R0;
    L1 = R1;
    R0 = W0;
    R1 = W1;
  }
  Block[0] = L0;
  Block[1] = L1;
  Block[2] = R0;
  Block[3] = R1;
}

void CipherBlockChained(const TCipherContext& Ctx, const Cardinal Prev[4], Cardinal Block[4]) {
  if (Ctx.Encipher) {
    for (int i = 0; i < 4; ++i) Block[i] ^= Prev[i];
    CipherBlock(Ctx, Block);
  } else {
    CipherBlock(Ctx, Block);
    for (int i = 0; i < 4; ++i) Block[i] ^= Prev[i];
  }
}

void CipherStream(TStream& In, TStream& Out, const TCipherKey& Key, Integer Rounds, bool Encipher) {
  TCipherContext Ctx;
  CipherKeySchedule(Key, Rounds, Encipher, Ctx);
  const Int64 Size = In.Size() - In.Position();
  Int64 N = Size / 16;
  Cardinal Prev[4];
  Byte Buf[16];
  if (Encipher) {
    for (auto& W : Prev) W = ReadClock();
    CipherBlock(Ctx, Prev);
    StoreBlock(Prev, Buf);
    Out.WriteBuffer(Buf, 16);
  } else {
    // The initial block and the last block must both be there.
    if (N < 2) throw ECipherException();
    ReadFull(In, Buf, 16);
    LoadBlock(Buf, Prev);
    N -= 2;
  }
  Cardinal Block[4];
  for (Int64 i = 0; i < N; ++i) {
    ReadFull(In, Buf, 16);
    LoadBlock(Buf, Block);
    if (Encipher) {
      CipherBlockChained(Ctx, Prev, Block);
      std::memcpy(Prev, Block, sizeof(Prev));
    } else {
      Cardinal Kept[4];
      std::memcpy(Kept, Block, sizeof(Kept));
      CipherBlockChained(Ctx, Prev, Block);
      std::memcpy(Prev, Kept, sizeof(Prev));
    }
    StoreBlock(Block, Buf);
    Out.WriteBuffer(Buf, 16);
  }
  if (Encipher) {
    std::memset(Buf, 0, sizeof(Buf));
    const std::size_t K = static_cast<std::size_t>(Size % 16);
    ReadFull(In, Buf, K);
    Buf[15] = static_cast<Byte>(K);
    LoadBlock(Buf, Block);
    CipherBlockChained(Ctx, Prev, Block);
    StoreBlock(Block, Buf);
    Out.WriteBuffer(Buf, 16);
  } else {
    ReadFull(In, Buf, 16);
    LoadBlock(Buf, Block);
    CipherBlockChained(Ctx, Prev, Block);
    StoreBlock(Block, Buf);
    // Only 0..15 bytes can remain; a larger count would read past the block.
    if (Buf[15] > 15) throw ECipherException();
    Out.WriteBuffer(Buf, Buf[15]);
  }
}

}  // namespace kl

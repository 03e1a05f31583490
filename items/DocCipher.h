// The block cipher of the panel document envelope: a 128-bit Feistel network
// keyed through ISAAC mixing, in cipher-block-chaining mode with a clock
// initial block and a last block that carries the remaining bytes and their
// count.
#pragma once
#include <array>
#include <functional>
#include <string>
#include "platform/Types.h"

namespace kl {

class TStream;
class TCustomIniFile;

// A damaged ciphertext.
class ECipherException : public Exception {
public:
  explicit ECipherException(const std::string& Msg = "Invalid file format") : Exception(Msg) {}
};

using TCipherKey = std::array<Byte, 16>;
using TCipherSalt = std::array<Cardinal, 4>;

// The salt words of this installation's key schedule. Enciphered documents
// open only with the salt they were written with.
constexpr TCipherSalt DefaultCipherSalt{0x4B656C6D, 0x6F726120, 0x4C444620, 0x31393938};
const TCipherSalt& CipherSalt();
void SetCipherSalt(const TCipherSalt& Salt);
// Four hexadecimal words separated by blanks or commas (an optional "$" or
// "0x" each); false for anything else.
bool ParseCipherSalt(const std::string& Text, TCipherSalt& Salt);
// Reads [System] DocumentSalt of Ini (the default when the key is missing);
// a malformed value raises an Exception naming the file and the key.
void LoadCipherSalt(TCustomIniFile& Ini);

// The millisecond clock whose four readings make the initial block; none
// restores GetTickCount.
using TCipherClock = std::function<Cardinal()>;
void SetCipherClock(TCipherClock Clock);

// 16 random bytes for one save.
TCipherKey NewCipherKey();

struct TCipherContext {
  bool Encipher = true;
  Integer Rounds = 4;
  Cardinal P[16][2] = {};
};

// Rounds are clamped to 4..16.
void CipherKeySchedule(const TCipherKey& Key, Integer Rounds, bool Encipher, TCipherContext& Ctx);
// One block (four little-endian words) in place.
void CipherBlock(const TCipherContext& Ctx, Cardinal Block[4]);
// Enciphering: Block := transform(Block xor Prev); deciphering:
// Block := transform(Block) xor Prev.
void CipherBlockChained(const TCipherContext& Ctx, const Cardinal Prev[4], Cardinal Block[4]);
// The whole framing from the current positions of In and Out. Deciphering
// a ciphertext without its initial and last block, or with a last-block
// count above 15, raises ECipherException.
void CipherStream(TStream& In, TStream& Out, const TCipherKey& Key, Integer Rounds, bool Encipher);

}  // namespace kl

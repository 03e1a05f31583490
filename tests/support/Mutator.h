// Deterministic mutations of valid inputs for the robustness tests: byte
// flips, truncations, huge counts patched in, lines deleted or duplicated and
// numbers replaced. Header only, so every test program can use it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Types.h"

namespace kl::test {

class TMutator {
public:
  explicit TMutator(std::uint32_t Seed) : FRng(Seed) {}

  std::size_t Below(std::size_t N) { return N ? std::uniform_int_distribution<std::size_t>(0, N - 1)(FRng) : 0; }

  // One random change of a binary input.
  std::string MutateBytes(std::string S) {
    if (S.empty()) return S;
    switch (Below(5)) {
      case 0:  // flip a bit
        S[Below(S.size())] ^= static_cast<char>(1u << Below(8));
        break;
      case 1:  // random byte
        S[Below(S.size())] = static_cast<char>(Below(256));
        break;
      case 2: {  // a huge or negative 32-bit count somewhere
        if (S.size() < 4) break;
        static const std::uint32_t Counts[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                               0x10000000u, 0x00FFFFFFu, 1000000u};
        const std::uint32_t V = Counts[Below(std::size(Counts))];
        const std::size_t At = Below(S.size() - 3);
        for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
        break;
      }
      case 3:  // cut
        S.resize(Below(S.size()));
        break;
      default: {  // a run of 0xFF
        const std::size_t At = Below(S.size());
        const std::size_t N = 1 + Below(10);
        for (std::size_t i = At; i < S.size() && i < At + N; ++i) S[i] = '\xFF';
        break;
      }
    }
    return S;
  }

  // One to three random changes of a text input, line-wise or byte-wise.
  std::string MutateText(const std::string& Text) {
    std::vector<std::string> Lines = Split(Text);
    const std::size_t Steps = 1 + Below(3);
    for (std::size_t k = 0; k < Steps && !Lines.empty(); ++k) {
      const std::size_t I = Below(Lines.size());
      switch (Below(8)) {
        case 0: Lines.erase(Lines.begin() + I); break;
        case 1: Lines.insert(Lines.begin() + I, Lines[I]); break;
        case 2: Lines[I] = Number(Lines[I]); break;
        case 3: Lines[I] = RandomNumber(); break;
        case 4: std::swap(Lines[I], Lines[Below(Lines.size())]); break;
        case 5:
          if (!Lines[I].empty()) Lines[I][Below(Lines[I].size())] = static_cast<char>(Below(256));
          break;
        case 6: Lines[I].resize(Below(Lines[I].size() + 1)); break;
        default: Lines[I] += Lines[I]; break;
      }
    }
    std::string R;
    for (const std::string& L : Lines) R += L + "\r\n";
    return R;
  }

  // A number of an awkward kind.
  std::string RandomNumber() {
    static const char* const Special[] = {
        "2147483647", "-2147483648", "2147483648", "4294967296", "99999999999999999999",
        "-1", "0", "1e308", "-1e308", "1e4000", "nan", "inf", "1e-320", "0.5", "-0",
        "", " ", "1,5", "0x10", "+", "-", ".", "1e", "1000000000", "65536", "1e9"};
    if (Below(3) == 0) return std::to_string(static_cast<long long>(FRng()) - 0x7FFFFFFFLL);
    return Special[Below(std::size(Special))];
  }

private:
  // Replaces the value after "=" (an INI line) or the whole line by a number.
  std::string Number(const std::string& Line) {
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) return RandomNumber();
    return Line.substr(0, Eq + 1) + RandomNumber();
  }

  static std::vector<std::string> Split(const std::string& Text) {
    std::vector<std::string> R;
    std::string Cur;
    for (char C : Text) {
      if (C == '\n') {
        if (!Cur.empty() && Cur.back() == '\r') Cur.pop_back();
        R.push_back(Cur);
        Cur.clear();
      } else {
        Cur += C;
      }
    }
    if (!Cur.empty()) R.push_back(Cur);
    return R;
  }

  std::mt19937 FRng;
};

// Runs Parse (given Input, or nothing when it takes no argument); a
// kl::Exception is a proper answer, anything else a fault that is reported
// with the input that caused it.
template <class F>
void ExpectCleanAnswer(const std::string& What, std::size_t Run, const std::string& Input, F&& Parse) {
  try {
    if constexpr (std::is_invocable_v<F, const std::string&>)
      Parse(Input);
    else
      Parse();
  } catch (const Exception&) {
  } catch (const std::exception& E) {
    ADD_FAILURE() << What << " run " << Run << ": " << typeid(E).name() << " " << E.what()
                  << "\ninput (" << Input.size() << " bytes): " << testing::PrintToString(Input);
  }
}

// Binary inputs: every truncation of the seed, a huge, a negative and a large
// count over every position (so each count and length field of the seed gets
// them), then random mutations.
template <class F>
void FuzzBinary(const std::string& What, const std::string& Seed, std::uint32_t RngSeed, int Runs,
                F&& Parse) {
  for (std::size_t N = 0; N < Seed.size(); ++N)
    ExpectCleanAnswer(What + " cut", N, Seed.substr(0, N), Parse);
  for (std::uint32_t Count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x01000000u})
    for (std::size_t At = 0; At + 4 <= Seed.size(); ++At) {
      std::string In = Seed;
      for (int B = 0; B < 4; ++B) In[At + B] = static_cast<char>((Count >> (8 * B)) & 0xFF);
      ExpectCleanAnswer(What + " count", At, In, Parse);
    }
  TMutator M(RngSeed);
  for (int I = 0; I < Runs; ++I) {
    std::string In = Seed;
    const std::size_t Steps = 1 + M.Below(3);
    for (std::size_t K = 0; K < Steps; ++K) In = M.MutateBytes(In);
    ExpectCleanAnswer(What, static_cast<std::size_t>(I), In, Parse);
  }
}

}  // namespace kl::test

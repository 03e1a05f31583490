#include "platform/ExceptLog.h"

#include <cstdio>
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace kl {

void LogException(const std::string& Text) {
  try {
    const std::string line =
        FormatDateTime("dd.mm.yyyy hh:nn:ss", Now()) + "/" + Text + "\r\n";
    const std::string host = ResolvePath(ExePath() + "EXCEPT.TXT");
    std::FILE* f = std::fopen(host.c_str(), "ab");
    if (!f) f = std::fopen(host.c_str(), "wb");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  } catch (...) {
    // The log is the last resort for errors; it reports none of its own.
  }
}

}  // namespace kl

// Sets a flag for the lifetime of a scope and clears it on every way out,
// also when the body raises: the usual re-entry and "busy" guard.
#pragma once

namespace kl {

class TFlagScope {
public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

}  // namespace kl

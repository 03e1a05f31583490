// The routines every script knows without registration (Sin, Round, Copy,
// Format, ...). A registered name of the same spelling shadows them.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "script/ScriptValue.h"

namespace kl {

struct TScriptBuiltin {
  const char* Name;
  int MinArgs;
  int MaxArgs;
  unsigned VarMask;  // bit i: argument i is a var parameter
  TScriptValue (*Call)(std::vector<TScriptValue>& args);
};

// The built-in routine of an upper-case name, or nullptr.
const TScriptBuiltin* FindScriptBuiltin(const std::string& key);

// The host's way of showing a message (ShowMessage); without a hook the
// text goes nowhere.
using TScriptShowMessageHook = std::function<void(const std::string&)>;
void SetScriptShowMessageHook(TScriptShowMessageHook hook);
void ScriptShowMessage(const std::string& text);

// Frees the object a value stands for through its class (Free); nil does
// nothing.
void ScriptFreeObject(const TScriptValue& v);
// The class name of an object, class reference or record.
std::string ScriptClassName(const TScriptValue& v);
// Delphi Format with an argument list of script values.
std::string ScriptFormat(const std::string& fmt, const std::vector<TScriptValue>& args);

}  // namespace kl

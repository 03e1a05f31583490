// Small helpers around the operating system: Windows-form paths relative to
// the program's folders, file attributes, the exception log EXCEPT.TXT, the
// nested hourglass cursor, bits of PLC byte images, numbered rectangles and
// the yes/no confirmation.
#pragma once
#include <functional>
#include <string>
#include "platform/ExceptLog.h"  // LogException
#include "platform/Types.h"

namespace kl {

// Windows file attribute bits.
constexpr Cardinal faReadOnly = 0x01;
constexpr Cardinal faHidden = 0x02;
constexpr Cardinal faSysFile = 0x04;

// Hooks for what only a Windows host has; the GUI (or a test) fills them.
// File attributes of a host path: false when they cannot be read / written.
// Without hooks the read-only attribute is the file's write permission, a
// file is hidden when its name begins with "." and nothing is a system file;
// hidden and system cannot be changed.
extern std::function<bool(const std::string& HostPath, Cardinal& Attr)> GetFileAttrHook;
extern std::function<bool(const std::string& HostPath, Cardinal Attr)> SetFileAttrHook;
// Screen cursor: true shows the hourglass, false the default cursor.
extern std::function<void(bool Hourglass)> SetWaitCursorHook;
// Confirmation box with Yes and No; true for Yes. Without a hook: No.
extern std::function<bool(const std::string& Msg)> AskYesNoHook;

// The program folder without a trailing separator.
std::string GetExeDir();

// Paths are in Windows form; "/" counts as a separator like "\" so that host
// folders such as the program folder combine with stored relative paths.
bool IsRelativeDir(const std::string& Dir);
std::string MakeAbsolutePath(const std::string& Path, const std::string& Base);
std::string MakeRelativePath(const std::string& Path, const std::string& Base);
std::string ReplacePath(const std::string& Path, const std::string& NewDir);

// Deletes an existing file; EInOutError when that fails.
void EraseFile(const std::string& Name);
bool IsFileReadOnly(const std::string& Name);
bool IsFileHidden(const std::string& Name);
bool IsFileSystem(const std::string& Name);
bool SetFileReadOnly(const std::string& Name, bool On);
bool SetFileHidden(const std::string& Name, bool On);
bool IsWinNT();

// Bit N (0..7) of a byte; other N raise ERangeError.
bool GetByteBit(Byte B, Integer N);
void SetByteBit(Byte& B, Integer N, bool On);

// Nested hourglass; only the main thread counts, other threads do nothing.
void BeginWait();
void EndWait();
Integer WaitCount();

// "Id=A B C D" with two decimals each and the current decimal separator.
std::string FormatIdRect(Integer Id, Double A, Double B, Double C, Double D);
bool ParseIdRect(const std::string& Line, Integer& Id, Double& A, Double& B, Double& C,
                 Double& D);

bool AskYesNo(const std::string& Msg);

}  // namespace kl

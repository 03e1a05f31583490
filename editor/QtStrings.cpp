/*
 * Converts texts between the program's Windows-1252 strings and Qt's UTF-16, with UTF-8 as the
 * step between, while names and paths take their own conversions from the platform layer.
 */
#include "editor/QtStrings.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

QString ToQ(const std::string& S) { return QString::fromStdString(Win1252ToUtf8(S)); }

std::string FromQ(const QString& S) { return Utf8ToWin1252(S.toStdString()); }

QString NameToQ(const std::string& Name) { return QString::fromStdString(NameAsHostText(Name)); }

QString ToQPath(const std::string& Name) { return QString::fromStdString(ResolvePath(Name)); }

std::string FromQPath(const QString& Path) { return HostPathAsName(Path.toStdString()); }

}  // namespace kl

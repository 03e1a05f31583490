// The Qt boundary of the system's texts: strings hold Windows-1252 bytes in
// the model and become UTF-16 only on the way into a widget.
#pragma once
#include <QString>
#include <string>

namespace kl {

QString ToQ(const std::string& S);
std::string FromQ(const QString& S);

// A file or folder name as the program keeps it, as a window shows it or a
// dialog offers it: as the file system spells it, without looking it up.
QString NameToQ(const std::string& Name);
// A file or folder name as the program keeps it, for Qt's file classes and
// dialogs (resolved as every file access resolves it).
QString ToQPath(const std::string& Name);
// A path that Qt gives (a dialog's choice, a file model's path) as the
// program keeps names; a name that Windows-1252 cannot write still leads
// to its file.
std::string FromQPath(const QString& Path);

}  // namespace kl

// The Qt boundary of the system's texts: strings hold Windows-1252 bytes in
// the model and become UTF-16 only on the way into a widget.
#pragma once
#include <QString>
#include <string>

namespace kl {

QString ToQ(const std::string& S);
std::string FromQ(const QString& S);

}  // namespace kl

// The pictures of the tool buttons. Buttons of common commands (new, open,
// save, undo, zoom ...) take them from the freedesktop icon theme; the CAM
// tools that no theme draws (construction tools, snap modes, transparency,
// place numbers, barcode) have pictures of our own, compiled in from
// editor/pictures/. A button is found by its objectName.
#pragma once
#include <QIcon>
#include <QString>

class QAbstractButton;
class QWidget;

namespace kl {

// Names the icon theme "Adwaita" when the desktop names none (or only the
// bare "hicolor"), and makes it the fallback of any other theme, so a
// picture a desktop's theme lacks is still found. Runs once; later calls do
// nothing.
void InitIconTheme();

// The picture of the button named Name; a null icon for a name without one.
QIcon ToolPicture(const QString& Name);

// Gives every tool button below Parent that has a picture that picture,
// shown alone, and its hint as its text (what a text-beside-icon style or a
// screen reader shows), never its object name; a button without a hint
// keeps its caption as its hint.
void ShowToolPictures(QWidget& Parent);

}  // namespace kl

/*
 * Shows one stay-on-top message box whose size follows its text. ShowMessageWindow drives the
 * path: it builds the window if none exists, runs the text through DecodeEscapes into the label,
 * fits the window, shows it and then centres it. The free functions share the window through
 * GWindow, and DoneMessageWindow ends its life.
 */
#include "joblist/FMessageWnd.h"
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include "editor/QtStrings.h"

namespace kl {

namespace {
// A QPointer turns null by itself when the window is deleted, so a later ShowMessageWindow builds
// a new one instead of using a dead pointer.
QPointer<TMessageWindow> GWindow;

bool IsOctal(char C) { return C >= '0' && C <= '7'; }

// The result -1 marks a character that is no hexadecimal digit; 0 is a valid digit, so callers
// test the sign.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

TMessageWindow::TMessageWindow() : QDialog(nullptr) {
  setObjectName("MessageWindow");
  setWindowTitle(ToQ("Meldung"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(MinWidth, MinHeight);
  setBackgroundRole(QPalette::Window);
  QFont font("Arial");
  font.setPixelSize(32);
  font.setBold(true);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(Border, Border, Border, Border);
  FLabel = new QLabel(panel);
  FLabel->setObjectName("Label1");
  FLabel->setTextFormat(Qt::PlainText);
  inner->addWidget(FLabel);
  layout->addWidget(panel);
}

void TMessageWindow::FitToText() {
  // Each text sizes the window anew, smaller as well as larger: the label
  // and the panel's border around it, measured at once, as the window is
  // placed by its new size.
  setFixedSize((FLabel->sizeHint() + QSize(2 * Border, 2 * Border)).expandedTo(QSize(MinWidth, MinHeight)));
}

TMessageWindow* MessageWindow() { return GWindow; }

void DoneMessageWindow() { delete GWindow.data(); }

void ShowMessageWindow(const std::string& Text) {
  if (!GWindow) GWindow = new TMessageWindow;
  TMessageWindow* w = GWindow;
  // The window exists by now even if the first text is empty; closing only hides it, and the next
  // text reuses it.
  if (Text.empty()) {
    w->close();
    return;
  }
  w->Label1()->setText(ToQ(DecodeEscapes(Text)));
  w->FitToText();
  w->show();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    w->move((s.width() - w->width()) / 2, (s.height() - w->height()) / 2);
  }
}

std::string DecodeEscapes(const std::string& Text) {
  std::string r;
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    const char c = Text[i];
    // A backslash at the very end has nothing to escape and stays as it is; the test also keeps
    // the read of Text[i + 1] inside the string.
    if (c != '\\' || i + 1 == n) {
      r += c;
      ++i;
      continue;
    }
    const char e = Text[i + 1];
    i += 2;
    switch (e) {
      case '"': case '\'': case '?': case '\\': r += e; break;
      case 'a': r += '\a'; break;
      case 'b': r += '\b'; break;
      case 'f': r += '\f'; break;
      case 'n': r += '\n'; break;
      case 'r': r += '\r'; break;
      case 't': r += '\t'; break;
      case 'v': r += '\v'; break;
      case 'x': {
        const int h1 = i < n ? HexValue(Text[i]) : -1;
        if (h1 < 0) {
          // Not a hexadecimal escape: both characters stand, and scanning
          // goes on with the one after the x.
          r += "\\x";
          break;
        }
        int code = h1;
        ++i;
        // At most two digits are taken: \x414 gives 4 * 16 + 1 = 65, the letter A, and the second
        // 4 follows as plain text.
        if (i < n && HexValue(Text[i]) >= 0) code = code * 16 + HexValue(Text[i++]);
        r += static_cast<char>(code);
        break;
      }
      default:
        if (IsOctal(e)) {
          int code = e - '0';
          for (int digits = 1; digits < 3 && i < n && IsOctal(Text[i]); ++digits) code = code * 8 + (Text[i++] - '0');
          // Three octal digits can exceed a byte: \101 gives 65, but \777 gives 511, which wraps
          // to 255.
          r += static_cast<char>(code % 256);
        } else {
          r += '\\';
          r += e;
        }
        break;
    }
  }
  return r;
}

}  // namespace kl

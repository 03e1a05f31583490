#include "editor/ToolPictures.h"

#include <QAbstractButton>
#include <QDir>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

// Registers the compiled-in pictures: they live in a static library, where
// nothing registers them by itself. Outside any namespace, as the resource's
// initialiser is declared there.
static void InitPicturesResource() {
  static const bool Done = [] {
    Q_INIT_RESOURCE(ToolPictures);
    return true;
  }();
  (void)Done;
}

namespace kl {

namespace {

// Theme: a freedesktop icon name; Own: a picture of editor/pictures/.
struct TToolPicture {
  const char* Button;
  const char* Theme;
  const char* Own;
};

const TToolPicture Pictures[] = {
    // editor window, left tool panel (the configuration editor's file
    // buttons share these names)
    {"BtnNew", "document-new", nullptr},
    {"BtnExit", "application-exit", nullptr},
    {"BtnNcStart", "system-run", nullptr},
    {"BtnDelete", "edit-delete", nullptr},
    {"BtnOpen", "document-open", nullptr},
    {"BtnSave", "document-save", nullptr},
    {"BtnImport", "insert-object", nullptr},
    {"BtnView", "accessories-text-editor", nullptr},
    {"BtnEditConfig", "preferences-system", nullptr},
    {"BtnUndo", "edit-undo", nullptr},
    {"BtnClose", "window-close", nullptr},
    // construction tools
    {"ConLine2P", nullptr, "line2p"},
    {"ConArc3P", nullptr, "arc3p"},
    {"ConArcMPP", nullptr, "arcmpp"},
    {"ConArcTPP", nullptr, "arctpp"},
    {"ConLineTT", nullptr, "linett"},
    {"ConGroove", nullptr, "groove"},
    {"ConVB", nullptr, "vertdrill"},
    {"ConStart", nullptr, "contourstart"},
    {"ConTrim1", nullptr, "trim1"},
    {"ConTrim2", nullptr, "trim2"},
    {"ConFillet", nullptr, "fillet"},
    {"ConParallel", nullptr, "parallel"},
    // snap modes
    {"ModDirect", nullptr, "snapdirect"},
    {"ModEnd", nullptr, "snapend"},
    {"ModCenter", nullptr, "snapcenter"},
    {"ModIntersect", nullptr, "snapintersect"},
    {"ModMid", nullptr, "snapmid"},
    {"ModTangent", nullptr, "snaptangent"},
    {"ModLot", nullptr, "snaplot"},
    {"ModAkt", nullptr, "snapcurrent"},
    {"ModNew", nullptr, "snapnew"},
    {"ModAbs", nullptr, "snapabs"},
    {"ModRel", nullptr, "snaprel"},
    {"ModPol", nullptr, "snappolar"},
    // view buttons (the configuration editor's zoom buttons share them)
    {"BtnZoomIn", "zoom-in", nullptr},
    {"BtnZoomOut", "zoom-out", nullptr},
    {"BtnMirror", "object-flip-horizontal", nullptr},
    {"BtnShowPriority", "view-sort-ascending", nullptr},
    {"BtnTransparent", nullptr, "transparent"},
    {"BtnInfo", "help-about", nullptr},
    {"BtnRotate", "object-rotate-right", nullptr},
    // simulator bar
    {"BtnStart", "media-playback-start", nullptr},
    {"BtnStop", "media-playback-stop", nullptr},
    {"BtnPause", "media-playback-pause", nullptr},
    // configuration editor
    {"BtnPlaceNr", nullptr, "placenumbers"},
    {"BtnGlobalParams", "document-properties", nullptr},
    {"BtnTranslate", "preferences-desktop-locale", nullptr},
    // job list
    {"BtnBarcode", nullptr, "barcode"},
};

// The theme of a desktop without an icon theme of its own, installed by
// scripts/deps.sh (Debian's adwaita-icon-theme).
constexpr const char* DefaultTheme = "Adwaita";

}  // namespace

void InitIconTheme() {
  static const bool Done = [] {
    // Platforms without a desktop theme (offscreen, bare X servers) search
    // no system folder: the freedesktop data folders are added.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList data = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
    if (data.isEmpty()) data = {"/usr/local/share", "/usr/share"};
    data.prepend(qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share"));
    for (const QString& d : data) {
      const QString icons = d + "/icons";
      if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString named = QIcon::themeName();
    if (named.isEmpty() || named == "hicolor") QIcon::setThemeName(DefaultTheme);
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == "hicolor") QIcon::setFallbackThemeName(DefaultTheme);
    return true;
  }();
  (void)Done;
}

QIcon ToolPicture(const QString& Name) {
  InitIconTheme();
  ::InitPicturesResource();
  for (const TToolPicture& p : Pictures) {
    if (Name != QLatin1String(p.Button)) continue;
    if (p.Own) return QIcon(QStringLiteral(":/kelmora/pictures/%1.svg").arg(QLatin1String(p.Own)));
    return QIcon::fromTheme(QLatin1String(p.Theme));
  }
  return {};
}

void ShowToolPictures(QWidget& Parent) {
  for (QToolButton* b : Parent.findChildren<QToolButton*>()) {
    const QIcon icon = ToolPicture(b->objectName());
    if (icon.isNull()) continue;
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A button without a hint keeps its caption as one.
    if (b->toolTip().isEmpty()) b->setToolTip(b->text());
    b->setText(b->toolTip());
  }
}

}  // namespace kl

#include "editor/Cursors.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace kl {

namespace {

struct TEntry {
  const char* Name;
  QCursor Cursor;
};

// An arrow in the top left corner and the sign in the lower right quarter.
QPixmap Sheet(Integer Code) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPolygon arrow({QPoint(0, 0), QPoint(0, 13), QPoint(4, 9), QPoint(7, 15), QPoint(9, 14),
                        QPoint(6, 8), QPoint(11, 8)});
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  p.setBrush(Qt::NoBrush);
  const QRect box(16, 16, 12, 12);
  const QPoint c = box.center();
  switch (Code) {
    case 1:  // direct: a small cross
      p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
      p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
      break;
    case 2:  // end point: a line with a square end
      p.drawLine(box.left(), box.bottom(), c.x(), c.y());
      p.drawRect(c.x() - 2, c.y() - 2, 4, 4);
      break;
    case 3:  // centre: a circle with its centre
      p.drawEllipse(box);
      p.drawPoint(c);
      break;
    case 4:  // intersection: two crossing lines
      p.drawLine(box.topLeft(), box.bottomRight());
      p.drawLine(box.bottomLeft(), box.topRight());
      break;
    case 5:  // middle: a line with a mark in its middle
      p.drawLine(box.left(), c.y(), box.right(), c.y());
      p.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
      break;
    case 9:  // tangent: an arc and a line touching it
      p.drawArc(box, 0, 180 * 16);
      p.drawLine(box.left(), box.top(), box.right(), box.top());
      break;
    case 10:  // perpendicular
      p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
      p.drawLine(c.x(), box.top(), c.x(), box.bottom());
      break;
    case 101:  // trash
      p.drawRect(box.left() + 2, box.top() + 3, 8, 9);
      p.drawLine(box.left(), box.top() + 2, box.right(), box.top() + 2);
      break;
    case 102:  // zoom: a magnifier
      p.drawEllipse(box.left(), box.top(), 8, 8);
      p.drawLine(box.left() + 7, box.top() + 7, box.right(), box.bottom());
      break;
    default:
      break;
  }
  return pm;
}

std::map<Integer, TEntry>& Table() {
  static std::map<Integer, TEntry> table = [] {
    std::map<Integer, TEntry> t;
    const std::pair<Integer, const char*> names[] = {
        {1, "CURDIRECT"}, {2, "CUREND"},     {3, "CURCENTER"}, {4, "CURINTERSECT"}, {5, "CURMID"},
        {9, "CURTANGENT"}, {10, "CURLOT"}, {101, "CURTRASH"}, {102, "CURZOOM"}};
    for (const auto& [code, name] : names) t.emplace(code, TEntry{name, QCursor(Sheet(code), 0, 0)});
    return t;
  }();
  return table;
}

}  // namespace

QCursor EditorCursor(Integer Code) {
  if (Code == -1) return QCursor(Qt::CrossCursor);
  auto it = Table().find(Code);
  return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second.Cursor;
}

std::string CursorName(Integer Code) {
  auto it = Table().find(Code);
  return it == Table().end() ? std::string() : it->second.Name;
}

}  // namespace kl

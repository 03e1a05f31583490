#include "platform/RecordingCanvas.h"

#include <algorithm>
#include <cstdio>

namespace kl {

namespace {

std::string Join(const std::vector<Integer>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

std::string ColorText(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

std::string TCanvasCall::Str() const {
  if (Op == "SetPixel" && Args.size() == 3)
    return Op + "(" + std::to_string(Args[0]) + "," + std::to_string(Args[1]) + "," +
           ColorText(Args[2]) + ")";
  if (Op == "TextOut") return Op + "(" + Join(Args) + ",'" + Text + "')";
  if (!Points.empty() || Op == "Polygon" || Op == "Polyline" || Op == "PolyBezier") {
    std::string s = Op + "[";
    for (size_t i = 0; i < Points.size(); ++i) {
      if (i) s += ',';
      s += "(" + std::to_string(Points[i].X) + "," + std::to_string(Points[i].Y) + ")";
    }
    return s + "]";
  }
  if (Args.empty()) return Op;
  return Op + "(" + Join(Args) + ")";
}

TRecordingCanvas::TRecordingCanvas(Integer Width, Integer Height)
    : FSurface{0, 0, Width, Height}, FClip{0, 0, Width, Height} {}

std::string TRecordingCanvas::Dump() const {
  std::string s;
  for (const auto& c : Calls) s += c.Str() + "\n";
  return s;
}

std::vector<std::string> TRecordingCanvas::Strings() const {
  std::vector<std::string> v;
  v.reserve(Calls.size());
  for (const auto& c : Calls) v.push_back(c.Str());
  return v;
}

int TRecordingCanvas::Count(const std::string& Op) const {
  return static_cast<int>(
      std::count_if(Calls.begin(), Calls.end(), [&](const TCanvasCall& c) { return c.Op == Op; }));
}

TCanvasCall& TRecordingCanvas::Add(const char* Op) {
  TCanvasCall c;
  c.Op = Op;
  c.Pen = Pen;
  c.Brush = Brush;
  c.Font = Font;
  Calls.push_back(std::move(c));
  return Calls.back();
}

void TRecordingCanvas::MoveTo(Integer X, Integer Y) { Add("MoveTo").Args = {X, Y}; }
void TRecordingCanvas::LineTo(Integer X, Integer Y) { Add("LineTo").Args = {X, Y}; }
void TRecordingCanvas::SetPixel(Integer X, Integer Y, TColor Color) {
  Add("SetPixel").Args = {X, Y, Color};
}
void TRecordingCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Add("Ellipse").Args = {X1, Y1, X2, Y2};
}
void TRecordingCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Add("Rectangle").Args = {X1, Y1, X2, Y2};
}
void TRecordingCanvas::Polygon(std::span<const TPoint> Points) {
  Add("Polygon").Points.assign(Points.begin(), Points.end());
}
void TRecordingCanvas::Polyline(std::span<const TPoint> Points) {
  Add("Polyline").Points.assign(Points.begin(), Points.end());
}
void TRecordingCanvas::PolyBezier(std::span<const TPoint> Points) {
  Add("PolyBezier").Points.assign(Points.begin(), Points.end());
}
void TRecordingCanvas::TextOut(Integer X, Integer Y, const std::string& Text) {
  auto& c = Add("TextOut");
  c.Args = {X, Y};
  c.Text = Text;
}

TSize TRecordingCanvas::TextExtent(const std::string& Text) {
  const Integer size = Font.Size < 0 ? -Font.Size : Font.Size;
  const Integer w = std::max<Integer>(1, (size * 3 + 2) / 4);
  const Integer h = std::max<Integer>(1, (size * 13 + 4) / 8);
  return TSize{static_cast<Integer>(Text.size()) * w, h};
}

void TRecordingCanvas::FillRect(const TRect& R) {
  Add("FillRect").Args = {R.Left, R.Top, R.Right, R.Bottom};
}

TRect TRecordingCanvas::ClipRect() const { return FClip; }

void TRecordingCanvas::IntersectClipRect(const TRect& R) {
  Add("IntersectClipRect").Args = {R.Left, R.Top, R.Right, R.Bottom};
  FClip.Left = std::max(FClip.Left, R.Left);
  FClip.Top = std::max(FClip.Top, R.Top);
  FClip.Right = std::min(FClip.Right, R.Right);
  FClip.Bottom = std::min(FClip.Bottom, R.Bottom);
  if (FClip.Right < FClip.Left) FClip.Right = FClip.Left;
  if (FClip.Bottom < FClip.Top) FClip.Bottom = FClip.Top;
}

void TRecordingCanvas::RemoveClip() {
  Add("RemoveClip");
  FClip = FSurface;
}

void TRecordingCanvas::PlayOn(TCanvas& Target, Integer DX, Integer DY) const {
  const TPen pen = Target.Pen;
  const TBrush brush = Target.Brush;
  const TFont font = Target.Font;
  auto restore = [&] {
    Target.Pen = pen;
    Target.Brush = brush;
    Target.Font = font;
  };
  try {
    std::vector<TPoint> pts;
    for (const TCanvasCall& c : Calls) {
      Target.Pen = c.Pen;
      Target.Brush = c.Brush;
      Target.Font = c.Font;
      const auto& a = c.Args;
      pts.assign(c.Points.begin(), c.Points.end());
      for (TPoint& p : pts) {
        p.X += DX;
        p.Y += DY;
      }
      if (c.Op == "MoveTo" && a.size() == 2) {
        Target.MoveTo(a[0] + DX, a[1] + DY);
      } else if (c.Op == "LineTo" && a.size() == 2) {
        Target.LineTo(a[0] + DX, a[1] + DY);
      } else if (c.Op == "SetPixel" && a.size() == 3) {
        Target.SetPixel(a[0] + DX, a[1] + DY, a[2]);
      } else if (c.Op == "Ellipse" && a.size() == 4) {
        Target.Ellipse(a[0] + DX, a[1] + DY, a[2] + DX, a[3] + DY);
      } else if (c.Op == "Rectangle" && a.size() == 4) {
        Target.Rectangle(a[0] + DX, a[1] + DY, a[2] + DX, a[3] + DY);
      } else if (c.Op == "FillRect" && a.size() == 4) {
        Target.FillRect(TRect{a[0] + DX, a[1] + DY, a[2] + DX, a[3] + DY});
      } else if (c.Op == "TextOut" && a.size() == 2) {
        Target.TextOut(a[0] + DX, a[1] + DY, c.Text);
      } else if (c.Op == "Polygon") {
        Target.Polygon(pts);
      } else if (c.Op == "Polyline") {
        Target.Polyline(pts);
      } else if (c.Op == "PolyBezier") {
        Target.PolyBezier(pts);
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace kl

// Points and rectangles in screen cells. A rectangle runs from its top-left corner A
// (inclusive) to its bottom-right corner B (exclusive), so (0, 0, 80, 25) is a whole
// 80 x 25 screen and B - A is the size.
#pragma once

namespace tv {

struct TPoint {
  int X = 0;
  int Y = 0;

  friend bool operator==(const TPoint&, const TPoint&) = default;
  friend TPoint operator+(TPoint a, TPoint b) { return {a.X + b.X, a.Y + b.Y}; }
  friend TPoint operator-(TPoint a, TPoint b) { return {a.X - b.X, a.Y - b.Y}; }
  TPoint& operator+=(TPoint o) { X += o.X; Y += o.Y; return *this; }
  TPoint& operator-=(TPoint o) { X -= o.X; Y -= o.Y; return *this; }
};

struct TRect {
  TPoint A;
  TPoint B;

  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : A{ax, ay}, B{bx, by} {}
  TRect(TPoint a, TPoint b) : A(a), B(b) {}

  void Assign(int ax, int ay, int bx, int by) { A = {ax, ay}; B = {bx, by}; }
  void Move(int dx, int dy) { A.X += dx; A.Y += dy; B.X += dx; B.Y += dy; }
  void Grow(int dx, int dy) { A.X -= dx; A.Y -= dy; B.X += dx; B.Y += dy; }
  bool Contains(TPoint p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
  bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
  TPoint Size() const { return B - A; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace tv

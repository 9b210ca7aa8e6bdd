// One row of cells that a view composes before writing it with WriteLine or WriteBuf.
// Positions past the end of the buffer are ignored, so callers need not clip.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tv/core/screen.h"

namespace tv {

class TDrawBuffer {
 public:
  static constexpr int MaxWidth = 1024;

  // Fills count cells from indent with c in attr; a c or attr of 0 leaves that half alone.
  void MoveChar(int indent, char c, uint8_t attr, int count);
  // Writes s from indent in attr (0 keeps the attributes); returns the cells written.
  int MoveStr(int indent, std::string_view s, uint8_t attr);
  // Like MoveStr, but "~" toggles between the low byte of attrs (normal) and the high byte
  // (highlight); the tildes themselves take no cell. Returns the cells written.
  int MoveCStr(int indent, std::string_view s, uint16_t attrs);
  // Copies count characters of s (fewer if s is shorter) in attr.
  void MoveBuf(int indent, std::string_view s, uint8_t attr, int count);
  void PutChar(int indent, char c);
  void PutAttribute(int indent, uint8_t attr);

  const TCell* Data() const { return Cells_.data(); }
  TCell& operator[](int i) { return Cells_[static_cast<std::size_t>(i)]; }
  const TCell& operator[](int i) const { return Cells_[static_cast<std::size_t>(i)]; }

 private:
  std::array<TCell, MaxWidth> Cells_{};
};

// The number of cells s takes when written with MoveCStr (tildes not counted).
int CStrLen(std::string_view s);

}  // namespace tv

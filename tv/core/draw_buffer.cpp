#include "tv/core/draw_buffer.h"

namespace tv {

namespace {
bool InRange(int i) { return i >= 0 && i < TDrawBuffer::MaxWidth; }
}  // namespace

void TDrawBuffer::MoveChar(int indent, char c, uint8_t attr, int count) {
  for (int i = indent; i < indent + count; ++i) {
    if (!InRange(i)) continue;
    if (c != 0) Cells_[i].Ch = static_cast<uint8_t>(c);
    if (attr != 0) Cells_[i].Attr = attr;
  }
}

int TDrawBuffer::MoveStr(int indent, std::string_view s, uint8_t attr) {
  int i = indent;
  for (char c : s) {
    if (InRange(i)) {
      Cells_[i].Ch = static_cast<uint8_t>(c);
      if (attr != 0) Cells_[i].Attr = attr;
    }
    ++i;
  }
  return i - indent;
}

int TDrawBuffer::MoveCStr(int indent, std::string_view s, uint16_t attrs) {
  const uint8_t normal = static_cast<uint8_t>(attrs & 0xFF);
  const uint8_t highlight = static_cast<uint8_t>(attrs >> 8);
  bool high = false;
  int i = indent;
  for (char c : s) {
    if (c == '~') {
      high = !high;
      continue;
    }
    if (InRange(i)) {
      Cells_[i].Ch = static_cast<uint8_t>(c);
      Cells_[i].Attr = high ? highlight : normal;
    }
    ++i;
  }
  return i - indent;
}

void TDrawBuffer::MoveBuf(int indent, std::string_view s, uint8_t attr, int count) {
  for (int k = 0; k < count && k < static_cast<int>(s.size()); ++k) {
    const int i = indent + k;
    if (!InRange(i)) continue;
    Cells_[i].Ch = static_cast<uint8_t>(s[k]);
    if (attr != 0) Cells_[i].Attr = attr;
  }
}

void TDrawBuffer::PutChar(int indent, char c) {
  if (InRange(indent)) Cells_[indent].Ch = static_cast<uint8_t>(c);
}

void TDrawBuffer::PutAttribute(int indent, uint8_t attr) {
  if (InRange(indent)) Cells_[indent].Attr = attr;
}

int CStrLen(std::string_view s) {
  int n = 0;
  for (char c : s)
    if (c != '~') ++n;
  return n;
}

}  // namespace tv

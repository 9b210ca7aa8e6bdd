// The unit's memory image as the download keeps it: a collection of TByteItems, one per
// received byte in arrival order, held by the application between downloads.
//
//   bytes 0 .. 692   99 call entries of 7 bytes, entry 0 the newest (image_decoder.h)
//   byte  693        check byte: the sum of bytes 0 .. 692 modulo 256
#pragma once

#include <cstdint>
#include <memory>

#include "tv/base/collection.h"
#include "tv/base/object.h"

namespace kalmir {

inline constexpr int kImageSize = 694;
inline constexpr int kImageEntries = 99;
inline constexpr int kImageEntrySize = 7;
inline constexpr int kImageCheckByte = kImageEntries * kImageEntrySize;  // 693

// One received byte. The value lives in an integer of its own on the heap, released with the
// item, so that an image is a plain collection of owned objects.
class TByteItem : public tv::TObject {
 public:
  explicit TByteItem(int16_t value) : Value(std::make_unique<int16_t>(value)) {}

  uint8_t Byte() const { return static_cast<uint8_t>(*Value); }

  std::unique_ptr<int16_t> Value;
};

// Byte i of an image collection (0 <= i < Count()).
inline uint8_t ImageByte(const tv::TCollection& image, int i) {
  return image.AtAs<TByteItem>(i)->Byte();
}

}  // namespace kalmir

// A set of command numbers 0..255: the commands that can be disabled. Commands above 255
// are always enabled and never stored here.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace tv {

class TCommandSet {
 public:
  TCommandSet() = default;
  TCommandSet(std::initializer_list<uint16_t> commands) {
    for (uint16_t c : commands) Enable(c);
  }
  static TCommandSet All() { TCommandSet s; s.Bits_.set(); return s; }

  bool Has(uint16_t command) const { return command > 255 || Bits_.test(command); }
  void Enable(uint16_t command) { if (command <= 255) Bits_.set(command); }
  void Disable(uint16_t command) { if (command <= 255) Bits_.reset(command); }
  void Enable(const TCommandSet& s) { Bits_ |= s.Bits_; }
  void Disable(const TCommandSet& s) { Bits_ &= ~s.Bits_; }
  bool Empty() const { return Bits_.none(); }
  friend bool operator==(const TCommandSet&, const TCommandSet&) = default;

 private:
  std::bitset<256> Bits_;
};

}  // namespace tv

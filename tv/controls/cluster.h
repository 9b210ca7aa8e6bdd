// Clusters: a group of items chosen with marks, one item per row (further columns when
// there are more items than rows). TRadioButtons picks one item, TCheckBoxes any set.
//
// Rules:
// - The value is 16 bits and travels as such in the dialog's data (DataSize 2, the host's
//   byte order, like the uint16_t field of the record it fills). For radio buttons it is
//   the index of the chosen item; a value that names no item shows no mark and is kept
//   until the user picks one. For check boxes bit n is item n; bits beyond the items are
//   kept as they are.
// - Keys while the cluster has the focus: Up and Down (Left and Right between columns) move
//   the highlight, Space presses the highlighted item; moving radio buttons also picks.
//   An item's highlighted letter ("~") presses it on Alt plus the letter from anywhere in
//   the dialog, or on the plain letter while the cluster has the focus or the focused
//   control left the key alone. A click presses the item under the mouse (press and release
//   on the same item). Each press focuses the cluster.
// - Items are cp866 text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tv/core/view.h"

namespace tv {

class TCluster : public TView {
 public:
  TCluster(const TRect& bounds, std::vector<std::string> items);
  TCluster(const TRect& bounds, std::initializer_list<std::string_view> items);

  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;
  std::size_t DataSize() override { return sizeof(uint16_t); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  // Whether item shows its mark.
  virtual bool Mark(int item) const = 0;
  // The user pressed item (Space, its letter, a click).
  virtual void Press(int item) = 0;
  // The highlight moved to item by Up, Down, Left or Right.
  virtual void MovedTo(int /*item*/) {}

  int ItemCount() const { return static_cast<int>(Strings.size()); }
  // The item whose row and column hold the local point, or -1.
  int FindSel(TPoint local) const;

  uint16_t Value = 0;
  int Sel = 0;  // the highlighted item
  std::vector<std::string> Strings;

 protected:
  // Draws every item as icon (5 cells, its mark at the third) followed by the text.
  void DrawBox(std::string_view icon, char marker);

 private:
  int Column(int item) const { return Size.Y > 0 ? item / Size.Y : 0; }
  int Row(int item) const { return Size.Y > 0 ? item % Size.Y : 0; }
  int ColumnX(int column) const;
  void MoveSel(int to);
};

class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) const override { return Value == item; }
  void Press(int item) override;
  void MovedTo(int item) override;
  void SetData(const void* rec) override;
};

class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) const override;
  void Press(int item) override;
};

}  // namespace tv

// TGroup: a view made of subviews. It owns them, keeps them in Z order and routes events
// to them:
// - positional events (mouse) go to the frontmost visible subview under the mouse;
// - focused events (keys, commands) go first to subviews with ofPreProcess, then down the
//   chain of selected views (Current), then to subviews with ofPostProcess;
// - broadcasts and everything else go to every subview, front to back, until one clears it.
//
// The subview list is kept in insertion order, which is both the Tab order and the Z order:
// the view inserted last is in front. Selecting a view with ofTopSelect moves it to the
// front (the end of the list).
#pragma once

#include <vector>

#include "tv/core/view.h"

namespace tv {

enum TPhase { phFocused, phPreProcess, phPostProcess };
enum TSelectMode { normalSelect, enterSelect, leaveSelect };

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  // Destroys every subview.
  ~TGroup() override;

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;
  void ChangeBounds(const TRect& bounds) override;
  bool Valid(uint16_t command) override;
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  uint16_t GetHelpCtx() override;
  void EndModal(uint16_t command) override;
  uint16_t Execute() override;

  // Puts p in front of every other subview (p is then owned by this group). Views with
  // ofCenterX/ofCenterY are centred in the group first.
  void Insert(TView* p);
  // Puts p just behind target (nullptr: in front of everything).
  void InsertBefore(TView* p, TView* target);
  // Takes p out of the group without destroying it.
  void Delete(TView* p);
  // Runs p modally: it becomes the current view and gets every event until EndModal; p is
  // inserted for the time being when it has no owner. Returns the command that ended it.
  uint16_t ExecView(TView* p);
  void SetCurrent(TView* p, TSelectMode mode);
  // Moves the focus to the next (or previous) selectable subview in insertion order.
  void SelectNext(bool forwards);
  // Brings p to the front of the Z order.
  void MakeFirst(TView* p);
  // Makes the frontmost visible selectable subview the current one, unless a modal
  // subview holds the focus.
  void ResetCurrent();
  void Redraw();

  TView* First() const { return Subviews.empty() ? nullptr : Subviews.back(); }  // frontmost
  template <class F>
  TView* FirstThat(F pred) const {
    for (auto it = Subviews.rbegin(); it != Subviews.rend(); ++it)
      if (pred(*it)) return *it;
    return nullptr;
  }
  template <class F>
  void ForEach(F fn) const {
    const std::vector<TView*> copy = Subviews;
    for (TView* v : copy) fn(v);
  }
  int IndexOf(const TView* p) const;

  // Called by a subview to put a row segment on the screen: clipped to this group, minus
  // the subviews in front of child, shadowed where their shadows fall, then passed on up.
  void WriteChildRow(const TView* child, int y, int x, int w, const TCell* cells);
  // True when the cell at p (group coordinates) of child is not covered by views in front.
  bool ChildCellVisible(const TView* child, TPoint p) const;

  std::vector<TView*> Subviews;  // back to front == insertion order
  TView* Current = nullptr;
  TPhase Phase = phFocused;
  uint16_t EndState = 0;

 protected:
  // Destroys every subview (used by destructors while the tree is still whole).
  void DestroySubviews();
  void DoHandleEvent(TView* p, TEvent& event);
};

}  // namespace tv

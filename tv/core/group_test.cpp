#include "tv/core/group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv {
namespace {

// Records what reaches it and optionally consumes it.
class TProbe : public TView {
 public:
  TProbe(const TRect& r, std::string name, std::vector<std::string>* log, bool consume = true)
      : TView(r), Name(std::move(name)), Log(log), Consume(consume) {
    Options |= ofSelectable;
    EventMask |= evBroadcast;
  }
  void HandleEvent(TEvent& e) override {
    TView::HandleEvent(e);
    // Only what the test sends: the framework's own focus broadcasts are not logged.
    const bool sent = (e.What & (evKeyDown | evMouseDown)) || e.Command >= 200;
    if (e.What == evNothing || !sent) return;
    Log->push_back(Name);
    if (Consume) ClearEvent(e);
  }
  void Draw() override {
    TDrawBuffer b;
    b.MoveChar(0, Name[0], Attr, Size.X);
    WriteLine(0, 0, Size.X, Size.Y, b);
  }
  std::string Name;
  std::vector<std::string>* Log;
  bool Consume;
  uint8_t Attr = 0x1F;
};

struct Fixture : ::testing::Test {
  TMemoryScreen Screen{20, 6};
  TProgram App{&Screen};
  std::vector<std::string> Log;
};

TEST_F(Fixture, KeyGoesToFocusedViewThenToPostProcessorsOnlyWhenLeft) {
  auto* group = new TGroup(TRect(0, 0, 20, 6));
  auto* view = new TProbe(TRect(0, 0, 10, 6), "view", &Log, /*consume=*/false);
  auto* bar = new TProbe(TRect(19, 0, 20, 6), "bar", &Log);
  bar->Options = ofPostProcess;  // not selectable: it only sees what the view leaves
  group->Insert(bar);
  group->Insert(view);
  App.Insert(group);
  ASSERT_EQ(group->Current, view);

  TEvent key = KeyEvent(kbDown);
  App.HandleEvent(key);
  EXPECT_EQ(Log, (std::vector<std::string>{"view", "bar"}));
  EXPECT_EQ(key.What, evNothing);

  Log.clear();
  view->Consume = true;
  key = KeyEvent(kbDown);
  App.HandleEvent(key);
  EXPECT_EQ(Log, (std::vector<std::string>{"view"}));
}

TEST_F(Fixture, PreProcessorsSeeFocusedEventsFirst) {
  auto* view = new TProbe(TRect(0, 0, 10, 6), "view", &Log, false);
  auto* pre = new TProbe(TRect(10, 0, 12, 1), "pre", &Log, false);
  pre->Options = ofPreProcess;
  App.Insert(pre);
  App.Insert(view);
  TEvent cmd = CommandEvent(200);
  App.HandleEvent(cmd);
  EXPECT_EQ(Log, (std::vector<std::string>{"pre", "view"}));
}

TEST_F(Fixture, BroadcastStopsAtFirstViewThatClearsItFrontToBack) {
  auto* back = new TProbe(TRect(0, 0, 5, 5), "back", &Log);
  auto* middle = new TProbe(TRect(0, 0, 5, 5), "middle", &Log);
  auto* front = new TProbe(TRect(0, 0, 5, 5), "front", &Log, false);
  App.Insert(back);
  App.Insert(middle);
  App.Insert(front);
  EXPECT_EQ(Message(&App, evBroadcast, 300, nullptr), middle);
  EXPECT_EQ(Log, (std::vector<std::string>{"front", "middle"}));

  Log.clear();
  middle->Consume = false;
  back->Consume = false;
  EXPECT_EQ(Message(&App, evBroadcast, 300, nullptr), nullptr);
  EXPECT_EQ(Log.size(), 3u);
  EXPECT_EQ(Message(nullptr, evBroadcast, 300, nullptr), nullptr);
}

TEST_F(Fixture, MouseGoesToTopmostViewUnderIt) {
  auto* left = new TProbe(TRect(0, 0, 10, 6), "left", &Log);
  auto* over = new TProbe(TRect(5, 2, 15, 4), "over", &Log);
  App.Insert(left);
  App.Insert(over);
  // "over" was inserted last and is selected already; the first press on the unselected
  // "left" only selects it; a press on nothing reaches nobody.
  for (TPoint p : {TPoint{6, 3}, TPoint{6, 3}, TPoint{1, 1}, TPoint{1, 1}, TPoint{18, 5}}) {
    TEvent e = MouseEvent(evMouseDown, p, mbLeftButton);
    App.HandleEvent(e);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"over", "over", "left"}));
  EXPECT_EQ(App.Current, left);
}

TEST_F(Fixture, LastInsertedSelectableHasFocusAndTabFollowsInsertionOrder) {
  auto* group = new TGroup(TRect(0, 0, 20, 6));
  auto* a = new TProbe(TRect(0, 0, 2, 1), "a", &Log);
  auto* label = new TView(TRect(0, 1, 2, 2));  // not selectable
  auto* b = new TProbe(TRect(0, 2, 2, 3), "b", &Log);
  auto* c = new TProbe(TRect(0, 3, 2, 4), "c", &Log);
  group->Insert(a);
  group->Insert(label);
  group->Insert(b);
  group->Insert(c);
  App.Insert(group);
  EXPECT_EQ(group->Current, c);
  EXPECT_TRUE(c->GetState(sfFocused));
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    group->SelectNext(true);
    order.push_back(static_cast<TProbe*>(group->Current)->Name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_FALSE(c->GetState(sfFocused));
  group->SelectNext(false);
  EXPECT_EQ(group->Current, c);
}

TEST_F(Fixture, DrawingIsClippedByViewsInFrontAndShadowed) {
  auto* back = new TProbe(TRect(0, 0, 20, 6), "b", &Log);
  auto* front = new TProbe(TRect(2, 1, 6, 3), "f", &Log);
  front->Attr = 0x2F;
  front->State |= sfShadow;
  App.Insert(back);
  App.Insert(front);
  App.Redraw();
  App.Present();
  EXPECT_EQ(Screen.RowText(0), "bbbbbbbbbbbbbbbbbbbb");
  EXPECT_EQ(Screen.RowText(1), "bbffffbbbbbbbbbbbbbb");
  EXPECT_EQ(Screen.AttrAt(2, 1), 0x2F);
  // The shadow: two columns to the right from the second row, and the row below.
  EXPECT_EQ(Screen.AttrAt(6, 1), 0x1F);
  EXPECT_EQ(Screen.AttrAt(6, 2), TView::ShadowAttr);
  EXPECT_EQ(Screen.AttrAt(7, 3), TView::ShadowAttr);
  EXPECT_EQ(Screen.AttrAt(3, 3), 0x1F);
  EXPECT_EQ(Screen.AttrAt(4, 3), TView::ShadowAttr);
  // Redrawing the view behind leaves the one in front whole.
  back->DrawView();
  App.Present();
  EXPECT_EQ(Screen.RowText(2), "bbffffbbbbbbbbbbbbbb");
}

TEST_F(Fixture, ViewOutsideTheTreeDrawsNowhere) {
  TProbe loose(TRect(0, 0, 5, 1), "x", &Log);
  loose.DrawView();
  App.Present();
  EXPECT_EQ(Screen.CharAt(0, 0), ' ');
}

class TPaletteView : public TView {
 public:
  TPaletteView(const TRect& r, std::string_view p) : TView(r), Palette(p) {}
  TPalette GetPalette() const override { return Palette; }
  std::string_view Palette;
};

class TPaletteGroup : public TGroup {
 public:
  TPaletteGroup(const TRect& r, std::string_view p) : TGroup(r), Palette(p) {}
  TPalette GetPalette() const override { return Palette; }
  std::string_view Palette;
};

TEST(PaletteTest, ColorsResolveThroughEachOwnerUpToTheRoot) {
  TPaletteGroup root(TRect(0, 0, 10, 10), "\x1E\x71\x30");
  auto* window = new TPaletteGroup(TRect(0, 0, 5, 5), "\x03\x01");
  auto* view = new TPaletteView(TRect(0, 0, 2, 2), "\x02\x01\x09");
  window->Insert(view);
  root.Insert(window);
  EXPECT_EQ(view->MapColor(1), 0x1E);  // view 1 -> window 2 -> root 1
  EXPECT_EQ(view->MapColor(2), 0x30);  // view 2 -> window 1 -> root 3
  EXPECT_EQ(view->MapColor(3), ErrorAttr);  // window has no entry 9
  EXPECT_EQ(view->MapColor(4), ErrorAttr);  // beyond the view's palette
  EXPECT_EQ(view->MapColor(0), ErrorAttr);
  EXPECT_EQ(view->GetColor(0x0201), 0x301E);
}

class TDataView : public TView {
 public:
  TDataView(char fill, std::size_t n) : TView(TRect(0, 0, 1, 1)), Fill(fill), N(n) {}
  std::size_t DataSize() override { return N; }
  void GetData(void* rec) override { std::memset(rec, Fill, N); }
  void SetData(const void* rec) override { Got.assign(static_cast<const char*>(rec), N); }
  char Fill;
  std::size_t N;
  std::string Got;
};

TEST(GroupDataTest, DataGoesThroughSubviewsInInsertionOrder) {
  TGroup g(TRect(0, 0, 10, 10));
  auto* a = new TDataView('a', 2);
  auto* b = new TDataView('b', 3);
  g.Insert(a);
  g.Insert(new TView(TRect(0, 0, 1, 1)));
  g.Insert(b);
  ASSERT_EQ(g.DataSize(), 5u);
  char rec[6] = {};
  g.GetData(rec);
  EXPECT_STREQ(rec, "aabbb");
  g.SetData("12345");
  EXPECT_EQ(a->Got, "12");
  EXPECT_EQ(b->Got, "345");
}

TEST(GroupBoundsTest, SubviewsFollowTheirGrowMode) {
  TGroup g(TRect(0, 0, 80, 25));
  auto* fixed = new TView(TRect(2, 2, 10, 5));
  auto* grows = new TView(TRect(0, 0, 80, 20));
  grows->GrowMode = gfGrowHiX | gfGrowHiY;
  auto* bottom = new TView(TRect(0, 24, 80, 25));
  bottom->GrowMode = gfGrowLoY | gfGrowHiY | gfGrowHiX;
  g.Insert(fixed);
  g.Insert(grows);
  g.Insert(bottom);
  g.ChangeBounds(TRect(0, 0, 100, 50));
  EXPECT_EQ(fixed->GetBounds(), TRect(2, 2, 10, 5));
  EXPECT_EQ(grows->GetBounds(), TRect(0, 0, 100, 45));
  EXPECT_EQ(bottom->GetBounds(), TRect(0, 49, 100, 50));
}

TEST(GroupLifetimeTest, DeletingAViewTakesItOutOfItsOwner) {
  TGroup g(TRect(0, 0, 10, 10));
  auto* a = new TView(TRect(0, 0, 1, 1));
  a->Options |= ofSelectable;
  auto* b = new TView(TRect(0, 0, 1, 1));
  b->Options |= ofSelectable;
  g.Insert(a);
  g.Insert(b);
  EXPECT_EQ(g.Current, b);
  delete b;
  EXPECT_EQ(g.Subviews.size(), 1u);
  EXPECT_EQ(g.Current, a);
}

}  // namespace
}  // namespace tv

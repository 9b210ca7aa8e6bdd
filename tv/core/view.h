// TView: the rectangle on the screen that draws itself and handles events. Every visible
// thing of the framework and of the program is one: windows, frames, lists, buttons.
//
// Rules:
// - A view belongs to at most one owner group; the owner destroys it. Coordinates of
//   Origin are relative to the owner; Size is the view's own extent.
// - Drawing goes through WriteLine/WriteBuf/WriteChar/WriteStr, which clip to the owner
//   chain and to the views in front (and their shadows); nothing reaches the terminal until
//   the program presents the composed frame once per turn of the event loop.
// - Colours are palette indexes resolved by GetColor through each owner's palette, up to
//   the application palette, whose entries are PC text attributes.
// - ClearEvent marks an event handled and records the view in InfoPtr: that is how
//   Message() tells the sender who answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tv/base/collection.h"
#include "tv/core/command_set.h"
#include "tv/core/draw_buffer.h"
#include "tv/core/event.h"
#include "tv/core/geometry.h"

namespace tv {

class TGroup;

// A palette is a string of bytes: entry n (1-based) is byte n - 1. An empty palette passes
// indexes through unchanged to the owner.
using TPalette = std::string_view;

// TView::State
enum : uint16_t {
  sfVisible = 0x0001,
  sfCursorVis = 0x0002,
  sfCursorIns = 0x0004,
  sfShadow = 0x0008,
  sfActive = 0x0010,
  sfSelected = 0x0020,
  sfFocused = 0x0040,
  sfDragging = 0x0080,
  sfDisabled = 0x0100,
  sfModal = 0x0200,
  sfDefault = 0x0400,
  sfExposed = 0x0800,
};

// TView::Options
enum : uint16_t {
  ofSelectable = 0x0001,
  ofTopSelect = 0x0002,
  ofFirstClick = 0x0004,
  ofFramed = 0x0008,
  ofPreProcess = 0x0010,
  ofPostProcess = 0x0020,
  ofBuffered = 0x0040,
  ofTileable = 0x0080,
  ofCenterX = 0x0100,
  ofCenterY = 0x0200,
  ofCentered = 0x0300,
  ofValidate = 0x0400,
};

// TView::GrowMode: which edges follow the owner's bottom-right corner when it is resized.
enum : uint8_t {
  gfGrowLoX = 0x01,
  gfGrowLoY = 0x02,
  gfGrowHiX = 0x04,
  gfGrowHiY = 0x08,
  gfGrowAll = 0x0F,
  gfGrowRel = 0x10,
};

// TView::DragMode
enum : uint8_t {
  dmDragMove = 0x01,
  dmDragGrow = 0x02,
  dmLimitLoX = 0x10,
  dmLimitLoY = 0x20,
  dmLimitHiX = 0x40,
  dmLimitHiY = 0x80,
  dmLimitAll = 0xF0,
};

enum : uint16_t { hcNoContext = 0 };

// Attribute used for a palette index that does not resolve.
inline constexpr uint8_t ErrorAttr = 0xCF;

class TView : public TObject {
 public:
  explicit TView(const TRect& bounds);
  // Removes the view from its owner, if it still has one.
  ~TView() override;

  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // --- the virtual interface ---
  virtual void Draw();
  virtual void HandleEvent(TEvent& event);
  virtual TPalette GetPalette() const;
  virtual void SetState(uint16_t aState, bool enable);
  virtual void ChangeBounds(const TRect& bounds);
  // New bounds for the view when its owner's size changes by delta, from GrowMode.
  virtual void CalcBounds(TRect& bounds, TPoint delta);
  virtual void SizeLimits(TPoint& min, TPoint& max);
  virtual bool Valid(uint16_t command);
  virtual std::size_t DataSize();
  virtual void GetData(void* rec);
  virtual void SetData(const void* rec);
  virtual uint16_t GetHelpCtx();
  virtual void EndModal(uint16_t command);
  virtual uint16_t Execute();
  // Events come from the owner chain, in the end from the program object.
  virtual void GetEvent(TEvent& event);
  virtual void PutEvent(const TEvent& event);

  // --- geometry ---
  TRect GetBounds() const;
  TRect GetExtent() const;  // (0, 0, Size.X, Size.Y)
  void SetBounds(const TRect& bounds);  // no redraw
  void Locate(TRect bounds);  // limits, change, redraw what was uncovered
  void MoveTo(int x, int y);
  void GrowTo(int x, int y);
  TPoint MakeGlobal(TPoint p) const;
  TPoint MakeLocal(TPoint p) const;
  bool MouseInView(TPoint globalPoint) const;
  bool ContainsMouse(const TEvent& event) const;

  // --- state ---
  bool GetState(uint16_t aState) const { return (State & aState) == aState; }
  void Show();
  void Hide();
  void Select();
  // The view's nearest modal ancestor, or the program.
  TView* TopView();

  // --- drawing ---
  void DrawView();
  uint16_t GetColor(uint16_t color) const;  // low byte: first index, high byte: second
  uint8_t MapColor(uint8_t index) const;
  void WriteBuf(int x, int y, int w, int h, const TCell* cells);  // w * h cells, row by row
  void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& b) { WriteBuf(x, y, w, h, b.Data()); }
  // Writes the first w cells of b to each of rows y .. y + h - 1.
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& b);
  void WriteChar(int x, int y, char c, uint8_t color, int count);  // color: palette index
  void WriteStr(int x, int y, std::string_view s, uint8_t color);  // color: palette index

  // --- the text cursor ---
  void SetCursor(int x, int y);
  void ShowCursor();
  void HideCursor();

  // --- events ---
  void ClearEvent(TEvent& event);
  // Fetches events until one of mask arrives (mouse tracking); false on evMouseUp.
  bool MouseEvent(TEvent& event, uint16_t mask);
  // Moves or resizes the view with the mouse (from a press) or the keyboard (mode without
  // a press: arrows move, Shift-arrows resize, Enter keeps, Esc restores).
  void DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

  // --- commands ---
  static bool CommandEnabled(uint16_t command);
  static void EnableCommands(const TCommandSet& commands);
  static void DisableCommands(const TCommandSet& commands);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void GetCommands(TCommandSet& commands);
  static void SetCommands(const TCommandSet& commands);

  TGroup* Owner = nullptr;
  TPoint Origin;
  TPoint Size;
  TPoint Cursor;
  uint8_t GrowMode = 0;
  uint8_t DragMode = dmLimitLoY;
  uint16_t HelpCtx = hcNoContext;
  uint16_t State = sfVisible;
  uint16_t Options = 0;
  uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

  // What the program starts with: everything enabled but the window commands, which make
  // sense only once a window is selected.
  static TCommandSet InitialCommandSet();
  static TCommandSet CurCommandSet;
  static bool CommandSetChanged;
  static TPoint ShadowSize;
  static uint8_t ShadowAttr;

 protected:
  // Where the row segment of w cells at local (x, y) ends up: clipped by the owners.
  void WriteCells(int x, int y, int w, const TCell* cells);
  // Only the root of the view tree (the program) puts cells on the screen; a view that is
  // not inside the tree draws nowhere.
  virtual void WriteRootRow(int /*y*/, int /*x*/, int /*w*/, const TCell* /*cells*/) {}
  friend class TGroup;
};

// Sends an event to receiver and returns the view that handled it (ClearEvent), or nullptr.
TView* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr);

}  // namespace tv

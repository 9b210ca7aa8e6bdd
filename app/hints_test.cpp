#include "app/hints.h"

#include <gtest/gtest.h>

#include "text/cp866.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

TEST(HintsTest, KnownContextsGiveTheirTextOthersNone) {
  struct Case {
    uint16_t Ctx;
    const char* Utf8;
  };
  const Case cases[] = {
      {hcFileMenu, "Меню для работы с файлами."},
      {hcUnitMenu, "Меню для работы с АОНом"},
      {hcUnmarkAll, "Снять метки с помеченных записец и удалить курсор."},
      {hcSave, "Сохранить содержимое записной книжки на диске."},
      {hcNext, "Следующее окно."},
      {hcMaskDialog, ""},
      {hcCallLogView, ""},
      {hcSettingsDialog, ""},
      {0, ""},
      {0xFFFF, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Utf8FromCp866(HintText(c.Ctx)), c.Utf8) << c.Ctx;
}

TEST(HintsTest, EveryMenuContextHasAHint) {
  for (uint16_t ctx = hcFileMenu; ctx <= hcSettings; ++ctx) EXPECT_FALSE(HintText(ctx).empty()) << ctx;
  for (uint16_t ctx : {hcSave, hcResize, hcZoom, hcNext}) EXPECT_FALSE(HintText(ctx).empty()) << ctx;
}

}  // namespace
}  // namespace kalmir

#include "app/hints.h"

#include "tv/base/cp866.h"
#include "vocabulary/commands.h"

namespace kalmir {

using namespace tv::literals;

std::string_view HintText(uint16_t helpCtx) {
  switch (helpCtx) {
    case hcFileMenu: return "Меню для работы с файлами."_cp;
    case hcAbout: return "Немного об авторе."_cp;
    case hcShell: return "Временный выход в DOS."_cp;
    case hcQuit: return "Выход из KALMIR."_cp;
    case hcUnitMenu: return "Меню для работы с АОНом"_cp;
    case hcUpdateCalls: return "Обновить книжку приходящих звонков."_cp;
    case hcEditMenu: return "Меню для работы с содержимым окон."_cp;
    case hcShowCursor: return "Показать курсор."_cp;
    case hcMark: return "Пометить текущую запись."_cp;
    // The wording below is the program's own, typo included: users know it so.
    case hcUnmarkAll: return "Снять метки с помеченных записец и удалить курсор."_cp;
    case hcNewRecord: return "Ввести новую запись в записную книжку."_cp;
    case hcDeleteRecord: return "Убрать выделенную запись в записной книжке."_cp;
    case hcEditRecord: return "Отредактировать выделенную запись."_cp;
    case hcTransfer: return "Переслать выделенные номера в записную книжку."_cp;
    case hcMaskSearch: return "Искать телефоны по маске."_cp;
    case hcWindowMenu: return "Меню для работы с окнами."_cp;
    case hcSettings: return "Сконфигурировать систему."_cp;
    case hcSave: return "Сохранить содержимое записной книжки на диске."_cp;
    case hcResize: return "Изменить размер/расположение активного окна."_cp;
    case hcZoom: return "Восстановить прежний размер активного окна."_cp;
    case hcNext: return "Следующее окно."_cp;
    default: return {};
  }
}

}  // namespace kalmir

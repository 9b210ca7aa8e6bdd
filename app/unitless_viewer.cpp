#include "app/unitless_viewer.h"

#include <unistd.h>

#include <string>

#include "outlets/outlet_config.h"
#include "text/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"

namespace kalmir {

bool TUnitlessViewer::FetchNow() {
  tv::MessageBoxRect(tv::TRect(4, 6, 76, 15),
                     text::Cp866FromUtf8("К этой папке АОН не подключён (unit = none\r"
                                         "в kalmir.conf): звонки в её журнал пишет\r"
                                         "другая программа. Здесь их можно только смотреть."),
                     tv::mfInformation | tv::mfOKButton);
  return false;
}

std::unique_ptr<TUnitlessViewer> FindUnitlessViewer() {
  char cwd[4096];
  const std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
  const auto unit = ReadOutletUnit(folder + "kalmir.conf");
  if (!unit || *unit != TUnitKind::None) return nullptr;
  return std::make_unique<TUnitlessViewer>();
}

}  // namespace kalmir

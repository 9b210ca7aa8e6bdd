#include "views/unitlink/port_report.h"

#include "text/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

namespace {

// Room for the longest reason (a missing link with its fallback device and the command that
// mends it) in a few lines.
constexpr int kBoxWidth = 64;

}  // namespace

std::string PortProblemText(int portIndex, const platform::TPortProblem& problem) {
  if (portIndex < 0 || portIndex > 3)
    return text::Cp866FromUtf8("В файле установок kalmir.cfg записан порт номер " +
                               std::to_string(portIndex) +
                               ", а программа знает только COM1 - COM4. Выберите порт в "
                               "диалоге \"Установки\".");
  return text::Cp866FromUtf8(platform::PortProblemMessage(problem));
}

void ReportPortProblem(int portIndex, const platform::TPortProblem& problem) {
  const std::string text = PortProblemText(portIndex, problem);
  if (!text.empty()) tv::MessageBoxFit(kBoxWidth, text, tv::mfError | tv::mfOKButton);
}

}  // namespace kalmir

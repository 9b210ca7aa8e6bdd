// A line label as a name other programs and the file system take as it is: an MQTT topic level,
// a Home Assistant id, a folder name. Letters, digits and '-' stand for themselves, '_' is
// "__", and every other byte (a '/', a '+', a space, each byte of a Cyrillic letter) is '_'
// and two lower-case hex digits. Two labels never share a code, a code holds no '/', '.', '+',
// '#' or space and is never empty for a label that is not, and a label of plain letters and
// digits is its own code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

std::string LabelCode(std::string_view label);
// The label of a code; nothing for a text that no label gives.
std::optional<std::string> LabelOfCode(std::string_view code);

}  // namespace text

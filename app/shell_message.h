// The box printed before the temporary exit to the shell, in cp866:
//   80 bytes  "╔", 42 × "═", "╗", 36 blanks
//   80 bytes  "║Введите команду EXIT для возврата в KALMIR║", 36 blanks
//   44 bytes  "╚", 42 × "═", "╝"
// with no line ends: on an 80-column screen the blanks fill each row, so the box stands 44
// columns wide and the shell's prompt follows its bottom edge.
#pragma once

#include <string>
#include <vector>

namespace kalmir {

// The three strings, in the order they are printed.
std::vector<std::string> ShellMessage();

}  // namespace kalmir

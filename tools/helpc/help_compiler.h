// The help compiler: turns the readable help source (UTF-8) into a help file (tv/help/help_file.h).
//
// Source syntax, line by line:
//   .topic NUMBER [NAME]   starts a topic. NUMBER is its help context, decimal or 0x hex
//                          (0..65535); NAME, optional, is a symbolic name (hcQuit) that
//                          cross references may use instead of the number.
//   .notopic               starts the text shown for a context that has no topic.
//   # ...                  a comment, ignored; it does not end a paragraph.
//   ordinary lines         consecutive ones form one paragraph, wrapped to the window.
//   lines starting with a space, and blank lines
//                          are shown as they are, never wrapped; blank lines thus
//                          separate paragraphs. Blank lines at a topic's start and end go.
//   {text:target}          anywhere in a line: text shown as a cross reference to the topic
//                          target (a number or a NAME). "{{" gives a literal "{".
// Tabs count as spaces to the next multiple of 8. Every character must exist in code
// page 866. A reference to a topic that does not exist, a topic number or name used twice,
// and any malformed line are errors; all of them are reported, each as SOURCE:LINE: text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace kalmir {

// Every error of a source, each "SOURCE:LINE: message".
using THelpErrors = std::vector<std::string>;

// The bytes of the help file, or the errors of the source.
text::TResult<std::string, THelpErrors> CompileHelpSource(std::string_view utf8,
                                                          const std::string& sourceName);

// Reads sourcePath, writes the help file to outputPath. The errors say what is wrong in the
// source or which file could not be read or written; no output file is left then.
text::TStatusOf<THelpErrors> CompileHelpFile(const std::string& sourcePath,
                                             const std::string& outputPath);

}  // namespace kalmir

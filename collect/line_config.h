// The kalmir.conf of a line's folder under DIR/lines/ (collect/collect_store.h): the folder is
// a data folder without a unit, so the file says unit = none (the terminal program there only
// views, kalmir serve refuses to run there) and names the line, so that the data commands
// write the line's label as the unit's own service would.
//
// The file is the collector's (mode 0644, nobody else may write it, as outlets/outlet_config.h
// wants of a file others read), made once: when the folder is made, or when a folder of an
// earlier version without one is opened. A file already there, whatever it is, is left alone.
// A label that the file cannot hold exactly, as its reader would take it back (spaces at its
// ends, " ;" which starts a comment, more than a line label may be), is left out: the file
// then says only unit = none, and one log line says why.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kalmir {

// The text of the file for label; false in holdsLine when the label is left out.
std::string LineConfigText(std::string_view label, bool& holdsLine);

// Makes folder/kalmir.conf for label when there is none; what went wrong, and a left-out
// label, go to log.
void MakeLineConfig(const std::string& folder, std::string_view label,
                    const std::function<void(std::string_view)>& log);

}  // namespace kalmir

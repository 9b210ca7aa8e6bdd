// What the build settles for the code: the program's version, set once by project() in the
// top-level CMakeLists.txt, and where an installation keeps the files its data folders share.
#pragma once

#include <string>
#include <string_view>

namespace platform {

extern const char kVersion[];

// The shared folder of an installation (the help file lives there), as seen from the folder
// of its programs ("../share/kalmir"), so that an installed tree works wherever it is put.
extern const char kSharedFolderFromPrograms[];

// The folder of the running program, with a trailing "/"; empty when it cannot be found.
std::string ProgramFolder();

// A file the program's own folder holds, where the build puts it; else the one the
// installation keeps in its shared folder; the one beside the program is named when there
// is neither, so a message about it points where a developer would look.
std::string SharedFile(std::string_view name);

}  // namespace platform

/*
 * Locates the running program through /proc and resolves shared files against its folder, looked
 * up afresh on each call.
 */
#include "platform/runtime/build_info.h"

#include <unistd.h>

#include <climits>

namespace platform {

const char kVersion[] = KALMIR_VERSION;
const char kSharedFolderFromPrograms[] = KALMIR_SHARED_FROM_PROGRAMS;

std::string ProgramFolder() {
  char exe[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned count.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::string path(exe, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  // The slash is kept: /opt/k/bin/prog gives /opt/k/bin/, ready for a name to be appended.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SharedFile(std::string_view name) {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + std::string(name);
  const std::string installed = folder + kSharedFolderFromPrograms + "/" + std::string(name);
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

}  // namespace platform

#include "platform/runtime/terminal_restore.h"

#include <atomic>

namespace platform {

namespace {
// A lock-free atomic pointer: reading it is async-signal-safe, so a fatal-signal handler may
// call RestoreTerminal while the main thread registers or removes the restorer.
std::atomic<TerminalRestorer> Restorer{nullptr};
static_assert(std::atomic<TerminalRestorer>::is_always_lock_free);
}  // namespace

void SetTerminalRestorer(TerminalRestorer fn) { Restorer.store(fn); }

void RestoreTerminal() {
  if (TerminalRestorer fn = Restorer.load()) fn();
}

}  // namespace platform

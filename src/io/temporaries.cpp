#include "io/temporaries.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace brelvane {

namespace {

// As many as worker threads may hold at once, with room to spare.
constexpr int slot_count = 256;

// The remembered names.  A slot's state is 0 (free), 1 (being filled or emptied) or 2 (named:
// the handler removes it); the handler reads only slots in state 2, so it never sees half a
// name.  The states are together and zero from the start, and the names apart, so that a run
// touches the memory of the names it remembers only (a page each, when they lay in one array).
std::atomic<int> slot_states[slot_count]{};
char slot_paths[slot_count][PATH_MAX];

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void remove_temporaries(int signal_number) {
  for (int index = 0; index < slot_count; ++index) {
    if (slot_states[index].load(std::memory_order_acquire) == 2) ::unlink(slot_paths[index]);
  }
  // The handler was installed to run once: the signal, raised again, ends the process as it
  // would have without it.
  ::raise(signal_number);
}

}  // namespace

int remember_temporary(const char* path) {
  if (std::strlen(path) >= PATH_MAX) return -1;
  for (int index = 0; index < slot_count; ++index) {
    int expected = 0;
    if (slot_states[index].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      std::strcpy(slot_paths[index], path);
      slot_states[index].store(2, std::memory_order_release);
      return index;
    }
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0) return;
  slot_states[slot].store(0, std::memory_order_release);
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries;
  sigemptyset(&action.sa_mask);
  for (int signal_number : handled_signals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int signal_number : handled_signals) {
    struct sigaction previous {};
    // A signal the shell has told the program to ignore (nohup, a background job) stays
    // ignored.
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace brelvane

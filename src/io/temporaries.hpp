// Temporary files that must not outlive the process: a signal that ends it (an interrupt, a
// hangup, a closed pipe) first removes every temporary still named, then ends the process as
// that signal would have.
#pragma once

namespace brelvane {

// Remembers `path` until `forget_temporary` with the number returned; -1 when every place is
// taken (the file then goes unprotected, as it would without this).
int remember_temporary(const char* path);
void forget_temporary(int slot);

// Installs the handlers that remove the remembered temporaries on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE, and ignores SIGXFSZ so that a file-size limit makes a write fail (and
// the conversion report it) instead of ending the process.  For programs, not libraries: it
// changes how the whole process takes those signals.
void install_signal_handlers();

}  // namespace brelvane

// Removal of unfinished temporary files when the process is stopped by SIGINT, SIGTERM or
// SIGHUP, and writes past the file-size limit turned into failures rather than SIGXFSZ.
// A file is watched from its creation until it is renamed into place or removed; the signal
// handler unlinks every watched file and then lets the signal take its usual course (the
// process ends with it). Files that take an incremental update in place are watched the
// same way: the handler cuts each back to its length before the update (ftruncate).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Installs the handlers once (later calls do nothing). Signals that the process ignores
// (a job started with SIGHUP ignored, for example) stay ignored. Also ignores SIGXFSZ
// (ignore_file_size_signal).
void install_temp_file_cleanup();

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG instead of ending
// the process with SIGXFSZ, so that the writer's own clean-up runs (an update truncated
// back, a temporary file removed). A handler the process installed itself is kept.
void ignore_file_size_signal();

// Watches path; false when every slot is taken or the path is too long (the file is then
// not removed on a signal).
bool watch_temp_file(const std::string& path);

// Stops watching path (renamed into place or removed).
void unwatch_temp_file(const std::string& path);

// Watches the open file descriptor fd, which is about to take an update appended after its
// first length bytes (installs the handlers). Returns the watch's id, or -1 when every slot
// is taken or the arguments are unusable (the file is then not cut back on a signal).
// The watch must end (unwatch_update) before fd is closed.
int watch_update(int fd, int64_t length);

// Ends the watch id (the update was completed or undone); -1 does nothing.
void unwatch_update(int id);

}  // namespace platform

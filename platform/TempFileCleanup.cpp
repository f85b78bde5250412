#include "platform/TempFileCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr int kSlots = 16;

// Slots the handler reads: a path is complete before its flag is set, and the flag is
// cleared before the path changes.
struct Slot {
    std::atomic<int> used{0};
    char path[PATH_MAX] = {};
};

Slot g_slots[kSlots];
std::mutex g_slotsMutex;  // serialises watch and unwatch (never taken by the handler)

void remove_watched_files(int sig) {
    for (Slot& slot : g_slots)
        if (slot.used.load() != 0) ::unlink(slot.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void ignore_file_size_signal() {
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    ::signal(SIGXFSZ, SIG_IGN);
}

void install_temp_file_cleanup() {
    ignore_file_size_signal();
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = remove_watched_files;
            sigemptyset(&action.sa_mask);
            for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, other);
            ::sigaction(sig, &action, nullptr);
        }
    });
}

bool watch_temp_file(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return false;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (Slot& slot : g_slots) {
        if (slot.used.load() != 0) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(1);
        return true;
    }
    return false;
}

void unwatch_temp_file(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (Slot& slot : g_slots)
        if (slot.used.load() != 0 && path == slot.path) slot.used.store(0);
}

}  // namespace platform

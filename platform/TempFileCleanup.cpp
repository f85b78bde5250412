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

// A file taking an update in place: the descriptor and the length to cut it back to. The
// handler reads fd and length only while used is set.
struct UpdateSlot {
    std::atomic<int> used{0};
    int fd = -1;
    off_t length = 0;
};

Slot g_slots[kSlots];
UpdateSlot g_updates[kSlots];
std::mutex g_slotsMutex;  // serialises watch and unwatch (never taken by the handler)

// Only async-signal-safe calls: ftruncate, unlink, signal, raise.
void remove_watched_files(int sig) {
    for (UpdateSlot& slot : g_updates)
        if (slot.used.load() != 0) (void)::ftruncate(slot.fd, slot.length);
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

int watch_update(int fd, int64_t length) {
    if (fd < 0 || length < 0) return -1;
    install_temp_file_cleanup();
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i) {
        UpdateSlot& slot = g_updates[i];
        if (slot.used.load() != 0) continue;
        slot.fd = fd;
        slot.length = static_cast<off_t>(length);
        slot.used.store(1);
        return i;
    }
    return -1;
}

void unwatch_update(int id) {
    if (id < 0 || id >= kSlots) return;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    g_updates[id].used.store(0);
}

}  // namespace platform

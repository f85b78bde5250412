// Fuzzes append mode: the writer's own reading of a file's cross-reference sections, trailer,
// encryption dictionary, Info and page tree from text, then drawing on the first page and
// writing the update.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/content/graphics_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An in-memory file, reopened through /proc (append mode opens it by name).
    static int fd = memfd_create("fuzz_append", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int code = 0;
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    if (!doc) return 0;
    for (int32_t i = 0; i < pw_append_page_count(doc) && i < 4; ++i) {
        if (!pw_append_begin_page(doc, i)) continue;
        pw_save_state(doc);
        pw_restore_state(doc);
        pw_append_finish_page(doc, i);
    }
    pw_close_and_cleanup(doc);
    return 0;
}

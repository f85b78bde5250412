// Shared part of the image-reader fuzz targets: the input goes to a scratch file (the readers
// open files by name), is loaded into an in-memory document, drawn on a page, and the
// document is finished.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/PwDocument.h"
#include "writer/content/content_module.h"
#include "writer/file_structure.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

inline const std::string& fuzz_image_path() {
    static const std::string path = "/tmp/quire_fuzz_image_" + std::to_string(::getpid());
    return path;
}

inline bool fuzz_write_input(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(fuzz_image_path().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Loads the input as type (with an option) and places it on a page.
inline void fuzz_load_image(const uint8_t* data, size_t size, const char* type,
                            const char* option = "", int value = 0, bool decodeAll = false) {
    if (!fuzz_write_input(data, size)) return;
    PwDocument* doc = pw_create_default();
    pw_add_module(doc, &kPwContentModule);
    pw_add_module(doc, &kPwImageModule);
    pw_open_file(doc, "");
    doc->images->imageWarning = 1;
    doc->images->decodeAll = decodeAll ? 1 : 0;
    const int image = pw_load_image_file(doc, type, fuzz_image_path().c_str(), option, value);
    pw_begin_page(doc, 100, 100);
    if (image >= 0) pw_draw_image(doc, image, 0, 0, 1);
    pw_end_page(doc);
    pw_close_document(doc);
    pw_delete_context(doc);
}

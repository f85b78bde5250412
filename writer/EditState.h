// The edit-mode state of a writer context made over an opened input document
// (pw_new_over_reader; member `edit` of PwDocument): what the context knows of the input's
// cross-reference table, trailer, catalog and pages, and what an incremental update has
// rewritten so far. All zero or empty in a context that is not in edit mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PdfDocument;
struct EditPageState;  // the page-editing module's state (writer/edit_page.h)

struct PwEditState {
    PdfDocument* document = nullptr;  // the opened input (not owned); null: not edit mode
    // The input's highest object number, added to every new object number: new objects of the
    // update are numbered base + i, i being the internal number of the object table.
    int32_t base = 0;
    // Offset and generation per input object number (-1 when unset); copied at open and
    // overwritten when an object is rewritten. Offsets count from the start of the file.
    std::vector<int64_t> oldXrefOffsets;
    std::vector<int32_t> oldXrefGenerations;
    // The input object numbers rewritten in the update, each once, in order of first rewriting
    // (pw_mark_rewritten keeps rewrittenFlags, one byte per input number, in step).
    std::vector<int32_t> rewrittenObjects;
    std::vector<uint8_t> rewrittenFlags;
    int64_t prev = 0;          // the input's startxref value (written as /Prev)
    int32_t root = 0;          // the input catalog's object number
    std::string catalogText;   // "N 0 obj " + catalog dictionary + "endobj "
    int32_t infoNumber = 0;    // the input's /Info object number; 0 without one
    uint8_t oldId0[64] = {};   // the input's trailer /ID strings, zero-filled
    uint8_t oldId1[64] = {};
    int32_t pagesNumber = 0;   // the page tree root's object number
    std::string pagesText;     // "N 0 obj " + /Pages dictionary + "endobj "
    int32_t oldPageCount = 0;  // the root's /Count
    int64_t openedLength = 0;  // the input's length at open; output offsets start here
    int32_t updateWatch = -1;  // the signal clean-up's watch of the file (pw_watch_update)
    int32_t pageIndex = 0;     // 1-based page being edited
    int32_t modified = 0;      // set when something was drawn; the update is then written
    // Append mode (a file read with the writer's own scanners, pw_open_append):
    int64_t headerOffset = 0;     // position of "%PDF-"; offsets in the file count from here
    uint8_t oldIdLiteral = 0;     // 1: the old first /ID was a literal string
    std::string oldIdText;        // the old first /ID's bytes as they stood between delimiters
    int32_t rootGeneration = 0;
    int32_t infoGeneration = 0;
    int32_t encryptNumber = 0;    // the input's /Encrypt reference (0 without one)
    int32_t encryptGeneration = 0;
    std::string infoExtra;        // the old Info entries beyond the nine standard keys, as text
    // Per counted page in page order: its object number and text as read, with the inherited
    // attributes added ("N G obj << ... >> endobj ").
    std::vector<int32_t> appendPageNumbers;
    std::vector<std::string> appendPageTexts;
    int64_t maxStreamLength = 0;  // the largest stream /Length seen (files above 10 MB only)
    int32_t appendPage = -1;      // the page being drawn on (from 0); -1 none
    // Owned by the page-editing module; null until the first edited page.
    std::shared_ptr<EditPageState> editPages;
};

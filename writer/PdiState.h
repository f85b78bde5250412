// The page-import state of a writer context (member `pdi` of PwDocument): the registry of
// input files that pages are copied from, each with its map from input object numbers to output
// object numbers, the copy options and the imported catalog text that the finished file uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One input file registered as an import source of one output context.
struct PdiSource {
    std::string fileName;            // registry key, compared byte for byte
    std::vector<int32_t> objectMap;  // input number -> output number; -1 = none yet
    std::vector<uint8_t> copied;     // 1 once the object was written (or is being written)
    int32_t mapLimit = 0;            // the input table's size: numbers at or above are null
};

// Import flags; every one is 0 unless the document layer sets it (no job does).
struct PdiCopyOptions {
    int32_t copyOutlines = 0, copyThreads = 0, copyAcroForm = 0, copyMetadata = 0,
            copyViewerPreferences = 0, copyStructTreeRoot = 0, copyAnnots = 0;
};

struct PdiState {
    std::vector<PdiSource> sources;  // index 0 unused: sources are numbered from 1
    int32_t currentSource = 0;       // the source whose object map the walks use; 0 none
    int32_t sourcePinned = 0;        // 1: page import keeps the current source
    PdiCopyOptions options;
    int32_t annotFilter = 0;  // 0 none, 1 non-Widget annotations, 2 Widgets only
    // Text of the input's catalog object ("N 0 obj " .. "endobj ") without /Pages; written
    // by the new-file catalog writer with the page-tree root inserted after its "<<".
    std::optional<std::string> importedCatalog;

    int32_t sourceCount() const
    {
        return sources.empty() ? 0 : static_cast<int32_t>(sources.size()) - 1;
    }
};

// The registry of import sources and the map from input to output object numbers.
#include "writer/PwDocument.h"
#include "writer/file_structure.h"
#include "writer/pdi_import.h"

// Returns the index of the source entry for fileName, or 0 when doc is invalid. Slot 0 stays empty
// so that 0 means no source. Unless force is 1, an entry with the same file name is reused. With
// force 1 the same file gets a new entry each time.
int pdi_register_source(PwDocument* doc, const std::string& fileName, int force)
{
    if (!pw_is_valid(doc))
        return 0;
    if (doc->pdi.sources.empty())
        doc->pdi.sources.emplace_back();  // slot 0 is unused
    if (force != 1) {
        for (size_t i = 1; i < doc->pdi.sources.size(); ++i) {
            if (doc->pdi.sources[i].fileName == fileName)
                return static_cast<int>(i);
        }
    }
    PdiSource source;
    source.fileName = fileName;
    doc->pdi.sources.push_back(std::move(source));
    return doc->pdi.sourceCount();
}

void pdi_bind_source(PwDocument* doc, PdfDocument* input)
{
    if (!pw_is_valid(doc) || doc->pdi.currentSource < 1 ||
        doc->pdi.currentSource > doc->pdi.sourceCount())
        return;
    PdiSource& source = doc->pdi.sources[static_cast<size_t>(doc->pdi.currentSource)];
    int32_t size = pdi_input_table_size(input);
    // The map only grows, and entries already set are kept. New entries start at -1 (no output
    // number) and 0 (not copied).
    if (size <= source.mapLimit)
        return;
    source.mapLimit = size;
    source.objectMap.resize(static_cast<size_t>(size), -1);
    source.copied.resize(static_cast<size_t>(size), 0);
}

int32_t pdi_map_object(PwDocument* doc, PdfDocument* input, int32_t num, int32_t gen,
                       int* alreadyMapped)
{
    if (alreadyMapped)
        *alreadyMapped = 0;
    if (!pw_is_valid(doc) || doc->pdi.currentSource < 1 ||
        doc->pdi.currentSource > doc->pdi.sourceCount())
        return -1;
    PdiSource& source = doc->pdi.sources[static_cast<size_t>(doc->pdi.currentSource)];
    // Numbers outside the bound map, or objects the input does not hold, get -1.
    if (num < 0 || num >= source.mapLimit || !input || !pdi_input_has_object(input, num, gen))
        return -1;
    int32_t& entry = source.objectMap[static_cast<size_t>(num)];
    // A later request returns the stored number. The first request takes a fresh id and stores it
    // through the reference, so later calls find it.
    if (entry >= 0) {
        if (alreadyMapped)
            *alreadyMapped = 1;
        return entry;
    }
    entry = pw_new_object_id(doc);
    return entry;
}

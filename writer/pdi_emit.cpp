// Serialising one finished object and writing it to the output at once.
#include <string>

#include "reader/PdfObject.h"
#include "reader/PageAttributes.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"
#include "writer/pdi_serialize.h"

namespace {

// Buffered output is handed to the file once it passes this size, so copying large images
// does not make memory grow.
constexpr size_t kFlushThreshold = size_t{1} << 20;

void flush_if_large(PwDocument* doc)
{
    if (doc->out && doc->out->position >= kFlushThreshold)
        pw_out_flush(doc);
}

// The page joins the output's page list; returns the number of the leaf /Pages node that the
// writer assigns to it (base included).
int32_t join_page_list(PwDocument* doc, int32_t outNum)
{
    pw_append_page_number(doc, outNum);
    return pw_next_page_parent(doc) + doc->edit.base;
}

}  // namespace

void pdi_flush_objects(PwDocument* doc, int32_t outNum, std::string_view text)
{
    pw_set_object_offset(doc, outNum, pw_out_tell(doc), 0);
    pw_out_write(doc, text.data(), text.size());
    flush_if_large(doc);
}

int pdi_emit_object(PdfDocument* input, PwDocument* doc, const PdfObject& obj, int32_t num,
                    int32_t gen, int32_t outNum, PdiObjectKind kind,
                    const PdiExtraEntries* extra)
{
    std::string text = std::to_string(outNum + doc->edit.base) + " 0 obj ";
    if (pdi_output_encrypts(doc))
        pdi_set_current_object(doc, outNum);
    PdiTopRules rules;
    rules.extra = extra;
    if (kind == PdiPageObject)
        rules.pageParent = join_page_list(doc, outNum);
    int ok = 1;
    if (obj.isStream()) {
        PdiStreamData data = pdi_locate_stream_data(input, doc, obj, num, gen);
        rules.streamLength = data.outLength;
        pdi_serialize_top_dict(input, doc, obj.streamDict(), text, PwSerializeImport, rules);
        text += "stream\r\n";
        pdi_flush_objects(doc, outNum, text);
        ok = pdi_copy_stream_data(input, doc, obj, num, gen, data);
        pw_out_puts(doc, "\rendstream endobj ");
    } else {
        if (obj.isDict())
            pdi_serialize_top_dict(input, doc, obj.getDict(), text, PwSerializeImport, rules);
        else
            pw_serialize_object(input, doc, obj, text, PwSerializeImport);
        text += "endobj ";
        pdi_flush_objects(doc, outNum, text);
    }
    flush_if_large(doc);
    return ok && !pw_out_failed(doc);
}

int pdi_add_blank_page(PwDocument* doc, PdfDocument* input, int pageIndex)
{
    float width = 50, height = 50;
    if (PdfPage* page = input->page(pageIndex)) {
        const PdfRect& box = page->mediaBox();
        width = static_cast<float>(box.x2 - box.x1);
        height = static_cast<float>(box.y2 - box.y1);
    }
    pw_begin_page(doc, width, height);
    pw_end_page(doc);
    return pw_out_failed(doc) ? 0 : 1;
}

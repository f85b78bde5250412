/*
 * Builds the content module's hook table. Document start resets the content state and creates the
 * font table, colour spaces and patterns. Page start puts the save level back to 0 and resets the
 * graphics, colour and text state. Page end reports unbalanced saves and closes an open path and
 * text object. The resource and document-end hooks write the colour-space, pattern and font
 * output.
 */
#include "writer/content/content_module.h"

#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/text.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/font_table.h"

namespace {

void init_document(PwDocument* doc) {
    // The edit layer's object fetcher outlives a document restart.
    auto fetch = std::move(doc->content.fetchInputObject);
    // Assigning a fresh PwContentState clears every field, so the fetcher is moved out first and
    // moved back in afterwards.
    doc->content = PwContentState();
    doc->content.fetchInputObject = std::move(fetch);
    pw_create_font_table(doc);
    pw_init_colorspaces(doc);
    pw_init_patterns(doc);
}

void free_document(PwDocument* doc) {
    pw_free_fonts(doc);
    pw_free_colorspaces(doc);
    pw_free_patterns(doc);
}

void page_begin(PwDocument* doc) {
    PwContentState& cs = doc->content;
    cs.gstateLevel = 0;
    cs.textObjectState = PwNoTextObject;
    pw_reset_gstate(doc);
    pw_reset_color_state(doc);
    pw_reset_text_state(doc);
}

void page_end(PwDocument* doc) {
    // A level above 0 means a q was never matched by a Q; the page is still closed after the
    // report.
    if (doc->content.gstateLevel > 0) pw_report_error(doc, PwErrOrder);
    pw_content_page_end(doc);
}

void page_resources(PwDocument* doc) {
    pw_write_colorspace_resources(doc);
    pw_write_pattern_resources(doc);
    pw_write_font_resources(doc);
}

void document_end(PwDocument* doc) {
    pw_write_fonts_installed(doc);
    pw_write_colorspace_objects(doc);
}

PwModule make_module() {
    PwModule m;
    m.name = "content";
    m.initDocument = init_document;
    m.freeDocument = free_document;
    m.pageBegin = page_begin;
    m.contentEnd = pw_end_text_object;
    m.pageEnd = page_end;
    m.resourcesAfterProcSet = page_resources;
    m.documentEnd = document_end;
    return m;
}

}  // namespace

const PwModule kPwContentModule = make_module();

// A fixture of the drawing tests: a page whose /Contents names a stream that a later update
// of the file freed.
#pragma once

#include <string>

#include "e2e/JobTestSupport.h"

namespace writer_test {

// The file with an update appended that frees object number (a section listing it as free,
// generation 1, with /Prev naming the file's own section). The file must have a classic
// cross-reference table and a trailer whose /Size exceeds number.
inline std::string with_object_freed(const std::string& pdf, int number) {
    const size_t startxref = pdf.rfind("startxref");
    const size_t from = pdf.find_first_of("0123456789", startxref);
    const std::string prev = pdf.substr(from, pdf.find_first_not_of("0123456789", from) - from);
    const size_t size = pdf.find("/Size ", pdf.rfind("trailer"));
    const std::string sizeValue =
        pdf.substr(size + 6, pdf.find_first_of(" />", size + 6) - size - 6);
    return pdf + "xref\n0 1\n0000000000 65535 f \n" + std::to_string(number) +
           " 1\n0000000000 00001 f \ntrailer\n<< /Size " + sizeValue + " /Root 1 0 R /Prev " +
           prev + " >>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
}

// One page (300 x 300, font /F1) whose /Contents is [5 0 R 6 0 R]: object 5 shows text,
// object 6 shows "Gone" but is freed by an update after the original section.
inline std::string freed_content_pdf(const std::string& text) {
    return with_object_freed(
        jobtest::build_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
            "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R]"
            " /Resources << /Font << /F1 4 0 R >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            jobtest::text_stream(text),
            jobtest::text_stream("Gone"),
        }),
        6);
}

}  // namespace writer_test

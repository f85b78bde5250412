// The link over a placed text or image element.
#pragma once

#include <string>

struct PwDocument;

// Adds the link of kind 1 (web address), 2 (page of this document), 3 (launch a file: the name
// is only written into the PDF) or 4 (page of another file) over the area, with a solid border
// of width 0. The page is limited to 1..pageCount; a launch file name has its backslashes
// turned into slashes. Nothing for other kinds, or an empty text for kinds 1, 3 and 4.
// rotated: the element is turned (a page link then keeps the view, "retain").
void add_element_link(PwDocument* writer, double llx, double lly, double urx, double ury, int kind,
                      const std::string& text, int page, int pageCount, bool rotated);

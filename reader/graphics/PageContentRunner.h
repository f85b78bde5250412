// Sets up the content interpreter for one page of a document and runs the page's contents:
// the crop box, the page rotation plus any extra rotation, the page's /UserUnit (a positive
// number; 1 otherwise) and the resolution give the CTM
// (device space has its origin at the top left, y growing downwards), the clip box covers
// the page in device space, and the page's resources become the first resource level. The
// engine configuration is held for the lifetime of the runner.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/PdfObject.h"
#include "reader/graphics/ContentInterpreter.h"

class GraphicsDevice;
class GraphicsResourceCache;
class PdfDocument;
class PdfPage;

class PageContentRunner {
  public:
    // pageNumber counts from 1; extraRotate is added to the page's /Rotate (multiples of 90).
    // cache (may be null) holds the document's parsed resources across pages.
    PageContentRunner(PdfDocument* doc, int pageNumber, double dpi, int extraRotate = 0,
                      GraphicsResourceCache* cache = nullptr);
    PageContentRunner(const PageContentRunner&) = delete;
    PageContentRunner& operator=(const PageContentRunner&) = delete;
    ~PageContentRunner();

    bool isOk() const { return page != nullptr; }
    // Device size in pixels (after rotation).
    double deviceWidth() const { return width; }
    double deviceHeight() const { return height; }
    const double* pageCtm() const { return ctm; }
    int rotation() const { return rotate; }

    // A new interpreter for the page drawing to device (null when the page is not usable).
    std::unique_ptr<ContentInterpreter> makeInterpreter(GraphicsDevice* device);
    // Runs the page's contents with a new interpreter; a page without contents runs nothing.
    // workBudget (0 for the default) bounds the run. Returns the interpreter's work used.
    int64_t run(GraphicsDevice* device, int64_t workBudget = 0);

  private:
    PdfDocument* document;
    PdfPage* page = nullptr;
    GraphicsResourceCache* cache;
    PdfObject resources;
    PdfObject contents;
    double ctm[6] = {1, 0, 0, 1, 0, 0};
    double width = 0, height = 0;
    int rotate = 0;
};

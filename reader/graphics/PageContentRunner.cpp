/*
 * Computes a page's CTM and device size once in the constructor and keeps the resolved resources
 * and contents. Each interpreter made by makeInterpreter gets them; run is one such interpreter
 * over the contents.
 */
#include "reader/graphics/PageContentRunner.h"

#include <cmath>

#include "reader/EngineConfig.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/graphics/GraphicsState.h"

PageContentRunner::PageContentRunner(PdfDocument* doc, int pageNumber, double dpi, int extraRotate,
                                     GraphicsResourceCache* resourceCache)
    : document(doc), cache(resourceCache) {
    // Paired with releaseEngineConfig in the destructor, including when the page turns out
    // unusable.
    acquireEngineConfig();
    resources.makeNull();
    contents.makeNull();
    // An unusable document or page number leaves page null, so isOk is false and the CTM stays the
    // identity.
    if (!doc || !doc->isOk() || pageNumber < 1 || pageNumber > doc->numPages()) return;
    page = doc->page(pageNumber);
    if (!page) return;
    page->resources().resolve(doc->xref(), &resources);
    // /Contents as stored: a reference (resolved here), an array of them, or Null.
    page->contents().resolve(doc->xref(), &contents);

    // Brings the sum into 0..359 and down to a multiple of 90: 90 + (-180) gives 270, and 135
    // gives 90.
    rotate = ((page->rotate() + extraRotate) % 360 + 360) % 360;
    rotate -= rotate % 90;
    const PdfRect& box = page->cropBox();
    // Device pixels per unit: 144 dpi with UserUnit 1 gives 2.
    const double s = dpi / 72.0 * page->userUnit();
    const double x1 = std::fmin(box.x1, box.x2), x2 = std::fmax(box.x1, box.x2);
    const double y1 = std::fmin(box.y1, box.y2), y2 = std::fmax(box.y1, box.y2);
    double m[6];
    switch (rotate) {
        case 90:
            m[0] = 0;
            m[1] = s;
            m[2] = s;
            m[3] = 0;
            m[4] = -y1 * s;
            m[5] = -x1 * s;
            break;
        case 180:
            m[0] = -s;
            m[1] = 0;
            m[2] = 0;
            m[3] = s;
            m[4] = x2 * s;
            m[5] = -y1 * s;
            break;
        case 270:
            m[0] = 0;
            m[1] = -s;
            m[2] = -s;
            m[3] = 0;
            m[4] = y2 * s;
            m[5] = x2 * s;
            break;
        // With no rotation, x grows from x1 and y is flipped so y2 lands on device row 0; a 612 by
        // 792 box at s = 1 sends (0, 792) to (0, 0).
        default:
            m[0] = s;
            m[1] = 0;
            m[2] = 0;
            m[3] = -s;
            m[4] = -x1 * s;
            m[5] = y2 * s;
            break;
    }
    for (int i = 0; i < 6; ++i) ctm[i] = m[i];
    const bool sideways = rotate == 90 || rotate == 270;
    // At 90 or 270 degrees the page's height becomes the device width.
    width = (sideways ? y2 - y1 : x2 - x1) * s;
    height = (sideways ? x2 - x1 : y2 - y1) * s;
}

PageContentRunner::~PageContentRunner() {
    resources.release();
    contents.release();
    releaseEngineConfig();
}

std::unique_ptr<ContentInterpreter> PageContentRunner::makeInterpreter(GraphicsDevice* device) {
    if (!page) return nullptr;
    auto state = std::make_unique<GraphicsState>(ctm, 0, 0, width, height);
    return std::make_unique<ContentInterpreter>(document, document->xref(), device, &resources,
                                                std::move(state), cache);
}

int64_t PageContentRunner::run(GraphicsDevice* device, int64_t workBudget) {
    std::unique_ptr<ContentInterpreter> interp = makeInterpreter(device);
    if (!interp) return 0;
    if (workBudget > 0) interp->setWorkBudget(workBudget);
    if (contents.isNull() || contents.isNone()) return 0;  // a page without contents
    interp->run(contents, true);
    return interp->workUsed();
}

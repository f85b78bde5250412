// The Text element of a stamp layer, its line breaking, alignment and drawing, and the
// user's text stamp, drawn on every page of a finished output file as an update.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PwDocument;

// The Text element record (owned by its element node; copyable).
struct StampText {
    std::string fontName = "Courier";
    std::string text;  // UTF-8, may hold backslash macros
    int x = 64;        // -1..-9 preset positions; else points from the left (0 is taken as 1)
    int y = 64;        // -1..-9 preset positions; else points from the top (0 is taken as 1)
    int color = 255;   // blue * 65536 + green * 256 + red
    int fontSize = 16;
    int outline = 0;   // 1: stroked outlines (text rendering mode 1)
    int rotation = 0;  // degrees counter-clockwise
    int underContent = 0;  // 1: the drawing goes before the page's own content
    int reserved1 = 1;     // set by the defaults, not used by the drawing
    int reserved2 = -1;
    int wordWrap = 1;
    int boxWidth = -1;   // below 1: measured from the text
    int boxHeight = -1;  // below 1: measured from the text
    int alignment = 0;   // 17 centre, 18 right, any other value left
    int xOffset = 0;     // points to the right, turned with the page rotation
    int yOffset = 0;     // points downwards, turned with the page rotation
    int linkKind = 0;    // 0 none, 1 web, 2 page of this document, 3 launch, 4 other file
    std::string linkText;
    int linkPage = 0;

    void setDefaults() { *this = StampText(); }
};

inline constexpr int kStampAlignCentre = 17;
inline constexpr int kStampAlignRight = 18;
inline constexpr int kMaxTextLines = 1024;

// One broken line: its bytes (in the font's encoding) and its width in points, rounded up.
struct TextLine {
    std::string text;
    int width = 0;
};
struct TextLines {
    std::vector<TextLine> lines;
    int widest = 0;
};

// Measures a text in points with the current font and size.
using TextWidthFn = std::function<double(std::string_view)>;

// Breaks text (already in the font's encoding) into lines: at line feeds, at boxWidth when it
// is above 0 and at wrapLimit (the width along the text less 2) otherwise; with wrap at the
// last blank. A line always keeps at least one character, so no text is lost except beyond
// the line limit (1,024, and boxHeight / size when boxHeight is above 0).
TextLines break_text_lines(const TextWidthFn& width, int size, int boxWidth, int boxHeight,
                           bool wrap, std::string_view text, double wrapLimit);

// Prefixes each line narrower than target with the blanks that centre or right-align it.
void align_text_lines(const TextWidthFn& width, TextLines& lines, int target, bool centre,
                      bool right);

enum class StampResult { NothingToDo, Done, Failed };

// Stamps the file at file_path (a finished output, reopened read-write) with the "-tt" text
// of the tool options; the \f and \F macros expand final_path, the name the file will have.
// Failed leaves the file at its original length.
StampResult apply_text_stamp(const std::string& file_path, const std::string& final_path);

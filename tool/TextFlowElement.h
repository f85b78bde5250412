// The TextFlow element of a stamp layer: a whole text file laid out line by line, over as many
// pages as it needs, and the layout steps it is made of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PwDocument;
class StampLayer;

struct TextFlowElement {
    std::string fileName;
    std::string fontName = "Courier";
    int fontSize = 12;
    int color = 0;        // blue * 65536 + green * 256 + red
    int background = -1;  // colour behind each line; -1 none
    int leftMargin = 64;
    int rightMargin = 64;
    int topMargin = 64;
    int bottomMargin = 64;
    int tabWidth = 4;    // blanks per tab; above 16 read as 16, below 1 as 4
    int outline = 0;     // 1: stroked outlines
    int rotation = 0;    // degrees counter-clockwise, each line turned about its centre
    int growWidth = 0;   // the page widens to the longest line
    int wordWrap = 0;    // lines wider than the page are cut (at word boundaries)
    int growHeight = 0;  // the page grows to hold every line
    int pageBreak = 0;   // new pages when the lines fill the page; form feeds honoured
};

// A line of a single form feed (character 12) marks a page break.
using TextFlowLines = std::vector<std::string>;

// The largest text file a flow reads (bytes).
inline constexpr size_t kMaxTextFlowFile = size_t(16) << 20;

// Draws the element on the writer's current page and the pages it begins (only new pages of a
// writer that is not editing an opened document take page breaks). Returns 1, or 0 when the
// file or the font cannot be loaded.
int draw_text_flow_element(PwDocument* writer, const TextFlowElement& element, StampLayer* layer);

// 3 UTF-16LE (FF FE), 4 UTF-16BE (FE FF), 2 UTF-8 (EF BB BF), 1 anything else (CP1252).
int detect_text_encoding(const std::string& bytes);
// Convert the text after its byte-order mark to CP1252 in place ("?" for characters it lacks).
// False when the conversion cannot be made.
bool utf8_to_ansi(std::string& text);
bool utf16le_to_ansi(std::string& text);
bool utf16be_to_ansi(std::string& text);
// Reads the file (a regular file of at most kMaxTextFlowFile bytes) into lines. 1 or 0.
int load_text_file_lines(const TextFlowElement& element, TextFlowLines& lines);
// Copies one line from text at pos (advanced past it and its CR, LF or CR LF) into out: tabs
// become tabWidth blanks, form feeds are their own line when honoured and dropped otherwise,
// an empty line becomes one blank. Returns the length of out, 0 only at the end of the text
// (its end or a zero byte).
size_t read_text_line(const std::string& text, size_t& pos, std::string& out, int tabWidth,
                      bool formFeeds);

// Measures a text with the flow's font and size.
using FlowWidthFn = double (*)(PwDocument* writer, const std::string& text);

// The shift of a cut at index cut: n letters forward, m backward (the one at the cut included);
// +n when n < m, else -m.
int word_boundary_shift(const std::string& line, size_t cut);
// Cuts line into pieces that fit width less both margins (word-wrapped with wrap).
void wrap_text_line(PwDocument* writer, FlowWidthFn width, const std::string& line,
                    double available, const TextFlowElement& element, bool wrap,
                    TextFlowLines& out);
// Wraps every line at the layer width (only with word wrap on and width growth off).
void wrap_text_flow(PwDocument* writer, FlowWidthFn width, const TextFlowElement& element,
                    double layerWidth, TextFlowLines& lines);
// Grows the page height to hold every line, or inserts page breaks where a page is full.
void fit_text_flow(PwDocument* writer, const TextFlowElement& element, int layerHeight,
                   TextFlowLines& lines);
// Finds the font and sets it with the element's size; the font index, or -1.
int select_flow_font(PwDocument* writer, const TextFlowElement& element);
// A rectangle between two corners, y measured from the top of the page; coordinates 0..14399,
// corners differing in x and y, else 0. Width limited to 1..1000. Stroked, and filled with
// fill. Returns 1 drawn, 0 refused.
int draw_background_rect(PwDocument* writer, int x1, int y1, int x2, int y2, int lineWidth,
                         int strokeColor, bool fill, int fillColor);

// Placement services of the stamp elements: preset positions on a possibly rotated page,
// rotation of offsets, points and box extents, the codes of the 14 standard fonts, the
// permission-bit setter and the name of the text rendering parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PwDocument;

// The page a stamp is placed on: origin and size of its crop (else media) box and its
// rotation, one of 0, 90, 180, 270.
struct StampPage {
    int originX = 0;
    int originY = 0;
    int width = 594;
    int height = 792;
    int rotation = 0;
};

// Sets the stamp defaults; unless keepPage, the page geometry becomes 594 x 792 at the origin
// with rotation 0.
void pw_reset_stamp_defaults(PwDocument* doc, int keepPage);

// Degrees normalised to 0..359 (also for negative values).
int normalize_degrees(int64_t degrees);
// Degrees snapped to the nearest multiple of 90 in 0..270 (45 and below go down).
int snap_rotation(int64_t degrees);

// Resolves the preset codes -1..-9 in *x and *y (the same code in both) for a box of
// boxWidth x boxHeight with the given margins, y measured from the top edge; the codes
// -1..-8 turn with the page's rotation. Other values stay; the centre is then
// (marginX + boxWidth / 2, marginY + boxHeight / 2).
void stamp_position(const StampPage& page, int boxWidth, int boxHeight, int marginX,
                    int marginY, int* x, int* y, int* centreX, int* centreY);
// The same on the context's stamp page geometry.
void pw_stamp_position(PwDocument* doc, int boxWidth, int boxHeight, int marginX, int marginY,
                       int* x, int* y, int* centreX, int* centreY);

// Turns an offset (x to the right, y downwards on the displayed page) into page space for
// the rotation (snapped to a multiple of 90); returns *outY.
int rotate_offset(int rotation, int dx, int dy, int* outX, int* outY);
int pw_rotate_offset(PwDocument* doc, int dx, int dy, int* outX, int* outY);

// Rotates a point clockwise by degrees: x' = x cos r + y sin r, y' = y cos r - x sin r.
void pw_rotate_point(double* x, double* y, int degrees);
// The extent of a width x height box rotated by degrees; exact swaps for multiples of 90.
void pw_rotated_extent(double* width, double* height, int degrees);

// Sets PDF permission bit n (1..32) in the word; other n change nothing.
void pw_permission_set_bit(uint32_t* word, int n);

// The standard font of the code (100..103, 200..203, 300..303, 400, 500), or empty for an
// unknown code.
std::string pw_base14_name(int code);
// The code of a standard font name (any case), 0 for other names.
int pw_base14_code(std::string_view name);

// The name of the text rendering parameter.
inline constexpr const char* pw_textrendering_key() { return "textrendering"; }

// Converts a UTF-8 text to the single-byte encoding of a stamp font: the built-in encodings
// of Symbol (code 400) and ZapfDingbats (500), WinAnsi for every other font. Line feeds stay;
// a character the encoding lacks and each invalid UTF-8 sequence become "?".
std::string stamp_encode_text(std::string_view utf8, int base14Code);

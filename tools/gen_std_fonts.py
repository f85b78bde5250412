#!/usr/bin/env python3
"""Generates the standard-font and predefined-encoding tables of Quire.

Reads the 14 core fonts' AFM files and the glyph list from the libpdfbox2-java package
(/usr/share/java/pdfbox2.jar), the WinAnsi and MacRoman encodings from python3-reportlab and
the EBCDIC code page 037 from glibc's iconv, and writes:

  writer/fonts/StandardFontData.cpp   the writer's 14 font records (widths by code)
  writer/fonts/EncodingData.cpp       the writer's "winansi", "macroman" and "ebcdic" tables
  reader/BuiltinFontData.cpp          the reader's per-name width tables

Run from anywhere: python3 tools/gen_std_fonts.py [repository root]
The output is committed; rerun only when the sources change.
"""

import os
import subprocess
import sys
import zipfile

JAR = "/usr/share/java/pdfbox2.jar"
AFM_DIR = "org/apache/pdfbox/resources/afm/"
GLYPHLIST = "org/apache/pdfbox/resources/glyphlist/glyphlist.txt"
REPORTLAB = "/usr/lib/python3/dist-packages/reportlab/pdfbase/"
WINANSI_PY = REPORTLAB + "_fontdata_enc_winansi.py"
MACROMAN_PY = REPORTLAB + "_fontdata_enc_macroman.py"

# The writer's order of the 14 records.
WRITER_ORDER = [
    "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Courier",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Helvetica",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats",
]
# The reader's order of the 14 records.
READER_ORDER = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats",
]
SYMBOLIC = ("Symbol", "ZapfDingbats")

# EBCDIC codes whose glyph differs from code page 037.
EBCDIC_EXCEPTIONS = {
    65: "space", 95: "asciicircum", 96: "minus", 160: "mu", 173: "bracketleft",
    176: "logicalnot", 179: "dotaccent", 186: "Yacute", 187: "dieresis", 189: "bracketright",
    202: "hyphen",
}


def read_jar(name):
    with zipfile.ZipFile(JAR) as jar:
        return jar.read(name).decode("latin-1")


def parse_afm(text):
    """Returns the header values and the list of (code, width, name) in file order."""
    header = {}
    metrics = []
    in_metrics = False
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if line.startswith("StartCharMetrics"):
            in_metrics = True
            continue
        if line.startswith("EndCharMetrics"):
            in_metrics = False
            continue
        if in_metrics:
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if words:
                    fields[words[0]] = words[1:]
            metrics.append((int(fields["C"][0]), int(fields["WX"][0]), fields["N"][0]))
        else:
            key, _, value = line.partition(" ")
            header.setdefault(key, value.strip())
    return header, metrics


def load_fonts():
    fonts = {}
    for name in WRITER_ORDER:
        header, metrics = parse_afm(read_jar(AFM_DIR + name + ".afm"))
        assert header["FontName"] == name, name
        bbox = [int(v) for v in header["FontBBox"].split()]
        font = {
            "name": name,
            "italic": float(header["ItalicAngle"]),
            "fixed": header["IsFixedPitch"] == "true",
            "bbox": bbox,
            "underline": (int(header["UnderlinePosition"]), int(header["UnderlineThickness"])),
            "stemv": int(header.get("StdVW", "0")),
            "stemh": int(header.get("StdHW", "0")),
            "metrics": metrics,
        }
        if name in SYMBOLIC:
            # These two AFMs give no ascender, descender, cap or x height.
            assert "Ascender" not in header and "CapHeight" not in header
            font.update(ascent=bbox[3], descent=bbox[1], cap=0, xheight=0)
        else:
            font.update(ascent=int(header["Ascender"]), descent=int(header["Descender"]),
                        cap=int(header["CapHeight"]), xheight=int(header["XHeight"]))
        fonts[name] = font
    return fonts


def load_reportlab_encoding(path, var):
    scope = {}
    with open(path, encoding="latin-1") as f:
        exec(compile(f.read(), path, "exec"), scope)
    table = list(scope[var])
    assert len(table) == 256
    return table


def load_glyphlist():
    """Glyph name -> code point (single code points only) and the names in file order."""
    names = {}
    order = []
    for line in read_jar(GLYPHLIST).splitlines():
        if not line or line.startswith("#"):
            continue
        name, _, codes = line.partition(";")
        codes = codes.split()
        if len(codes) != 1:
            continue
        names[name] = int(codes[0], 16)
        order.append(name)
    return names, order


def ebcdic_names(glyphs, glyph_order, preferred):
    raw = subprocess.run(["iconv", "-f", "IBM037", "-t", "UTF-32BE"], input=bytes(range(256)),
                         capture_output=True, check=True).stdout
    cps = [int.from_bytes(raw[i:i + 4], "big") for i in range(0, len(raw), 4)]
    assert len(cps) == 256
    by_code = {}
    for name in preferred + glyph_order:
        if name in glyphs:
            by_code.setdefault(glyphs[name], name)
    table = []
    for code, cp in enumerate(cps):
        control = cp < 0x20 or 0x7F <= cp <= 0x9F
        table.append(None if control else by_code[cp])
    for code, name in EBCDIC_EXCEPTIONS.items():
        table[code] = name
    return table


def unicode_of(table, glyphs):
    return [glyphs[n] if n else 0 for n in table]


def winansi_widths(font, winansi):
    by_name = {n: w for _, w, n in font["metrics"]}
    space = by_name["space"]
    return [by_name.get(n, space) if n else space for n in winansi]


def own_widths(font):
    by_code = {c: w for c, w, _ in font["metrics"] if c >= 0}
    space = by_code[32]
    return [by_code.get(c, space) for c in range(256)]


def flags_of(font):
    if font["name"] in SYMBOLIC:
        return 4
    flags = 0x20
    if font["fixed"]:
        flags |= 1
    if font["italic"] < 0:
        flags |= 0x40
    if "Bold" in font["name"]:
        flags |= 0x40000
    return flags


def rows(values, per_row, indent="        "):
    out = []
    for i in range(0, len(values), per_row):
        out.append(indent + ", ".join(str(v) for v in values[i:i + per_row]) + ",")
    return out


def c_string(name):
    return "nullptr" if name is None else '"%s"' % name


def source_lines(extra):
    lines = ["// Generated by tools/gen_std_fonts.py; do not edit."]
    lines += ["// " + line for line in extra]
    return lines


def write(root, path, lines):
    with open(os.path.join(root, path), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def gen_writer_fonts(root, fonts, winansi):
    lines = source_lines([
        "Source: package libpdfbox2-java, file " + JAR + ",",
        "        entries " + AFM_DIR + "<font>.afm (the 14 core fonts' AFM files).",
        "Code order of the text fonts: package python3-reportlab, file",
        "        " + WINANSI_PY + ".",
    ])
    lines += ["", '#include "writer/fonts/StandardFontData.h"', "",
              "const PwCoreFontRecord kPwCoreFonts[kPwCoreFontCount] = {"]
    for name in WRITER_ORDER:
        f = fonts[name]
        symbolic = name in SYMBOLIC
        widths = own_widths(f) if symbolic else winansi_widths(f, winansi)
        lines.append("    {")
        lines.append('        "%s", %d, "%s", 0x%X, %sf, %d,' % (
            name, -1 if symbolic else 0, "FontSpecific" if symbolic else "AdobeStandardEncoding",
            flags_of(f), repr(f["italic"]), 1 if f["fixed"] else 0))
        lines.append("        {%s}," % ", ".join("%d" % v for v in f["bbox"]))
        lines.append("        %d, %d, %d, %d, %d, %d, %d, %d," % (
            f["underline"][0], f["underline"][1], f["cap"], f["xheight"], f["ascent"],
            f["descent"], f["stemv"], f["stemh"]))
        lines.append("        {")
        lines += rows(widths, 16, "            ")
        lines.append("        },")
        lines.append("    },")
    lines.append("};")
    write(root, "writer/fonts/StandardFontData.cpp", lines)


def gen_encodings(root, tables, glyphs):
    lines = source_lines([
        "Sources: \"winansi\": package python3-reportlab, file",
        "             " + WINANSI_PY + ";",
        "         \"macroman\": package python3-reportlab, file",
        "             " + MACROMAN_PY + ";",
        "         \"ebcdic\": glibc iconv's IBM037 table, then a few codes of our own.",
        "         Glyph names of \"ebcdic\" and all Unicode values: package libpdfbox2-java,",
        "             file " + JAR + ", entry",
        "             " + GLYPHLIST + ".",
    ])
    lines += ["", '#include "writer/fonts/EncodingData.h"', ""]
    for ident, table in tables:
        lines.append("const char* const kPw%sGlyphNames[256] = {" % ident)
        lines += rows([c_string(n) for n in table], 6, "    ")
        lines.append("};")
        lines.append("")
        lines.append("const uint16_t kPw%sUnicode[256] = {" % ident)
        lines += rows(["0x%04X" % u for u in unicode_of(table, glyphs)], 10, "    ")
        lines.append("};")
        lines.append("")
    write(root, "writer/fonts/EncodingData.cpp", lines[:-1])


def gen_reader_widths(root, fonts):
    lines = source_lines([
        "Source: package libpdfbox2-java, file " + JAR + ",",
        "        entries " + AFM_DIR + "<font>.afm (the 14 core fonts' AFM files).",
        "Symbol and ZapfDingbats give no ascender or descender: their font box's top and bottom",
        "stand in for them.",
    ])
    lines += ["", '#include "reader/BuiltinFontData.h"', "", "namespace {", ""]
    for name in READER_ORDER:
        ident = "k" + name.replace("-", "") + "Widths"
        lines.append("const BuiltinFontWidth %s[] = {" % ident)
        entries = ['{"%s", %d}' % (n, w) for _, w, n in fonts[name]["metrics"]]
        lines += rows(entries, 4, "    ")
        lines.append("};")
        lines.append("")
    lines += ["}  // namespace", ""]
    lines.append("const BuiltinFontData kBuiltinFontData[kBuiltinFontCount] = {")
    for name in READER_ORDER:
        f = fonts[name]
        ident = "k" + name.replace("-", "") + "Widths"
        line = '    {"%s", %d, %d, {%s}, %s, %d},' % (
            name, f["ascent"], f["descent"], ", ".join(str(v) for v in f["bbox"]), ident,
            len(f["metrics"]))
        if len(line) > 100:
            cut = line.index("}, ") + 2
            line = line[:cut] + "\n     " + line[cut:]
        lines.append(line)
    lines.append("};")
    write(root, "reader/BuiltinFontData.cpp", lines)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    fonts = load_fonts()
    glyphs, glyph_order = load_glyphlist()
    winansi = load_reportlab_encoding(WINANSI_PY, "WinAnsiEncoding")
    macroman = load_reportlab_encoding(MACROMAN_PY, "MacRomanEncoding")
    ebcdic = ebcdic_names(glyphs, glyph_order, [n for n in winansi if n])
    gen_writer_fonts(root, fonts, winansi)
    gen_encodings(root, [("WinAnsi", winansi), ("MacRoman", macroman), ("Ebcdic", ebcdic)],
                  glyphs)
    gen_reader_widths(root, fonts)


if __name__ == "__main__":
    main()

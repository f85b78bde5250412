#!/usr/bin/env python3
"""Makes the benchmark's inputs in a folder: COPIES distinct copies of a PAGES-page document
with embedded fonts and one photo-like image per page (about 1 MB each, nothing shared between
copies), and one large document made of all of them.

Usage: gen_inputs.py FOLDER [COPIES] [PAGES]
Writes FOLDER/copies/copy-NNN.pdf and FOLDER/big.pdf; does nothing when they exist.
"""
import os
import random
import subprocess
import sys

WIDTH = HEIGHT = 150  # image pixels; RGB, random enough not to compress


def page_ps(copy, page, rng):
    data = rng.randbytes(WIDTH * HEIGHT * 3)
    head = (
        f"/Helvetica-Bold findfont 36 scalefont setfont 72 720 moveto "
        f"(Copy {copy}, page {page}) show\n"
        "/Times-Roman findfont 12 scalefont setfont\n"
    )
    for line in range(12):
        head += (f"72 {680 - 14 * line} moveto (Line {line + 1} of the text of page {page} "
                 f"in copy {copy}: a short paragraph of words.) show\n")
    head += (f"gsave 106 80 translate 400 400 scale {WIDTH} {HEIGHT} 8 "
             f"[{WIDTH} 0 0 -{HEIGHT} 0 {HEIGHT}] currentfile false 3 colorimage\n")
    return head.encode() + data + b"\ngrestore showpage\n"


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def main():
    folder = sys.argv[1]
    copies = int(sys.argv[2]) if len(sys.argv) > 2 else 143
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 14
    copy_dir = os.path.join(folder, "copies")
    big = os.path.join(folder, "big.pdf")
    if os.path.exists(big):
        return
    os.makedirs(copy_dir, exist_ok=True)
    rng = random.Random(20261214)
    ps = os.path.join(folder, "all.ps")
    with open(ps, "wb") as f:
        f.write(b"%!PS\n<< /PageSize [612 792] >> setpagedevice\n")
        for c in range(1, copies + 1):
            for p in range(1, pages + 1):
                f.write(page_ps(c, p, rng))
    one = os.path.join(folder, "all.pdf")
    # Every font embedded (also the standard ones), so each copy carries font programs.
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
         "-dEmbedAllFonts=true", "-dSubsetFonts=true", "-dAutoFilterColorImages=false",
         "-dColorImageFilter=/FlateEncode", "-dDownsampleColorImages=false",
         "-sOutputFile=" + one, "-c", "<< /NeverEmbed [ ] >> setdistillerparams", "-f", ps])
    os.remove(ps)
    # Split into copies (each gets its own copy of the fonts), then join them again, so the
    # large document holds every copy's objects separately.
    run(["qpdf", f"--split-pages={pages}", one, os.path.join(copy_dir, "copy-%d.pdf")])
    os.remove(one)
    # qpdf names them by page range; zero-padded copy numbers keep the order in listings.
    first_page = lambda n: int(n[len("copy-"):-len(".pdf")].split("-")[0])
    for i, n in enumerate(sorted(os.listdir(copy_dir), key=first_page), 1):
        os.rename(os.path.join(copy_dir, n), os.path.join(copy_dir, f"c{i:04d}.pdf"))
    names = sorted(os.listdir(copy_dir))
    run(["qpdf", "--empty", "--pages"] + [os.path.join(copy_dir, n) for n in names] +
        ["--", big])


if __name__ == "__main__":
    main()

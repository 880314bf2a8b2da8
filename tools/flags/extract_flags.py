#!/usr/bin/python3
"""Writes the region flags of a colour emoji font (CBDT bitmaps) as small PNG files.

A flag is the font's ligature of two regional-indicator letters; each is written as
"<two lower-case letters>.png", cropped to the box every flag of the font fits in and scaled to
the given height, so that flags line up beside text. Prints the files it wrote, one a line.

    extract_flags.py FONT OUT_DIR HEIGHT
"""
import io
import os
import sys

from fontTools.ttLib import TTFont
from PIL import Image

REGIONAL_A = 0x1F1E6
REGIONAL_Z = 0x1F1FF


def flag_glyphs(font):
    """{"hk": glyph name} for every two-letter ligature of regional indicators."""
    letters = {}
    for code, glyph in font.getBestCmap().items():
        if REGIONAL_A <= code <= REGIONAL_Z:
            letters[glyph] = chr(ord("a") + code - REGIONAL_A)
    flags = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            for first, ligatures in getattr(table, "ligatures", {}).items():
                if first not in letters:
                    continue
                for ligature in ligatures:
                    if len(ligature.Component) == 1 and ligature.Component[0] in letters:
                        flags[letters[first] + letters[ligature.Component[0]]] = ligature.LigGlyph
    return flags


def bitmap(strike, glyph):
    data = strike[glyph]
    data.decompile()
    return Image.open(io.BytesIO(data.imageData)).convert("RGBA")


def main(font_path, out_dir, height):
    font = TTFont(font_path)
    strike = font["CBDT"].strikeData[0]
    flags = {code: bitmap(strike, glyph) for code, glyph in sorted(flag_glyphs(font).items()) if glyph in strike}
    if not flags:
        sys.exit(f"{font_path}: no region flags")
    boxes = [image.getbbox() for image in flags.values() if image.getbbox()]
    box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    width = round((box[2] - box[0]) * height / (box[3] - box[1]))
    os.makedirs(out_dir, exist_ok=True)
    for code, image in flags.items():
        path = os.path.join(out_dir, code + ".png")
        image.crop(box).resize((width, height), Image.LANCZOS).save(path, optimize=True)
        print(path)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))

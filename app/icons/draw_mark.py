#!/usr/bin/python3
# Draws the product's mark, a signpost, and writes the package icons from the one drawing: the
# 512 x 512 icon of the applications menu and the 32 x 32 window icon. Run from this folder after
# changing the drawing; the pictures are committed.
from PIL import Image, ImageDraw

COLOUR = (185, 123, 90, 255)
SUPER = 4  # drawn this many times larger, then scaled down, for smooth edges


def mark(size):
    s = size * SUPER / 512
    big = Image.new("RGBA", (size * SUPER, size * SUPER), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    shapes = [
        [(240, 64), (288, 64), (288, 480), (240, 480)],  # the post
        [(288, 144), (112, 144), (80, 184), (112, 224), (288, 224)],  # the sign pointing left
        [(240, 304), (416, 304), (448, 344), (416, 384), (240, 384)],  # the sign pointing right
    ]
    for shape in shapes:
        d.polygon([(x * s, y * s) for x, y in shape], fill=COLOUR)
    return big.resize((size, size), Image.LANCZOS)


for size, name in [(512, "512x512.png"), (32, "32x32.png")]:
    mark(size).save(name, optimize=True)

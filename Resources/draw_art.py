#!/usr/bin/python3
"""Draws the program's pictures: the window's logo, the icon provider's 18
icons at 16, 32 and 48 pixels, and the desktop icon of the installed program.

    /usr/bin/python3 Resources/draw_art.py   (Debian: python3-pil)

Everything is drawn from shapes in this file (no fonts, no outside images), at
four times the final size and scaled down for smooth edges, so a run gives the
same files again. The PNGs are committed; run this after changing a picture.
"""

import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling factor

RED = (160, 20, 35, 255)  # the panel's colour
DARK_RED = (99, 5, 5, 255)
WHITE = (255, 255, 255, 255)
INK = (52, 56, 66, 255)
PAPER = (248, 248, 244, 255)
BLUE = (52, 110, 190, 255)
GREEN = (60, 150, 90, 255)
AMBER = (240, 180, 30, 255)
GREY = (150, 156, 166, 255)
BROWN = (176, 124, 68, 255)

# A small stroke font: each letter is a list of polylines on a 4 x 6 grid.
FONT = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.6)], [(1.4, 2.5), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.5), (4, 0), (4, 6)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    ".": [[(2, 5.9), (2, 6)]],
    " ": [],
}


def polyline(draw, points, width, fill):
    draw.line(points, fill=fill, width=width, joint="curve")
    r = width / 2
    for x, y in (points[0], points[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def text(draw, s, x, y, height, width, fill, spacing=1.6):
    """Draws s with its top left corner at (x, y); returns the end x."""
    unit = height / 6.0
    for ch in s:
        for line in FONT[ch]:
            polyline(draw, [(x + px * unit, y + py * unit) for px, py in line], width, fill)
        x += (4 + spacing) * unit
    return x


def text_width(s, height, spacing=1.6):
    unit = height / 6.0
    return len(s) * (4 + spacing) * unit - spacing * unit


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGBA", size)
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(4))
        for x in range(w):
            px[x, y] = c
    return img


def rounded_mask(size, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size[0] - 1, size[1] - 1), radius=radius, fill=255)
    return mask


def save(img, *path):
    full = os.path.join(HERE, *path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    img.save(full, "PNG", optimize=True)


def down(img, size):
    return img.resize((size, size) if isinstance(size, int) else size, Image.LANCZOS)


# -- The window's logo --------------------------------------------------------

def wave_points(x0, x1, yc, amp, cycles, steps=400, decay=2.2):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        env = math.exp(-decay * t) * math.sin(math.pi / 2 * min(1.0, t * 6))
        y = yc - amp * env * math.sin(2 * math.pi * cycles * t)
        pts.append((x0 + (x1 - x0) * t, y))
    return pts


def draw_mark(draw, cx, cy, size, colour, width):
    """The program's mark: a V whose right arm turns into a decaying wave."""
    h = size
    top = cy - h / 2
    left = (cx - h * 0.45, top)
    bottom = (cx - h * 0.05, top + h)
    right = (cx + h * 0.35, top)
    polyline(draw, [left, bottom, right], width, colour)
    pts = wave_points(right[0], right[0] + h * 0.9, top + h * 0.15, h * 0.24, 3.0, steps=120, decay=1.8)
    polyline(draw, [right] + pts, int(width * 0.55), colour)


def draw_logo():
    w, h = 580, 400
    W, H = w * SS, h * SS
    plate = vertical_gradient((W, H), (196, 34, 50, 255), (118, 10, 22, 255))
    # Faint spectrum bars behind everything.
    bars = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    b = ImageDraw.Draw(bars)
    for i in range(48):
        bx = int((20 + i * 11.5) * SS)
        level = 0.5 + 0.5 * math.sin(i * 0.55) * math.cos(i * 0.21)
        bh = int((30 + 120 * level) * SS)
        b.rectangle((bx, H - bh - 40 * SS, bx + 7 * SS, H - 40 * SS), fill=(255, 255, 255, 24))
    plate.alpha_composite(bars)
    d = ImageDraw.Draw(plate)
    draw_mark(d, 250 * SS, 140 * SS, 150 * SS, WHITE, 17 * SS)
    name = "VEKTORA"
    th = 46 * SS
    text(d, name, (W - text_width(name, th)) / 2, 248 * SS, th, 8 * SS, WHITE)
    hint = "DROP .VSMP FILES HERE"
    hh = 15 * SS
    text(d, hint, (W - text_width(hint, hh, 1.9)) / 2, 330 * SS, hh, 3 * SS, (255, 214, 218, 255), 1.9)
    logo = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    logo.paste(plate, (0, 0), rounded_mask((W, H), 28 * SS))
    save(down(logo, (w, h)), "logo.png")


# -- The desktop icon -----------------------------------------------------------

def draw_app_icon():
    N = 256 * SS
    plate = vertical_gradient((N, N), (204, 38, 54, 255), (120, 10, 22, 255))
    d = ImageDraw.Draw(plate)
    draw_mark(d, N * 0.40, N * 0.5, N * 0.52, WHITE, int(N * 0.075))
    icon = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    margin = int(N * 0.06)
    inner = (N - 2 * margin, N - 2 * margin)
    icon.paste(plate.resize(inner), (margin, margin), rounded_mask(inner, int(N * 0.18)))
    for size in (48, 128, 256):
        save(down(icon, size), "app-icon", "vektora-%d.png" % size)


# -- The icon provider's pictures -----------------------------------------------
# Drawn on a 48 x 48 grid scaled by S (the canvas is 48 * SS pixels square).

S = SS


def box(d, x0, y0, x1, y1, fill, outline=INK, width=2, radius=0):
    d.rounded_rectangle((x0 * S, y0 * S, x1 * S, y1 * S), radius=radius * S, fill=fill, outline=outline,
                        width=width * S)


def line(d, pts, fill=INK, width=2):
    polyline(d, [(x * S, y * S) for x, y in pts], width * S, fill)


def pic_document(d):
    d.polygon([(10 * S, 4 * S), (30 * S, 4 * S), (38 * S, 12 * S), (38 * S, 44 * S), (10 * S, 44 * S)], fill=PAPER,
              outline=INK, width=2 * S)
    line(d, [(30, 4), (30, 12), (38, 12)])
    for y in (18, 24, 30, 36):
        line(d, [(15, y), (33, y)], GREY, 2)


def pic_bundle(d):
    box(d, 6, 16, 42, 42, BROWN, radius=2)
    d.polygon([(6 * S, 16 * S), (12 * S, 6 * S), (36 * S, 6 * S), (42 * S, 16 * S)], fill=(206, 158, 98, 255),
              outline=INK, width=2 * S)
    box(d, 20, 16, 28, 42, (236, 222, 190, 255), width=1)


def pic_warning(d):
    d.polygon([(24 * S, 4 * S), (45 * S, 42 * S), (3 * S, 42 * S)], fill=AMBER, outline=INK, width=2 * S)
    line(d, [(24, 16), (24, 30)], INK, 5)
    line(d, [(24, 36), (24, 36.5)], INK, 5)


def pic_tip(d):
    d.ellipse((10 * S, 3 * S, 38 * S, 31 * S), fill=(255, 230, 110, 255), outline=INK, width=2 * S)
    box(d, 17, 29, 31, 38, GREY, radius=2)
    line(d, [(18, 42), (30, 42)], INK, 3)
    line(d, [(20, 24), (24, 14), (28, 24)], (200, 120, 20, 255), 2)


def pic_folder(d):
    d.polygon([(4 * S, 10 * S), (18 * S, 10 * S), (22 * S, 15 * S), (44 * S, 15 * S), (44 * S, 40 * S),
               (4 * S, 40 * S)], fill=(240, 196, 80, 255), outline=INK, width=2 * S)
    line(d, [(4, 20), (44, 20)], (200, 150, 40, 255), 2)


def pic_settings(d):
    cx, cy = 24 * S, 24 * S
    pts = []
    for i in range(16):
        a = i * math.pi / 8
        r = (20 if i % 2 == 0 else 15) * S
        for da in (-0.16, 0.16):
            pts.append((cx + r * math.cos(a + da), cy + r * math.sin(a + da)))
    d.polygon(pts, fill=GREY, outline=INK, width=2 * S)
    d.ellipse((cx - 6 * S, cy - 6 * S, cx + 6 * S, cy + 6 * S), fill=PAPER, outline=INK, width=2 * S)


def keys(d, x0, y0, x1, y1, white=7):
    box(d, x0, y0, x1, y1, PAPER)
    step = (x1 - x0) / white
    for i in range(1, white):
        line(d, [(x0 + i * step, y0), (x0 + i * step, y1)], INK, 1)
    for i in (1, 2, 4, 5, 6):
        if i < white:
            bx = x0 + i * step
            box(d, bx - step * 0.3, y0, bx + step * 0.3, y0 + (y1 - y0) * 0.6, INK, width=1)


def pic_piano(d):
    box(d, 3, 8, 45, 40, (40, 40, 46, 255), radius=3)
    keys(d, 6, 16, 42, 37)


def pic_sample(d):
    box(d, 4, 6, 44, 42, (30, 60, 96, 255), radius=5)
    pts = [(6 + i * 0.5, 24 - 14 * math.exp(-i / 40.0) * math.sin(i * 0.42)) for i in range(0, 77)]
    line(d, pts, (120, 220, 255, 255), 2)


def pic_backup(d):
    box(d, 8, 10, 40, 42, (90, 120, 160, 255), radius=4)
    box(d, 14, 10, 34, 22, PAPER, width=1)
    box(d, 14, 30, 34, 42, GREY, width=1)
    line(d, [(24, 3), (24, 18)], GREEN, 4)
    line(d, [(18, 11), (24, 18), (30, 11)], GREEN, 4)


def pic_factory(d):
    d.polygon([(4 * S, 42 * S), (4 * S, 22 * S), (16 * S, 14 * S), (16 * S, 22 * S), (28 * S, 14 * S),
               (28 * S, 22 * S), (44 * S, 12 * S), (44 * S, 42 * S)], fill=(180, 110, 90, 255), outline=INK,
              width=2 * S)
    box(d, 34, 4, 40, 16, GREY, width=1)
    for x in (8, 18, 28):
        box(d, x, 30, x + 6, 36, (255, 230, 140, 255), width=1)


def knob(d, cx, cy, r, angle):
    d.ellipse(((cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S), fill=GREY, outline=INK, width=2 * S)
    line(d, [(cx, cy), (cx + r * 0.8 * math.cos(angle), cy + r * 0.8 * math.sin(angle))], INK, 2)


def pic_program(d):
    box(d, 3, 8, 45, 40, (70, 74, 86, 255), radius=4)
    knob(d, 13, 24, 6, -2.2)
    knob(d, 27, 24, 6, -1.0)
    box(d, 36, 14, 41, 34, (30, 30, 34, 255), width=1)
    box(d, 35, 20, 42, 24, AMBER, width=1)


def pic_performance(d):
    box(d, 3, 6, 45, 42, (60, 64, 80, 255), radius=4)
    for i, level in enumerate((30, 18, 24, 12)):
        x = 10 + i * 9.5
        line(d, [(x, 12), (x, 36)], (30, 30, 34, 255), 3)
        box(d, x - 3.5, level - 2, x + 3.5, level + 2, (255, 120, 120, 255), width=1)


def pic_synth(d):
    box(d, 2, 10, 46, 40, (44, 48, 60, 255), radius=3)
    keys(d, 5, 24, 43, 37, 8)
    for i in range(4):
        d.ellipse(((7 + i * 9) * S, 13 * S, (12 + i * 9) * S, 18 * S), fill=AMBER)


def pic_list(d):
    for i, y in enumerate((10, 20, 30, 40)):
        d.ellipse((5 * S, (y - 3) * S, 11 * S, (y + 3) * S), fill=BLUE)
        line(d, [(16, y), (43 - 4 * (i % 2), y)], INK, 3)


def pic_drawbars(d):
    colours = [(150, 70, 40, 255), (150, 70, 40, 255), WHITE, WHITE, (30, 30, 30, 255), WHITE, (30, 30, 30, 255),
               (30, 30, 30, 255), WHITE]
    lengths = [30, 22, 38, 14, 26, 10, 34, 18, 24]
    for i, (c, length) in enumerate(zip(colours, lengths)):
        x = 4 + i * 4.6
        box(d, x, 4, x + 3.2, 4 + length, c, width=1)


def overlay(base, top):
    def pic(d):
        base(d)
        small = Image.new("RGBA", (48 * S, 48 * S), (0, 0, 0, 0))
        top(ImageDraw.Draw(small))
        small = small.resize((28 * S, 28 * S), Image.LANCZOS)
        d._image.alpha_composite(small, (20 * S, 20 * S))
    return pic


ICONS = [
    ("document", pic_document),
    ("bundle", pic_bundle),
    ("warning", pic_warning),
    ("tip", pic_tip),
    ("folder", pic_folder),
    ("settings", pic_settings),
    ("piano", pic_piano),
    ("sample", pic_sample),
    ("backup", pic_backup),
    ("factory", pic_factory),
    ("program", pic_program),
    ("performance", pic_performance),
    ("synth", pic_synth),
    ("list", pic_list),
    ("drawbars", pic_drawbars),
    ("bundle_program", overlay(pic_bundle, pic_program)),
    ("bundle_performance", overlay(pic_bundle, pic_performance)),
    ("bundle_synth", overlay(pic_bundle, pic_synth)),
]


def draw_icons():
    for name, pic in ICONS:
        img = Image.new("RGBA", (48 * S, 48 * S), (0, 0, 0, 0))
        pic(ImageDraw.Draw(img))
        for size in (16, 32, 48):
            save(down(img, size), "icons", "%s_%d.png" % (name, size))


if __name__ == "__main__":
    draw_logo()
    draw_app_icon()
    draw_icons()

#!/usr/bin/env python3
"""Draws the player's and the equalizer's artwork as SVG files beside this script.

The SVG files are the sources the build renders into the bitmaps (render_bitmaps); this script is
how they were drawn. Run it again after changing a shape or a colour and commit the SVG files.

Transparent parts become the mask colour (magenta) when rendered. Every control bitmap is a strip
of cells; the cell layouts are listed in player/face_bitmap_widget.h and must stay in step.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette: a blue-slate body, brass accents, a mint-on-ink display.
BODY_TOP, BODY_BOTTOM = "#34405a", "#1a202d"
EDGE_LIGHT, EDGE_DARK = "#6a7792", "#0b0e14"
STRIP_TOP, STRIP_BOTTOM = "#44516e", "#2b3449"
BRASS, BRASS_DIM = "#e9b95f", "#9c7a3c"
INK, INK_EDGE = "#0a0e15", "#05070b"
MINT, MINT_GHOST = "#7af0cd", "#15302b"
TEXT_GLYPH = "#c4f1e3"
KEY_TOP, KEY_BOTTOM = "#56637f", "#2c3447"
KEY_DOWN_TOP, KEY_DOWN_BOTTOM = "#1c222e", "#2f384b"
ICON, ICON_LIT = "#eef2f8", "#ffbf52"
LED_OFF, LED_ON = "#3b3124", "#ffc45e"
LABEL = "#8d9ab5"

# A 4 x 8 pixel font ('#' on); cell rows 1..8 of a 5 x 9 cell. Capitals stand on rows 0..5 of
# the grid, descenders use rows 6 and 7. M, W, m and w are 5 wide.
FONT = {
    " ": "",
    "!": ".#.. .#.. .#.. .#.. .... .#..",
    '"': "#.#. #.#.",
    "#": "#.#. #### #.#. #.#. #### #.#.",
    "$": ".### ##.. .##. ..## ###. .#..",
    "%": "##.# ##.# ..#. .#.. #.## #.##",
    "&": ".#.. #.#. .#.. #.## #.#. .#.#",
    "'": ".#.. .#..",
    "(": "..#. .#.. .#.. .#.. .#.. ..#.",
    ")": ".#.. ..#. ..#. ..#. ..#. .#..",
    "*": ".... #.#. .#.. ###. .#.. #.#.",
    "+": ".... .#.. .#.. ###. .#.. .#..",
    ",": ".... .... .... .... .... .#.. #...",
    "-": ".... .... .... ###.",
    ".": ".... .... .... .... .... .#..",
    "/": "...# ...# ..#. .#.. #... #...",
    "0": ".##. #..# #.## ##.# #..# .##.",
    "1": ".#.. ##.. .#.. .#.. .#.. ###.",
    "2": ".##. #..# ..#. .#.. #... ####",
    "3": "###. ...# .##. ...# ...# ###.",
    "4": "#..# #..# #### ...# ...# ...#",
    "5": "#### #... ###. ...# ...# ###.",
    "6": ".##. #... ###. #..# #..# .##.",
    "7": "#### ...# ..#. .#.. .#.. .#..",
    "8": ".##. #..# .##. #..# #..# .##.",
    "9": ".##. #..# #..# .### ...# .##.",
    ":": ".... .#.. .... .... .#..",
    ";": ".... .#.. .... .... .#.. #...",
    "<": "..#. .#.. #... .#.. ..#.",
    "=": ".... .... ###. .... ###.",
    ">": "#... .#.. ..#. .#.. #...",
    "?": ".##. #..# ..#. .#.. .... .#..",
    "@": ".##. #..# #.## #.## #... .###",
    "A": ".##. #..# #..# #### #..# #..#",
    "B": "###. #..# ###. #..# #..# ###.",
    "C": ".### #... #... #... #... .###",
    "D": "###. #..# #..# #..# #..# ###.",
    "E": "#### #... ###. #... #... ####",
    "F": "#### #... ###. #... #... #...",
    "G": ".### #... #.## #..# #..# .###",
    "H": "#..# #..# #### #..# #..# #..#",
    "I": "###. .#.. .#.. .#.. .#.. ###.",
    "J": "..## ...# ...# ...# #..# .##.",
    "K": "#..# #.#. ##.. #.#. #..# #..#",
    "L": "#... #... #... #... #... ####",
    "M": "#...# ##.## #.#.# #...# #...# #...#",
    "N": "#..# ##.# #.## #..# #..# #..#",
    "O": ".##. #..# #..# #..# #..# .##.",
    "P": "###. #..# #..# ###. #... #...",
    "Q": ".##. #..# #..# #..# #.#. .#.#",
    "R": "###. #..# #..# ###. #.#. #..#",
    "S": ".### #... .##. ...# ...# ###.",
    "T": "###. .#.. .#.. .#.. .#.. .#..",
    "U": "#..# #..# #..# #..# #..# .##.",
    "V": "#..# #..# #..# #..# .##. .##.",
    "W": "#...# #...# #...# #.#.# #.#.# .#.#.",
    "X": "#..# #..# .##. .##. #..# #..#",
    "Y": "#.#. #.#. #.#. .#.. .#.. .#..",
    "Z": "#### ...# ..#. .#.. #... ####",
    "[": "##.. #... #... #... #... ##..",
    "\\": "#... #... .#.. ..#. ...# ...#",
    "]": ".##. ..#. ..#. ..#. ..#. .##.",
    "^": ".#.. #.#.",
    "_": ".... .... .... .... .... .... ####",
    "`": "#... .#..",
    "a": ".... .... .### #..# #..# .###",
    "b": "#... #... ###. #..# #..# ###.",
    "c": ".... .... .### #... #... .###",
    "d": "...# ...# .### #..# #..# .###",
    "e": ".... .... .##. #### #... .###",
    "f": "..#. .#.# .#.. ###. .#.. .#..",
    "g": ".... .... .### #..# #..# .### ...# .##.",
    "h": "#... #... ###. #..# #..# #..#",
    "i": ".#.. .... ##.. .#.. .#.. ###.",
    "j": "..#. .... .##. ..#. ..#. ..#. #.#. .#..",
    "k": "#... #... #..# ###. #.#. #..#",
    "l": "##.. .#.. .#.. .#.. .#.. ###.",
    "m": ".... .... ####. #.#.# #.#.# #.#.#",
    "n": ".... .... ###. #..# #..# #..#",
    "o": ".... .... .##. #..# #..# .##.",
    "p": ".... .... ###. #..# #..# ###. #... #...",
    "q": ".... .... .### #..# #..# .### ...# ...#",
    "r": ".... .... #.## ##.. #... #...",
    "s": ".... .... .### ##.. ..## ###.",
    "t": ".#.. .#.. ###. .#.. .#.. ..##",
    "u": ".... .... #..# #..# #..# .###",
    "v": ".... .... #..# #..# .##. .##.",
    "w": ".... .... #...# #.#.# #.#.# .#.#.",
    "x": ".... .... #..# .##. .##. #..#",
    "y": ".... .... #..# #..# #..# .### ...# .##.",
    "z": ".... .... #### ..#. .#.. ####",
    "{": "..#. .#.. ##.. .#.. .#.. ..#.",
    "|": ".#.. .#.. .#.. .#.. .#.. .#.. .#..",
    "}": ".#.. ..#. ..## ..#. ..#. .#..",
    "~": ".... .... .#.# #.#.",
}
TEXT_CELL = (5, 9)
TEXT_COLUMNS = 32


def pixel_path(text, x, y):
    """Path data of a text in the pixel font; (x, y) is the top left of its first cell."""
    parts = []
    for i, ch in enumerate(text):
        for r, row in enumerate(FONT[ch].split()):
            for c, bit in enumerate(row):
                if bit == "#":
                    parts.append(f"M{x + i * TEXT_CELL[0] + c},{y + 1 + r}h1v1h-1z")
    return "".join(parts)


def label(text, x, y, fill):
    return f'<path fill="{fill}" d="{pixel_path(text, x, y)}"/>'


def label_centred(text, cx, y, fill):
    width = len(text) * TEXT_CELL[0] - 1
    return label(text, round(cx - width / 2), y, fill)


class Svg:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs, self.body = [], []
        self.gradients = {}

    def gradient(self, top, bottom, vertical=True):
        key = (top, bottom, vertical)
        if key not in self.gradients:
            gid = f"g{len(self.gradients)}"
            x2, y2 = ("0", "1") if vertical else ("1", "0")
            self.defs.append(
                f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
                f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
                "</linearGradient>")
            self.gradients[key] = gid
        return f"url(#{self.gradients[key]})"

    def add(self, element):
        self.body.append(element)

    def rect(self, x, y, w, h, fill, rx=0, stroke=None, sw=1, opacity=None):
        s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
        o = f' opacity="{opacity}"' if opacity is not None else ""
        self.add(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}"{s}{o}/>')

    def path(self, d, fill="none", stroke=None, sw=1, extra=""):
        s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
        self.add(f'<path d="{d}" fill="{fill}"{s}{extra}/>')

    def write(self, name):
        text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.w}" height="{self.h}" '
                f'viewBox="0 0 {self.w} {self.h}">\n')
        if self.defs:
            text += "<defs>" + "".join(self.defs) + "</defs>\n"
        text += "\n".join(self.body) + "\n</svg>\n"
        with open(os.path.join(HERE, name + ".svg"), "w") as f:
            f.write(text)


# ---- shared pieces ----------------------------------------------------------------------------

def key(svg, x, y, w, h, down):
    """A rounded key cap; its corners stay transparent."""
    top, bottom = (KEY_DOWN_TOP, KEY_DOWN_BOTTOM) if down else (KEY_TOP, KEY_BOTTOM)
    svg.rect(x + 0.5, y + 0.5, w - 1, h - 1, svg.gradient(top, bottom), rx=2.5, stroke=EDGE_DARK)
    if not down:
        svg.path(f"M{x + 2.5},{y + 1.5}h{w - 5}", stroke="#8592ad", sw=1)


def led(svg, x, y, on):
    svg.rect(x, y, 3, 2, LED_ON if on else LED_OFF, rx=0.5)


def body(svg, title):
    w, h = svg.w, svg.h
    svg.rect(0, 0, w, h, svg.gradient(BODY_TOP, BODY_BOTTOM), rx=6)
    svg.rect(0.5, 0.5, w - 1, h - 1, "none", rx=5.5, stroke=EDGE_DARK)
    svg.rect(1.5, 1.5, w - 3, h - 3, "none", rx=4.5, stroke=EDGE_LIGHT, opacity=0.45)
    # Title strip with the brass rule and a small quill.
    svg.rect(4, 3, w - 8, 12, svg.gradient(STRIP_TOP, STRIP_BOTTOM), rx=2)
    svg.path(f"M5,15.5h{w - 10}", stroke=BRASS_DIM, sw=1, extra=' opacity="0.8"')
    svg.path("M8,13 C12,11 17,7 22,4 C19,8 15,11 9.5,13.2 Z", fill=BRASS)
    svg.path("M8.5,13.5 L16,8.5", stroke=STRIP_BOTTOM, sw=0.6)
    width = len(title) * 5 - 1
    x0 = round(w / 2 - width / 2)
    svg.add(label(title, x0, 4, BRASS))
    for x1, x2 in ((28, x0 - 6), (x0 + width + 6, 232)):
        svg.path(f"M{x1},9.5H{x2}", stroke=BRASS_DIM, sw=1, extra=' opacity="0.55"')
        svg.path(f"M{x1},7.5H{x2}", stroke=BRASS_DIM, sw=1, extra=' opacity="0.25"')
    # Grip ridges, bottom right.
    for i in range(3):
        svg.path(f"M{w - 6 - 3 * i},{h - 4}L{w - 4},{h - 6 - 3 * i}", stroke=EDGE_LIGHT, sw=1,
                 extra=' opacity="0.5"')


def recess(svg, x, y, w, h, fill=INK, rx=3):
    svg.rect(x + 0.5, y + 0.5, w - 1, h - 1, fill, rx=rx, stroke=INK_EDGE)
    svg.path(f"M{x + 2},{y + h + 0.5}H{x + w - 2}", stroke=EDGE_LIGHT, sw=1, extra=' opacity="0.5"')


# ---- player face ------------------------------------------------------------------------------

def mainpl():
    svg = Svg(275, 105)
    body(svg, "QUILLATONE")
    recess(svg, 14, 18, 110, 46)               # state, time and spectrum
    svg.rect(17, 36, 104, 27, "#000000")        # the spectrum's own panel
    recess(svg, 125, 18, 143, 29)              # title and technical text
    svg.path("M128,34.5H265", stroke="#1f2a3b", sw=1)
    svg.add(label("VOL", 172, 37, LABEL))
    svg.add(label("BAL", 226, 37, LABEL))
    # Volume wedge under its slider.
    svg.path("M128,57 L196,51.5 L196,57 Z", fill="#10151e", stroke="#3b4660", sw=0.8)
    # Balance groove with its centre notch.
    svg.rect(210.5, 52.5, 47, 3, INK, rx=1.5, stroke="#3b4660", sw=0.8)
    svg.path("M234,50V58", stroke=BRASS_DIM, sw=1)
    svg.add(label("L", 204, 49, LABEL))
    svg.add(label("R", 260, 49, LABEL))
    # Position groove with quarter ticks.
    svg.rect(32.5, 68, 217, 3, INK, rx=1.5, stroke="#3b4660", sw=0.8)
    for i in range(5):
        x = 39 + i * 51
        svg.path(f"M{x + 0.5},73V75", stroke=LABEL, sw=1, extra=' opacity="0.6"')
    # Key tray.
    svg.rect(17.5, 75.5, 246, 20, "#151a24", rx=4, stroke=EDGE_DARK)
    svg.path("M20,96.5H261", stroke=EDGE_LIGHT, sw=1, extra=' opacity="0.35"')
    svg.write("mainpl")


def pbuttons():
    widths = [15, 13, 14, 13, 15, 14]
    svg = Svg(sum(widths), 24)
    x0 = 0
    for i, w in enumerate(widths):
        for down in (False, True):
            key(svg, x0, 12 if down else 0, w, 12, down)
            ink = ICON_LIT if down else ICON
            # Icons on whole pixels, one pixel lower when pressed.
            x, y = x0, (13 if down else 0)
            if i == 0:    # previous
                svg.path(f"M{x + 2},{y + 3}h2v6h-2z M{x + 4},{y + 6}l4,-3v6z M{x + 8},{y + 6}l4,-3v6z",
                         fill=ink)
            elif i == 1:  # play
                svg.path(f"M{x + 4},{y + 3}l6,3l-6,3z", fill=ink)
            elif i == 2:  # pause
                svg.path(f"M{x + 4},{y + 3}h2v6h-2z M{x + 8},{y + 3}h2v6h-2z", fill=ink)
            elif i == 3:  # stop
                svg.rect(x + 4, y + 3, 5, 6, ink)
            elif i == 4:  # next
                svg.path(f"M{x + 3},{y + 3}l4,3l-4,3z M{x + 7},{y + 3}l4,3l-4,3z M{x + 11},{y + 3}h2v6h-2z",
                         fill=ink)
            else:         # add files: a folder with a plus
                svg.path(f"M{x + 2},{y + 3}h3l1,1h5v5h-9z", fill=ink)
                svg.path(f"M{x + 5},{y + 6}h3v1h-3z M{x + 6},{y + 5}h1v3h-1z",
                         fill=KEY_DOWN_TOP if down else KEY_BOTTOM)
        x0 += w
    svg.write("pbuttons")


def pixel_art(rows, x, y):
    """Path data of a small picture given as rows of '#' and '.'."""
    return "".join(f"M{x + c},{y + r}h1v1h-1z" for r, row in enumerate(rows)
                   for c, bit in enumerate(row) if bit == "#")


REPEAT = ["......#...", ".#######..", "#.....#.#.", "#.......#.", "#.#.....#.", ".#######..",
          "..#......."]
SHUFFLE = ["...........#.", "###...#######", "...#.#.....#.", "....#........", "...#.#.....#.",
           "###...#######", "...........#."]


def two_state_rows(svg, x, w, h, draw_face):
    """Rows: off, off pressed, on, on pressed."""
    for row, (on, down) in enumerate(((False, False), (False, True), (True, False), (True, True))):
        y = row * h
        key(svg, x, y, w, h, down)
        draw_face(x, y + (1 if down else 0), on, down)


def shrpt():
    svg = Svg(48, 48)

    def picture(rows, dx):
        def face(x, y, on, down):
            led(svg, x + 3, y + 5, on)
            svg.path(pixel_art(rows, x + dx, y + 3), fill=ICON_LIT if on else ICON)
        return face

    two_state_rows(svg, 0, 21, 12, picture(REPEAT, 9))
    two_state_rows(svg, 21, 27, 12, picture(SHUFFLE, 10))
    svg.write("shrpt")


def lettered_two_state(name, w, h, texts):
    svg = Svg(w * len(texts), h * 4)
    for i, text in enumerate(texts):
        def face(x, y, on, down, text=text):
            led(svg, x + 3, y + h / 2 - 1, on)
            tw = len(text) * 5 - 1
            svg.add(label(text, x + round((w + 5) / 2 - tw / 2), y + (h - 6) // 2 - 1,
                          ICON_LIT if on else ICON))
        two_state_rows(svg, i * w, w, h, face)
    svg.write(name)


def closemin():
    svg = Svg(18, 18)
    for row in range(2):           # row 0 close, row 1 minimise
        for col in range(2):       # normal, pressed
            x, y, down = col * 9, row * 9, col == 1
            svg.rect(x + 0.5, y + 0.5, 8, 8, svg.gradient(*((KEY_DOWN_TOP, KEY_DOWN_BOTTOM) if down
                     else (KEY_TOP, KEY_BOTTOM))), rx=1.5, stroke=EDGE_DARK)
            ink = ICON_LIT if down else ICON
            if row == 0:
                svg.path(f"M{x + 2.8},{y + 2.8}L{x + 6.2},{y + 6.2}M{x + 6.2},{y + 2.8}"
                         f"L{x + 2.8},{y + 6.2}", stroke=ink, sw=1.3)
            else:
                svg.rect(x + 2.5, y + 5.5, 4, 1.5, ink)
    svg.write("closemin")


def thumbs():
    # Position thumb: a brass pill with grip lines; second cell pressed.
    svg = Svg(28, 7)
    for col in range(2):
        x = col * 14
        top, bottom = ("#ffe3a0", "#c9963f") if col else ("#f2cb78", "#a87a30")
        svg.rect(x + 0.5, 0.5, 13, 6, svg.gradient(top, bottom), rx=3, stroke="#4a3613", sw=1)
        for dx in (5, 7, 9):
            svg.path(f"M{x + dx - 0.5},2V5", stroke="#6b4e1c", sw=0.8)
    svg.write("poscur")
    # Volume, balance and equalizer thumb: a small brass knob.
    svg = Svg(20, 8)
    for col in range(2):
        x = col * 10
        top, bottom = ("#ffe3a0", "#c9963f") if col else ("#f2cb78", "#a87a30")
        svg.rect(x + 0.5, 0.5, 9, 7, svg.gradient(top, bottom), rx=2, stroke="#4a3613", sw=1)
        svg.path(f"M{x + 2},4H{x + 8}", stroke="#6b4e1c", sw=1)
    svg.write("volbal")


def playpaus():
    svg = Svg(27, 9)
    svg.path("M2,1 L8,4.5 L2,8 Z", fill="#84e88a")                          # P playing
    svg.path("M10.5,1.5h2.2v6h-2.2z M14.3,1.5h2.2v6h-2.2z", fill="#ffc45e")  # U paused
    svg.rect(19.5, 1.5, 6, 6, "#ff8372", rx=0.8)                              # S stopped
    svg.write("playpaus")


# Seven segments as whole-pixel bars in an 8 x 13 box, one pixel below the cell's top:
# a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
SEGMENTS = {"a": (2, 0, 4, 2), "b": (6, 1, 2, 5), "c": (6, 7, 2, 5), "d": (2, 11, 4, 2),
            "e": (0, 7, 2, 5), "f": (0, 1, 2, 5), "g": (2, 5, 4, 2)}
DIGITS = ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"]


def nums_ex():
    svg = Svg(99, 15)
    for i, segs in enumerate(DIGITS):
        for s, (x, y, w, h) in SEGMENTS.items():
            svg.rect(i * 9 + x, 1 + y, w, h, MINT if s in segs else MINT_GHOST)
    svg.rect(93, 4, 2, 2, MINT)
    svg.rect(93, 10, 2, 2, MINT)
    svg.write("nums_ex")


def text():
    chars = [chr(c) for c in range(32, 127)]
    rows = (len(chars) + TEXT_COLUMNS - 1) // TEXT_COLUMNS
    svg = Svg(TEXT_COLUMNS * TEXT_CELL[0], rows * TEXT_CELL[1])
    parts = []
    for i, ch in enumerate(chars):
        parts.append(pixel_path(ch, (i % TEXT_COLUMNS) * TEXT_CELL[0],
                                (i // TEXT_COLUMNS) * TEXT_CELL[1]))
    svg.add(f'<path fill="{TEXT_GLYPH}" d="{"".join(parts)}"/>')
    svg.write("text")


# ---- equalizer face ---------------------------------------------------------------------------

def eqmain():
    svg = Svg(275, 105)
    body(svg, "EQUALIZER")
    svg.add(label("RESPONSE", 20, 17, LABEL))
    # The response graph's field: a pale screen so the black curve and the silver line show.
    svg.rect(18.5, 25.5, 73, 33, "#11161f", rx=1.5, stroke=INK_EDGE)
    svg.rect(20, 27, 70, 30, svg.gradient("#e4efe6", "#c9dccd"))
    for x in (15, 30, 45, 60):
        svg.path(f"M{20 + x + 0.5},27V57", stroke="#aec3b3", sw=1)
    svg.path("M20,42.5H90", stroke="#9fb7a5", sw=1)
    # Band sliders' panel with the +15 / 0 / -15 guide lines.
    recess(svg, 92, 20, 142, 74, fill="#111620", rx=3)
    for y in (30, 53, 77):
        svg.path(f"M116,{y + 0.5}H232", stroke="#2e3950", sw=1, extra=' stroke-dasharray="1,1"')
    svg.path("M113.5,24V90", stroke="#2a3345", sw=1)
    svg.add(label("+15", 238, 26, LABEL))
    svg.add(label("0", 242, 49, LABEL))
    svg.add(label("-15", 238, 73, LABEL))
    for cx, name in ((102, "VOL"), (126, "80"), (150, "310"), (174, "1K"), (198, "3K"),
                     (222, "12K")):
        svg.add(label_centred(name, cx, 83, BRASS if name == "VOL" else LABEL))
    # A brass rule under the switch and the preset key.
    svg.path("M20,84.5H80", stroke=BRASS_DIM, sw=1, extra=' opacity="0.6"')
    svg.write("eqmain")


def eq_small_parts():
    lettered_two_state("eqon", 20, 12, ["ON"])
    svg = Svg(32, 30)
    for row in range(2):
        down = row == 1
        key(svg, 0, row * 15, 32, 15, down)
        svg.add(label("PRESET", 2, row * 15 + 3 + (1 if down else 0), ICON_LIT if down else ICON))
    svg.write("preset")
    svg = Svg(3, 54)
    svg.rect(0, 0, 1, 54, "#06080c")
    svg.rect(1, 0, 1, 54, "#000000")
    svg.rect(2, 0, 1, 54, "#46526b")
    svg.write("slider")


if __name__ == "__main__":
    mainpl()
    pbuttons()
    shrpt()
    lettered_two_state("eqplbtn", 20, 15, ["EQ", "PL"])
    closemin()
    thumbs()
    playpaus()
    nums_ex()
    text()
    eqmain()
    eq_small_parts()

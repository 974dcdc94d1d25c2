#!/usr/bin/env python3
"""Draws the product pictures of the demo store and writes them as SQL.

    make_pictures.py               print the UPDATE statements
    make_pictures.py --write FILE  replace the picture section of FILE (demo.sql)

Standard library only. Each picture is a small flat illustration drawn with
anti-aliased shapes and stored as a PNG in mercad.FOTO.
"""

import math
import struct
import sys
import zlib

SIZE = 96          # picture width and height in pixels
SS = 3             # samples per pixel along each axis
BEGIN = "-- product pictures: begin (drawn by tools/make_pictures.py)"
END = "-- product pictures: end"


def rgb(h):
    if not isinstance(h, str):
        return tuple(h)
    h = h.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def shade(c, f):
    """Darker (f < 1) or lighter (f > 1) version of a colour."""
    if f >= 1:
        return mix(c, (255, 255, 255), min(1.0, f - 1))
    return tuple(v * f for v in c)


def cylinder(c):
    """Fill that makes a flat shape look round from left to right."""
    c = rgb(c) if isinstance(c, str) else c

    def fill(u, v):
        f = 0.72 + 0.38 * math.sin(math.pi * min(1.0, max(0.0, u)) * 0.9 + 0.25)
        if 0.22 < u < 0.30:
            return shade(c, 1.45)
        return shade(c, f)
    return fill


def vertical(c, top=1.15, bottom=0.8):
    c = rgb(c) if isinstance(c, str) else c

    def fill(u, v):
        return shade(c, top + (bottom - top) * v)
    return fill


class Canvas:
    """A 100 x 100 drawing space rendered at SIZE x SIZE pixels."""

    def __init__(self, bg="#ffffff"):
        self.n = SIZE * SS
        self.k = self.n / 100.0
        b = rgb(bg)
        self.px = [[b] * self.n for _ in range(self.n)]

    def _paint(self, spans_of_row, y0, y1, x0, x1, fill):
        fn = fill if callable(fill) else None
        col = None if fn else (rgb(fill) if isinstance(fill, str) else fill)
        w = max(1e-9, x1 - x0)
        h = max(1e-9, y1 - y0)
        k = self.k
        for yy in range(max(0, int(y0 * k)), min(self.n, int(y1 * k) + 1)):
            y = (yy + 0.5) / k
            row = self.px[yy]
            for a, b in spans_of_row(y):
                xa = max(0, int(math.ceil(a * k - 0.5)))
                xb = min(self.n, int(math.ceil(b * k - 0.5)))
                if fn:
                    v = (y - y0) / h
                    for xx in range(xa, xb):
                        row[xx] = fn(((xx + 0.5) / k - x0) / w, v)
                else:
                    for xx in range(xa, xb):
                        row[xx] = col

    def poly(self, pts, fill):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        edges = list(zip(pts, pts[1:] + pts[:1]))

        def spans(y):
            cuts = []
            for (xa, ya), (xb, yb) in edges:
                if (ya <= y < yb) or (yb <= y < ya):
                    cuts.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            cuts.sort()
            return list(zip(cuts[0::2], cuts[1::2]))
        self._paint(spans, min(ys), max(ys), min(xs), max(xs), fill)

    def ellipse(self, cx, cy, rx, ry, fill):
        def spans(y):
            d = 1 - ((y - cy) / ry) ** 2
            if d <= 0:
                return []
            h = rx * math.sqrt(d)
            return [(cx - h, cx + h)]
        self._paint(spans, cy - ry, cy + ry, cx - rx, cx + rx, fill)

    def circle(self, cx, cy, r, fill):
        self.ellipse(cx, cy, r, r, fill)

    def rect(self, x0, y0, x1, y1, fill, r=0.0):
        r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)

        def spans(y):
            if y < y0 or y >= y1:
                return []
            inset = 0.0
            if r > 0:
                dy = max(y0 + r - y, y - (y1 - r), 0)
                if dy > 0:
                    inset = r - math.sqrt(max(0.0, r * r - dy * dy))
            return [(x0 + inset, x1 - inset)]
        self._paint(spans, y0, y1, x0, x1, fill)

    def ring(self, cx, cy, r0, r1, fill):
        """Circle outline, r0 inner and r1 outer radius."""
        def spans(y):
            d1 = r1 * r1 - (y - cy) ** 2
            if d1 <= 0:
                return []
            h1 = math.sqrt(d1)
            d0 = r0 * r0 - (y - cy) ** 2
            if d0 <= 0:
                return [(cx - h1, cx + h1)]
            h0 = math.sqrt(d0)
            return [(cx - h1, cx - h0), (cx + h0, cx + h1)]
        self._paint(spans, cy - r1, cy + r1, cx - r1, cx + r1, fill)

    def shadow(self, cx=50, cy=92, rx=30, ry=4):
        self.ellipse(cx, cy, rx, ry, "#e4e6ea")

    def png(self):
        raw = bytearray()
        prev = bytes(SIZE * 3)
        s2 = SS * SS
        for y in range(SIZE):
            line = bytearray()
            rows = self.px[y * SS:(y + 1) * SS]
            for x in range(SIZE):
                r = g = b = 0.0
                for row in rows:
                    for c in row[x * SS:(x + 1) * SS]:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                # few levels per channel keep the file small without visible bands
                line += bytes(min(255, max(0, int(v / s2 + 0.5))) & 0xFC for v in (r, g, b))
            raw += best_filter(bytes(line), prev)
            prev = bytes(line)

        def chunk(tag, data):
            return (struct.pack(">I", len(data)) + tag + data
                    + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
        ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def best_filter(line, prev):
    """The PNG row filter with the smallest sum, as encoders usually pick."""
    bpp = 3
    n = len(line)
    out = []
    for ft in range(5):
        f = bytearray(n)
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[ft]
            f[i] = (line[i] - pred) & 0xFF
        out.append((sum(v if v < 128 else 256 - v for v in f), ft, f))
    _, ft, f = min(out, key=lambda t: (t[0], t[1]))
    return bytes([ft]) + bytes(f)


# --- drawings -------------------------------------------------------------

def pet_bottle(liquid, label, cap, label_text=None, tall=True):
    c = Canvas()
    c.shadow()
    top = 14 if tall else 30
    c.rect(44, top - 6, 56, top + 1, cap, r=1.5)
    c.poly([(45, top + 1), (55, top + 1), (63, top + 16), (37, top + 16)], cylinder(liquid))
    c.rect(35, top + 14, 65, 90, cylinder(liquid), r=6)
    c.rect(35, top + 34, 65, top + 56, cylinder(label))
    if label_text:
        c.ellipse(50, top + 45, 10, 6, label_text)
    c.rect(35, 82, 65, 86, shade(rgb(liquid) if isinstance(liquid, str) else liquid, 0.7))
    return c


def glass_bottle(glass, label, cap):
    c = Canvas()
    c.shadow(rx=18)
    c.rect(45, 8, 55, 14, cap, r=1)
    c.rect(46, 13, 54, 32, cylinder(glass))
    c.poly([(46, 32), (54, 32), (62, 46), (38, 46)], cylinder(glass))
    c.rect(38, 44, 62, 90, cylinder(glass), r=4)
    c.rect(38, 56, 62, 76, cylinder(label))
    c.rect(46, 20, 54, 26, label)
    return c


def can(body, band, top="#c9ccd1"):
    c = Canvas()
    c.shadow(rx=24)
    c.rect(30, 18, 70, 88, cylinder(body), r=3)
    c.rect(30, 44, 70, 64, cylinder(band))
    c.ellipse(50, 18, 20, 5, top)
    c.ellipse(50, 18, 16, 3.5, shade(rgb(top), 0.85))
    c.ellipse(54, 17.5, 4, 1.5, shade(rgb(top), 0.6))
    c.rect(30, 84, 70, 88, shade(rgb(top), 0.8), r=2)
    return c


def carton(body, band, top=None):
    """Juice or milk carton with a gable top."""
    c = Canvas()
    c.shadow(rx=26)
    top = top or body
    c.poly([(32, 26), (50, 26), (50, 90), (32, 88)], shade(rgb(body), 0.82))
    c.poly([(50, 26), (70, 26), (70, 88), (50, 90)], rgb(body))
    c.poly([(32, 26), (41, 12), (59, 12), (50, 26)], shade(rgb(top), 0.9))
    c.poly([(50, 26), (59, 12), (70, 26)], shade(rgb(top), 0.75))
    c.rect(39, 8, 61, 12.5, shade(rgb(top), 0.95))
    c.poly([(50, 48), (70, 48), (70, 70), (50, 72)], band)
    c.poly([(32, 48), (50, 48), (50, 72), (32, 70)], shade(rgb(band), 0.82))
    c.circle(60, 38, 5, "#ffffff")
    return c


def sack(body, band, mark="#ffffff", crimp=None):
    """Plastic pack of rice, beans, sugar, coffee..."""
    c = Canvas()
    c.shadow(rx=28)
    crimp = crimp or shade(rgb(body), 0.75)
    c.rect(26, 12, 74, 20, crimp, r=2)
    for x in range(28, 74, 4):
        c.rect(x, 12, x + 1.2, 20, shade(rgb(crimp), 0.8))
    c.rect(24, 18, 76, 90, cylinder(body), r=7)
    c.rect(24, 46, 76, 68, cylinder(band))
    c.ellipse(50, 57, 15, 8, mark)
    return c


def box(front, side, band, mark="#ffffff"):
    c = Canvas()
    c.shadow(rx=30)
    c.poly([(22, 22), (62, 22), (62, 90), (22, 90)], front)
    c.poly([(62, 22), (78, 14), (78, 82), (62, 90)], side)
    c.poly([(22, 22), (38, 14), (78, 14), (62, 22)], shade(rgb(front), 1.25))
    c.poly([(22, 52), (62, 52), (62, 72), (22, 72)], band)
    c.circle(42, 38, 8, mark)
    return c


def fruit(color, leaf="#3f9b35", r=28, stem=True):
    c = Canvas()
    c.shadow(rx=26)
    col = rgb(color)
    c.circle(50, 56, r, shade(col, 0.85))
    c.circle(47, 53, r - 3, col)
    c.ellipse(40, 44, 7, 5, shade(col, 1.35))
    if stem:
        c.poly([(49, 30), (52, 30), (53, 20), (51, 19)], "#6b4a2b")
        c.poly([(53, 24), (66, 16), (70, 22), (58, 27)], leaf)
    return c


def orange():
    c = fruit("#f39a1e", stem=False)
    for x, y in ((40, 60), (56, 46), (60, 66), (48, 72), (34, 48)):
        c.circle(x, y, 1.2, "#d77f12")
    c.poly([(48, 29), (53, 29), (55, 25), (46, 25)], "#3f9b35")
    return c


def tomato():
    c = Canvas()
    c.shadow(rx=28)
    c.ellipse(50, 58, 30, 26, "#b81d18")
    c.ellipse(47, 56, 27, 23, "#e0342b")
    c.ellipse(38, 48, 7, 5, "#f07a6e")
    star = []
    for i in range(10):
        a = math.pi * i / 5 - math.pi / 2
        rr = 13 if i % 2 == 0 else 4
        star.append((50 + rr * math.cos(a), 34 + rr * 0.55 * math.sin(a) + 1))
    c.poly(star, "#2f8a2f")
    c.rect(49, 24, 52, 34, "#2f8a2f")
    return c


def bananas():
    c = Canvas()
    c.shadow(rx=30)
    for dy, col in ((10, "#e8c21c"), (3, "#f2d33a"), (-4, "#f7df55")):
        pts = []
        for i in range(13):
            t = i / 12
            a = math.pi * (0.15 + 0.7 * t)
            pts.append((50 - 36 * math.cos(a), 40 + dy + 36 * math.sin(a) - 14))
        for i in range(12, -1, -1):
            t = i / 12
            a = math.pi * (0.2 + 0.6 * t)
            pts.append((50 - 28 * math.cos(a), 40 + dy + 22 * math.sin(a) - 14))
        c.poly(pts, col)
    c.rect(18, 36, 24, 44, "#6b5320", r=1)
    c.rect(76, 36, 82, 44, "#6b5320", r=1)
    return c


def potato_like(color, spots):
    c = Canvas()
    c.shadow(rx=30)
    c.ellipse(50, 58, 34, 24, shade(rgb(color), 0.85))
    c.ellipse(48, 56, 31, 21, color)
    for x, y in ((36, 52), (56, 48), (62, 64), (44, 66)):
        c.circle(x, y, 1.6, spots)
    return c


def eggs():
    c = Canvas()
    c.shadow(rx=34)
    c.poly([(12, 60), (88, 60), (82, 86), (18, 86)], "#b9a17d")
    c.poly([(12, 60), (88, 60), (86, 66), (14, 66)], "#cdb894")
    for i, x in enumerate((24, 41, 58, 75)):
        c.ellipse(x, 50, 8, 11, "#e9d6bd")
        c.ellipse(x - 2, 47, 3, 4, "#f7ecdd")
    for x in (32, 50, 68):
        c.rect(x - 1, 66, x + 1, 84, "#a58d69")
    return c


def cheese():
    c = Canvas()
    c.shadow(rx=32)
    c.poly([(14, 70), (86, 52), (86, 80), (14, 88)], "#e9b92e")
    c.poly([(14, 70), (60, 24), (86, 52)], "#f6d55a")
    for x, y, r in ((40, 78, 4), (64, 70, 3), (78, 62, 2.5), (55, 45, 3.5), (70, 48, 2.2), (30, 78, 2)):
        c.ellipse(x, y, r, r * 0.8, "#c9951c")
    return c


def bread():
    c = Canvas()
    c.shadow(rx=34)
    c.ellipse(50, 58, 38, 22, "#b8742a")
    c.ellipse(50, 55, 35, 18, "#d9953f")
    for x in (32, 46, 60):
        c.poly([(x, 48), (x + 4, 46), (x + 12, 60), (x + 8, 62)], "#f0c57e")
    return c


def detergent(body, cap):
    c = Canvas()
    c.shadow(rx=18)
    c.rect(46, 8, 54, 20, cap, r=1.5)
    c.poly([(44, 20), (56, 20), (62, 30), (38, 30)], cylinder(body))
    c.rect(36, 28, 64, 90, cylinder(body), r=5)
    c.rect(36, 48, 64, 72, cylinder("#ffffff"))
    c.circle(50, 60, 7, cap)
    return c


def jug(body, cap, label):
    c = Canvas()
    c.shadow(rx=30)
    c.rect(56, 10, 68, 18, cap, r=1.5)
    c.rect(24, 22, 76, 90, vertical(body), r=8)
    c.poly([(56, 18), (68, 18), (72, 24), (52, 24)], vertical(body))
    c.rect(30, 26, 48, 40, "#ffffff", r=5)
    c.rect(33, 29, 45, 37, vertical(body), r=3)
    c.rect(30, 50, 70, 78, label, r=3)
    c.ellipse(50, 64, 12, 7, "#ffffff")
    return c


def toilet_paper():
    c = Canvas()
    c.shadow(rx=36)
    c.rect(12, 30, 88, 88, "#cfe3f2", r=6)
    for x in (20, 40, 60, 80):
        for y in (46, 72):
            c.circle(x, y, 9.5, "#ffffff")
            c.circle(x, y, 3, "#d8d2c4")
    c.rect(12, 30, 88, 38, "#3a7fc1", r=3)
    return c


def toothpaste():
    c = Canvas()
    c.shadow(rx=36)
    c.poly([(14, 42), (70, 36), (70, 72), (14, 66)], vertical("#ffffff", 1.0, 0.85))
    c.poly([(14, 42), (70, 36), (70, 48), (14, 52)], "#d62f2f")
    c.rect(70, 44, 80, 64, "#1f5fa8", r=2)
    c.rect(10, 40, 16, 68, "#e8e8e8", r=1)
    c.poly([(30, 56), (60, 54), (60, 62), (30, 62)], "#1f5fa8")
    return c


def soap():
    c = Canvas()
    c.shadow(rx=34)
    c.rect(18, 40, 82, 84, "#79b8e8", r=14)
    c.rect(20, 36, 80, 76, "#a5d3f5", r=14)
    c.ellipse(50, 56, 16, 8, "#d6ecfb")
    for x, y, r in ((72, 24, 5), (62, 18, 3), (80, 14, 3.5)):
        c.ring(x, y, r - 1, r, "#8cc4ee")
    return c


def microwave():
    c = Canvas()
    c.shadow(rx=42)
    c.rect(8, 24, 92, 84, "#dfe3e8", r=4)
    c.rect(12, 28, 66, 80, "#2a2f36", r=2)
    c.rect(16, 32, 62, 76, "#4d5864", r=2)
    c.poly([(20, 36), (34, 36), (22, 60), (18, 60)], "#6b7785")
    c.rect(70, 30, 88, 40, "#1b3b1f", r=1)
    c.rect(72, 33, 86, 37, "#5fd26a")
    for y in (46, 54, 62):
        for x in (73, 79, 85):
            c.circle(x, y, 2, "#9aa3ad")
    c.circle(79, 72, 5, "#9aa3ad")
    c.rect(14, 84, 20, 88, "#9aa3ad")
    c.rect(80, 84, 86, 88, "#9aa3ad")
    return c


def pressure_cooker():
    c = Canvas()
    c.shadow(rx=36)
    c.rect(18, 42, 82, 86, cylinder("#b9c0c8"), r=6)
    c.ellipse(50, 42, 32, 8, "#d7dce1")
    c.ellipse(50, 38, 28, 7, cylinder("#c6ccd3"))
    c.rect(46, 24, 54, 34, "#30343a", r=2)
    c.rect(4, 36, 30, 42, "#30343a", r=3)
    c.rect(70, 36, 96, 42, "#30343a", r=3)
    return c


def ice_bag():
    c = Canvas()
    c.shadow(rx=32)
    c.rect(20, 14, 80, 90, "#d9efff", r=8)
    c.rect(20, 14, 80, 22, "#2f7fd1", r=4)
    for x, y in ((30, 34), (50, 30), (66, 40), (36, 56), (58, 60), (30, 76), (52, 80), (68, 74)):
        c.rect(x - 7, y - 7, x + 7, y + 7, "#ffffff", r=2)
        c.rect(x - 6, y - 6, x + 2, y - 2, "#eef8ff", r=1)
    c.rect(28, 44, 72, 52, "#2f7fd1")
    return c


def charcoal():
    c = sack("#2c2c2c", "#d94a1c", mark="#ffcc33", crimp="#4a4a4a")
    return c


def cola():
    return pet_bottle("#3b1d12", "#d7261e", "#c81e16", label_text="#ffffff")


# code in mercad -> drawing
PICTURES = [
    ("1001", cola),
    ("1002", lambda: pet_bottle("#2f8f2f", "#1c6b24", "#1c6b24", label_text="#f2c230")),
    ("1003", lambda: can("#f28c1c", "#ffffff")),
    ("1004", lambda: can("#1f4fa0", "#f2c230")),
    ("1005", lambda: glass_bottle("#6b3a12", "#f3e2b5", "#c9a23a")),
    ("1006", lambda: pet_bottle("#bfe3f7", "#2f7fd1", "#2f7fd1", tall=False)),
    ("1007", lambda: pet_bottle("#a7d8c8", "#1e9b7a", "#1e9b7a")),
    ("1008", lambda: glass_bottle("#5a1a4a", "#e6d2e8", "#3b1231")),
    ("1009", lambda: carton("#f5a25a", "#ffcf8a", "#e8833a")),
    ("1010", lambda: sack("#f7f4ea", "#d32f2f", mark="#ffffff")),
    ("1011", lambda: sack("#f0e6d6", "#8a4b22", mark="#c0392b")),
    ("1013", lambda: sack("#fbf4e3", "#e0a12a", mark="#ffffff")),
    ("1014", lambda: sack("#ffffff", "#2b64c6", mark="#ffffff")),
    ("1015", lambda: sack("#f6d45a", "#1f4fa0", mark="#f6d45a")),
    ("1016", lambda: sack("#d3322a", "#2f8a2f", mark="#ffffff", crimp="#b52a22")),
    ("1017", lambda: pet_bottle("#f2c230", "#2f8a2f", "#d32f2f")),
    ("1018", lambda: glass_bottle("#4b6b1e", "#f0ecd2", "#2a3a12")),
    ("1020", lambda: sack("#3a2316", "#c62828", mark="#f2c230", crimp="#2a1a10")),
    ("1021", lambda: can("#6b3a1e", "#f2c230", top="#d8b43a")),
    ("1023", bananas),
    ("1024", lambda: fruit("#c8262b")),
    ("1025", orange),
    ("1026", tomato),
    ("1027", lambda: potato_like("#c9a46a", "#8a6a3a")),
    ("1028", eggs),
    ("1029", cheese),
    ("1031", lambda: carton("#ffffff", "#2b64c6", "#dfe7f3")),
    ("1033", lambda: box("#2b64c6", "#1c4a99", "#f2c230", mark="#d32f2f")),
    ("1034", lambda: jug("#e889c8", "#8e2f79", "#ffffff")),
    ("1035", lambda: detergent("#f2d43a", "#2f8a2f")),
    ("1036", lambda: jug("#ffffff", "#1c6b24", "#2f7fd1")),
    ("1038", toilet_paper),
    ("1039", toothpaste),
    ("1040", soap),
    ("1042", microwave),
    ("1043", pressure_cooker),
    ("1045", bread),
    ("1047", ice_bag),
    ("1048", charcoal),
]


def sql():
    out = [BEGIN]
    for code, draw in PICTURES:
        data = draw().png()
        out.append("UPDATE MERCAD SET FOTO = X'%s' WHERE CDMRC = '%s';" % (data.hex().upper(), code))
    out.append(END)
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) == 1:
        sys.stdout.write(sql())
        return 0
    if len(argv) == 3 and argv[1] == "--write":
        path = argv[2]
        text = open(path, encoding="utf-8").read()
        a = text.find(BEGIN)
        b = text.find(END)
        if a < 0 or b < a:
            sys.stderr.write("%s has no picture section (%s ... %s)\n" % (path, BEGIN, END))
            return 1
        b += len(END) + 1
        with open(path, "w", encoding="utf-8") as f:
            f.write(text[:a] + sql() + text[b:])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

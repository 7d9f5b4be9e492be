#!/usr/bin/env python3
"""Independent reference model of digitloom's pattern.

This is a plain-Python re-statement of what the animation draws: the product
wheels, the digit painter with its 3 x 3 lattice of segments, the clipped
Bresenham line drawing on an 800 x 600 page of palette indices, and the
mirrored teal palette ramp with its rebuild schedule.  It was written from
the program's written description, not from the C++ sources, and its output
is used to derive golden checksums for the C++ tests.  Timing (the frame
pacer) and the keyboard play no part in the picture and are left out.

Usage:
  python3 tests/reference/pattern_model.py --frames N [--values-extra V]
                                           [--no-ramp] [--out FILE]
  python3 tests/reference/pattern_model.py --selftest

Prints one line:
  fnv1a64_page=<16 hex> fnv1a64_ramp=<16 hex | none> stamps=<n> lines=<n>
With --out FILE the 480,000 page bytes (row-major) followed by palette
entries 0..63 as uint32 little-endian colour words are written to FILE
(with --no-ramp those 64 words are zero).
"""

import argparse
import struct
import sys

WIDTH, HEIGHT = 800, 600
X_MAX, Y_MAX = WIDTH - 1, HEIGHT - 1
TOP_WHEEL = 5
VALUES_PER_FRAME = 120
DIGITS_PER_FRAME = 202

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK64 = 0xFFFFFFFFFFFFFFFF


# --- truncating integer arithmetic (result sign follows the dividend) -------

def tdiv(a, b):
    """Integer division truncating toward zero (unlike Python's //)."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def trem(a, b):
    """Truncating remainder: takes the sign of the dividend (-1 rem 20 = -1)."""
    return a - b * tdiv(a, b)


def fnv1a64(data):
    h = FNV_OFFSET
    for byte in data:
        h = ((h ^ byte) * FNV_PRIME) & MASK64
    return h


# --- display: page of palette indices, palette, clipped lines ---------------

LEFT, RIGHT, ABOVE, BELOW = 1, 2, 4, 8


def outcode(x, y):
    code = 0
    if x < 0:
        code |= LEFT
    elif x > X_MAX:
        code |= RIGHT
    if y < 0:
        code |= ABOVE
    elif y > Y_MAX:
        code |= BELOW
    return code


def clip_line(x1, y1, x2, y2):
    """Cohen-Sutherland clipping as the display does it.

    Returns the (possibly swapped and moved) ends, or None when nothing of the
    line is visible.  The first end is the one Bresenham starts from.
    """
    while True:
        c1, c2 = outcode(x1, y1), outcode(x2, y2)
        if c1 == 0 and c2 == 0:
            return x1, y1, x2, y2
        if c1 & c2:
            return None
        if c1 == 0:
            x1, y1, x2, y2 = x2, y2, x1, y1
            c1 = c2
        # Move the first end onto one edge: left, right, above, below.
        if c1 & LEFT:
            y1 += tdiv((y2 - y1) * (0 - x1), x2 - x1)
            x1 = 0
        elif c1 & RIGHT:
            y1 += tdiv((y2 - y1) * (X_MAX - x1), x2 - x1)
            x1 = X_MAX
        elif c1 & ABOVE:
            x1 += tdiv((x2 - x1) * (0 - y1), y2 - y1)
            y1 = 0
        else:  # BELOW
            x1 += tdiv((x2 - x1) * (Y_MAX - y1), y2 - y1)
            y1 = Y_MAX


def line_pixels(x1, y1, x2, y2):
    """Bresenham from the first end; x major on ties; both ends included."""
    dx, dy = x2 - x1, y2 - y1
    sx = (dx > 0) - (dx < 0)
    sy = (dy > 0) - (dy < 0)
    adx, ady = abs(dx), abs(dy)
    pixels = []
    x, y = x1, y1
    if adx >= ady:
        major, minor = adx, ady
        err = 2 * minor - major
        for _ in range(major + 1):
            pixels.append((x, y))
            if err >= 0:
                y += sy
                err -= 2 * major
            x += sx
            err += 2 * minor
    else:
        major, minor = ady, adx
        err = 2 * minor - major
        for _ in range(major + 1):
            pixels.append((x, y))
            if err >= 0:
                x += sx
                err -= 2 * major
            y += sy
            err += 2 * minor
    return pixels


class Display:
    def __init__(self):
        self.page = bytearray(WIDTH * HEIGHT)   # all index 0
        self.palette = [0] * 256                # only 0..63 are ever written
        self.lines = 0
        self.trace = None                       # list to record drawLine calls

    def draw_line(self, x1, y1, x2, y2, index):
        self.lines += 1
        if self.trace is not None:
            self.trace.append((x1, y1, x2, y2, index))
        ink = index & 255
        clipped = clip_line(x1, y1, x2, y2)
        if clipped is None:
            return
        page = self.page
        for x, y in line_pixels(*clipped):
            page[y * WIDTH + x] = ink

    def set_palette_entry(self, index, word):
        self.palette[index & 255] = word


# --- digit painter ---------------------------------------------------------

class Painter:
    def __init__(self, display):
        self.d = display
        self.slot = 0
        self.anchor_ax = self.anchor_ay = 0
        self.anchor_bx = self.anchor_by = 0
        self.span_x = self.span_y = 0
        self.ink = 0
        self.drift_x = self.drift_y = 0
        self.stamps = 0

    def begin_frame(self):
        self.drift_y = trem(self.drift_y - 1, 20)
        self.drift_x = trem(self.drift_x + 2, 10)

    def paint_digit(self, d):
        s = self.slot
        if s == 0:
            self.anchor_ax = trem(self.anchor_ax + d, 320)
            self.anchor_by = trem(self.anchor_by + d, 200)
        elif s == 1:
            self.anchor_ay = trem(self.anchor_ay + d, 200)
            self.anchor_bx = trem(self.anchor_bx + d, 320)
        elif s == 2:
            self.span_x = trem(self.span_x + d, 3)
        elif s == 3:
            self.span_y = trem(self.span_y + d, 3)
        else:
            self.ink = trem(self.ink + d, 64)
            self.stamp()
        self.slot = trem(self.slot + 1, 5)

    def segments(self):
        """Segments A and B of the tile at origin (0, 0)."""
        ax, ay = self.drift_x + self.anchor_ax, self.drift_y + self.anchor_ay
        bx, by = self.drift_y + self.anchor_bx, self.drift_x + self.anchor_by
        sx, sy = self.span_x, self.span_y
        return (ax, ay, ax + sx, ay + sy), (bx, by, bx + sx, by + sy)

    def stamp(self):
        self.stamps += 1
        (ax1, ay1, ax2, ay2), (bx1, by1, bx2, by2) = self.segments()
        ink = self.ink
        draw = self.d.draw_line
        for ox in range(0, 2 * 320 + 1, 320):
            for oy in range(0, 2 * 200 + 1, 200):
                draw(ax1 + ox, ay1 + oy, ax2 + ox, ay2 + oy, ink)
                draw(bx1 + ox, by1 + oy, bx2 + ox, by2 + oy, ink)


# --- palette ramp ----------------------------------------------------------

class Ramp:
    def __init__(self, display):
        self.d = display
        self.base = 0
        self.base_step = 1
        self.level = 0
        self.level_step = 1
        self.counter = -32768
        self.rebuilds = 0

    def build(self):
        for i in range(32):
            self.level += self.level_step
            if self.level == 31:
                self.level_step = -1
            elif self.level == 0:
                self.level_step = 1
            word = self.level * 65536 + self.level * 256
            self.d.set_palette_entry(i, word)
            self.d.set_palette_entry(63 - i, word)

    def count_value(self):
        self.counter += 1
        if self.counter != 1000:
            return
        self.counter = 0
        self.level_step = 1
        self.base += self.base_step
        self.level = self.base
        if self.base == 30:
            self.base_step = -1
        elif self.base == 1:
            self.base_step = 1
        self.rebuilds += 1
        self.build()


# --- driver: product wheels ------------------------------------------------

def frame_values():
    """The product values of one frame, in the order the wheels produce them."""
    wheels = [0] * (TOP_WHEEL + 1)          # indices 2..TOP_WHEEL used
    for k in range(2, TOP_WHEEL + 1):
        wheels[k] = 1
    product = 1
    while True:
        yield product
        wheels[2] += 1
        # floating point, rounded to nearest (ties to even) -- always whole
        product = round(wheels[2] * product / (wheels[2] - 1))
        k = 2
        while wheels[k] > k:
            if k == TOP_WHEEL:
                return                       # frame complete, product dropped
            product = tdiv(product, wheels[k])
            wheels[k] = 1
            k += 1
            wheels[k] += 1
            product = tdiv(wheels[k] * product, wheels[k] - 1)


FRAME_VALUES = tuple(frame_values())


class Model:
    def __init__(self, ramp=True):
        self.display = Display()
        self.painter = Painter(self.display)
        self.ramp = Ramp(self.display) if ramp else None
        self.values = 0
        self.digits = 0
        # the page starts cleared to index 0 (clearScreen); then the ramp
        if self.ramp is not None:
            self.ramp.build()

    def paint_value(self, product):
        self.values += 1
        if self.ramp is not None:
            self.ramp.count_value()
        for ch in str(product):
            self.digits += 1
            self.painter.paint_digit(ord(ch) - 48)

    def run(self, frames, extra=0):
        for _ in range(frames):
            self.painter.begin_frame()
            for v in FRAME_VALUES:
                self.paint_value(v)
        if extra:
            self.painter.begin_frame()
            for v in FRAME_VALUES[:extra]:
                self.paint_value(v)
        return self

    def ramp_bytes(self):
        return b"".join(struct.pack("<I", self.display.palette[i] & 0xFFFFFFFF)
                        for i in range(64))

    def summary(self):
        page_hash = "%016x" % fnv1a64(self.display.page)
        if self.ramp is None:
            ramp_hash = "none"
        else:
            ramp_hash = "%016x" % fnv1a64(self.ramp_bytes())
        return "fnv1a64_page=%s fnv1a64_ramp=%s stamps=%d lines=%d" % (
            page_hash, ramp_hash, self.painter.stamps, self.display.lines)


# --- self-test -------------------------------------------------------------

def ramp_levels(palette):
    """Levels of entries 0..31, checking the colour word layout on the way."""
    levels = []
    for i in range(32):
        w = palette[i]
        lvl = (w >> 8) & 63
        assert w & 63 == 0, "red must be 0"
        assert (w >> 16) & 63 == lvl, "blue must equal green"
        assert w == lvl * 65536 + lvl * 256
        assert palette[63 - i] == w, "ramp must be mirrored"
        levels.append(lvl)
    return levels


def selftest():
    # truncating arithmetic
    for a, b, q, r in [(-1, 20, 0, -1), (-21, 20, -1, -1), (7, -2, -3, 1),
                       (-7, 2, -3, -1), (19, 20, 0, 19)]:
        assert (tdiv(a, b), trem(a, b)) == (q, r), (a, b)

    # the wheel walk
    assert len(FRAME_VALUES) == 120
    assert FRAME_VALUES[:26] == (1, 2, 2, 4, 3, 6, 2, 4, 4, 8, 6, 12, 3, 6, 6,
                                 12, 9, 18, 4, 8, 8, 16, 12, 24, 2, 4)
    assert FRAME_VALUES[-6:] == (20, 40, 40, 80, 60, 120)
    assert FRAME_VALUES.count(120) == 1
    assert sum(len(str(v)) for v in FRAME_VALUES) == DIGITS_PER_FRAME
    assert sorted(FRAME_VALUES) == sorted(a * b * c * d for a in range(1, 3)
                                          for b in range(1, 4)
                                          for c in range(1, 5)
                                          for d in range(1, 6))

    # lines: pixels set by single calls on an empty page
    for ends, expect in [
        ((-1, 5, 1, 6), [(0, 5), (1, 6)]),
        ((10, 20, 12, 21), [(10, 20), (11, 21), (12, 21)]),
        ((-1, 5, 1, 4), [(0, 5), (1, 4)]),              # clip truncates to 0
        ((10, 20, 10, 20), [(10, 20)]),
        ((5, 5, 4, 7), [(5, 5), (4, 6), (4, 7)]),       # y major
        ((798, 3, 801, 4), [(798, 3), (799, 4)]),       # clipped right
        ((3, -2, 3, 1), [(3, 0), (3, 1)]),              # clipped above
        ((-5, -5, -1, 3), []),                          # all left
        ((801, 598, 805, 601), []),                     # all right
    ]:
        d = Display()
        d.draw_line(*ends, 7)
        got = sorted((i % WIDTH, i // WIDTH) for i, b in enumerate(d.page) if b)
        assert got == sorted(expect), (ends, got)
        assert all(b in (0, 7) for b in d.page)
    assert line_pixels(0, 0, 2, 1) == [(0, 0), (1, 1), (2, 1)]
    # swapped ends: clipped second end becomes Bresenham's start
    assert clip_line(1, 6, -1, 5) == (0, 5, 1, 6)
    # ink is index & 255
    d = Display()
    d.draw_line(0, 0, 0, 0, 256 + 9)
    assert d.page[0] == 9

    # the first stamp: fifth digit, tile (0, 0), ink 3
    m = Model(ramp=False)
    m.display.trace = []
    m.painter.begin_frame()
    assert (m.painter.drift_x, m.painter.drift_y) == (2, -1)
    for n, v in enumerate(FRAME_VALUES[:5], 1):
        m.paint_value(v)
        assert m.painter.stamps == (1 if n == 5 else 0)
    p = m.painter
    assert (p.anchor_ax, p.anchor_by, p.anchor_ay, p.anchor_bx,
            p.span_x, p.span_y, p.ink) == (1, 1, 2, 2, 2, 1, 3)
    t = m.display.trace
    assert len(t) == 18
    assert t[0] == (3, 1, 5, 2, 3) and t[1] == (1, 3, 3, 4, 3)
    order = [(ox, oy) for ox in (0, 320, 640) for oy in (0, 200, 400)]
    for j, (ox, oy) in enumerate(order):
        assert t[2 * j] == (3 + ox, 1 + oy, 5 + ox, 2 + oy, 3)
        assert t[2 * j + 1] == (1 + ox, 3 + oy, 3 + ox, 4 + oy, 3)

    # frames: 202 digits each, slot advances by 2, 40 or 41 stamps
    m = Model(ramp=False)
    for f in range(12):
        slot0, s0, l0, d0 = (m.painter.slot, m.painter.stamps,
                             m.display.lines, m.digits)
        assert slot0 == (2 * f) % 5
        m.run(1)
        stamps = m.painter.stamps - s0
        assert m.digits - d0 == DIGITS_PER_FRAME
        assert stamps == (41 if slot0 in (3, 4) else 40), (f, slot0, stamps)
        assert m.display.lines - l0 == 18 * stamps
        if f == 0:
            assert (stamps, m.display.lines) == (40, 720)
        assert (m.painter.drift_x, m.painter.drift_y) == (
            (2 * (f + 1)) % 10, -((f + 1) % 20))

    # palette ramp: start and rebuild rows
    expected = {0: list(range(1, 32)) + [30],
                1: list(range(2, 32)) + [30, 29],
                2: list(range(3, 32)) + [30, 29, 28],
                29: [30] + list(range(31, 0, -1)),
                30: list(range(31, -1, -1))}
    d = Display()
    r = Ramp(d)
    r.build()
    assert ramp_levels(d.palette) == expected[0]
    seen = {}
    bases = []
    for _ in range(60):
        r.counter = 999
        r.count_value()
        bases.append(r.base)
        seen.setdefault(r.base, ramp_levels(d.palette))
    for b in (1, 2, 29, 30):
        assert seen[b] == expected[b], b
    assert bases[:31] == list(range(1, 31)) + [29]
    assert bases[29:59] == list(range(30, 0, -1))
    assert bases[58] == 1 and bases[59] == 2          # period 58
    assert all(d.palette[i] == 0 for i in range(64, 256))

    # first rebuild with value 33,768 (48th value of the 282nd frame)
    r = Ramp(Display())
    r.build()
    n = 0
    while r.rebuilds == 0:
        r.count_value()
        n += 1
    assert n == 33768 and divmod(n - 1, 120) == (281, 47)
    for _ in range(999):
        r.count_value()
    assert r.rebuilds == 1
    r.count_value()
    assert r.rebuilds == 2

    # no ramp: no palette writes
    m = Model(ramp=False).run(1)
    assert all(w == 0 for w in m.display.palette)

    print("selftest ok")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--frames", type=int, default=None)
    ap.add_argument("--values-extra", type=int, default=0)
    ap.add_argument("--no-ramp", action="store_true")
    ap.add_argument("--out", default=None)
    ap.add_argument("--selftest", action="store_true")
    a = ap.parse_args(argv)
    if a.selftest:
        selftest()
        if a.frames is None:
            return 0
    if a.frames is None or a.frames < 0:
        ap.error("--frames N (N >= 0) is required")
    if not 0 <= a.values_extra < VALUES_PER_FRAME:
        ap.error("--values-extra must be 0..119")
    m = Model(ramp=not a.no_ramp).run(a.frames, a.values_extra)
    print(m.summary())
    if a.out:
        with open(a.out, "wb") as f:
            f.write(bytes(m.display.page))
            f.write(m.ramp_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())

# svg_kit.py: small helpers shared by the Skerrow picture generators.
# Builds SVG text (documents, gradients, filters, glossy buttons, outlined text); no randomness
# except through a seeded Rng, so every run writes byte-identical files.

import math
import random

FONT = "Liberation Sans"

# Advance widths of Liberation Sans Bold in em, so text can be centred per letter and fitted to a box.
_ADVANCE = {
    "A": 0.722, "B": 0.722, "C": 0.722, "D": 0.722, "E": 0.667, "F": 0.611, "G": 0.778, "H": 0.722,
    "I": 0.278, "J": 0.556, "K": 0.722, "L": 0.611, "M": 0.833, "N": 0.722, "O": 0.778, "P": 0.667,
    "Q": 0.778, "R": 0.722, "S": 0.667, "T": 0.611, "U": 0.722, "V": 0.667, "W": 0.944, "X": 0.667,
    "Y": 0.667, "Z": 0.611, " ": 0.278, "!": 0.333,
}
CAP_HEIGHT = 0.716  # cap height of Liberation Sans Bold, in em


def advance(ch):
    return _ADVANCE.get(ch, 0.556)  # digits and anything else use the digit width


def text_width(s, size, spacing=0.0):
    return sum(advance(c) for c in s) * size + spacing * (len(s) - 1)


def fit_size(s, max_w, max_size, spacing=0.0):
    """Largest font size <= max_size at which s fits max_w."""
    size = max_size
    while size > 6 and text_width(s, size, spacing) > max_w:
        size -= 0.5
    return size


def f(v):
    """Short, stable number formatting for SVG attributes."""
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def mix(c1, c2, t):
    """Blend two #rrggbb colours; t=0 gives c1."""
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def lighter(c, t):
    return mix(c, "#ffffff", t)


def darker(c, t):
    return mix(c, "#000000", t)


class Rng:
    """Seeded random source; each picture seeds its own so edits to one never move another."""

    def __init__(self, seed):
        self.r = random.Random(seed)

    def uniform(self, a, b):
        return self.r.uniform(a, b)

    def choice(self, seq):
        return self.r.choice(seq)

    def randint(self, a, b):
        return self.r.randint(a, b)


class Svg:
    """One SVG document: defs and body are lists of strings joined on output."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self._ids = 0

    def uid(self, prefix):
        self._ids += 1
        return "%s%d" % (prefix, self._ids)

    def add(self, *parts):
        self.body.extend(parts)

    def define(self, part):
        self.defs.append(part)

    def text(self):
        out = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
               'width="%d" height="%d" viewBox="0 0 %d %d">' % (self.w, self.h, self.w, self.h),
               "<!-- Written by assets/src/make_svgs.py (tools/make-assets): edit the Python, not this file. -->"]
        if self.defs:
            out.append("<defs>")
            out.extend(self.defs)
            out.append("</defs>")
        out.extend(self.body)
        out.append("</svg>\n")
        return "\n".join(out)

    # ---- paint servers and filters (each returns the url() to use) ----

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, units="objectBoundingBox"):
        gid = self.uid("lg")
        self.define('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s" gradientUnits="%s">%s'
                    '</linearGradient>' % (gid, f(x1), f(y1), f(x2), f(y2), units, _stops(stops)))
        return "url(#%s)" % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units="objectBoundingBox",
               transform=None):
        gid = self.uid("rg")
        fx = cx if fx is None else fx
        fy = cy if fy is None else fy
        tr = ' gradientTransform="%s"' % transform if transform else ""
        self.define('<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s" gradientUnits="%s"%s>'
                    '%s</radialGradient>' % (gid, f(cx), f(cy), f(r), f(fx), f(fy), units, tr,
                                             _stops(stops)))
        return "url(#%s)" % gid

    def blur(self, std, pad=0.5):
        fid = self.uid("bl")
        p = "-%d%%" % int(pad * 100)
        s = "%d%%" % int(100 + 2 * pad * 100)
        self.define('<filter id="%s" x="%s" y="%s" width="%s" height="%s"><feGaussianBlur stdDeviation="%s"/>'
                    '</filter>' % (fid, p, p, s, s, f(std)))
        return "url(#%s)" % fid

    def shadow(self, dx, dy, std, opacity, color="#000000"):
        """Drop shadow filter that keeps the source graphic on top."""
        fid = self.uid("sh")
        self.define(
            '<filter id="%s" x="-30%%" y="-30%%" width="160%%" height="160%%">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/><feOffset dx="%s" dy="%s" result="o"/>'
            '<feFlood flood-color="%s" flood-opacity="%s"/><feComposite in2="o" operator="in"/>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            % (fid, f(std), f(dx), f(dy), color, f(opacity)))
        return "url(#%s)" % fid

    def clip(self, inner):
        cid = self.uid("cp")
        self.define('<clipPath id="%s">%s</clipPath>' % (cid, inner))
        return "url(#%s)" % cid


def _stops(stops):
    out = []
    for st in stops:
        off, col = st[0], st[1]
        op = st[2] if len(st) > 2 else 1
        out.append('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (f(off), col, f(op)))
    return "".join(out)


# ---- shapes ----

def smooth_path(points, closed=True, tension=1.0):
    """Catmull-Rom spline through points as cubic Beziers; gives organic shore lines."""
    n = len(points)
    d = ["M%s,%s" % (f(points[0][0]), f(points[0][1]))]
    last = n if closed else n - 1
    for i in range(last):
        p0 = points[(i - 1) % n] if (closed or i > 0) else points[i]
        p1 = points[i]
        p2 = points[(i + 1) % n]
        p3 = points[(i + 2) % n] if (closed or i + 2 < n) else p2
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 6, p1[1] + (p2[1] - p0[1]) * tension / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 6, p2[1] - (p3[1] - p1[1]) * tension / 6)
        d.append("C%s,%s %s,%s %s,%s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1])))
    if closed:
        d.append("Z")
    return " ".join(d)


def blob(cx, cy, r, rng, n=9, wobble=0.25, sy=1.0):
    """Irregular round shape (rocks, bushes) as smooth path points."""
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (1 + rng.uniform(-wobble, wobble))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a) * sy))
    return smooth_path(pts)


def rrect(x, y, w, h, r, **attrs):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (f(x), f(y), f(w), f(h), f(r),
                                                                      attrs_str(attrs))


def circle(cx, cy, r, **attrs):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), attrs_str(attrs))


def ellipse(cx, cy, rx, ry, **attrs):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), attrs_str(attrs))


def path(d, **attrs):
    return '<path d="%s"%s/>' % (d, attrs_str(attrs))


def attrs_str(attrs):
    out = []
    for k, v in attrs.items():
        if v is None:
            continue
        if isinstance(v, float):
            v = f(v)
        out.append(' %s="%s"' % (k.rstrip("_").replace("_", "-"), v))
    return "".join(out)


def group(children, **attrs):
    return "<g%s>%s</g>" % (attrs_str(attrs), "".join(children))


# ---- text ----

def label(x, y, s, size, fill="#ffffff", stroke=None, stroke_w=0, anchor="middle", spacing=0.0,
          weight="bold", extra=""):
    """Text whose visual centre of capitals sits at y (not the baseline)."""
    base = y + size * CAP_HEIGHT / 2
    st = ""
    if stroke:
        st = (' stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke"'
              % (stroke, f(stroke_w)))
    ls = ' letter-spacing="%s"' % f(spacing) if spacing else ""
    return ('<text x="%s" y="%s" font-family="%s" font-weight="%s" font-size="%s" text-anchor="%s" '
            'fill="%s"%s%s%s>%s</text>' % (f(x), f(base), FONT, weight, f(size), anchor, fill, st, ls,
                                           extra, s))


def fancy_label(svg, x, y, s, size, fill, outline="#10304a", outline_w=None, shadow_dy=None, glow=None,
                spacing=0.0):
    """Chunky game text: soft shadow, dark outline, gradient or flat fill, thin top highlight."""
    ow = outline_w if outline_w is not None else max(2.0, size * 0.12)
    sdy = shadow_dy if shadow_dy is not None else max(1.5, size * 0.06)
    parts = []
    if glow:
        parts.append(group([label(x, y, s, size, fill=glow, stroke=glow, stroke_w=ow * 2.2, spacing=spacing)],
                           filter=svg.blur(size * 0.08), opacity="0.7"))
    parts.append(group([label(x, y + sdy, s, size, fill="#000000", stroke="#000000", stroke_w=ow,
                              spacing=spacing)], filter=svg.blur(size * 0.04), opacity="0.45"))
    parts.append(label(x, y, s, size, fill=fill, stroke=outline, stroke_w=ow, spacing=spacing))
    return "".join(parts)


# ---- glossy widgets ----

def glossy_pill(svg, x, y, w, h, top, bottom, rim=None, r=None, shadow=True):
    """Rounded glossy button body in the box (x, y, w, h) with room left for its shadow."""
    r = h / 2 if r is None else r
    rim = rim or darker(bottom, 0.35)
    parts = []
    if shadow:
        parts.append(group([rrect(x, y + 3, w, h, r, fill="#000000")], opacity="0.35",
                           filter=svg.blur(2.2)))
    parts.append(rrect(x, y, w, h, r, fill=rim))
    parts.append(rrect(x + 2.5, y + 2, w - 5, h - 5, r - 2.5,
                       fill=svg.linear([(0, lighter(top, 0.1)), (0.55, top), (1, bottom)])))
    # the gloss: a pale band over the top half that fades downwards
    parts.append(rrect(x + 6, y + 4, w - 12, h * 0.46, min(r - 4, h * 0.23),
                       fill=svg.linear([(0, "#ffffff", 0.65), (1, "#ffffff", 0.08)])))
    # rim light along the bottom so the button reads as raised
    parts.append(rrect(x + 2.5, y + 2, w - 5, h - 5, r - 2.5, fill="none", stroke=lighter(bottom, 0.25),
                       stroke_width="1.2", stroke_opacity="0.6"))
    return "".join(parts)


def glossy_circle(svg, cx, cy, r, top, bottom, rim=None, shadow=True):
    rim = rim or darker(bottom, 0.4)
    parts = []
    if shadow:
        parts.append(group([circle(cx, cy + 1.5, r, fill="#000000")], opacity="0.4", filter=svg.blur(1.2)))
    parts.append(circle(cx, cy, r, fill=rim))
    parts.append(circle(cx, cy, r - 1.8, fill=svg.radial([(0, lighter(top, 0.25)), (0.6, top), (1, bottom)],
                                                        cx=0.5, cy=0.35, r=0.7)))
    parts.append(ellipse(cx, cy - r * 0.42, r * 0.68, r * 0.4,
                         fill=svg.linear([(0, "#ffffff", 0.55), (1, "#ffffff", 0.04)])))
    return "".join(parts)


def panel(svg, x, y, w, h, r, fill="#06223a", opacity=0.6, border="#ffffff", border_op=0.28):
    """Dark translucent rounded panel used behind HUD text."""
    return "".join([
        rrect(x, y, w, h, r, fill=fill, fill_opacity=f(opacity)),
        rrect(x + 1, y + 1, w - 2, h - 2, r - 1, fill="none", stroke=border, stroke_width="2",
              stroke_opacity=f(border_op)),
        rrect(x + 4, y + 3, w - 8, h * 0.4, max(2, r - 4),
              fill=svg.linear([(0, "#ffffff", 0.12), (1, "#ffffff", 0)])),
    ])

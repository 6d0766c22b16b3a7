# draw_title.py: the title screen: a sunset harbour seen from the water (bg-ipad), the plaque behind
# the name, and the SKERROW logo. The centre column stays open for the logo and the PLAY/MORE buttons,
# so the lighthouse, the town and the boats sit at the sides.

import math

from svg_kit import (CAP_HEIGHT, FONT, Rng, Svg, advance, blob, circle, darker, ellipse, f, group, lighter,
                     path, rrect, smooth_path)
from draw_ui import plaque

W, H = 1024, 768
HORIZON = 440


def sky(svg, rng):
    out = ['<rect width="%d" height="%d" fill="%s"/>' % (W, HORIZON + 2, svg.linear(
        [(0, "#1c2561"), (0.28, "#4a3b8c"), (0.52, "#c05a8a"), (0.72, "#f38a6a"), (0.88, "#ffbf6a"),
         (1, "#ffe39a")]))]
    stars = []
    for _ in range(60):
        x, y = rng.uniform(0, W), rng.uniform(0, 170)
        stars.append(circle(x, y, rng.uniform(0.6, 1.6), fill="#ffffff", fill_opacity=f(rng.uniform(0.3, 0.9))))
    out.append(group(stars))
    # the setting sun, half behind the horizon right under the logo
    out.append(circle(512, HORIZON, 300, fill=svg.radial([(0, "#fff3c0", 0.9), (0.3, "#ffc870", 0.45),
                                                          (1, "#ff8a5a", 0)])))
    out.append(circle(512, HORIZON - 6, 92, fill=svg.linear([(0, "#fffbe0"), (1, "#ffd36a")])))
    return out


def cloud(svg, x, y, s, top="#ffd0b0", bottom="#c8607a"):
    parts = []
    for dx, dy, r in ((-60, 8, 30), (-25, -10, 40), (20, -18, 46), (62, -2, 34), (95, 10, 24), (0, 12, 36)):
        parts.append(circle(x + dx * s, y + dy * s, r * s))
    return group(parts, fill=svg.linear([(0, top), (1, bottom)], 0, 0, 0, 1), opacity="0.85")


def hills(svg):
    far = smooth_path([(-40, HORIZON + 2), (-40, 380), (60, 360), (160, 372), (260, 395), (330, 420),
                       (360, HORIZON + 2)])
    far_r = smooth_path([(700, HORIZON + 2), (740, 418), (820, 392), (900, 370), (1000, 362), (1064, 372),
                         (1064, HORIZON + 2)])
    col = svg.linear([(0, "#7a4a8a"), (1, "#b0607a")])
    return [path(far, fill=col, opacity="0.85"), path(far_r, fill=col, opacity="0.8")]


def town(svg, rng):
    """Coloured houses climbing the left shore, windows lit by the evening."""
    out = [path(smooth_path([(-40, 520), (-40, 330), (40, 300), (120, 318), (200, 360), (250, 410), (290, 470),
                             (260, 520)]), fill=svg.linear([(0, "#5a8a4a"), (1, "#2f5a3a")]))]
    colours = ["#f26b5b", "#ffc85a", "#6fb8e8", "#f3efe6", "#ff9a5a", "#9ad0a0", "#e87aa0"]
    houses = [(10, 318, 46, 52), (58, 312, 40, 60), (100, 330, 44, 50), (20, 372, 48, 54), (70, 380, 44, 48),
              (118, 372, 50, 56), (170, 392, 42, 50), (150, 430, 50, 52), (205, 436, 44, 50), (30, 428, 52, 58),
              (86, 430, 56, 56), (-10, 476, 60, 50), (230, 470, 40, 46)]
    for i, (x, y, w, h) in enumerate(houses):
        c = colours[(i * 3) % len(colours)]
        roof = darker("#c0453a" if i % 3 else "#5a4a6a", 0.0)
        out.append(rrect(x, y, w, h, 1, fill=c, stroke=darker(c, 0.35), stroke_width="1"))
        out.append(rrect(x + w * 0.55, y, w * 0.45, h, 0, fill="#2a1a4a", fill_opacity="0.22"))
        out.append(path("M%s,%s L%s,%s L%s,%s Z" % (f(x - 4), f(y + 1), f(x + w / 2), f(y - h * 0.38), f(x + w + 4),
                                                   f(y + 1)), fill=roof, stroke=darker(roof, 0.35), stroke_width="1"))
        for wx in (x + w * 0.22, x + w * 0.62):
            for wy in (y + h * 0.2, y + h * 0.55):
                lit = rng.uniform(0, 1) < 0.6
                out.append(rrect(wx, wy, w * 0.16, h * 0.18, 1, fill="#ffe08a" if lit else "#3a3a5a",
                                 stroke=darker(c, 0.4), stroke_width="0.6"))
    # harbour wall in front of the town
    out.append(rrect(-20, 500, 330, 34, 3, fill=svg.linear([(0, "#c9a98a"), (1, "#8a6a5a")])))
    out.append(path(" ".join("M%d,500 v34" % x for x in range(10, 310, 28)), stroke="#6a4a3a", stroke_width="1",
                    stroke_opacity="0.5"))
    out.append(path("M-20,512 H310", stroke="#6a4a3a", stroke_width="1", stroke_opacity="0.5"))
    return out


def lighthouse(svg, x, base, top):
    """Striped tower on a rocky islet with its beam sweeping over the sky."""
    h = base - top
    bw, tw = 34, 22
    out = []
    for a0, a1, op in ((-172, -160, 0.32), (-8, 4, 0.22)):
        pa = math.radians(a0)
        pb = math.radians(a1)
        L = 900
        cy = top + 8
        out.append(path("M%s,%s L%s,%s L%s,%s Z" % (f(x), f(cy), f(x + L * math.cos(pa)), f(cy + L * math.sin(pa)),
                                                    f(x + L * math.cos(pb)), f(cy + L * math.sin(pb))),
                        fill=svg.radial([(0, "#fff6c8", op), (1, "#fff6c8", 0)], cx=x, cy=cy, r=L,
                                        units="userSpaceOnUse")))
    out.append(circle(x, top + 8, 60, fill=svg.radial([(0, "#fff6c8", 0.9), (1, "#fff6c8", 0)])))
    # rocks
    rng = Rng(77)
    for dx, dy, r, c in ((-70, 10, 40, "#4a3a5a"), (60, 12, 44, "#3a2f4f"), (-10, 0, 60, "#5a4a6a"),
                         (90, 30, 28, "#4a3a5a"), (-100, 30, 26, "#3a2f4f")):
        out.append(path(blob(x + dx, base + dy, r, rng, n=8, wobble=0.2, sy=0.55), fill=c))
        out.append(path(blob(x + dx - r * 0.2, base + dy - r * 0.2, r * 0.45, rng, n=6, sy=0.5), fill="#ff9a7a",
                        fill_opacity="0.25"))
    tower = "M%s,%s L%s,%s L%s,%s L%s,%s Z" % (f(x - bw), f(base), f(x - tw), f(top + 30), f(x + tw), f(top + 30),
                                               f(x + bw), f(base))
    clip = svg.clip(path(tower))
    bands = [path(tower, fill="#f6f2ea")]
    for i in range(4):
        y0 = top + 30 + (h - 30) * (0.12 + i * 0.24)
        bands.append(rrect(x - 60, y0, 120, (h - 30) * 0.12, 0, fill="#d9363a"))
    bands.append(rrect(x, top, 60, h + 10, 0, fill="#2a1a4a", fill_opacity="0.22"))
    bands.append(rrect(x - tw - 14, top, 10, h + 10, 0, fill="#ffffff", fill_opacity="0.25"))
    out.append(group(bands, clip_path=clip))
    out.append(path(tower, fill="none", stroke="#3a2a4a", stroke_width="1.6"))
    # gallery, lantern and dome
    out.append(rrect(x - tw - 8, top + 24, 2 * tw + 16, 8, 2, fill="#2a2f35"))
    out.append(rrect(x - tw + 5, top + 4, 2 * tw - 10, 20, 3, fill="#fff3b0", stroke="#2a2f35", stroke_width="2"))
    out.append(path("M%s,%s Q%s,%s %s,%s Z" % (f(x - tw + 2), f(top + 5), f(x), f(top - 22), f(x + tw - 2),
                                               f(top + 5)), fill="#c8282e", stroke="#3a1a1a", stroke_width="1.5"))
    out.append(circle(x, top - 12, 3, fill="#2a2f35"))
    out.append(rrect(x - 8, base - 26, 16, 22, 8, fill="#5a3a2a"))
    # keeper's cottage
    out.append(rrect(x + 40, base - 34, 50, 30, 1, fill="#f3efe6", stroke="#8a7a6a", stroke_width="1"))
    out.append(path("M%s,%s L%s,%s L%s,%s Z" % (f(x + 36), f(base - 33), f(x + 65), f(base - 56), f(x + 94),
                                               f(base - 33)), fill="#c0453a", stroke="#6a2a2a", stroke_width="1"))
    out.append(rrect(x + 50, base - 26, 10, 10, 1, fill="#ffe08a"))
    out.append(rrect(x + 72, base - 26, 10, 10, 1, fill="#ffe08a"))
    return out


def sailboat_side(svg, x, y, s, hull_col, sail_col="#ffffff"):
    hull = "M%s,%s L%s,%s Q%s,%s %s,%s L%s,%s Q%s,%s %s,%s Z" % (
        f(x - 60 * s), f(y), f(x + 70 * s), f(y), f(x + 60 * s), f(y + 22 * s), f(x + 40 * s), f(y + 24 * s),
        f(x - 38 * s), f(y + 24 * s), f(x - 52 * s), f(y + 18 * s), f(x - 60 * s), f(y))
    out = [ellipse(x + 5 * s, y + 28 * s, 80 * s, 6 * s, fill="#1a2a4a", fill_opacity="0.35"),
           path("M%s,%s V%s" % (f(x), f(y), f(y - 150 * s)), stroke="#3a2a2a", stroke_width=f(3 * s))]
    main = "M%s,%s Q%s,%s %s,%s L%s,%s Z" % (f(x - 3 * s), f(y - 146 * s), f(x - 40 * s), f(y - 70 * s),
                                             f(x - 70 * s), f(y - 10 * s), f(x - 3 * s), f(y - 10 * s))
    jib = "M%s,%s L%s,%s L%s,%s Z" % (f(x + 4 * s), f(y - 136 * s), f(x + 66 * s), f(y - 8 * s), f(x + 4 * s),
                                      f(y - 12 * s))
    out.append(path(main, fill=svg.linear([(0, "#ffe6c8"), (1, sail_col)], 0, 0, 1, 0), stroke="#8a6a7a",
                    stroke_width="1"))
    out.append(path(jib, fill=svg.linear([(0, sail_col), (1, "#ffc89a")], 0, 0, 1, 0), stroke="#8a6a7a",
                    stroke_width="1"))
    out.append(path(hull, fill=hull_col, stroke=darker(hull_col, 0.4), stroke_width="1.5"))
    out.append(path("M%s,%s H%s" % (f(x - 56 * s), f(y + 6 * s), f(x + 64 * s)), stroke="#ffffff",
                    stroke_width=f(3 * s), stroke_opacity="0.8"))
    return out


def fishing_boat_side(svg, x, y, s):
    hull = "M%s,%s L%s,%s Q%s,%s %s,%s L%s,%s Q%s,%s %s,%s Z" % (
        f(x - 70 * s), f(y - 6 * s), f(x + 80 * s), f(y - 14 * s), f(x + 66 * s), f(y + 26 * s), f(x + 40 * s),
        f(y + 28 * s), f(x - 50 * s), f(y + 28 * s), f(x - 64 * s), f(y + 18 * s), f(x - 70 * s), f(y - 6 * s))
    return [ellipse(x + 5 * s, y + 32 * s, 90 * s, 7 * s, fill="#0a1a3a", fill_opacity="0.4"),
            path("M%s,%s V%s M%s,%s L%s,%s" % (f(x - 40 * s), f(y - 6 * s), f(y - 90 * s), f(x - 40 * s),
                                              f(y - 86 * s), f(x + 30 * s), f(y - 14 * s)),
                 stroke="#3a2a2a", stroke_width=f(2.5 * s)),
            rrect(x - 20 * s, y - 48 * s, 46 * s, 40 * s, 3 * s, fill="#f3efe6", stroke="#6a5a5a", stroke_width="1"),
            rrect(x - 14 * s, y - 40 * s, 14 * s, 12 * s, 2, fill="#ffe08a"),
            rrect(x + 6 * s, y - 40 * s, 14 * s, 12 * s, 2, fill="#ffe08a"),
            rrect(x - 24 * s, y - 54 * s, 54 * s, 8 * s, 2, fill="#c0453a"),
            path(hull, fill="#2e9e5b", stroke="#154a2a", stroke_width="1.5"),
            path("M%s,%s L%s,%s" % (f(x - 66 * s), f(y + 2 * s), f(x + 76 * s), f(y - 6 * s)), stroke="#ffffff",
                 stroke_width=f(3 * s), stroke_opacity="0.85")]


def sea(svg, rng):
    out = ['<rect y="%d" width="%d" height="%d" fill="%s"/>' % (HORIZON, W, H - HORIZON, svg.linear(
        [(0, "#ffb27a"), (0.12, "#c86a8a"), (0.35, "#3a6a9a"), (0.7, "#1a4a7a"), (1, "#0e2f5a")]))]
    # sun path: glints that widen towards the viewer
    glints = []
    for i in range(120):
        t = rng.uniform(0, 1) ** 1.4
        y = HORIZON + 4 + t * (H - HORIZON - 10)
        spread = 50 + 160 * t
        x = 512 + rng.uniform(-spread, spread) * rng.uniform(0.3, 1)
        ln = 6 + 30 * t * rng.uniform(0.5, 1)
        glints.append(path("M%s,%s h%s" % (f(x - ln / 2), f(y), f(ln)), stroke="#ffe6a0", stroke_width=f(1 + 2 * t),
                           stroke_opacity=f(0.3 + 0.5 * (1 - t)), stroke_linecap="round"))
    out.append(group(glints))
    # ripple lines across the whole sea
    ripples = []
    for i in range(90):
        t = rng.uniform(0, 1)
        y = HORIZON + 10 + t * t * (H - HORIZON - 20)
        x = rng.uniform(-20, W)
        ln = 20 + 70 * t
        ripples.append("M%s,%s q%s,%s %s,0" % (f(x), f(y), f(ln / 2), f(-3 - 4 * t), f(ln)))
    out.append(path(" ".join(ripples), fill="none", stroke="#ffd8c0", stroke_width="1.5", stroke_opacity="0.25"))
    return out


def foreground_waves(svg):
    """Two bands of curling waves across the bottom, under the buttons' reach."""
    out = []
    for y0, col, crest, amp, period, off in ((690, "#1d5d92", "#bfe8ff", 14, 120, 0),
                                            (728, "#134a7e", "#d8f2ff", 16, 140, 60)):
        x = -period + off
        d = "M-20,%d " % H
        d += "L-20,%s " % f(y0)
        while x < W + period:
            d += "Q%s,%s %s,%s T%s,%s " % (f(x + period * 0.25), f(y0 - amp), f(x + period * 0.5), f(y0),
                                           f(x + period), f(y0))
            x += period
        d += "L%d,%d Z" % (W + 20, H)
        out.append(path(d, fill=svg.linear([(0, col), (1, darker(col, 0.35))])))
        # foam caps on each crest
        caps = []
        x = -period + off
        while x < W + period:
            caps.append("M%s,%s Q%s,%s %s,%s" % (f(x + period * 0.08), f(y0 - amp * 0.45), f(x + period * 0.25),
                                                 f(y0 - amp * 1.1), f(x + period * 0.42), f(y0 - amp * 0.45)))
            x += period
        out.append(path(" ".join(caps), fill="none", stroke=crest, stroke_width="4", stroke_linecap="round",
                        stroke_opacity="0.85"))
    return out


def title_background():
    svg = Svg(W, H)
    rng = Rng(909)
    svg.add(*sky(svg, rng))
    svg.add(cloud(svg, 140, 120, 1.1), cloud(svg, 880, 80, 0.9), cloud(svg, 330, 230, 0.6, top="#ffd8b8"),
            cloud(svg, 760, 250, 0.7, top="#ffd8b8"))
    svg.add(*hills(svg))
    svg.add(*sea(svg, rng))
    svg.add(*lighthouse(svg, 880, HORIZON + 40, 150))
    svg.add(*town(svg, rng))
    svg.add(*sailboat_side(svg, 190, 606, 0.9, "#1f3f8a"))
    svg.add(*sailboat_side(svg, 700, 520, 0.45, "#e53935"))
    svg.add(*fishing_boat_side(svg, 870, 640, 0.8))
    svg.add(*foreground_waves(svg))
    svg.add('<rect width="%d" height="%d" fill="%s"/>' % (W, H, svg.radial(
        [(0, "#000000", 0), (0.75, "#000000", 0), (1, "#0a0a2a", 0.4)], r=0.75)))
    return svg


def title_box():
    svg = Svg(640, 240)
    svg.add(plaque(svg, 10, 8, 620, 218, 46))
    # rope hanging points: two rings on the top edge
    for x in (120, 520):
        svg.add(circle(x, 12, 9, fill="none", stroke="#6b3b0c", stroke_width="5"))
        svg.add(circle(x, 12, 9, fill="none", stroke="#f6c545", stroke_width="2.5"))
    return svg


def logo():
    """SKERROW in chunky lettering on a gentle arc, letters tilted outwards, with a wave underline."""
    svg = Svg(600, 200)
    word = "SKERROW"
    size = 104
    spacing = -1.0
    widths = [advance(c) * size for c in word]
    total = sum(widths) + spacing * (len(word) - 1)
    x = 300 - total / 2
    stretch = 1.22  # taller than the font's own proportions
    base_y = 112
    # gradients live in each letter's own space: baseline at 0, capitals reach up to -cap
    cap = size * CAP_HEIGHT
    fill = svg.linear([(0, "#fff6c0"), (0.4, "#ffd84a"), (0.62, "#ffb02a"), (1, "#ff7a1a")], 0, -cap, 0, 0,
                      units="userSpaceOnUse")
    gloss = svg.linear([(0, "#ffffff", 0.75), (1, "#ffffff", 0)], 0, -cap, 0, -cap * 0.45,
                       units="userSpaceOnUse")
    letters = []
    for i, c in enumerate(word):
        cx = x + widths[i] / 2
        t = (cx - 300) / (total / 2)
        dy = 16 * t * t
        rot = 7 * t
        letters.append((c, cx, base_y + dy, rot))
        x += widths[i] + spacing

    def layer(fill_col, stroke, sw, extra=""):
        out = []
        for c, cx, by, rot in letters:
            st = (' stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke"' % (stroke, f(sw))
                  if stroke else "")
            out.append('<text x="0" y="0" font-family="%s" font-weight="bold" font-size="%d" text-anchor="middle" '
                       'fill="%s"%s%s transform="translate(%s,%s) rotate(%s) scale(1,%s)">%s</text>'
                       % (FONT, size, fill_col, st, extra, f(cx), f(by), f(rot), f(stretch), c))
        return "".join(out)

    # wave underline
    wave = "M70,170 Q150,150 230,168 T390,166 T540,160"
    svg.add(group([path(wave, fill="none", stroke="#000000", stroke_width="16", stroke_linecap="round")],
                  opacity="0.35", filter=svg.blur(3), transform="translate(0,4)"))
    svg.add(path(wave, fill="none", stroke="#0b2540", stroke_width="15", stroke_linecap="round"))
    svg.add(path(wave, fill="none", stroke="#3fc3f0", stroke_width="8", stroke_linecap="round"))
    svg.add(path(wave, fill="none", stroke="#bff0ff", stroke_width="2.5", stroke_linecap="round",
                 transform="translate(0,-2)"))
    svg.add(group([layer("#000000", "#000000", 20)], opacity="0.45", filter=svg.blur(4), transform="translate(0,7)"))
    svg.add(layer("#ffffff", "#ffffff", 24))
    svg.add(layer("#0b2540", "#0b2540", 15))
    svg.add(layer(fill, None, 0))
    svg.add(layer(gloss, None, 0))
    return svg


def pictures():
    return [("bg-ipad", title_background()), ("skerrow-box-ipad", title_box()), ("skerrow-ipad", logo())]

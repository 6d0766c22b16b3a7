# draw_levels.py: the five harbour backgrounds (1024x768) with each level's lanes marked on the water.
# Lane positions are in the game's background space (origin bottom-left, y up); land and props are
# placed in SVG space (y down) and kept at least ~45 px clear of every lane centre line.

import math

from svg_kit import (Rng, Svg, blob, circle, darker, ellipse, f, group, lighter, mix, path, rrect,
                     smooth_path)

W, H = 1024, 768
LANE_HALF = 26  # half width of the lighter channel drawn along each lane


class Palette:
    def __init__(self, **kw):
        self.__dict__.update(kw)


NOON = Palette(top="#0f7f9c", bottom="#0a5c82", deep="#084a6e", mid="#14a0b4", shallow="#5fe0d2",
               foam="#ffffff", lane="#9ff3ff", sand="#f4dc9c", sand_wet="#d7b977", grass="#79c25a",
               grass_dark="#4e9a3c", tree="#3f8f3a", stone="#cdbda0", wood="#a8733f", glint="#ffffff",
               roofs=["#e0553a", "#f08a3a", "#d9453f", "#3f8fd0", "#f2c14e"], night=False)
MORNING = Palette(top="#2e8fb8", bottom="#15608f", deep="#0f4f7c", mid="#3aa9cc", shallow="#8fe6e6",
                  foam="#ffffff", lane="#c6f6ff", sand="#f6e3b2", sand_wet="#dcc08a", grass="#8fcf6a",
                  grass_dark="#5da447", tree="#4c9a44", stone="#c9c2b4", wood="#b27b46", glint="#ffe9c7",
                  roofs=["#ef6f5a", "#f7b955", "#6fb8e8", "#e8e1d6", "#f08a8a"], night=False)
AFTERNOON = Palette(top="#1367a3", bottom="#0b4680", deep="#08386a", mid="#1f86be", shallow="#6fd4e4",
                    foam="#ffffff", lane="#aee9ff", sand="#e9d59e", sand_wet="#c9b27a", grass="#6cb450",
                    grass_dark="#437f35", tree="#2f7a35", stone="#a9adb0", wood="#9a6a3c", glint="#ffffff",
                    roofs=["#5b6b7a", "#c0573f", "#7a5a48", "#d9a441", "#4f7fa8"], night=False)
SUNSET = Palette(top="#23809e", bottom="#184c86", deep="#143c72", mid="#3596bb", shallow="#86d8cf",
                 foam="#fff2dc", lane="#c8f0ff", sand="#f0c98a", sand_wet="#c99a5e", grass="#7aa650",
                 grass_dark="#557a38", tree="#4a7a38", stone="#c4a184", wood="#9a5f34", glint="#ffb05a",
                 roofs=["#c8482f", "#e07a36", "#9b3c3c", "#d9a441", "#7b4f8f"], night=False)
SUNSET.glint = "#ffe0a0"
NIGHT = Palette(top="#0f3566", bottom="#081d42", deep="#06163a", mid="#1a4f86", shallow="#2f7fa6",
                foam="#cfe8ff", lane="#7fe9ff", sand="#8c8a7a", sand_wet="#6b6a5e", grass="#2f5a48",
                grass_dark="#21423a", tree="#1e4a3a", stone="#6f7784", wood="#5e4a3a", glint="#fff3c4",
                roofs=["#5a3a4a", "#3f4f6a", "#6a4a3a", "#4a5a4a", "#6a5a7a"], night=True)


class Scene:
    """Collects a level picture in layers so shallows sit under the lanes and land over them."""

    def __init__(self, seed, pal):
        self.svg = Svg(W, H)
        self.rng = Rng(seed)
        self.pal = pal
        self.shallows = []
        self.land = []
        self.props = []


# ---- water ----

def water(sc):
    svg, pal, rng = sc.svg, sc.pal, sc.rng
    out = ['<rect width="%d" height="%d" fill="%s"/>' % (W, H, svg.linear([(0, pal.top), (1, pal.bottom)]))]
    # slow patches of deeper and lighter water give the basin some depth; soft-edged by their own
    # radial gradients (a huge blur filter leaves rectangular seams in rsvg)
    deep = svg.radial([(0, pal.deep, 0.5), (0.6, pal.deep, 0.25), (1, pal.deep, 0)])
    mid = svg.radial([(0, pal.mid, 0.5), (0.6, pal.mid, 0.25), (1, pal.mid, 0)])
    for i in range(14):
        out.append(ellipse(rng.uniform(0, W), rng.uniform(0, H), rng.uniform(170, 320), rng.uniform(110, 210),
                           fill=deep if i % 2 == 0 else mid, opacity=f(rng.uniform(0.6, 0.95))))
    return out


def wave_texture(sc, count=230, calm_bottom=True):
    """Short crescent ripples; fewer near the bottom where the HUD sits."""
    rng, pal = sc.rng, sc.pal
    light, dark = [], []
    for _ in range(count):
        x = rng.uniform(-10, W)
        y = rng.uniform(-10, H)
        if calm_bottom and y > 650 and rng.uniform(0, 1) < 0.7:
            continue
        w = rng.uniform(10, 22)
        hgt = w * rng.uniform(0.22, 0.32)
        light.append("M%s,%s q%s,%s %s,0" % (f(x), f(y), f(w / 2), f(-hgt), f(w)))
        dark.append("M%s,%s q%s,%s %s,0" % (f(x + 1), f(y + 2.5), f(w / 2), f(-hgt), f(w)))
    op = 0.24 if not pal.night else 0.14
    return [path(" ".join(dark), fill="none", stroke=pal.deep, stroke_width="1.8", stroke_opacity="0.4",
                 stroke_linecap="round"),
            path(" ".join(light), fill="none", stroke="#ffffff", stroke_width="1.8", stroke_opacity=f(op),
                 stroke_linecap="round")]


def sparkles(sc, cx, cy, spread, count=40):
    """Sun (or moon) glints: thin tapered diamonds scattered in an oval."""
    rng, pal = sc.rng, sc.pal
    out = []
    for _ in range(count):
        a = rng.uniform(0, 2 * math.pi)
        r = spread * math.sqrt(rng.uniform(0, 1))
        x, y = cx + r * math.cos(a), cy + r * math.sin(a) * 0.6
        ln = rng.uniform(2.5, 6)
        th = rng.uniform(0.7, 1.2)
        out.append(path("M%s,%s L%s,%s L%s,%s L%s,%s Z" % (f(x - ln), f(y), f(x), f(y - th), f(x + ln), f(y), f(x),
                                                          f(y + th)),
                        fill=pal.glint, fill_opacity=f(rng.uniform(0.45, 0.9))))
    return out


def glow(sc, cx, cy, rx, ry, col, op):
    return ellipse(cx, cy, rx, ry, fill=sc.svg.radial([(0, col, op), (1, col, 0)]))


# ---- lanes ----

def lanes(sc, h_lanes, v_lanes):
    """Lighter channels with dashed centre lines; the game's lane coordinates use y up."""
    svg, pal = sc.svg, sc.pal
    bands, edges, dashes = [], [], []
    for y in h_lanes:
        sy = H - y
        bands.append(rrect(-20, sy - LANE_HALF, W + 40, 2 * LANE_HALF, 0))
        edges.append("M0,%s H%d M0,%s H%d" % (f(sy - LANE_HALF), W, f(sy + LANE_HALF), W))
        dashes.append("M-6,%s H%d" % (f(sy), W + 6))
    for x in v_lanes:
        bands.append(rrect(x - LANE_HALF, -20, 2 * LANE_HALF, H + 40, 0))
        edges.append("M%s,0 V%d M%s,0 V%d" % (f(x - LANE_HALF), H, f(x + LANE_HALF), H))
        dashes.append("M%s,-6 V%d" % (f(x), H + 6))
    band_op = 0.16 if not pal.night else 0.13
    out = [group(bands, fill=pal.lane, opacity=f(band_op), filter=svg.blur(5, pad=0.05))]
    if pal.night:
        out.append(group([path(d, fill="none", stroke=pal.lane, stroke_width="8") for d in dashes],
                         opacity="0.22", filter=svg.blur(6, pad=0.05)))
    out.append(path(" ".join(edges), fill="none", stroke="#ffffff", stroke_width="1.6", stroke_opacity="0.22",
                    stroke_dasharray="2 9", stroke_linecap="round"))
    out.append(path(" ".join(dashes), fill="none", stroke=pal.deep, stroke_width="4", stroke_opacity="0.25",
                    stroke_dasharray="22 16", transform="translate(1,2)"))
    out.append(path(" ".join(dashes), fill="none", stroke="#ffffff", stroke_width="3.2",
                    stroke_opacity="0.5" if not pal.night else "0.6", stroke_dasharray="22 16",
                    stroke_linecap="round"))
    return out


def lane_buoys(sc, h_lanes, v_lanes):
    """Red and green channel markers at each lane mouth, skipping the corners the HUD covers.
    Where two lanes run close, the facing markers merge into one yellow buoy between them."""
    marks = []
    off = LANE_HALF + 10
    for y in h_lanes:
        sy = H - y
        for x in (20, W - 20):
            marks += [(x, sy - off, "#e53935"), (x, sy + off, "#2ea84a")]
    for x in v_lanes:
        for sy, bottom in ((20, False), (H - 20, True)):
            if bottom and (x - off < 410 or x + off > 795):
                continue
            marks += [(x - off, sy, "#e53935"), (x + off, sy, "#2ea84a")]
    merged = []
    used = set()
    for i, (x, y, col) in enumerate(marks):
        if i in used:
            continue
        for j in range(i + 1, len(marks)):
            x2, y2, _ = marks[j]
            if j not in used and abs(x - x2) + abs(y - y2) < 30:
                used.add(j)
                x, y, col = (x + x2) / 2, (y + y2) / 2, "#ffc31f"
                break
        merged.append(buoy(sc, x, y, col))
    return merged


# ---- props ----

def buoy(sc, x, y, col, r=5.5):
    svg = sc.svg
    parts = [circle(x, y, r + 5, fill="none", stroke="#ffffff", stroke_width="1.2", stroke_opacity="0.35"),
             group([circle(x + 2, y + 3, r, fill="#000000")], opacity="0.3", filter=svg.blur(1.5, pad=1.5)),
             circle(x, y, r, fill=col, stroke=darker(col, 0.45), stroke_width="1.2"),
             circle(x - r * 0.3, y - r * 0.3, r * 0.35, fill="#ffffff", fill_opacity="0.7")]
    if sc.pal.night:
        parts.insert(0, circle(x, y, r * 4, fill=svg.radial([(0, col, 0.45), (1, col, 0)])))
    return "".join(parts)


def rock(sc, x, y, r, col=None):
    """Rock with a sunlit upper face over a shaded body, ringed by foam and shallows."""
    svg, rng = sc.svg, sc.rng
    col = col or ("#8d949b" if not sc.pal.night else "#4f5866")
    d = blob(x, y, r, rng, n=8, wobble=0.22)
    face = blob(x - r * 0.18, y - r * 0.2, r * 0.72, rng, n=7, wobble=0.2)
    return "".join([
        group([path(d, fill=sc.pal.shallow)], opacity="0.55", filter=svg.blur(r * 0.5 + 3, pad=2.5)),
        group([path(d, fill="none", stroke="#ffffff", stroke_width="3")], opacity="0.5",
              filter=svg.blur(1.5, pad=1.0)),
        group([path(d, fill="#000000")], opacity="0.3", filter=svg.blur(2, pad=1.0), transform="translate(3,4)"),
        path(d, fill=darker(col, 0.3), stroke=darker(col, 0.55), stroke_width="1.2"),
        path(face, fill=svg.linear([(0, lighter(col, 0.3)), (1, col)], 0, 0, 1, 1)),
        path("M%s,%s l%s,%s" % (f(x - r * 0.1), f(y - r * 0.1), f(r * 0.35), f(r * 0.3)), stroke=darker(col, 0.3),
             stroke_width="1.2", stroke_linecap="round"),
        path(blob(x - r * 0.35, y - r * 0.4, r * 0.22, rng, n=6), fill="#ffffff", fill_opacity="0.3"),
    ])


def shore(sc, d, sand=None, wet=None, halo=70):
    """Land outline with shallow water around it, a foam line and a wet rim."""
    svg, pal = sc.svg, sc.pal
    sand = sand or pal.sand
    wet = wet or pal.sand_wet
    # generous filter margins: the halo reaches well past the outline's own bounding box
    sc.shallows.append(group([path(d, fill=pal.shallow, stroke=pal.shallow, stroke_width=f(halo))],
                             opacity="0.55", filter=svg.blur(halo * 0.3, pad=1.2)))
    sc.shallows.append(group([path(d, fill=lighter(pal.shallow, 0.3), stroke=lighter(pal.shallow, 0.3),
                                   stroke_width=f(halo * 0.35))], opacity="0.55",
                             filter=svg.blur(halo * 0.12, pad=1.2)))
    sc.land.append(group([path(d, fill="none", stroke=pal.foam, stroke_width="9")], opacity="0.55",
                         filter=svg.blur(2.5)))
    sc.land.append(path(d, fill=svg.linear([(0, lighter(sand, 0.15)), (1, sand)]), stroke=wet,
                        stroke_width="7"))
    sc.land.append(path(d, fill="none", stroke="#ffffff", stroke_width="1.6", stroke_opacity="0.6",
                        stroke_dasharray="14 6 4 8"))


def grass(sc, d):
    svg, pal = sc.svg, sc.pal
    sc.land.append(group([path(d, fill=darker(pal.grass_dark, 0.2))], opacity="0.35", filter=svg.blur(3),
                         transform="translate(2,3)"))
    sc.land.append(path(d, fill=svg.radial([(0, lighter(pal.grass, 0.12)), (1, pal.grass_dark)], r=0.75),
                        stroke=pal.grass_dark, stroke_width="2"))


def grass_tufts(sc, x0, y0, x1, y1, n):
    rng, pal = sc.rng, sc.pal
    out = []
    for _ in range(n):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        out.append("M%s,%s l2,-5 l2,5 l2,-4 l1,4" % (f(x), f(y)))
    sc.land.append(path(" ".join(out), fill="none", stroke=pal.grass_dark, stroke_width="1.2",
                        stroke_opacity="0.6"))


def tree(sc, x, y, r):
    svg, rng, pal = sc.svg, sc.rng, sc.pal
    dark = pal.tree
    sc.props.append("".join([
        group([circle(x + r * 0.35, y + r * 0.45, r, fill="#000000")], opacity="0.3", filter=svg.blur(3)),
        path(blob(x, y, r, rng, n=9, wobble=0.12), fill=svg.radial([(0, lighter(dark, 0.3)), (1, darker(dark, 0.25))],
                                                                  cx=0.35, cy=0.35, r=0.8)),
        path(blob(x - r * 0.25, y - r * 0.25, r * 0.5, rng, n=7, wobble=0.15), fill=lighter(dark, 0.3),
             fill_opacity="0.6"),
    ]))


def palm(sc, x, y, r):
    svg, pal = sc.svg, sc.pal
    leaves = []
    for i in range(7):
        a = 2 * math.pi * i / 7 + 0.3
        ex, ey = x + r * math.cos(a), y + r * math.sin(a)
        mx, my = x + r * 0.55 * math.cos(a + 0.25), y + r * 0.55 * math.sin(a + 0.25)
        leaves.append("M%s,%s Q%s,%s %s,%s" % (f(x), f(y), f(mx), f(my), f(ex), f(ey)))
    d = " ".join(leaves)
    sc.props.append("".join([
        group([path(d, fill="none", stroke="#000000", stroke_width="6", stroke_linecap="round")], opacity="0.25",
              filter=svg.blur(2.5), transform="translate(6,8)"),
        path(d, fill="none", stroke=darker(pal.tree, 0.1), stroke_width="6", stroke_linecap="round"),
        path(d, fill="none", stroke=lighter(pal.grass, 0.2), stroke_width="2", stroke_linecap="round"),
        circle(x, y, 3.5, fill="#7a5a30"),
    ]))


def umbrella(sc, x, y, r, c1, c2):
    svg = sc.svg
    parts = [group([circle(x + 5, y + 6, r, fill="#000000")], opacity="0.25", filter=svg.blur(2.5)),
             circle(x, y, r, fill=c1)]
    for i in range(0, 8, 2):
        a0 = 2 * math.pi * i / 8
        a1 = 2 * math.pi * (i + 1) / 8
        parts.append("<path d=\"M%s,%s L%s,%s A%s,%s 0 0 1 %s,%s Z\" fill=\"%s\"/>" % (
            f(x), f(y), f(x + r * math.cos(a0)), f(y + r * math.sin(a0)), f(r), f(r), f(x + r * math.cos(a1)),
            f(y + r * math.sin(a1)), c2))
    parts.append(circle(x, y, r, fill=svg.radial([(0, "#ffffff", 0.35), (1, "#ffffff", 0)], cx=0.35, cy=0.35)))
    parts.append(circle(x, y, 1.8, fill="#ffffff"))
    sc.props.append("".join(parts))


def house(sc, x, y, w, h, roof, angle=0):
    """Gabled roof seen from above, ridge along the long side."""
    svg = sc.svg
    tr = ' transform="rotate(%s %s %s)"' % (f(angle), f(x + w / 2), f(y + h / 2)) if angle else ""
    ridge_h = h >= w
    if ridge_h:
        a = rrect(x, y, w / 2, h, 1, fill=lighter(roof, 0.12))
        b = rrect(x + w / 2, y, w / 2, h, 1, fill=darker(roof, 0.2))
        ridge = path("M%s,%s V%s" % (f(x + w / 2), f(y), f(y + h)), stroke=darker(roof, 0.35), stroke_width="1.5")
    else:
        a = rrect(x, y, w, h / 2, 1, fill=lighter(roof, 0.12))
        b = rrect(x, y + h / 2, w, h / 2, 1, fill=darker(roof, 0.2))
        ridge = path("M%s,%s H%s" % (f(x), f(y + h / 2), f(x + w)), stroke=darker(roof, 0.35), stroke_width="1.5")
    tiles = path(" ".join("M%s,%s %s%s" % (f(x), f(y + k), "H", f(x + w)) for k in range(4, int(h), 5)) if ridge_h
                 else " ".join("M%s,%s V%s" % (f(x + k), f(y), f(y + h)) for k in range(4, int(w), 5)),
                 stroke=darker(roof, 0.3), stroke_width="0.6", stroke_opacity="0.5")
    chim = rrect(x + w * 0.7, y + h * 0.15, 5, 5, 1, fill="#8a7a6a", stroke="#5a4a3a", stroke_width="0.6")
    body = [group([rrect(x, y, w, h, 2, fill="#000000")], opacity="0.35", filter=svg.blur(2.5),
                  transform="translate(5,6)"),
            a, b, tiles, ridge, rrect(x, y, w, h, 1.5, fill="none", stroke=darker(roof, 0.4), stroke_width="1"),
            chim]
    if sc.pal.night:
        body.append(rrect(x + w * 0.2, y + h + 1, 5, 2, 0.5, fill="#ffd66b"))
    sc.props.append("<g%s>%s</g>" % (tr, "".join(body)))


def quay(sc, x, y, w, h, edges="b"):
    """Stone quay block; edges lists the sides facing water (t, b, l, r), which get a wall and bollards."""
    svg, pal = sc.svg, sc.pal
    stone = pal.stone
    sc.shallows.append(group([rrect(x, y, w, h, 4, fill=pal.shallow)], opacity="0.35", filter=svg.blur(14, pad=1.5)))
    parts = [group([rrect(x, y, w, h, 4, fill="#000000")], opacity="0.35", filter=svg.blur(4),
                   transform="translate(4,6)"),
             rrect(x, y, w, h, 4, fill=svg.linear([(0, lighter(stone, 0.1)), (1, darker(stone, 0.08))]))]
    # paving joints
    joints = []
    for yy in range(int(y) + 14, int(y + h), 14):
        joints.append("M%s,%s H%s" % (f(x + 4), yy, f(x + w - 4)))
        shift = 0 if (yy // 14) % 2 else 11
        for xx in range(int(x) + 8 + shift, int(x + w) - 4, 22):
            joints.append("M%s,%s v-14" % (xx, yy))
    parts.append(path(" ".join(joints), stroke=darker(stone, 0.25), stroke_width="0.8", stroke_opacity="0.45"))
    wall = darker(stone, 0.3)
    bollards = []
    if "b" in edges:
        parts.append(rrect(x, y + h - 7, w, 7, 2, fill=wall))
        bollards += [(bx, y + h - 12) for bx in range(int(x) + 20, int(x + w) - 10, 60)]
    if "t" in edges:
        parts.append(rrect(x, y, w, 7, 2, fill=wall))
        bollards += [(bx, y + 12) for bx in range(int(x) + 20, int(x + w) - 10, 60)]
    if "r" in edges:
        parts.append(rrect(x + w - 7, y, 7, h, 2, fill=wall))
        bollards += [(x + w - 12, by) for by in range(int(y) + 20, int(y + h) - 10, 60)]
    if "l" in edges:
        parts.append(rrect(x, y, 7, h, 2, fill=wall))
        bollards += [(x + 12, by) for by in range(int(y) + 20, int(y + h) - 10, 60)]
    for bx, by in bollards:
        parts.append(circle(bx + 1, by + 1.5, 4, fill="#000000", fill_opacity="0.3"))
        parts.append(circle(bx, by, 3.6, fill="#3a3f45"))
        parts.append(circle(bx - 1, by - 1, 1.2, fill="#9aa3ad"))
    sc.land.append("".join(parts))


def pier(sc, x, y, w, h):
    """Wooden pier on posts; planks run across its length."""
    svg, pal = sc.svg, sc.pal
    wood = pal.wood
    vertical = h > w
    posts = []
    if vertical:
        for py in range(int(y) + 10, int(y + h), 34):
            posts += [(x - 2, py), (x + w + 2, py)]
    else:
        for px in range(int(x) + 10, int(x + w), 34):
            posts += [(px, y - 2), (px, y + h + 2)]
    parts = [group([rrect(x, y, w, h, 2, fill="#000000")], opacity="0.35", filter=svg.blur(3),
                   transform="translate(5,7)")]
    for px, py in posts:
        parts.append(circle(px + 3, py + 4, 4, fill="#000000", fill_opacity="0.25"))
        parts.append(circle(px, py, 4, fill=darker(wood, 0.35)))
    parts.append(rrect(x, y, w, h, 2, fill=svg.linear([(0, lighter(wood, 0.15)), (1, darker(wood, 0.1))], 0, 0, 1, 0)
                       if vertical else svg.linear([(0, lighter(wood, 0.15)), (1, darker(wood, 0.1))])))
    planks = []
    if vertical:
        for py in range(int(y) + 6, int(y + h), 6):
            planks.append("M%s,%s H%s" % (f(x), py, f(x + w)))
    else:
        for px in range(int(x) + 6, int(x + w), 6):
            planks.append("M%s,%s V%s" % (px, f(y), f(y + h)))
    parts.append(path(" ".join(planks), stroke=darker(wood, 0.35), stroke_width="0.8", stroke_opacity="0.6"))
    for px, py in posts:
        parts.append(circle(px, py, 2.2, fill=lighter(wood, 0.2)))
    sc.land.append("".join(parts))


def moored(sc, x, y, length, width, col, angle):
    """Little tied-up boat used to dress quays and piers."""
    svg = sc.svg
    hl, hw = length / 2, width / 2
    d = ("M0,%s C%s,%s %s,%s %s,%s L%s,%s Q%s,%s 0,%s Q%s,%s %s,%s L%s,%s C%s,%s %s,%s 0,%s Z" % (
        f(-hl), f(hw * 0.9), f(-hl * 0.8), f(hw), f(-hl * 0.3), f(hw), f(0), f(hw), f(hl * 0.7), f(hw), f(hl),
        f(hl), f(-hw), f(hl), f(-hw), f(hl * 0.7), f(-hw), f(0), f(-hw), f(-hl * 0.3), f(-hw * 0.9),
        f(-hl * 0.8), f(-hl)))
    inner = "M0,%s C%s,%s %s,%s %s,%s L%s,%s Q%s,%s 0,%s Q%s,%s %s,%s L%s,%s C%s,%s %s,%s 0,%s Z" % (
        f(-hl + 4), f(hw * 0.6), f(-hl * 0.7), f(hw - 2.5), f(-hl * 0.3), f(hw - 2.5), f(0), f(hw - 2.5),
        f(hl * 0.6), f(hw - 2.5), f(hl - 3), f(hl - 3), f(-hw + 2.5), f(hl - 3), f(-hw + 2.5), f(hl * 0.6),
        f(-hw + 2.5), f(0), f(-hw + 2.5), f(-hl * 0.3), f(-hw * 0.6), f(-hl * 0.7), f(-hl + 4))
    parts = [group([path(d, fill="#000000")], opacity="0.3", filter=svg.blur(2), transform="translate(3,4)"),
             group([path(d, fill="none", stroke="#ffffff", stroke_width="3")], opacity="0.3", filter=svg.blur(1.2)),
             path(d, fill=col, stroke="#1b2a38", stroke_width="1.1"),
             path(inner, fill="#efe6d4" if not sc.pal.night else "#8a8678"),
             rrect(-hw + 3, -2, width - 6, 4, 1, fill=darker(col, 0.2))]
    sc.props.append('<g transform="translate(%s,%s) rotate(%s)">%s</g>' % (f(x), f(y), f(angle), "".join(parts)))


def crates(sc, x, y, cols):
    """A short row of cargo crates, each with a plank cross on the lid."""
    svg = sc.svg
    parts = []
    for i, c in enumerate(cols):
        cx = x + i * 15
        parts += [rrect(cx + 3, y + 4, 13, 13, 1, fill="#000000", fill_opacity="0.3"),
                  rrect(cx, y, 13, 13, 1, fill=c, stroke=darker(c, 0.45), stroke_width="1"),
                  path("M%s,%s l13,13 M%s,%s l-13,13" % (f(cx), f(y), f(cx + 13), f(y)), stroke=darker(c, 0.3),
                       stroke_width="0.8")]
    sc.props.append("".join(parts))


def barrels(sc, pts):
    parts = []
    for x, y in pts:
        parts += [circle(x + 2, y + 3, 6, fill="#000000", fill_opacity="0.3"),
                  circle(x, y, 6, fill="#8a5526", stroke="#4a2a10", stroke_width="1"),
                  circle(x, y, 4, fill="none", stroke="#3a3f45", stroke_width="1"),
                  circle(x - 1.5, y - 1.5, 1.5, fill="#ffffff", fill_opacity="0.4")]
    sc.props.append("".join(parts))


def lamp(sc, x, y):
    svg = sc.svg
    parts = []
    if sc.pal.night:
        parts.append(circle(x, y, 34, fill=svg.radial([(0, "#ffd66b", 0.55), (0.4, "#ffb84a", 0.2),
                                                       (1, "#ffb84a", 0)])))
    parts += [circle(x + 2, y + 3, 3.5, fill="#000000", fill_opacity="0.3"),
              circle(x, y, 3.5, fill="#2a2f35"),
              circle(x, y, 2, fill="#fff1b0" if sc.pal.night else "#e9edf2")]
    sc.props.append("".join(parts))


def lighthouse_top(sc, x, y, r):
    """Lighthouse seen from above: striped tower, gallery rail and lamp room."""
    svg, pal = sc.svg, sc.pal
    parts = []
    if pal.night:
        for a0 in (200, 20):
            a = math.radians(a0)
            b = math.radians(a0 + 22)
            parts.append(path("M%s,%s L%s,%s L%s,%s Z" % (f(x), f(y), f(x + 420 * math.cos(a)), f(y + 420 * math.sin(a)),
                                                          f(x + 420 * math.cos(b)), f(y + 420 * math.sin(b))),
                              fill=svg.radial([(0, "#fff6c8", 0.5), (1, "#fff6c8", 0)], cx=x, cy=y, r=420,
                                              units="userSpaceOnUse")))
        parts.append(circle(x, y, r * 3.2, fill=svg.radial([(0, "#fff3b0", 0.7), (1, "#fff3b0", 0)])))
    # a long shadow tells the eye the tower is tall
    sh = "M%s,%s L%s,%s L%s,%s L%s,%s Z" % (f(x - r * 0.7), f(y + r * 0.7), f(x + r * 2.6), f(y + r * 4.2),
                                            f(x + r * 4.2), f(y + r * 2.6), f(x + r * 0.7), f(y - r * 0.7))
    parts += [group([path(sh, fill="#000000"), circle(x + r * 3.4, y + r * 3.4, r * 0.9, fill="#000000")],
                    opacity="0.3", filter=svg.blur(3)),
              circle(x, y, r * 1.15, fill="#e9e4da", stroke="#6a6f76", stroke_width="1.2"),
              circle(x, y, r * 0.98, fill="none", stroke="#2a2f35", stroke_width=f(r * 0.16)),
              circle(x, y, r * 0.98, fill="none", stroke="#e9edf2", stroke_width="1", stroke_dasharray="2 3"),
              circle(x, y, r * 0.74, fill=svg.radial([(0, "#ff7a6a"), (0.7, "#d9363a"), (1, "#8a1a1e")],
                                                    cx=0.35, cy=0.35, r=0.75)),
              circle(x, y, r * 0.2, fill="#ffe27a", stroke="#8a1a1e", stroke_width="0.8"),
              ellipse(x - r * 0.25, y - r * 0.3, r * 0.28, r * 0.16, fill="#ffffff", fill_opacity="0.6")]
    sc.props.append("".join(parts))


def vignette(sc):
    return ['<rect width="%d" height="%d" fill="%s"/>' % (W, H, sc.svg.radial(
        [(0, "#000000", 0), (0.7, "#000000", 0), (1, "#001020", 0.35 if not sc.pal.night else 0.5)],
        cx=0.5, cy=0.5, r=0.75))]


def compose(sc, h_lanes, v_lanes, light):
    """Stack the layers: water, shallows, lanes, land, props, lane mouths, light, vignette."""
    svg = sc.svg
    svg.add(*water(sc))
    svg.add(*wave_texture(sc))
    svg.add(*sc.shallows)
    svg.add(*lanes(sc, h_lanes, v_lanes))
    svg.add(*sc.land)
    svg.add(*sc.props)
    svg.add(*lane_buoys(sc, h_lanes, v_lanes))
    svg.add(*light)
    svg.add(*vignette(sc))
    return svg


# ---- the five harbours ----

def level1():
    """Noon: a stone-quay town top-left, a palm beach top-right, rocks and an islet below."""
    sc = Scene(101, NOON)
    rng = sc.rng
    # top-left town on a quay, with a short stone mole pointing down
    shore(sc, smooth_path([(-40, -40), (392, -40), (395, 60), (385, 128), (330, 150), (180, 158),
                           (40, 162), (-40, 170)]), sand=NOON.sand)
    quay(sc, -10, -10, 400, 150, edges="br")
    quay(sc, 58, 120, 60, 135, edges="blr")
    grass(sc, smooth_path([(-20, -20), (230, -20), (240, 40), (200, 70), (120, 78), (-20, 70)]))
    for i, (x, y, w, h) in enumerate(((150, 60, 40, 30), (200, 64, 34, 28), (244, 58, 42, 32), (300, 62, 36, 30),
                                      (345, 20, 32, 40), (290, 14, 40, 30), (250, 12, 30, 34))):
        house(sc, x, y, w, h, NOON.roofs[i % len(NOON.roofs)])
    for x, y, r in ((30, 20, 20), (70, 40, 16), (112, 22, 18), (180, 16, 15), (20, 60, 14)):
        tree(sc, x, y, r)
    crates(sc, 140, 104, ["#c98a4a", "#b5743a", "#d29a5a"])
    crates(sc, 300, 104, ["#b5743a", "#c98a4a"])
    barrels(sc, [(230, 112), (244, 116), (360, 110)])
    for x in (130, 270, 380):
        lamp(sc, x, 96)
    for x, col in ((160, "#e53935"), (205, "#ffffff"), (250, "#ffc31f"), (300, "#3f8fd0")):
        moored(sc, x, 168, 38, 16, col, 90)
    moored(sc, 140, 210, 40, 16, "#2e9e5b", 180)
    # top-right beach with palms and umbrellas
    beach = smooth_path([(650, -40), (655, 40), (690, 110), (760, 170), (860, 215), (960, 238), (1064, 250),
                         (1064, -40)])
    shore(sc, beach)
    grass(sc, smooth_path([(760, -30), (770, 40), (830, 95), (930, 130), (1054, 140), (1054, -30)]))
    for x, y in ((820, 40), (880, 80), (950, 60), (1000, 100), (900, 20)):
        palm(sc, x, y, 26)
    for x, y, c1, c2 in ((740, 120, "#ff5a5a", "#ffffff"), (800, 160, "#3fa9f5", "#ffffff"),
                         (880, 185, "#ffc31f", "#ff7a1a"), (960, 200, "#8e44ad", "#ffffff")):
        umbrella(sc, x, y, 15, c1, c2)
    # bottom-left rocks, bottom-right islet
    for x, y, r in ((120, 560, 24), (158, 588, 15), (92, 598, 11), (300, 530, 13)):
        sc.props.append(rock(sc, x, y, r))
    shore(sc, smooth_path([(760, 560), (800, 515), (870, 508), (925, 540), (915, 600), (850, 625), (785, 610)]),
          halo=60)
    grass(sc, smooth_path([(800, 555), (835, 530), (880, 535), (895, 570), (860, 595), (815, 588)]))
    palm(sc, 845, 560, 24)
    palm(sc, 880, 575, 18)
    sc.props.append(buoy(sc, 680, 600, "#ffc31f", 6))
    sc.props.append(buoy(sc, 250, 620, "#ffffff", 5))
    light = [glow(sc, 120, 90, 500, 320, "#ffffff", 0.12)] + sparkles(sc, 700, 560, 240, 34)
    return compose(sc, [429, 344], [557, 467], light)


def level2():
    """Morning: boardwalk beach top-left, lighthouse headland top-right, a sandbar and a quay below."""
    sc = Scene(202, MORNING)
    pal = MORNING
    shore(sc, smooth_path([(-40, -40), (580, -40), (575, 70), (520, 110), (400, 120), (250, 130), (100, 125),
                           (-40, 140)]))
    grass(sc, smooth_path([(-20, -20), (560, -20), (550, 30), (420, 50), (200, 55), (-20, 50)]))
    pier(sc, 205, 100, 34, 150)
    pier(sc, 150, 230, 130, 26)
    for i, x in enumerate(range(30, 520, 64)):
        house(sc, x, 8, 38, 26, pal.roofs[i % len(pal.roofs)])
    for x, y in ((60, 80), (330, 85), (450, 78)):
        umbrella(sc, x, y, 13, "#ff7a7a" if x != 330 else "#6fb8e8", "#ffffff")
    moored(sc, 180, 160, 40, 16, "#ef6f5a", 0)
    moored(sc, 268, 170, 44, 17, "#ffffff", 0)
    moored(sc, 268, 276, 40, 16, "#f7b955", 90)
    # rocky headland with the lighthouse
    head = smooth_path([(800, -40), (810, 40), (850, 120), (900, 180), (980, 230), (1064, 250), (1064, -40)])
    shore(sc, head, sand="#b8b2a6", wet="#8f897e")
    grass(sc, smooth_path([(860, -30), (870, 50), (920, 120), (1000, 160), (1054, 170), (1054, -30)]))
    for x, y, r in ((820, 150, 16), (860, 200, 14), (800, 100, 12), (950, 236, 12)):
        sc.props.append(rock(sc, x, y, r))
    lighthouse_top(sc, 960, 90, 22)
    house(sc, 990, 140, 30, 24, "#e8e1d6")
    # sandbar island and a working quay
    shore(sc, smooth_path([(150, 560), (220, 520), (330, 512), (430, 540), (410, 590), (300, 610), (190, 600)]),
          halo=60)
    grass(sc, smooth_path([(230, 555), (300, 535), (370, 545), (360, 575), (280, 585)]))
    tree(sc, 290, 555, 16)
    tree(sc, 330, 560, 12)
    quay(sc, 880, 500, 170, 180, edges="tl")
    for i, (x, y, c) in enumerate(((930, 540, "#e53935"), (980, 540, "#1f77d6"), (930, 600, "#ffc31f"),
                                   (980, 610, "#2e9e5b"))):
        sc.props.append(group([rrect(x + 4, y + 5, 40, 18, 2, fill="#000000")], opacity="0.3",
                              filter=sc.svg.blur(2)) + rrect(x, y, 40, 18, 2, fill=c, stroke=darker(c, 0.4)))
    moored(sc, 850, 560, 46, 18, "#2e9e5b", 0)
    sc.props.append(rock(sc, 120, 430 + 200, 12))
    light = [glow(sc, 0, 0, 620, 420, "#ffd9a8", 0.22)] + sparkles(sc, 300, 300, 260, 40)
    return compose(sc, [429, 344], [727, 642], light)


def level3():
    """Afternoon: green cliffs along the top, a breakwater from the left, an island on the right."""
    sc = Scene(303, AFTERNOON)
    pal = AFTERNOON
    rocky = dict(sand="#b4b0a8", wet="#7f7b74")
    shore(sc, smooth_path([(-40, -40), (400, -40), (395, 40), (360, 100), (280, 130), (150, 135), (40, 125),
                           (-40, 120)]), **rocky)
    grass(sc, smooth_path([(-20, -20), (380, -20), (370, 40), (320, 85), (200, 100), (60, 95), (-20, 90)]))
    shore(sc, smooth_path([(624, -40), (630, 50), (680, 110), (790, 135), (920, 130), (1064, 120),
                           (1064, -40)]), **rocky)
    grass(sc, smooth_path([(650, -20), (660, 40), (720, 90), (850, 105), (1044, 95), (1044, -20)]))
    for x, y, w, h, c in ((60, 20, 40, 30, 0), (120, 30, 34, 26, 1), (180, 18, 44, 30, 2), (260, 30, 32, 28, 3),
                          (720, 20, 40, 30, 4), (790, 40, 36, 28, 0), (860, 22, 40, 32, 1), (940, 40, 36, 28, 2)):
        house(sc, x, y, w, h, pal.roofs[c])
    for x, y, r in ((40, 70, 16), (100, 80, 14), (230, 75, 15), (320, 50, 14), (700, 60, 14), (760, 90, 16),
                    (900, 80, 15), (990, 70, 17), (1000, 20, 14)):
        tree(sc, x, y, r)
    # middle left: breakwater with a beacon; middle right: a wooded island
    shore(sc, smooth_path([(-40, 380), (150, 372), (290, 390), (335, 420), (300, 460), (160, 480), (-40, 490)]),
          **rocky)
    grass(sc, smooth_path([(-20, 395), (140, 392), (240, 410), (230, 450), (120, 462), (-20, 470)]))
    quay(sc, 230, 410, 100, 38, edges="trb")
    lighthouse_top(sc, 305, 429, 14)
    for x, y, r in ((40, 430, 15), (90, 420, 13), (150, 440, 14)):
        tree(sc, x, y, r)
    shore(sc, smooth_path([(1064, 370), (900, 378), (740, 400), (700, 440), (760, 480), (900, 490),
                           (1064, 488)]))
    grass(sc, smooth_path([(1054, 395), (900, 400), (790, 420), (780, 450), (880, 468), (1054, 470)]))
    for x, y, r in ((840, 430, 17), (900, 440, 15), (960, 420, 18), (1010, 450, 16)):
        tree(sc, x, y, r)
    pier(sc, 640, 434, 66, 16)
    moored(sc, 668, 414, 36, 14, "#ff7a1a", 90)
    for x, y, r in ((380, 420, 10), (200, 740, 8), (850, 735, 9)):
        sc.props.append(rock(sc, x, y, r))
    light = [glow(sc, 900, 100, 520, 320, "#fff4d6", 0.14)] + sparkles(sc, 780, 300, 220, 36)
    return compose(sc, [544, 464, 114, 199], [557, 467], light)


def level4():
    """Sunset: three shores along the top, a beacon islet between the middle lanes at the bottom."""
    sc = Scene(404, SUNSET)
    pal = SUNSET
    shore(sc, smooth_path([(-40, -40), (232, -40), (230, 60), (200, 140), (140, 200), (60, 240), (-40, 255)]))
    grass(sc, smooth_path([(-20, -20), (200, -20), (190, 60), (140, 120), (60, 160), (-20, 175)]))
    for x, y in ((40, 40), (110, 30), (60, 110)):
        palm(sc, x, y, 24)
    umbrella(sc, 160, 150, 14, "#ff7a3a", "#ffe2b0")
    # the middle pier between the two vertical lane pairs
    quay(sc, 450, -10, 124, 120, edges="blr")
    pier(sc, 494, 105, 36, 150)
    for i, (x, y, w, h) in enumerate(((462, 14, 44, 34), (516, 12, 44, 36), (470, 60, 38, 32), (520, 64, 40, 30))):
        house(sc, x, y, w, h, pal.roofs[i])
    for y in (130, 170, 210, 250):
        lamp(sc, 490, y)
        lamp(sc, 534, y)
    moored(sc, 470, 200, 36, 14, "#ffd23f", 0)
    moored(sc, 555, 180, 40, 15, "#ffffff", 0)
    shore(sc, smooth_path([(1064, -40), (795, -40), (792, 60), (820, 140), (880, 200), (980, 240), (1064, 255)]))
    grass(sc, smooth_path([(1044, -20), (820, -20), (825, 50), (870, 120), (950, 160), (1044, 175)]))
    for x, y, w, h, c in ((850, 20, 40, 32, 0), (910, 30, 36, 30, 1), (970, 16, 40, 34, 2), (900, 90, 38, 28, 3)):
        house(sc, x, y, w, h, pal.roofs[c])
    for x, y, r in ((980, 100, 15), (1000, 140, 13), (840, 90, 13)):
        tree(sc, x, y, r)
    # beacon islet between the middle lanes
    shore(sc, smooth_path([(455, 560), (480, 520), (540, 516), (572, 555), (560, 610), (512, 630), (462, 610)]),
          sand="#c9a37a", wet="#9a7a5a", halo=50)
    grass(sc, smooth_path([(478, 560), (500, 538), (540, 538), (556, 565), (540, 598), (500, 604), (480, 590)]))
    lighthouse_top(sc, 512, 566, 16)
    for x, y, r in ((110, 560, 18), (150, 590, 12), (880, 540, 16), (920, 570, 11), (960, 520, 9)):
        sc.props.append(rock(sc, x, y, r))
    # low sun to the top: a warm glow and a long sparkle path on the water
    warm = sc.svg.linear([(0, "#ffb347", 0.36), (0.35, "#ff8a5a", 0.1), (0.7, "#ff8a5a", 0), (1, "#5a3a8a", 0.1)])
    light = ['<rect width="%d" height="%d" fill="%s"/>' % (W, H, warm),
             glow(sc, 512, -40, 700, 360, "#ffb05a", 0.3)]
    light += sparkles(sc, 512, 300, 200, 50)
    return compose(sc, [429, 344], [382, 302, 722, 642], light)


def level5():
    """Night: two lamplit quays hanging from the top, rocky sides, islands with a lighthouse below."""
    sc = Scene(505, NIGHT)
    pal = NIGHT
    rocky = dict(sand="#5d6370", wet="#434955")
    # narrow rocky strips at the far left and right
    shore(sc, smooth_path([(-40, -40), (70, -40), (72, 80), (55, 160), (30, 220), (-40, 240)]), **rocky)
    shore(sc, smooth_path([(1064, -40), (958, -40), (956, 70), (972, 150), (1000, 220), (1064, 240)]), **rocky)
    grass(sc, smooth_path([(-20, -20), (50, -20), (48, 80), (25, 150), (-20, 170)]))
    grass(sc, smooth_path([(1044, -20), (978, -20), (980, 70), (995, 140), (1044, 160)]))
    # two quays with lamps and houses
    for x0 in (272, 612):
        quay(sc, x0, -10, 140, 130, edges="blr")
        pier(sc, x0 + 52, 115, 36, 120)
        for i, (dx, dy, w, h) in enumerate(((10, 10, 44, 34), (66, 8, 40, 36), (18, 62, 40, 30), (74, 62, 44, 32))):
            house(sc, x0 + dx, dy, w, h, pal.roofs[(i + x0 // 100) % len(pal.roofs)])
        for y in (140, 180, 220):
            lamp(sc, x0 + 48, y)
            lamp(sc, x0 + 92, y)
        for y in (112,):
            lamp(sc, x0 + 8, y)
            lamp(sc, x0 + 132, y)
        moored(sc, x0 + 28, 190, 36, 14, "#c0573f", 0)
        moored(sc, x0 + 114, 175, 40, 15, "#e8e8e8", 0)
    # islands between the lanes below
    shore(sc, smooth_path([(620, 560), (660, 520), (730, 515), (760, 560), (735, 610), (670, 625), (630, 605)]),
          **rocky, halo=55)
    grass(sc, smooth_path([(650, 560), (690, 540), (730, 548), (730, 580), (690, 596), (655, 585)]))
    lighthouse_top(sc, 695, 568, 15)
    shore(sc, smooth_path([(285, 545), (330, 520), (390, 530), (405, 575), (360, 605), (300, 595)]), **rocky,
          halo=50)
    tree(sc, 345, 560, 15)
    tree(sc, 375, 572, 11)
    for x, y, r in ((30, 560, 14), (60, 600, 9), (990, 580, 13), (1000, 620, 8)):
        sc.props.append(rock(sc, x, y, r))
    # moon up in the right corner with its path on the water; a few stars reflected
    light = [glow(sc, 900, 40, 420, 300, "#bcd8ff", 0.16), glow(sc, 860, 320, 60, 260, "#dfeaff", 0.1)]
    light += sparkles(sc, 860, 330, 120, 40)
    return compose(sc, [404, 319], [135.6, 215.6, 557, 467, 818, 898], light)


LEVELS = [level1, level2, level3, level4, level5]


def pictures():
    return [("levelbg-%d-ipad" % (i + 1), make()) for i, make in enumerate(LEVELS)]

# draw_boats.py: the sixteen Skerrow boats, seen from above with the bow at the top of the picture.
# Each boat fills most of its box (the game's crash box is 0.8 of the picture) and carries its own
# soft shadow; light comes from the top-left like in the harbour pictures.

from svg_kit import Svg, circle, darker, ellipse, f, group, lighter, path, rrect

OUTLINE = "#1b2a38"


def hull_path(cx, top, bottom, hw, bow, stern=0.9, sr=6.0, sharp=0.45):
    """Symmetric hull: pointed (sharp small) or rounded (sharp near 1) bow, rounded stern corners."""
    sw = hw * stern
    return ("M{cx},{t} C{a},{b} {c},{d} {c},{e} L{g},{h} Q{g},{bt} {i},{bt} L{j},{bt} Q{k},{bt} {k},{h} "
            "L{l},{e} C{l},{d} {m},{b} {cx},{t} Z").format(
        cx=f(cx), t=f(top), a=f(cx + hw * sharp), b=f(top + bow * 0.08), c=f(cx + hw), d=f(top + bow * 0.45),
        e=f(top + bow), g=f(cx + sw), h=f(bottom - sr), bt=f(bottom), i=f(cx + sw - sr), j=f(cx - sw + sr),
        k=f(cx - sw), l=f(cx - hw), m=f(cx - hw * sharp))


def shade_across(svg, col):
    """Left-lit to right-shaded fill so a flat hull reads as rounded."""
    return svg.linear([(0, lighter(col, 0.28)), (0.4, col), (1, darker(col, 0.3))], 0, 0, 1, 0)


def shadow(svg, d, dx=2.5, dy=3.5, op=0.35, blur=1.8):
    return group([path(d, fill="#000000")], opacity=f(op), filter=svg.blur(blur),
                 transform="translate(%s,%s)" % (f(dx), f(dy)))


def water_ring(svg, d):
    """Faint foam where the hull meets the water."""
    return group([path(d, fill="none", stroke="#ffffff", stroke_width="3")], opacity="0.35",
                 filter=svg.blur(1.2))


def hull(svg, d, col, outline=OUTLINE):
    return shadow(svg, d) + water_ring(svg, d) + path(d, fill=shade_across(svg, col), stroke=outline,
                                                      stroke_width="1.4", stroke_linejoin="round")


def gloss(svg, cx, y, rx, ry, op=0.35):
    return ellipse(cx, y, rx, ry, fill="#ffffff", fill_opacity=f(op))


def windows(x0, y0, x1, y1, n, col="#1d4f7a", vertical=False):
    out = []
    for i in range(n):
        t = (i + 0.5) / n
        x = x0 + (x1 - x0) * t
        y = y0 + (y1 - y0) * t
        out.append(rrect(x - 2, y - 1.5, 4, 3, 1, fill=col) if not vertical else
                   rrect(x - 1.5, y - 2, 3, 4, 1, fill=col))
    return out


# ---- the boats ----

def speedboat():
    svg = Svg(50, 86)
    cx = 24
    d = hull_path(cx, 2, 76, 19, 40, stern=0.92, sr=5, sharp=0.3)
    svg.add(hull(svg, d, "#e53935"))
    inner = hull_path(cx, 8, 73, 15.5, 36, stern=0.92, sr=4, sharp=0.3)
    svg.add(path(inner, fill=svg.linear([(0, "#ffffff"), (1, "#e7edf2")], 0, 0, 1, 0)))
    svg.add(path("M%s,8 L%s,36" % (f(cx), f(cx)), stroke="#e53935", stroke_width="3"))
    # windscreen and cockpit
    svg.add(path("M%s,40 Q%s,33 %s,40 L%s,44 Q%s,38 %s,44 Z" % (f(cx - 14), f(cx), f(cx + 14), f(cx + 13),
                                                               f(cx), f(cx - 13)),
                 fill="#2b5c8a", stroke=OUTLINE, stroke_width="0.8"))
    svg.add(path("M%s,41 Q%s,36 %s,40" % (f(cx - 10), f(cx - 3), f(cx + 4)), stroke="#bfe6ff",
                 stroke_width="1.2", fill="none"))
    svg.add(rrect(cx - 12, 47, 24, 20, 4, fill="#c9a47a"))
    svg.add(rrect(cx - 10, 49, 8, 7, 2, fill="#8a5a3a"))
    svg.add(rrect(cx + 2, 49, 8, 7, 2, fill="#8a5a3a"))
    svg.add(rrect(cx - 11, 60, 22, 6, 2.5, fill="#8a5a3a"))
    # outboard motor at the stern
    svg.add(shadow(svg, "M%s,73 h10 v8 a3,3 0 0 1 -3,3 h-4 a3,3 0 0 1 -3,-3 Z" % f(cx - 5), op=0.3))
    svg.add(path("M%s,73 h10 v8 a3,3 0 0 1 -3,3 h-4 a3,3 0 0 1 -3,-3 Z" % f(cx - 5), fill="#2d3238",
                 stroke=OUTLINE, stroke_width="1"))
    svg.add(rrect(cx - 3, 75, 6, 3, 1, fill="#e53935"))
    svg.add(gloss(svg, cx - 7, 20, 3, 9))
    return svg


def sailboat():
    svg = Svg(58, 94)
    cx = 24
    d = hull_path(cx, 3, 88, 17, 38, stern=0.85, sr=6, sharp=0.4)
    svg.add(hull(svg, d, "#1f3f8a"))
    inner = hull_path(cx, 8, 85, 14, 34, stern=0.85, sr=5, sharp=0.4)
    svg.add(path(inner, fill="#d2a26a"))
    for x in range(-12, 13, 3):
        svg.add(path("M%s,10 V84" % f(cx + x), stroke="#a97843", stroke_width="0.6", opacity="0.7"))
    svg.add(path(inner, fill="none", stroke="#f2efe6", stroke_width="1.6"))
    svg.add(rrect(cx - 8, 38, 16, 24, 5, fill="#f4f6f8", stroke="#9aa7b3", stroke_width="0.8"))
    svg.add(rrect(cx - 5, 41, 10, 4, 1.5, fill="#3a6e9c"))
    # jib from the bow to the mast, mainsail from the mast along the boom, bellied to starboard
    jib = "M%s,6 Q%s,20 %s,35 Z" % (f(cx), f(cx + 9), f(cx + 1))
    main = "M%s,35 Q%s,55 %s,83 L%s,81 Z" % (f(cx + 1), f(cx + 36), f(cx + 22), f(cx + 18))
    sail_shadow = group([path(jib, fill="#000"), path(main, fill="#000")], opacity="0.25",
                        filter=svg.blur(2.5), transform="translate(5,6)")
    svg.add(sail_shadow)
    svg.add(path(jib, fill="#f7f7f2", stroke="#7d8a96", stroke_width="0.8"))
    svg.add(path(main, fill=svg.linear([(0, "#ffffff"), (1, "#d9dee4")], 0, 0, 1, 0), stroke="#7d8a96",
                 stroke_width="0.8"))
    svg.add(path("M%s,50 Q%s,58 %s,66" % (f(cx + 6), f(cx + 19), f(cx + 19)), stroke="#e53935",
                 stroke_width="3.2", fill="none"))
    svg.add(path("M%s,35 L%s,81" % (f(cx + 1), f(cx + 18)), stroke="#6b4a2a", stroke_width="2",
                 stroke_linecap="round"))
    svg.add(circle(cx + 1, 35, 2.6, fill="#c8ccd2", stroke=OUTLINE, stroke_width="0.8"))
    return svg


def tug():
    svg = Svg(62, 80)
    cx = 30
    d = hull_path(cx, 3, 74, 25, 30, stern=0.96, sr=12, sharp=0.85)
    svg.add(hull(svg, d, "#ffc31f"))
    # rubber fenders all round
    svg.add(path(d, fill="none", stroke="#2a2a2a", stroke_width="4.5", stroke_dasharray="6 3"))
    inner = hull_path(cx, 9, 69, 20, 25, stern=0.96, sr=9, sharp=0.85)
    svg.add(path(inner, fill="#7a8794"))
    svg.add(rrect(cx - 14, 22, 28, 28, 5, fill="#ffffff", stroke="#8895a0", stroke_width="1"))
    svg.add(rrect(cx - 14, 22, 28, 28, 5, fill=svg.linear([(0, "#ffffff", 0), (1, "#000000", 0.15)], 0, 0, 1, 0)))
    for w in windows(cx - 10, 25, cx + 10, 25, 4):
        svg.add(w)
    svg.add(rrect(cx - 10, 30, 20, 14, 3, fill="#e53935"))
    svg.add(circle(cx, 38, 4.5, fill="#2a2a2a"))
    svg.add(circle(cx, 38, 2.5, fill="#555"))
    # towing hook and bollards on the after deck
    svg.add(circle(cx - 9, 60, 2.6, fill="#3a3a3a"))
    svg.add(circle(cx + 9, 60, 2.6, fill="#3a3a3a"))
    svg.add(path("M%s,60 Q%s,66 %s,60" % (f(cx - 9), f(cx), f(cx + 9)), stroke="#e8d8a8", stroke_width="1.6",
                 fill="none"))
    svg.add(gloss(svg, cx - 12, 16, 5, 8, 0.3))
    return svg


def trawler():
    svg = Svg(60, 94)
    cx = 29
    d = hull_path(cx, 3, 88, 22, 34, stern=0.88, sr=8, sharp=0.5)
    svg.add(hull(svg, d, "#2e9e5b"))
    inner = hull_path(cx, 8, 84, 18, 30, stern=0.88, sr=6, sharp=0.5)
    svg.add(path(inner, fill="#c7b99a"))
    svg.add(path(inner, fill="none", stroke="#e8e0cc", stroke_width="1.4"))
    # wheelhouse forward, net and floats aft
    svg.add(rrect(cx - 12, 20, 24, 22, 4, fill="#ffffff", stroke="#8895a0", stroke_width="1"))
    svg.add(rrect(cx - 10, 21, 20, 5, 2, fill="#2d6da3"))
    svg.add(rrect(cx - 9, 29, 18, 10, 2, fill="#e9eef2"))
    svg.add(path("M%s,42 L%s,78" % (f(cx), f(cx)), stroke="#5a4a38", stroke_width="2.2"))
    net = group([path("M%s,%d H%s" % (f(cx - 14), y, f(cx + 14)), stroke="#3f5f4c", stroke_width="0.8")
                 for y in range(52, 82, 4)] +
                [path("M%s,50 V82" % f(cx + x), stroke="#3f5f4c", stroke_width="0.8") for x in range(-14, 15, 4)],
                opacity="0.75")
    svg.add(rrect(cx - 15, 50, 30, 32, 6, fill="#6b8f6a"))
    svg.add(net)
    for i, (x, y) in enumerate(((cx - 11, 54), (cx + 10, 58), (cx - 6, 72), (cx + 7, 77), (cx + 1, 64))):
        svg.add(circle(x, y, 2.6, fill="#ff8a1f", stroke="#8a3a00", stroke_width="0.6"))
    svg.add(gloss(svg, cx - 10, 16, 4, 9, 0.3))
    return svg


def ferry():
    svg = Svg(70, 100)
    cx = 34
    top, bottom = 3, 94
    # double-ended ferry: round at both ends
    d = "M%s,%s C%s,%s %s,%s %s,%s V%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s V%s C%s,%s %s,%s %s,%s Z" % (
        f(cx), f(top), f(cx + 22), f(top), f(cx + 30), f(top + 12), f(cx + 30), f(top + 26), f(bottom - 26),
        f(cx + 30), f(bottom - 12), f(cx + 22), f(bottom), f(cx), f(bottom), f(cx - 22), f(bottom), f(cx - 30),
        f(bottom - 12), f(cx - 30), f(bottom - 26), f(top + 26), f(cx - 30), f(top + 12), f(cx - 22), f(top),
        f(cx), f(top))
    svg.add(hull(svg, d, "#f2f5f8"))
    svg.add(path(d, fill="none", stroke="#2168c9", stroke_width="3.5"))
    svg.add(rrect(cx - 23, 16, 46, 68, 14, fill="#dfe7ee", stroke="#9eb0c0", stroke_width="1"))
    svg.add(rrect(cx - 23, 16, 46, 68, 14, fill=svg.linear([(0, "#ffffff", 0.3), (1, "#000000", 0.12)], 0, 0, 1, 0)))
    # rows of passenger seats
    for row in range(6):
        y = 26 + row * 8
        for col in range(4):
            x = cx - 16 + col * 9 + (2 if col >= 2 else 0)
            svg.add(rrect(x, y, 6, 4.5, 1.5, fill="#2168c9" if row % 2 == 0 else "#3d86e0"))
    # bridge across the middle and a funnel
    svg.add(rrect(cx - 26, 20, 52, 6, 3, fill="#ffffff", stroke="#9eb0c0", stroke_width="0.8"))
    for w in windows(cx - 22, 23, cx + 22, 23, 7, col="#1d3f66"):
        svg.add(w)
    svg.add(rrect(cx - 6, 76, 12, 6, 3, fill="#ffd23f", stroke="#8a6a00", stroke_width="0.6"))
    svg.add(gloss(svg, cx - 15, 12, 7, 4, 0.4))
    return svg


def kayak():
    svg = Svg(52, 82)
    cx = 25
    d = hull_path(cx, 2, 78, 9, 36, stern=0.3, sr=3, sharp=0.35)
    # pointed at both ends: close the stern with a taper
    d = ("M{cx},2 C{a},10 {b},26 {b},40 C{b},56 {a},70 {cx},78 C{c},70 {d},56 {d},40 C{d},26 {c},10 {cx},2 Z"
         .format(cx=f(cx), a=f(cx + 6), b=f(cx + 10), c=f(cx - 6), d=f(cx - 10)))
    svg.add(hull(svg, d, "#9ad531"))
    svg.add(path("M%s,6 V74" % f(cx), stroke="#ffffff", stroke_width="1.2", opacity="0.5"))
    svg.add(ellipse(cx, 43, 6.5, 10, fill="#2a2f35"))
    # paddle across the boat, one blade dipping
    pad = "M6,30 L44,50"
    svg.add(group([path(pad, stroke="#000", stroke_width="2")], opacity="0.3", filter=svg.blur(1.2),
                  transform="translate(3,4)"))
    svg.add(path(pad, stroke="#e8e8e8", stroke_width="2", stroke_linecap="round"))
    for x, y, rot in ((5, 29.5, 28), (45, 50.5, 28)):
        svg.add(ellipse(x, y, 5, 2.6, fill="#ff5a36", stroke=OUTLINE, stroke_width="0.7",
                        transform="rotate(%d %s %s)" % (rot, f(x), f(y))))
    svg.add(ellipse(cx, 42, 8, 5, fill="#e53935", stroke=OUTLINE, stroke_width="0.8"))
    svg.add(circle(cx, 41, 4.2, fill="#f3c6a0", stroke=OUTLINE, stroke_width="0.6"))
    svg.add(path("M%s,39.5 a4.2,4.2 0 0 1 8.4,0 Z" % f(cx - 4.2), fill="#ffd23f"))
    return svg


def yacht():
    svg = Svg(60, 100)
    cx = 29
    d = hull_path(cx, 2, 94, 23, 44, stern=0.86, sr=7, sharp=0.32)
    svg.add(hull(svg, d, "#fbfcfd"))
    svg.add(path(d, fill="none", stroke="#1d2e5a", stroke_width="2.2"))
    inner = hull_path(cx, 9, 90, 19, 39, stern=0.86, sr=5, sharp=0.32)
    svg.add(path(inner, fill="#eef2f5"))
    # upper decks stepped back from the bow, tinted glass
    svg.add(path(hull_path(cx, 24, 72, 15, 18, stern=0.95, sr=5, sharp=0.5), fill="#ffffff", stroke="#b6c3cf",
                 stroke_width="1"))
    svg.add(path("M%s,33 Q%s,27 %s,33 L%s,40 H%s Z" % (f(cx - 11), f(cx), f(cx + 11), f(cx + 13), f(cx - 13)),
                 fill="#14a3b8"))
    svg.add(path(hull_path(cx, 42, 64, 10, 8, stern=0.95, sr=4, sharp=0.6), fill="#f4f7fa", stroke="#b6c3cf",
                 stroke_width="0.8"))
    svg.add(rrect(cx - 7, 47, 14, 5, 2, fill="#0e7f91"))
    svg.add(circle(cx, 58, 2.2, fill="#c8ccd2", stroke="#555", stroke_width="0.5"))
    # teak aft deck with a small pool
    svg.add(rrect(cx - 16, 74, 32, 14, 4, fill="#c8925a"))
    for x in range(-14, 16, 3):
        svg.add(path("M%s,74 V88" % f(cx + x), stroke="#a3703f", stroke_width="0.5"))
    svg.add(rrect(cx - 6, 77, 12, 8, 3, fill="#56d6e6", stroke="#ffffff", stroke_width="1"))
    svg.add(gloss(svg, cx - 9, 18, 3.5, 9, 0.5))
    return svg


def tanker():
    svg = Svg(62, 100)
    cx = 30
    d = hull_path(cx, 3, 95, 25, 30, stern=0.98, sr=9, sharp=0.7)
    svg.add(hull(svg, d, "#8c2b2b"))
    inner = hull_path(cx, 7, 92, 22, 26, stern=0.98, sr=7, sharp=0.7)
    svg.add(path(inner, fill=svg.linear([(0, "#6f9a7c"), (1, "#4c735a")], 0, 0, 1, 0)))
    # pipes along the deck and round tank hatches
    for x in (-9, 0, 9):
        svg.add(path("M%s,14 V72" % f(cx + x), stroke="#d9d9d0", stroke_width="1.5"))
    for y in (20, 34, 48, 62):
        svg.add(path("M%s,%d H%s" % (f(cx - 14), y, f(cx + 14)), stroke="#cfd4c6", stroke_width="1"))
        svg.add(circle(cx - 9, y + 6, 3, fill="#8aa893", stroke="#3a5544", stroke_width="0.7"))
        svg.add(circle(cx + 9, y + 6, 3, fill="#8aa893", stroke="#3a5544", stroke_width="0.7"))
    # bridge and funnel at the stern
    svg.add(rrect(cx - 18, 74, 36, 14, 3, fill="#f6f6f2", stroke="#8d958c", stroke_width="1"))
    for w in windows(cx - 15, 77, cx + 15, 77, 6, col="#1d3f66"):
        svg.add(w)
    svg.add(rrect(cx - 5, 81, 10, 6, 2, fill="#222", stroke="#ffb300", stroke_width="1.4"))
    svg.add(gloss(svg, cx - 13, 16, 4, 8, 0.25))
    return svg


def rowboat():
    svg = Svg(58, 76)
    cx = 29
    d = hull_path(cx, 3, 70, 15, 30, stern=0.78, sr=6, sharp=0.6)
    # oars out to both sides
    for sgn in (-1, 1):
        oar = "M%s,38 L%s,50" % (f(cx + sgn * 10), f(cx + sgn * 26))
        svg.add(group([path(oar, stroke="#000", stroke_width="2")], opacity="0.3", filter=svg.blur(1),
                      transform="translate(2,3)"))
        svg.add(path(oar, stroke="#c79a62", stroke_width="2", stroke_linecap="round"))
        svg.add(ellipse(cx + sgn * 25, 50, 2.6, 5.5, fill="#b07d44", stroke=OUTLINE, stroke_width="0.6",
                        transform="rotate(%d %s 50)" % (-sgn * 55, f(cx + sgn * 25))))
    svg.add(hull(svg, d, "#a0662d"))
    inner = hull_path(cx, 8, 66, 12, 26, stern=0.78, sr=4, sharp=0.6)
    svg.add(path(inner, fill="#dcb47d"))
    for x in (-6, 0, 6):
        svg.add(path("M%s,12 V64" % f(cx + x), stroke="#b98c55", stroke_width="0.8"))
    for y in (28, 44, 58):
        svg.add(rrect(cx - 12, y, 24, 4, 1, fill="#8a5526"))
    svg.add(circle(cx - 10, 38, 1.6, fill="#555"))
    svg.add(circle(cx + 10, 38, 1.6, fill="#555"))
    svg.add(gloss(svg, cx - 8, 18, 2.5, 7, 0.25))
    return svg


def catamaran():
    svg = Svg(68, 90)
    lx, rx = 15, 51
    for x in (lx, rx):
        d = hull_path(x, 3, 85, 9, 34, stern=0.9, sr=4, sharp=0.4)
        svg.add(hull(svg, d, "#5ec6e8"))
        svg.add(path(hull_path(x, 9, 82, 6, 28, stern=0.9, sr=3, sharp=0.4), fill="#ffffff"))
    # trampoline net and cross beams
    svg.add(rrect(lx + 6, 34, rx - lx - 12, 34, 2, fill="#2a3a48", fill_opacity="0.75"))
    for x in range(lx + 8, rx - 6, 4):
        svg.add(path("M%s,34 V68" % f(x), stroke="#8fa3b3", stroke_width="0.6"))
    for y in (34, 66):
        svg.add(rrect(lx, y - 2, rx - lx, 5, 2, fill="#d8dde2", stroke="#7d8a96", stroke_width="0.7"))
    svg.add(rrect(lx + 8, 60, rx - lx - 16, 14, 3, fill="#f4f6f8", stroke="#9aa7b3", stroke_width="0.8"))
    # sail in sunset colours
    cx = (lx + rx) / 2
    main = "M%s,36 Q%s,54 %s,76 L%s,74 Z" % (f(cx), f(cx - 24), f(cx - 12), f(cx - 9))
    svg.add(group([path(main, fill="#000")], opacity="0.25", filter=svg.blur(2.5), transform="translate(5,6)"))
    svg.add(path(main, fill=svg.linear([(0, "#ffd23f"), (0.5, "#ff8a1f"), (1, "#e53935")], 1, 0, 0, 0),
                 stroke="#8a3a00", stroke_width="0.8"))
    svg.add(path("M%s,36 L%s,75" % (f(cx), f(cx - 10)), stroke="#555", stroke_width="1.8"))
    svg.add(circle(cx, 36, 2.5, fill="#c8ccd2", stroke=OUTLINE, stroke_width="0.8"))
    return svg


def lifeboat():
    svg = Svg(58, 90)
    cx = 28
    d = hull_path(cx, 2, 85, 22, 36, stern=0.92, sr=8, sharp=0.45)
    svg.add(hull(svg, d, "#ff7a1a"))
    svg.add(path(d, fill="none", stroke="#1d2e5a", stroke_width="2.6", stroke_dasharray="14 4"))
    inner = hull_path(cx, 8, 81, 17, 31, stern=0.92, sr=6, sharp=0.45)
    svg.add(path(inner, fill="#e9edf0"))
    svg.add(rrect(cx - 13, 26, 26, 34, 6, fill="#ffffff", stroke="#8895a0", stroke_width="1"))
    svg.add(path("M%s,29 Q%s,24 %s,29 V34 H%s Z" % (f(cx - 11), f(cx), f(cx + 11), f(cx - 11)), fill="#1d3f66"))
    # light bar on the roof
    svg.add(rrect(cx - 9, 40, 18, 5, 2.5, fill="#2a2f35"))
    svg.add(rrect(cx - 8, 41, 7, 3, 1.5, fill="#3da5ff"))
    svg.add(rrect(cx + 1, 41, 7, 3, 1.5, fill="#ff3b3b"))
    svg.add(path("M%s,50 H%s M%s,47 V53" % (f(cx - 3), f(cx + 3), f(cx), ), stroke="#e53935", stroke_width="2"))
    svg.add(rrect(cx - 15, 66, 30, 10, 3, fill="#ff7a1a", fill_opacity="0.25"))
    for x in (cx - 10, cx + 10):
        svg.add(circle(x, 71, 3.2, fill="none", stroke="#ff7a1a", stroke_width="2"))
    svg.add(gloss(svg, cx - 11, 16, 4, 9, 0.35))
    return svg


def inflatable():
    svg = Svg(56, 78)
    cx = 27
    d = hull_path(cx, 3, 70, 22, 30, stern=0.95, sr=10, sharp=0.8)
    svg.add(hull(svg, d, "#4a4f57"))
    inner = hull_path(cx, 11, 66, 14, 24, stern=0.95, sr=6, sharp=0.8)
    svg.add(path(inner, fill="#ffd23f", stroke="#2a2f35", stroke_width="1"))
    svg.add(path(d, fill="none", stroke="#ffffff", stroke_width="1", stroke_opacity="0.2",
                 transform="translate(-1,-1)"))
    # grab line round the tube
    svg.add(path(hull_path(cx, 6, 68, 19, 28, stern=0.95, sr=9, sharp=0.8), fill="none", stroke="#e8e8e8",
                 stroke_width="0.9", stroke_dasharray="3 3"))
    svg.add(rrect(cx - 9, 38, 18, 6, 2, fill="#2a2f35"))
    svg.add(rrect(cx - 5, 22, 10, 10, 3, fill="#d9d9d9", stroke="#555", stroke_width="0.8"))
    svg.add(path("M%s,70 h12 v5 a3,3 0 0 1 -3,3 h-6 a3,3 0 0 1 -3,-3 Z" % f(cx - 6), fill="#2d3238",
                 stroke=OUTLINE, stroke_width="0.8"))
    svg.add(gloss(svg, cx - 13, 22, 3, 9, 0.3))
    return svg


def junk():
    svg = Svg(64, 94)
    cx = 31
    d = hull_path(cx, 4, 88, 19, 32, stern=0.9, sr=5, sharp=0.7)
    svg.add(hull(svg, d, "#7a4a24"))
    inner = hull_path(cx, 9, 84, 15, 28, stern=0.9, sr=4, sharp=0.7)
    svg.add(path(inner, fill="#b07b45"))
    for x in range(-12, 13, 4):
        svg.add(path("M%s,12 V82" % f(cx + x), stroke="#8c5c30", stroke_width="0.6"))
    svg.add(rrect(cx - 11, 70, 22, 12, 3, fill="#5a3418"))
    svg.add(path("M%s,72 h16" % f(cx - 8), stroke="#d23a2a", stroke_width="2"))
    # battened sail swung wide, ribs fanning from the mast
    sail = "M%s,30 L%s,20 Q%s,42 %s,66 L%s,64 Z" % (f(cx), f(cx + 10), f(cx + 30), f(cx + 25), f(cx + 2))
    svg.add(group([path(sail, fill="#000")], opacity="0.25", filter=svg.blur(2.5), transform="translate(-6,6)"))
    svg.add(path(sail, fill=svg.linear([(0, "#e2483a"), (1, "#a51f1f")], 0, 0, 1, 0), stroke="#4a1408",
                 stroke_width="1"))
    for t in (0.2, 0.4, 0.6, 0.8):
        y0 = 30 + 34 * t
        x1 = cx + 10 + 19 * t - 6 * t * t
        y1 = 20 + 46 * t
        svg.add(path("M%s,%s L%s,%s" % (f(cx + 1 + t), f(y0), f(x1 + 3), f(y1)), stroke="#4a1408",
                     stroke_width="1.2"))
    svg.add(circle(cx + 1, 30, 2.6, fill="#5a3418", stroke=OUTLINE, stroke_width="0.8"))
    return svg


def jetski():
    svg = Svg(50, 72)
    cx = 24
    d = hull_path(cx, 3, 66, 16, 30, stern=0.85, sr=6, sharp=0.55)
    svg.add(hull(svg, d, "#8e44ad"))
    svg.add(path(hull_path(cx, 8, 63, 12, 25, stern=0.85, sr=4, sharp=0.55), fill="none", stroke="#ffffff",
                 stroke_width="2", stroke_opacity="0.85"))
    svg.add(path("M%s,10 L%s,30 L%s,10 Z" % (f(cx - 7), f(cx), f(cx + 7)), fill="#c287e0"))
    # handlebars and a rider in a yellow helmet
    svg.add(path("M%s,30 H%s" % (f(cx - 12), f(cx + 12)), stroke="#2a2f35", stroke_width="2.4",
                 stroke_linecap="round"))
    svg.add(rrect(cx - 6, 32, 12, 26, 5, fill="#2a2f35"))
    svg.add(ellipse(cx, 42, 9, 6, fill="#1f6fd6", stroke=OUTLINE, stroke_width="0.8"))
    svg.add(path("M%s,40 L%s,32 M%s,40 L%s,32" % (f(cx - 7), f(cx - 11), f(cx + 7), f(cx + 11)),
                 stroke="#1f6fd6", stroke_width="3", stroke_linecap="round"))
    svg.add(circle(cx, 40, 5, fill="#ffd23f", stroke=OUTLINE, stroke_width="0.8"))
    svg.add(gloss(svg, cx - 2, 38.5, 2.2, 1.4, 0.8))
    svg.add(gloss(svg, cx - 8, 18, 2.5, 6, 0.35))
    return svg


def swan():
    svg = Svg(60, 76)
    cx = 29
    d = ("M{cx},18 C{a},18 {b},28 {b},44 C{b},62 {a},72 {cx},72 C{c},72 {d},62 {d},44 C{d},28 {c},18 {cx},18 Z"
         .format(cx=f(cx), a=f(cx + 20), b=f(cx + 25), c=f(cx - 20), d=f(cx - 25)))
    svg.add(hull(svg, d, "#ffffff"))
    # folded wings along the sides and a pink seat in the middle
    for sgn in (-1, 1):
        wing = "M%s,32 Q%s,48 %s,68 Q%s,50 %s,34 Z" % (f(cx + sgn * 12), f(cx + sgn * 25), f(cx + sgn * 12),
                                                      f(cx + sgn * 18), f(cx + sgn * 12))
        svg.add(path(wing, fill="#e7edf2", stroke="#b9c4ce", stroke_width="0.8"))
    svg.add(rrect(cx - 11, 34, 22, 24, 7, fill="#ff7eb6", stroke="#b83f78", stroke_width="1"))
    svg.add(rrect(cx - 8, 47, 16, 7, 3, fill="#ff5aa0"))
    # neck rising from the chest to the head at the front
    neck = "M%s,32 C%s,26 %s,20 %s,13" % (f(cx), f(cx + 4), f(cx - 3), f(cx))
    svg.add(group([path(neck, stroke="#000", stroke_width="8")], opacity="0.25", filter=svg.blur(1.8),
                  transform="translate(6,7)"))
    svg.add(path(neck, stroke="#9aa7b3", stroke_width="9.4", stroke_linecap="round", fill="none"))
    svg.add(path(neck, stroke="#ffffff", stroke_width="7.8", stroke_linecap="round", fill="none"))
    svg.add(path("M%s,6 L%s,0.8 L%s,6 Z" % (f(cx - 3.5), f(cx), f(cx + 3.5)), fill="#ff8a1f", stroke="#8a3a00",
                 stroke_width="0.6"))
    svg.add(ellipse(cx, 11, 6.8, 7.2, fill="#ffffff", stroke="#9aa7b3", stroke_width="0.9"))
    svg.add(path("M%s,5.4 L%s,5.4 L%s,8.2 Z" % (f(cx - 3), f(cx + 3), f(cx)), fill="#1b2a38"))
    svg.add(circle(cx - 3.4, 10, 1.3, fill="#1b2a38"))
    svg.add(circle(cx + 3.4, 10, 1.3, fill="#1b2a38"))
    svg.add(gloss(svg, cx - 2, 13.5, 2.5, 1.6, 0.8))
    return svg


def container_ship():
    svg = Svg(64, 100)
    cx = 31
    d = hull_path(cx, 3, 95, 26, 30, stern=0.97, sr=8, sharp=0.55)
    svg.add(hull(svg, d, "#223a5e"))
    inner = hull_path(cx, 7, 92, 23, 26, stern=0.97, sr=6, sharp=0.55)
    svg.add(path(inner, fill="#b23a3a"))
    colours = ["#e53935", "#1f77d6", "#ffc31f", "#2e9e5b", "#ff7a1a", "#7ec8e3", "#8e44ad", "#f2f2f2"]
    for row in range(5):
        y = 22 + row * 10.5
        for col in range(4):
            x = cx - 19 + col * 9.6
            c = colours[(row * 3 + col * 5) % len(colours)]
            svg.add(rrect(x, y, 8.6, 9.5, 1, fill=c, stroke=darker(c, 0.4), stroke_width="0.6"))
            svg.add(path("M%s,%s h8.6" % (f(x), f(y + 3.2)), stroke=darker(c, 0.25), stroke_width="0.5"))
    # bridge at the stern
    svg.add(rrect(cx - 20, 76, 40, 13, 3, fill="#f6f6f2", stroke="#8d958c", stroke_width="1"))
    for w in windows(cx - 17, 79, cx + 17, 79, 7, col="#1d3f66"):
        svg.add(w)
    svg.add(rrect(cx - 5, 83, 10, 5, 2, fill="#e53935"))
    svg.add(gloss(svg, cx - 14, 14, 4, 6, 0.25))
    return svg


BOATS = [speedboat, sailboat, tug, trawler, ferry, kayak, yacht, tanker, rowboat, catamaran, lifeboat,
         inflatable, junk, jetski, swan, container_ship]


def pictures():
    return [("boat%d" % (i + 1), make()) for i, make in enumerate(BOATS)]

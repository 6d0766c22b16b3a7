# draw_ui.py: Skerrow's interface pictures: HUD panels, round icons, word buttons, the game-over
# board, title plaques, level buttons and the smoke particle.
# Each function returns an Svg; pictures() lists them under the PNG names the game loads.

from svg_kit import (Svg, circle, darker, ellipse, f, fancy_label, fit_size, glossy_circle, glossy_pill,
                     group, label, lighter, panel, path, rrect, text_width)

NAVY = "#0f2f4f"
GOLD = "#ffd24a"
CAPTION = "#ffe27a"

# Button colours (top, bottom of the body gradient).
GREEN = ("#7be05a", "#259c2f")
BLUE = ("#5cc8ff", "#1565c8")
ORANGE = ("#ffc451", "#ea6a12")
TEAL = ("#56d6e6", "#117fa6")


# ---- glyphs: white shapes centred on (cx, cy), s is their nominal height ----

def glyph_house(cx, cy, s):
    roof = "M%s,%s L%s,%s L%s,%s Z" % (f(cx - s * 0.58), f(cy - s * 0.02), f(cx), f(cy - s * 0.52),
                                       f(cx + s * 0.58), f(cy - s * 0.02))
    body = ("M%s,%s H%s V%s H%s V%s H%s V%s H%s Z" %
            (f(cx - s * 0.38), f(cy - s * 0.08), f(cx + s * 0.38), f(cy + s * 0.46), f(cx + s * 0.11),
             f(cy + s * 0.16), f(cx - s * 0.11), f(cy + s * 0.46), f(cx - s * 0.38)))
    chimney = "M%s,%s h%s v%s h%s Z" % (f(cx + s * 0.2), f(cy - s * 0.46), f(s * 0.14), f(s * 0.22),
                                         f(-s * 0.14))
    return roof + " " + body + " " + chimney


def glyph_grid(cx, cy, s):
    cell = s * 0.27
    gap = s * 0.1
    out = []
    for r in range(3):
        for c in range(3):
            x = cx - 1.5 * cell - gap + c * (cell + gap)
            y = cy - 1.5 * cell - gap + r * (cell + gap)
            out.append(rrect(x, y, cell, cell, cell * 0.25))
    return out


def glyph_pause(cx, cy, s):
    w = s * 0.24
    h = s * 0.8
    return [rrect(cx - s * 0.3, cy - h / 2, w, h, w * 0.3), rrect(cx + s * 0.06, cy - h / 2, w, h, w * 0.3)]


def glyph_play(cx, cy, s):
    return "M%s,%s L%s,%s L%s,%s Z" % (f(cx - s * 0.3), f(cy - s * 0.42), f(cx + s * 0.42), f(cy),
                                       f(cx - s * 0.3), f(cy + s * 0.42))


def glyph_speaker(cx, cy, s):
    x0 = cx - s * 0.5
    return ("M%s,%s h%s l%s,%s v%s l%s,%s h%s Z" %
            (f(x0), f(cy - s * 0.16), f(s * 0.2), f(s * 0.26), f(-s * 0.26), f(s * 0.84), f(-s * 0.26),
             f(-s * 0.26), f(-s * 0.2)))


def glyph_waves(cx, cy, s):
    out = []
    for i, rr in enumerate((0.24, 0.44)):
        r = s * rr
        x = cx + s * 0.02
        out.append("M%s,%s A%s,%s 0 0 1 %s,%s" % (f(x + r * 0.5), f(cy - r * 0.87), f(r), f(r),
                                                  f(x + r * 0.5), f(cy + r * 0.87)))
    return out


def glyph_share(cx, cy, s):
    a = (cx + s * 0.28, cy - s * 0.34)
    b = (cx - s * 0.3, cy)
    c = (cx + s * 0.28, cy + s * 0.34)
    lines = "M%s,%s L%s,%s L%s,%s" % (f(a[0]), f(a[1]), f(b[0]), f(b[1]), f(c[0]), f(c[1]))
    return lines, [a, b, c]


def glyph_restart(cx, cy, s):
    r = s * 0.36
    arc = "M%s,%s A%s,%s 0 1 1 %s,%s" % (f(cx - r * 0.7), f(cy - r * 0.72), f(r), f(r), f(cx - r),
                                          f(cy + r * 0.05))
    head = "M%s,%s L%s,%s L%s,%s Z" % (f(cx - r * 1.12), f(cy - r * 1.12), f(cx - r * 0.22), f(cy - r * 0.9),
                                       f(cx - r * 0.96), f(cy - r * 0.25))
    return arc, head


def white_glyph(parts, shadow=1.2):
    """Glyph drawn white over a soft dark copy so it stays readable on any button colour."""
    return (group(parts, fill="#0a2036", opacity="0.35", transform="translate(0,%s)" % f(shadow)) +
            group(parts, fill="#ffffff"))


# ---- HUD ----

def lbl_score():
    svg = Svg(400, 110)
    svg.add(panel(svg, 4, 4, 392, 102, 22))
    svg.add(path("M195,18 V92", stroke="#ffffff", stroke_opacity="0.22", stroke_width="2",
                 stroke_linecap="round"))
    # game draws its numbers at y=40 from the bottom: captions sit above them at ~85
    svg.add(label(80, 110 - 85, "SCORE", 20, fill=CAPTION, spacing=2))
    svg.add(label(310, 110 - 85, "BEST", 20, fill=CAPTION, spacing=2))
    for x in (80, 310):
        svg.add(rrect(x - 64, 110 - 60, 128, 40, 12, fill="#000000", fill_opacity="0.22"))
    return svg


def lbl_background():
    svg = Svg(220, 64)
    svg.add(panel(svg, 3, 3, 214, 58, 22))
    return svg


def icon(kind):
    svg = Svg(44, 44)
    cx, cy = 22, 21
    top, bottom = BLUE
    if kind == "home":
        top, bottom = ORANGE
    svg.add(glossy_circle(svg, cx, cy, 19.5, top, bottom))
    s = 19
    if kind == "home":
        svg.add(white_glyph([path(glyph_house(cx, cy + 0.5, s), fill_rule="evenodd")]))
    elif kind == "menu":
        svg.add(white_glyph(glyph_grid(cx, cy, s)))
    elif kind == "pause":
        svg.add(white_glyph(glyph_pause(cx, cy, s)))
    elif kind == "play":
        svg.add(white_glyph([path(glyph_play(cx + 1.5, cy, s))]))
    elif kind in ("soundon", "soundoff"):
        sx = cx - 2
        parts = [path(glyph_speaker(sx, cy, s * 0.9))]
        if kind == "soundon":
            parts += [path(d, fill="none", stroke="#ffffff", stroke_width="2.4", stroke_linecap="round")
                      for d in glyph_waves(sx + 1, cy, s)]
            svg.add(group(parts, fill="#0a2036", stroke="#0a2036", opacity="0.35",
                          transform="translate(0,1.2)"))
            svg.add(group(parts, fill="#ffffff"))
        else:
            svg.add(white_glyph(parts))
            # a red cross where the sound waves would be
            x0, x1 = sx + 2.5, sx + 11.5
            cross = "M%s,%s L%s,%s M%s,%s L%s,%s" % (f(x0), f(cy - 4.5), f(x1), f(cy + 4.5), f(x0), f(cy + 4.5),
                                                     f(x1), f(cy - 4.5))
            svg.add(path(cross, stroke="#0a2036", stroke_width="5.6", stroke_linecap="round", stroke_opacity="0.45",
                         transform="translate(0,1)"))
            svg.add(path(cross, stroke="#ffffff", stroke_width="5", stroke_linecap="round"))
            svg.add(path(cross, stroke="#ff3b3f", stroke_width="2.8", stroke_linecap="round"))
    return svg


# ---- word buttons ----

def word_button(w, h, word, colours, glyph=None, size=None):
    svg = Svg(w, h)
    bx, by, bw, bh = 4, 3, w - 8, h - 9
    svg.add(glossy_pill(svg, bx, by, bw, bh, colours[0], colours[1]))
    cy = by + bh / 2
    gw = bh * 0.5 if glyph else 0
    gap = bh * 0.18 if glyph else 0
    size = size or fit_size(word, bw - 36 - gw - gap, bh * 0.52, spacing=1)
    tw = text_width(word, size, 1)
    x0 = w / 2 - (tw + gw + gap) / 2
    outline = darker(colours[1], 0.45)
    if glyph:
        gx = x0 + gw / 2
        gs = bh * 0.5
        if glyph == "house":
            parts = [path(glyph_house(gx, cy + 1, gs), fill_rule="evenodd")]
        elif glyph == "grid":
            parts = glyph_grid(gx, cy, gs)
        elif glyph == "play":
            parts = [path(glyph_play(gx + 2, cy, gs * 1.1))]
        else:
            arc, head = glyph_restart(gx, cy, gs * 1.05)
            parts = [path(arc, fill="none", stroke="#ffffff", stroke_width=f(gs * 0.2), stroke_linecap="round"),
                     path(head)]
        svg.add(group(parts, fill=outline, stroke=outline, stroke_width="3", stroke_linejoin="round",
                      transform="translate(0,1.5)", opacity="0.8"))
        svg.add(group(parts, fill="#ffffff"))
    svg.add(fancy_label(svg, x0 + gw + gap + tw / 2, cy, word, size, "#ffffff", outline=outline,
                        outline_w=size * 0.16, spacing=1))
    return svg


# ---- game over ----

def score_board():
    svg = Svg(460, 300)
    svg.add(group([rrect(8, 10, 444, 286, 30, fill="#000000")], opacity="0.45", filter=svg.blur(4)))
    svg.add(rrect(6, 4, 448, 288, 30, fill=darker(NAVY, 0.3)))
    svg.add(rrect(10, 8, 440, 280, 26, fill=svg.linear([(0, "#1f5f8f"), (0.5, "#174a76"), (1, "#0f3358")])))
    svg.add(rrect(10, 8, 440, 280, 26, fill="none", stroke=GOLD, stroke_width="3", stroke_opacity="0.9"))
    svg.add(rrect(17, 15, 426, 266, 20, fill="none", stroke="#ffffff", stroke_width="1.5",
                  stroke_opacity="0.18", stroke_dasharray="7 6"))
    svg.add(rrect(16, 12, 428, 100, 22, fill=svg.linear([(0, "#ffffff", 0.16), (1, "#ffffff", 0)])))
    # numbers are drawn by the game at 251 and 167 from the bottom; captions sit just above each
    for num_y, cap_y, word in ((300 - 251, 300 - 284, "SCORE"), (300 - 167, 300 - 199, "BEST")):
        svg.add(rrect(125, num_y - 21, 210, 42, 14, fill="#000000", fill_opacity="0.3"))
        svg.add(rrect(125, num_y - 21, 210, 42, 14, fill="none", stroke="#ffffff", stroke_opacity="0.15",
                      stroke_width="1.5"))
        svg.add(fancy_label(svg, 230, cap_y, word, 17, CAPTION, outline="#0b2540", outline_w=3, spacing=3))
    # lower part stays plain for the restart button; a faint divider marks the top of it
    svg.add(path("M70,200 H390", stroke="#ffffff", stroke_opacity="0.15", stroke_width="2",
                 stroke_linecap="round"))
    return svg


def game_over_title():
    svg = Svg(520, 110)
    size = fit_size("GAME OVER", 470, 86, spacing=2)
    fill = svg.linear([(0, "#fff3a0"), (0.45, "#ffc43a"), (0.55, "#ff9a1f"), (1, "#e84a1a")])
    svg.add(group([label(260, 57, "GAME OVER", size, fill="#ffffff", stroke="#ffffff", stroke_w=18,
                         spacing=2)], filter=svg.blur(3), opacity="0.35"))
    svg.add(fancy_label(svg, 260, 55, "GAME OVER", size, fill, outline="#4a1408", outline_w=size * 0.14,
                        shadow_dy=5, spacing=2))
    svg.add(label(260, 55, "GAME OVER", size, fill="none", stroke="#ffffff", stroke_w=1.2, spacing=2,
                  extra=' stroke-opacity="0.5"'))
    return svg


def black_screen():
    svg = Svg(1024, 768)
    svg.add('<rect width="1024" height="768" fill="#000000" fill-opacity="0.55"/>')
    return svg


def share_bg():
    svg = Svg(150, 190)
    svg.add(panel(svg, 4, 4, 142, 182, 24, opacity=0.5))
    return svg


def share_button():
    svg = Svg(110, 110)
    top, bottom = TEAL
    svg.add(glossy_pill(svg, 5, 4, 100, 98, top, bottom, r=26))
    lines, nodes = glyph_share(55, 40, 40)
    outline = darker(bottom, 0.45)
    for col, dy, op in ((outline, 1.5, "0.6"), ("#ffffff", 0, "1")):
        parts = [path(lines, fill="none", stroke=col, stroke_width="5", stroke_linecap="round",
                      stroke_linejoin="round")]
        parts += [circle(x, y, 8, fill=col) for x, y in nodes]
        svg.add(group(parts, transform="translate(0,%s)" % f(dy), opacity=op))
    svg.add(fancy_label(svg, 55, 80, "SHARE", 21, "#ffffff", outline=outline, outline_w=3.5, spacing=1))
    return svg


def smoke():
    svg = Svg(32, 32)
    g = svg.radial([(0, "#ffffff", 1), (0.35, "#ffffff", 0.75), (0.7, "#ffffff", 0.22), (1, "#ffffff", 0)])
    svg.add(circle(16, 16, 16, fill=g))
    return svg


# ---- plaques and level buttons ----

def plaque(svg, x, y, w, h, r):
    """Navy board with a gold rim and a rope line: the title and level-select headings."""
    parts = [group([rrect(x + 2, y + 8, w - 4, h - 4, r, fill="#000000")], opacity="0.45",
                   filter=svg.blur(5)),
             rrect(x, y, w, h, r, fill="#6b3b0c"),
             rrect(x + 3, y + 3, w - 6, h - 6, r - 3, fill=svg.linear([(0, "#ffe58a"), (0.5, "#f2b230"),
                                                                        (1, "#b7701a")])),
             rrect(x + 9, y + 9, w - 18, h - 18, r - 8,
                   fill=svg.linear([(0, "#2d7fb8"), (0.5, "#1a5c94"), (1, "#0f3a66")])),
             rrect(x + 16, y + 15, w - 32, h - 30, r - 12, fill="none", stroke="#f7e7c2", stroke_width="2.5",
                   stroke_opacity="0.45", stroke_dasharray="9 5", stroke_linecap="round"),
             rrect(x + 12, y + 11, w - 24, (h - 22) * 0.45, r - 10,
                   fill=svg.linear([(0, "#ffffff", 0.28), (1, "#ffffff", 0.02)]))]
    # rivets at the corners
    for px, py in ((x + 20, y + h / 2), (x + w - 20, y + h / 2)):
        parts.append(circle(px, py, 5, fill="#f6c545", stroke="#6b3b0c", stroke_width="1.5"))
        parts.append(circle(px - 1.2, py - 1.2, 1.6, fill="#fff6cf"))
    return "".join(parts)


def levels_box():
    svg = Svg(460, 110)
    svg.add(plaque(svg, 6, 4, 448, 98, 30))
    return svg


def levels_title():
    svg = Svg(420, 80)
    size = fit_size("SELECT LEVEL", 390, 52, spacing=2)
    fill = svg.linear([(0, "#ffffff"), (0.5, "#fff4c2"), (0.52, "#ffd86b"), (1, "#ffb733")])
    svg.add(fancy_label(svg, 210, 39, "SELECT LEVEL", size, fill, outline="#3a1f05", outline_w=size * 0.15,
                        spacing=2))
    return svg


def level_button(n):
    """Card framing a thumbnail of level n; thumb-level-N.png is made next to this SVG at build time."""
    svg = Svg(282, 200)
    x, y, w, h, r = 12, 12, 258, 176, 20
    svg.add(group([rrect(x, y + 4, w, h, r, fill="#000000")], opacity="0.45", filter=svg.blur(3.5)))
    svg.add(rrect(x, y, w, h, r, fill="#0f2f4f"))
    svg.add(rrect(x + 2, y + 2, w - 4, h - 4, r - 2, fill=svg.linear([(0, "#ffffff"), (1, "#d6e6f2")])))
    ix, iy, iw, ih, ir = x + 7, y + 7, w - 14, h - 14, r - 6
    clip = svg.clip(rrect(ix, iy, iw, ih, ir))
    svg.add(group(['<image x="%d" y="%d" width="%d" height="%d" preserveAspectRatio="none" '
                   'xlink:href="thumb-level-%d.png" href="thumb-level-%d.png"/>' % (ix, iy, iw, ih, n, n),
                   rrect(ix, iy + ih - 46, iw, 46, 0,
                         fill=svg.linear([(0, "#04182b", 0), (0.35, "#04182b", 0.55), (1, "#04182b", 0.8)])),
                   rrect(ix, iy, iw, 40, 0, fill=svg.linear([(0, "#ffffff", 0.22), (1, "#ffffff", 0)]))],
                  clip_path=clip))
    svg.add(rrect(ix, iy, iw, ih, ir, fill="none", stroke="#0f2f4f", stroke_opacity="0.5", stroke_width="1.5"))
    svg.add(fancy_label(svg, 141, iy + ih - 18, "LEVEL %d" % n, 24, "#ffffff", outline="#082038",
                        outline_w=4, spacing=2))
    # number badge in the top-left corner
    bx, by = x + 34, y + 34
    svg.add(glossy_circle(svg, bx, by, 27, "#ffd84d", "#f08a12", rim="#6b3b0c"))
    svg.add(fancy_label(svg, bx, by + 1, str(n), 36, "#ffffff", outline="#6b3b0c", outline_w=5))
    return svg


def pictures():
    out = [
        ("lblscore-ipad", lbl_score()),
        ("lblbackground-ipad", lbl_background()),
        ("blackScreen-ipad", black_screen()),
        ("score-board-ipad", score_board()),
        ("game-over-ipad", game_over_title()),
        ("restart-ipad", word_button(220, 64, "RESTART", GREEN, glyph="restart")),
        ("menu-ipad", word_button(220, 64, "LEVELS", BLUE, glyph="grid")),
        ("Home-ipad", word_button(220, 64, "HOME", ORANGE, glyph="house")),
        ("Play-ipad", word_button(260, 80, "PLAY", GREEN, glyph="play")),
        ("more-ipad", word_button(260, 80, "MORE GAMES", BLUE)),
        ("share-bg", share_bg()),
        ("share", share_button()),
        ("smoke1", smoke()),
        ("levels-box-ipad", levels_box()),
        ("levels-ipad", levels_title()),
    ]
    for kind in ("home", "menu", "pause", "play", "soundon", "soundoff"):
        out.append(("%sicon-ipad" % kind, icon(kind)))
    for n in range(1, 6):
        out.append(("Level%d" % n, level_button(n)))
    return out

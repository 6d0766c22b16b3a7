# make_svgs.py: writes every Skerrow picture's SVG source into one folder (default assets/src/svg).
# tools/make-assets runs it, then renders each NAME.svg to iPad/NAME.png with rsvg-convert.

import os
import sys

import draw_boats
import draw_levels
import draw_title
import draw_ui


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "svg")
    os.makedirs(out_dir, exist_ok=True)
    names = []
    for module in (draw_levels, draw_boats, draw_ui, draw_title):
        for name, svg in module.pictures():
            with open(os.path.join(out_dir, name + ".svg"), "w", encoding="utf-8", newline="\n") as fh:
                fh.write(svg.text())
            names.append(name)
    # a stale SVG from a renamed picture would otherwise be rendered forever
    for leftover in sorted(os.listdir(out_dir)):
        if leftover.endswith(".svg") and leftover[:-4] not in names:
            os.remove(os.path.join(out_dir, leftover))
    print("\n".join(names))


if __name__ == "__main__":
    main()

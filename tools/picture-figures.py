#!/usr/bin/python3
# The Python half of tools/picture-figures (Debian's python3 with python3-pygame and python3-numpy).
#
#   picture-figures.py pygame-scene ASSETS FRAMES      the peer: pygame draws a scene like a level's
#       (the level picture, eight boats sailing, two of them turned, two translucent panels) from the
#       game's own pictures into a 1024x768 window at 60 frames a second, flipping every frame; prints
#       {"cpu": seconds of processor per frame, "fps": frames a second} over FRAMES frames after a warm-up
#   picture-figures.py native-title SVG_DIR SCALE OUT   the title drawn straight from its SVG sources at
#       SCALE (rsvg-convert per picture, composed at the title's layout): the sharpest the title can be
#   picture-figures.py sharpness PNG [X Y W H]          mean absolute Laplacian of a picture's grey
#       (four times a pixel less its four neighbours), over the rectangle when given
#   picture-figures.py upscale PNG W H OUT              bilinear upscale, as a stretched frame is shown
import json
import os

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import subprocess
import sys
import tempfile
import time


def pygame_scene(assets, frames):
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    # The window's own framebuffer in the X server's shared memory, as the game's software path has
    # it (SDL's default on X11 is a texture of an OpenGL, here a software one).
    os.environ.setdefault("SDL_FRAMEBUFFER_ACCELERATION", "0")
    import pygame

    pygame.display.init()
    screen = pygame.display.set_mode((1024, 768), pygame.FULLSCREEN)
    pic = lambda name: pygame.image.load(os.path.join(assets, "iPad", name))
    background = pic("levelbg-5-ipad.png").convert()
    boats = [pic("boat%d.png" % n).convert_alpha() for n in (1, 3, 5, 7, 9, 11, 13, 15)]
    panels = [pic("lblscore-ipad.png").convert_alpha(), pic("lblbackground-ipad.png").convert_alpha()]
    clock = pygame.time.Clock()
    started = None
    warm = 120
    for frame in range(warm + frames):
        if frame == warm:
            started = (time.process_time(), time.monotonic())
        pygame.event.pump()
        screen.blit(background, (0, 0))
        for i, boat in enumerate(boats):
            t = (frame * (1.5 + 0.2 * i)) % 1200 - 100
            if i < 2:  # the two turned ones, sailing across
                turned = pygame.transform.rotate(boat, -90 if i == 0 else 90)
                screen.blit(turned, (t if i == 0 else 1024 - t, 200 + 300 * i))
            else:
                screen.blit(boat, (120 * i, 768 - t))
        screen.blit(panels[0], (20, 650))
        screen.blit(panels[1], (700, 690))
        pygame.display.flip()
        clock.tick(60)
    cpu, wall = time.process_time() - started[0], time.monotonic() - started[1]
    print(json.dumps({"cpu": cpu / frames, "fps": frames / wall}))


# The title's layout (scenes/skerrow.cpp): picture, centre x and y in view pixels (y down).
TITLE = [
    ("bg-ipad", 512, 384),
    ("skerrow-box-ipad", 512, 768 - 0.66 * 768),
    ("skerrow-ipad", 512, 768 - 0.66 * 768),
    ("Play-ipad", 512, 768 - 0.4 * 768),
    ("more-ipad", 512, 768 - 0.27 * 768),
]


def native_title(svg_dir, scale, out):
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    import pygame

    scale = float(scale)
    canvas = pygame.Surface((round(1024 * scale), round(768 * scale)), pygame.SRCALPHA)
    canvas.fill((0, 0, 0, 255))
    with tempfile.TemporaryDirectory() as work:
        for name, x, y in TITLE:
            png = os.path.join(work, name + ".png")
            subprocess.run(["rsvg-convert", "-z", str(scale), os.path.join(svg_dir, name + ".svg"), "-o", png], check=True)
            pic = pygame.image.load(png)
            canvas.blit(pic, (round(x * scale - pic.get_width() / 2), round(y * scale - pic.get_height() / 2)))
    pygame.image.save(canvas, out)


def grey(path, box=None):
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    import numpy
    import pygame

    pixels = pygame.surfarray.array3d(pygame.image.load(path)).astype(numpy.float64)  # x, y, rgb
    if box:
        x, y, w, h = box
        pixels = pixels[x : x + w, y : y + h]
    return pixels @ numpy.array([0.299, 0.587, 0.114])


def sharpness(path, box=None):
    g = grey(path, box)
    lap = 4 * g[1:-1, 1:-1] - g[:-2, 1:-1] - g[2:, 1:-1] - g[1:-1, :-2] - g[1:-1, 2:]
    return float(abs(lap).mean())


def upscale(path, w, h, out):
    subprocess.run(["convert", path, "-filter", "Triangle", "-resize", "%sx%s!" % (w, h), out], check=True)


def main():
    what = sys.argv[1]
    if what == "pygame-scene":
        pygame_scene(sys.argv[2], int(sys.argv[3]))
    elif what == "native-title":
        native_title(sys.argv[2], sys.argv[3], sys.argv[4])
    elif what == "sharpness":
        box = tuple(int(v) for v in sys.argv[3:7]) if len(sys.argv) >= 7 else None
        print("%.4f" % sharpness(sys.argv[2], box))
    elif what == "upscale":
        upscale(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        sys.exit("picture-figures.py: unknown command " + what)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""clang-tidy over the given sources, skipping the ones it has already found clean.

A file's verdict depends only on what the compiler sees (the file and every header it includes,
as written, comments and all: a NOLINT counts), the flags it is compiled with, the checks
(.clang-tidy) and clang-tidy's version; a file found clean is remembered under a hash of all four in
~/.cache/skerrow-tidy/ (XDG_CACHE_HOME), with the checkout's own folder written as one placeholder so
a clone elsewhere finds the same verdicts. The headers are the ones the compiler's dependency list
(-M) names, so which file an include finds counts too; each is read once a run however many sources
include it. (Hashing the preprocessed text with its comments instead cost ten times as much: 2.5 s a
server file, most of it Boost's comments inside its macros.)
A file with findings is never remembered: it is checked again every time.

Usage: tools/tidy-cached.py BUILD JOBS [--extra-arg-before=ARG...] FILE...
  (prints the findings; status 1 when there are any). An --extra-arg-before goes to clang-tidy as it
  is: the flags a compiler driver adds by itself, which the compile commands do not show (emcc's
  target and sysroot for web/).
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import threading

TIDY = "clang-tidy-14" if subprocess.run(["sh", "-c", "command -v clang-tidy-14"],
                                         capture_output=True).returncode == 0 else "clang-tidy"


def main():
    build, jobs = sys.argv[1], int(sys.argv[2])
    extra = [a for a in sys.argv[3:] if a.startswith("--extra-arg-before=")]
    files = [a for a in sys.argv[3:] if not a.startswith("--extra-arg-before=")]
    top = os.getcwd()
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}
    cache_root = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    cache = os.path.join(cache_root, "skerrow-tidy")
    os.makedirs(cache, exist_ok=True)
    with open(".clang-tidy", "rb") as f:
        config = f.read()
    version = subprocess.run([TIDY, "--version"], capture_output=True).stdout

    contents = {}  # path -> hash of its bytes, each file read once a run
    lock = threading.Lock()

    def content_hash(path):
        with lock:
            known = contents.get(path)
        if known is None:
            with open(path, "rb") as f:
                known = hashlib.sha256(f.read()).digest()
            with lock:
                contents[path] = known
        return known

    def key_of(path):
        entry = commands.get(os.path.realpath(path))
        if entry is None:
            return None
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        # The same command with the list of files it reads to stdout instead of an object file.
        pre, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or a.startswith("-o"):
                continue
            pre.append(a)
        done = subprocess.run(pre + ["-M", "-MT", "x"], cwd=entry["directory"], capture_output=True)
        if done.returncode != 0:
            return None
        # "x: a.cpp b.h \\\n c.h": names separated by blanks, a blank in a name escaped.
        listing = done.stdout.decode().split(":", 1)[1].replace("\\\n", " ")
        deps = [d.replace("\\ ", " ") for d in re.split(r"(?<!\\) +", listing.strip()) if d]
        h = hashlib.sha256()
        for part in (version, config, " ".join(extra + pre).encode()):
            h.update(part.replace(top.encode(), b"<top>"))
            h.update(b"\0")
        for dep in deps:
            name = os.path.join(entry["directory"], dep)
            h.update(name.replace(top, "<top>").encode() + b"\0" + content_hash(os.path.realpath(name)))
        return h.hexdigest()

    def check(path):
        key = key_of(path)
        if key and os.path.exists(os.path.join(cache, key)):
            return path, 0, ""
        done = subprocess.run([TIDY, "-p=" + build, "-quiet"] + extra + [path], capture_output=True, text=True)
        if done.returncode == 0 and key:
            with open(os.path.join(cache, key), "w"):
                pass
        return path, done.returncode, done.stdout + done.stderr

    status = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for _, rc, out in pool.map(check, files):
            if rc != 0:
                status = 1
                sys.stdout.write(out)
    return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fingerprints a browser build: writes build.json (every file of the site with its size and SHA-256,
and a version made of them) and the service worker, its cache named after that version; and a
gzipped copy beside each big file, for servers that send those to browsers that take them."""
import argparse
import gzip
import hashlib
import json
import os
import sys

# Written by this script, so not part of what it fingerprints.
OWN = {"build.json", "sw.js"}
# Packed beside themselves when bigger than this.
PACK_FROM = 16 * 1024
# Fetched at every start whatever the build; the worker keeps them for offline starts.
SHELL = ["./", "index.html", "boot.js", "page.js", "manifest.webmanifest", "icon-256.png", "build.json"]


def fingerprint(site):
    files = {}
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if name in OWN or name.startswith(".") or name.endswith(".gz") or not os.path.isfile(path):
            continue
        digest = hashlib.sha256()
        with open(path, "rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
        files[name] = {"size": os.path.getsize(path), "sha256": digest.hexdigest()}
    whole = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()
    return {"version": whole[:16], "files": files}


def pack(site, names):
    wanted = {name + ".gz" for name in names
              if os.path.getsize(os.path.join(site, name)) >= PACK_FROM and not name.endswith(".png")}
    for name in os.listdir(site):
        # A copy whose file is gone or now too small would otherwise be served in its place.
        if name.endswith(".gz") and name not in wanted:
            os.remove(os.path.join(site, name))
    for name in sorted(wanted):
        packed = os.path.join(site, name)
        path = packed[:-3]
        if os.path.exists(packed) and os.path.getmtime(packed) >= os.path.getmtime(path):
            continue
        with open(path, "rb") as source, open(packed + ".part", "wb") as target:
            with gzip.GzipFile(filename="", mode="wb", fileobj=target, mtime=0, compresslevel=6) as out:
                for block in iter(lambda: source.read(1 << 20), b""):
                    out.write(block)
        os.replace(packed + ".part", packed)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".part", "w", encoding="utf-8") as new:
        new.write(text)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True)
    parser.add_argument("--worker", required=True, help="the service worker's source, with @VERSION@ and @SHELL@")
    options = parser.parse_args()
    build = fingerprint(options.site)
    missing = [name for name in SHELL[1:] if name not in build["files"] and name not in OWN]
    if missing:
        print(f"error: the site lacks {', '.join(missing)}", file=sys.stderr)
        return 1
    with open(options.worker, encoding="utf-8") as source:
        worker = source.read()
    for mark in ("@VERSION@", "@SHELL@"):
        if mark not in worker:
            print(f"error: {options.worker} has no {mark}", file=sys.stderr)
            return 1
    worker = worker.replace("@VERSION@", build["version"]).replace("@SHELL@", json.dumps(SHELL))
    pack(options.site, build["files"])
    write_if_changed(os.path.join(options.site, "build.json"), json.dumps(build, indent=1) + "\n")
    write_if_changed(os.path.join(options.site, "sw.js"), worker)
    print(f"web: build {build['version']}, {len(build['files'])} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())

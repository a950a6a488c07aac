#!/usr/bin/env python3
"""Fingerprints a browser build: writes build.json (every file of the site with its size and SHA-256,
and a version made of them) and the service worker, its cache named after that version."""
import argparse
import hashlib
import json
import os
import sys

# Written by this script, so not part of what it fingerprints.
OWN = {"build.json", "sw.js"}
# Fetched at every start whatever the build; the worker keeps them for offline starts.
SHELL = ["./", "index.html", "boot.js", "page.js", "manifest.webmanifest", "icon-256.png", "build.json"]


def fingerprint(site):
    files = {}
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if name in OWN or name.startswith(".") or not os.path.isfile(path):
            continue
        digest = hashlib.sha256()
        with open(path, "rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
        files[name] = {"size": os.path.getsize(path), "sha256": digest.hexdigest()}
    whole = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()
    return {"version": whole[:16], "files": files}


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
    write_if_changed(os.path.join(options.site, "build.json"), json.dumps(build, indent=1) + "\n")
    write_if_changed(os.path.join(options.site, "sw.js"), worker)
    print(f"web: build {build['version']}, {len(build['files'])} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())

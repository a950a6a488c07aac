#!/usr/bin/env python3
"""Serves the browser build on the loopback address only, with the types the page needs."""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
    }

    def send_head(self):
        # The gzipped copy the build leaves beside a big file, to a browser that takes it.
        path = self.translate_path(self.path)
        packed = path + ".gz"
        if self.accepts_gzip() and os.path.isfile(path) and self.is_fresh(packed, path):
            data = open(packed, "rb")
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(os.fstat(data.fileno()).st_size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return data
        return super().send_head()

    def accepts_gzip(self):
        for coding in self.headers.get("Accept-Encoding", "").split(","):
            name, _, weight = coding.partition(";")
            if name.strip().lower() == "gzip":
                return weight.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
        return False

    @staticmethod
    def is_fresh(packed, path):
        # A copy older than its file (a file replaced by hand) would serve the old bytes.
        try:
            return os.path.getmtime(packed) >= os.path.getmtime(path)
        except OSError:
            return False

    def end_headers(self):
        # A rebuilt game is picked up on reload.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def copyfile(self, source, outputfile):
        # The bench counts what a start costs on the wire: the body's bytes, per request.
        sent = 0
        while True:
            block = source.read(1 << 16)
            if not block:
                break
            outputfile.write(block)
            sent += len(block)
        if self.server.tally:
            with open(self.server.tally, "a", encoding="utf-8") as tally:
                tally.write(f"{sent} {self.path}\n")

    def log_message(self, format, *args):
        if self.server.quiet:
            return
        super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--directory", required=True)
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    parser.add_argument("--tally", help="appends a line per file sent: its bytes and its path")
    options = parser.parse_args()
    handler = functools.partial(Handler, directory=options.directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler) as server:
        server.quiet = options.quiet
        server.tally = options.tally
        print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

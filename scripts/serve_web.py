#!/usr/bin/env python3
"""Serves the web build's page on 127.0.0.1.

    python3 scripts/serve_web.py [--port N] [--dir build/web] [--no-isolation]

The page is sent cross-origin isolated (Cross-Origin-Opener-Policy and -Embedder-Policy), which
lets a threaded build share its memory between the page's workers; --no-isolation leaves the
headers out (the page then runs on one thread). Port 0 takes any free port. The address is
printed on the first line of standard output, then the server runs until it is stopped.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolate = True
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def end_headers(self):
        if self.isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the page's own console says what happens


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--dir", default="build/web")
    parser.add_argument("--no-isolation", action="store_true")
    options = parser.parse_args()
    page = os.path.join(options.dir, "glimmerine.html")
    if not os.path.isfile(page):
        sys.exit("serve_web: %s is missing: build the web preset first "
                 "(cmake --preset web && cmake --build --preset web)" % page)
    Handler.isolate = not options.no_isolation
    handler = functools.partial(Handler, directory=options.dir)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        sys.exit("serve_web: cannot listen on 127.0.0.1:%d: %s" % (options.port, error.strerror))
    print("http://127.0.0.1:%d/glimmerine.html" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

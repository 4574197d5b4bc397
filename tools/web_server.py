#!/usr/bin/env python3
"""web_server.py DIR: serves DIR (the web build's site) on 127.0.0.1 at a port the system picks,
printing the address it got. Run by `./vgakit web`.

Python's own file server, with one difference: it takes a request line of any length a browser
sends (Chromium's addresses go up to 2 MB) instead of answering 414 above 64 KB, so that the page
itself gets an address too long to carry its key script and says so (web/page.js). The log line
of such a request is shortened.
"""
import functools
import http.server
import sys

LONGEST_LINE = 4 << 20  # beyond any address a browser sends


class Handler(http.server.SimpleHTTPRequestHandler):
    def handle_one_request(self):
        try:
            line = self.rfile.readline(LONGEST_LINE + 1)
            if len(line) > LONGEST_LINE:
                self.requestline = self.request_version = self.command = ""
                self.send_error(414)
                return
            if not line:
                self.close_connection = True
                return
            self.raw_requestline = line
            if not self.parse_request():
                return
            handler = getattr(self, "do_" + self.command, None)
            if handler is None:
                self.send_error(501, f"Unsupported method ({self.command!r})")
                return
            handler()
            self.wfile.flush()
        except TimeoutError as e:
            self.log_error("Request timed out: %r", e)
            self.close_connection = True

    def log_request(self, code="-", size="-"):
        line = self.requestline
        if len(line) > 200:
            line = f"{line[:150]}... ({len(line)} characters)"
        self.log_message('"%s" %s %s', line, code, size)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: web_server.py DIR")
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        host, port = server.server_address[:2]
        print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass  # Ctrl+C: the server's end


if __name__ == "__main__":
    main()

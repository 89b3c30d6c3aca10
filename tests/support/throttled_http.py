#!/usr/bin/python3
"""Serves a folder over HTTP on 127.0.0.1 for end-to-end tests, optionally throttled so that a
download lasts long enough to watch its progress and cancel it (a file:// Flatpak remote reports
no progress at all)."""

import functools
import http.server
import threading
import time


class _Handler(http.server.SimpleHTTPRequestHandler):
    bytes_per_second = 0

    def log_message(self, *args):
        pass

    def copyfile(self, source, outputfile):
        rate = self.bytes_per_second
        if rate <= 0:
            return super().copyfile(source, outputfile)
        chunk = max(1024, rate // 20)
        started = time.monotonic()
        sent = 0
        while True:
            data = source.read(chunk)
            if not data:
                return
            try:
                outputfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                return  # the client gave up (a cancelled download)
            sent += len(data)
            # Sleep until the bytes sent so far fit the rate: steady, whatever the chunk sizes.
            ahead = sent / rate - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)


def serve(folder, bytes_per_second=0):
    """Serves folder on a free loopback port from a thread until the process ends; every
    connection is limited to bytes_per_second (0: no limit). Returns the base URL."""
    handler = type("ThrottledHandler", (_Handler,), {"bytes_per_second": bytes_per_second})
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(handler, directory=folder))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}"

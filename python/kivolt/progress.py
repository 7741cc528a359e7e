"""Scan progress on stderr: a bar that redraws itself on a terminal, plain
lines otherwise."""
import sys
import threading
import time

BAR_WIDTH = 30


class Progress:
    def __init__(self, total, stream=sys.stderr):
        self.total = total
        self.done = 0
        self.stream = stream
        self.tty = stream.isatty()
        self.start = time.monotonic()
        self.lock = threading.Lock()

    def advance(self, path=None):
        with self.lock:
            self.done += 1
            self._show(path)

    def _show(self, path):
        elapsed = max(time.monotonic() - self.start, 1e-9)
        rate = self.done / elapsed
        left = (self.total - self.done) / rate if rate > 0 else 0.0
        percent = 100.0 * self.done / self.total if self.total else 100.0
        status = (f'{self.done}/{self.total} {percent:5.1f}% '
                  f'{rate:.1f} files/s ETA {left:.0f}s')
        if self.tty:
            filled = int(BAR_WIDTH * self.done / max(self.total, 1))
            bar = '#' * filled + '.' * (BAR_WIDTH - filled)
            self.stream.write(f'\r[{bar}] {status}')
            if self.done == self.total:
                self.stream.write('\n')
        else:
            self.stream.write(f'{status} {path or ""}\n')
        self.stream.flush()

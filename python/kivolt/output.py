"""What a command writes besides its standard output: one-line messages on
standard error, and pages that are written whole or not at all."""
import contextlib
import os
import stat
import sys
import tempfile


def warn(message):
    """One line on stderr, the path's own bytes kept."""
    sys.stderr.buffer.write(os.fsencode(f'kivolt: {message}') + b'\n')
    sys.stderr.flush()


class OutputError(Exception):
    """A page that could not be written; the text says which and why."""


def write_whole(path, text):
    """Writes `text` to the file `path` as UTF-8. A regular file (or a new
    one) is written beside it under a temporary name and renamed over it
    once complete, so that a full disk or an interruption leaves the old
    file or none, never a truncated one; anything else (a terminal,
    /dev/stdout, a pipe) is written directly. Raises OutputError."""
    try:
        write_file(path, text)
    except OSError as error:
        raise OutputError(f'cannot write {path}: '
                          f'{error.strerror or error}') from None


def write_file(path, text):
    try:
        special = not stat.S_ISREG(os.stat(path).st_mode)
    except FileNotFoundError:
        special = False
    if special:
        with open(path, 'w', encoding='utf-8') as out:
            out.write(text)
        return
    with replacement(path) as temporary:
        with open(temporary, 'w', encoding='utf-8') as out:
            out.write(text)


@contextlib.contextmanager
def replacement(path):
    """A new, empty temporary file beside `path` for the block to fill:
    made durable and renamed over `path` when the block ends, removed when
    it raises, so that an interruption leaves the old file or the new one,
    never a part of either (the rename is atomic within a folder)."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix='.kivolt-',
                                     suffix='.tmp')
    os.close(fd)
    try:
        # mkstemp makes the file private; what is written is as readable
        # as any file the user makes.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        yield temporary
        with open(temporary, 'rb+') as written:
            os.fsync(written.fileno())
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(temporary)
        raise

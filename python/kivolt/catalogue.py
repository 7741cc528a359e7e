"""The SQLite catalogue of analysed files: one row per path with the file's
size and modification time at analysis, the analysis options and the result
or error dict as JSON. Every statement takes user text as parameters only.

Paths are stored as text; a path that is not valid UTF-8 (a name on disk in
another encoding) is stored as the BLOB of its bytes, so that it round-trips
exactly."""
import json
import math
import os
import pathlib
import sqlite3
import time

SCHEMA = """
CREATE TABLE IF NOT EXISTS tracks (
    path TEXT PRIMARY KEY,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    options TEXT NOT NULL,
    analysed_at REAL NOT NULL,
    error_kind TEXT,
    record TEXT NOT NULL
)
"""


def finite(value):
    """`value` with every NaN or infinite float, at any depth, replaced by
    None: JSON has no token for them."""
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    if isinstance(value, dict):
        return {key: finite(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [finite(item) for item in value]
    return value


def to_json(record, **options):
    """Strict JSON text of a record, whatever floats it holds."""
    return json.dumps(finite(record), allow_nan=False, **options)


COLUMNS = ['path', 'size', 'mtime_ns', 'options', 'analysed_at',
           'error_kind', 'record']


class CatalogueError(Exception):
    """The catalogue file cannot be used; the text says why."""


def db_key(path):
    """The stored form of `path`: the text itself, or its bytes when it is
    not valid UTF-8."""
    try:
        path.encode('utf-8')
        return path
    except UnicodeEncodeError:
        return os.fsencode(path)


def from_db_key(key):
    return os.fsdecode(key) if isinstance(key, bytes) else key


def read_only(path):
    """Whether `path` may not be written: no permission, or no write bit
    at all (which the superuser's permission would override, but the
    owner meant)."""
    return (not os.access(path, os.W_OK)
            or not os.stat(path).st_mode & 0o222)


class Catalogue:
    def __init__(self, path, writable=True):
        """Opens the catalogue at `path`: to write, creating it when absent
        and checking that this process may write it before any work is
        done with it; to read, only an existing one, never changing it.
        Either way it must be an SQLite database of ours."""
        if os.path.isdir(path):
            raise CatalogueError(f'{path} is a folder')
        folder = os.path.dirname(os.path.abspath(path))
        if writable and os.path.exists(path) and read_only(path):
            raise CatalogueError(f'{path} is read-only')
        if writable and read_only(folder):
            # SQLite writes its journal beside the catalogue.
            raise CatalogueError(f'{path}: the folder {folder} is read-only')
        try:
            if writable:
                self.db = sqlite3.connect(path)
                self.db.execute(SCHEMA)
            else:
                uri = pathlib.Path(path).absolute().as_uri() + '?mode=ro'
                self.db = sqlite3.connect(uri, uri=True)
            columns = [row[1] for row in
                       self.db.execute('PRAGMA table_info(tracks)')]
            if columns != COLUMNS:
                raise CatalogueError(f'{path} holds no kivolt catalogue')
            if writable:
                # A write that is rolled back: a file that cannot be
                # written for another reason fails here rather than after a
                # scan's work.
                self.db.execute('BEGIN IMMEDIATE')
                self.db.rollback()
        except sqlite3.DatabaseError as error:
            raise CatalogueError(f'{path}: {error}') from None

    def close(self):
        self.db.close()

    def state(self, path):
        """(size, mtime_ns, options) of the row of `path`, or None."""
        return self.db.execute(
            'SELECT size, mtime_ns, options FROM tracks WHERE path = ?',
            (db_key(path),)).fetchone()

    def store(self, path, size, mtime_ns, options, record):
        """Writes one result or error dict; visible after commit()."""
        self.db.execute(
            'INSERT OR REPLACE INTO tracks (path, size, mtime_ns, options, '
            'analysed_at, error_kind, record) VALUES (?, ?, ?, ?, ?, ?, ?)',
            (db_key(path), size, mtime_ns, options, time.time(),
             record.get('error_kind'), to_json(record)))

    def commit(self):
        self.db.commit()

    def rollback(self):
        self.db.rollback()

    def stored(self, path):
        """(size, mtime_ns, options, record) of the row of `path`, or None."""
        row = self.db.execute(
            'SELECT size, mtime_ns, options, record FROM tracks WHERE path = ?',
            (db_key(path),)).fetchone()
        return (*row[:3], json.loads(row[3])) if row else None

    def record(self, path):
        row = self.db.execute('SELECT record FROM tracks WHERE path = ?',
                              (db_key(path),)).fetchone()
        return json.loads(row[0]) if row else None

    def records(self):
        """Every stored dict, ordered by path."""
        return (record for _, record in self.sized_records())

    def sized_records(self):
        """(stored file size, dict) of every row, ordered by path."""
        for size, text in self.db.execute(
                'SELECT size, record FROM tracks ORDER BY path'):
            yield size, json.loads(text)

    def paths(self):
        """Every stored path."""
        return [from_db_key(key) for (key,) in
                self.db.execute('SELECT path FROM tracks')]

    def remove(self, paths):
        self.db.executemany('DELETE FROM tracks WHERE path = ?',
                            [(db_key(p),) for p in paths])

    def stats(self):
        total, errors = self.db.execute(
            'SELECT COUNT(*), COUNT(error_kind) FROM tracks').fetchone()
        by_kind = self.db.execute(
            'SELECT error_kind, COUNT(*) FROM tracks WHERE error_kind IS NOT '
            'NULL GROUP BY error_kind ORDER BY error_kind').fetchall()
        duration = sum(r.get('duration_sec', 0.0) for r in self.records()
                       if 'error_kind' not in r)
        return {'tracks': total, 'analysed': total - errors, 'errors': errors,
                'errors_by_kind': dict(by_kind),
                'total_duration_sec': duration}

"""The SQLite catalogue of analysed files: one row per path with the file's
size and modification time at analysis, the analysis options and the result
or error dict as JSON. Every statement takes user text as parameters only.

Paths are stored as text; a path that is not valid UTF-8 (a name on disk in
another encoding) is stored as the BLOB of its bytes, so that it round-trips
exactly.

A damaged row (see kivolt.rows) is reported once, with its path and what is
wrong, and then treated as absent: the reading commands leave it out, and a
scan analyses its file again."""
import json
import math
import os
import pathlib
import sqlite3
import time

from _kivolt import __version__
from kivolt.output import warn
from kivolt.rows import DamagedRow, record_of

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

# The catalogue's layout versions, kept in SQLite's user_version: step i
# brings a catalogue of version i up to version i + 1. Version 0 is the
# first layout, COLUMNS, which stored no version. A catalogue opened to
# write is brought up to date; its rows are kept.
MIGRATIONS = [
    # 1: the kivolt version that analysed each row.
    ('kivolt_version', 'ALTER TABLE tracks ADD COLUMN kivolt_version TEXT'),
]
SCHEMA_VERSION = len(MIGRATIONS)


def columns_of(version):
    """The columns of a catalogue of layout `version`."""
    return COLUMNS + [column for column, _ in MIGRATIONS[:version]]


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
    def __init__(self, path, writable=True, analyses=True):
        """Opens the catalogue at `path`: to write, creating it when absent
        and checking that this process may write it before any work is
        done with it; to read, only an existing one, never changing it.
        Either way it must be an SQLite database of ours. `analyses` says
        whether the command analyses files again (a scan does), which is
        what becomes of a damaged row."""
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
            version = self.db.execute('PRAGMA user_version').fetchone()[0]
            if version > SCHEMA_VERSION:
                raise CatalogueError(
                    f'{path} was made by a newer kivolt (catalogue version '
                    f'{version}; this one reads up to {SCHEMA_VERSION})')
            columns = [row[1] for row in
                       self.db.execute('PRAGMA table_info(tracks)')]
            if columns != columns_of(version):
                raise CatalogueError(f'{path} holds no kivolt catalogue')
            if writable:
                self.migrate(version)
                # A write that is rolled back: a file that cannot be
                # written for another reason fails here rather than after a
                # scan's work.
                self.db.execute('BEGIN IMMEDIATE')
                self.db.rollback()
        except sqlite3.DatabaseError as error:
            raise CatalogueError(f'{path}: {error}') from None
        # What becomes of a damaged row, and the rows already reported.
        self.fate = 'analysed again' if writable and analyses else 'left out'
        self.damaged = set()

    def migrate(self, version):
        """Brings the catalogue from layout `version` up to date, in one
        transaction."""
        if version == SCHEMA_VERSION:
            return
        with self.db:
            for _, statement in MIGRATIONS[version:]:
                self.db.execute(statement)
            self.db.execute(f'PRAGMA user_version = {SCHEMA_VERSION}')

    def close(self):
        self.db.close()

    def state(self, path):
        """(size, mtime_ns, options) of the row of `path`, or None when there
        is none or it is damaged."""
        stored = self.stored(path)
        return stored[:3] if stored else None

    def store(self, path, size, mtime_ns, options, record):
        """Writes one result or error dict; visible after commit()."""
        self.db.execute(
            'INSERT OR REPLACE INTO tracks (path, size, mtime_ns, options, '
            'analysed_at, error_kind, record, kivolt_version) '
            'VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
            (db_key(path), size, mtime_ns, options, time.time(),
             record.get('error_kind'), to_json(record), __version__))

    def restat(self, path, size, mtime_ns):
        """Records that the file of `path` now has `size` and `mtime_ns`
        while its analysis still holds (only its tags were written)."""
        self.db.execute('UPDATE tracks SET size = ?, mtime_ns = ? '
                        'WHERE path = ?', (size, mtime_ns, db_key(path)))

    def stamp(self):
        """(row count, time of the latest analysis stored): it changes
        whenever a row is stored or removed, so that what is derived from
        the rows can tell that it is out of date."""
        return tuple(self.db.execute(
            'SELECT count(*), coalesce(max(analysed_at), 0) '
            'FROM tracks').fetchone())

    def commit(self):
        self.db.commit()

    def rollback(self):
        self.db.rollback()

    def stored(self, path):
        """(size, mtime_ns, options, record) of the row of `path`, or None
        when there is none or it is damaged."""
        row = self.db.execute(
            'SELECT rowid, path, size, mtime_ns, options, record FROM tracks '
            'WHERE path = ?', (db_key(path),)).fetchone()
        if row is None:
            return None
        rowid, key, size, mtime_ns, options, text = row
        record = self.readable(rowid, key, size, text)
        return (None if record is None
                else (size, mtime_ns, options, record))

    def record(self, path):
        """The stored dict of `path`, or None; DamagedRow when its row is
        damaged."""
        row = self.db.execute(
            'SELECT path, size, record FROM tracks WHERE path = ?',
            (db_key(path),)).fetchone()
        return self.checked(*row) if row else None

    def records(self):
        """Every readable stored dict, ordered by path."""
        return (record for _, record in self.sized_records())

    def sized_records(self):
        """(stored file size, dict) of every readable row, ordered by
        path."""
        for rowid, key, size, text in self.db.execute(
                'SELECT rowid, path, size, record FROM tracks ORDER BY path'):
            record = self.readable(rowid, key, size, text)
            if record is not None:
                yield size, record

    def paths(self):
        """Every stored path (rows without one are reported)."""
        found = []
        for rowid, key in self.db.execute('SELECT rowid, path FROM tracks'):
            if key is None:
                self.report(rowid, None, 'it has no path')
            else:
                found.append(from_db_key(key))
        return found

    def checked(self, key, size, text):
        """The dict of a row whose path column holds `key`; DamagedRow
        otherwise."""
        if not isinstance(key, (str, bytes)):
            raise DamagedRow('it has no path')
        if not isinstance(size, int):
            raise DamagedRow('its size is not a whole number')
        record = record_of(text)
        # The row's path names the file, whatever the record says.
        record['path'] = from_db_key(key)
        return record

    def readable(self, rowid, key, size, text):
        """The dict of a row, or None after reporting it once when it is
        damaged."""
        try:
            return self.checked(key, size, text)
        except DamagedRow as error:
            self.report(rowid, key, str(error))
            return None

    def report(self, rowid, key, reason):
        if rowid in self.damaged:
            return
        self.damaged.add(rowid)
        where = ('a row without a path' if key is None
                 else f'the row of {from_db_key(key)}')
        warn(f'damaged catalogue entry, {self.fate}: {where}: {reason}')

    def remove(self, paths):
        self.db.executemany('DELETE FROM tracks WHERE path = ?',
                            [(db_key(p),) for p in paths])

    def stats(self):
        """Counts of the readable rows, by outcome, and their total
        duration; `damaged` counts the rows left out."""
        analysed, by_kind, duration = 0, {}, 0.0
        for record in self.records():
            kind = record.get('error_kind')
            if kind is None:
                analysed += 1
                duration += record.get('duration_sec') or 0.0
            else:
                by_kind[kind] = by_kind.get(kind, 0) + 1
        errors = sum(by_kind.values())
        return {'tracks': analysed + errors, 'analysed': analysed,
                'errors': errors, 'damaged': len(self.damaged),
                'errors_by_kind': dict(sorted(by_kind.items())),
                'total_duration_sec': duration}

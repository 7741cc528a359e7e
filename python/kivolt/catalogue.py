"""The SQLite catalogue of analysed files: one row per path with the file's
size and modification time at analysis, the analysis options and the result
or error dict as JSON. Every statement takes user text as parameters only."""
import json
import math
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


class Catalogue:
    def __init__(self, path):
        self.db = sqlite3.connect(path)
        self.db.execute(SCHEMA)
        self.db.commit()

    def close(self):
        self.db.close()

    def is_fresh(self, path, size, mtime_ns, options):
        """Whether `path` was analysed with these options while it had this
        size and modification time."""
        row = self.db.execute(
            'SELECT size, mtime_ns, options FROM tracks WHERE path = ?',
            (path,)).fetchone()
        return row == (size, mtime_ns, options)

    def store(self, path, size, mtime_ns, options, record):
        """Writes one result or error dict; visible after commit()."""
        self.db.execute(
            'INSERT OR REPLACE INTO tracks (path, size, mtime_ns, options, '
            'analysed_at, error_kind, record) VALUES (?, ?, ?, ?, ?, ?, ?)',
            (path, size, mtime_ns, options, time.time(),
             record.get('error_kind'), to_json(record)))

    def commit(self):
        self.db.commit()

    def rollback(self):
        self.db.rollback()

    def stored(self, path):
        """(size, mtime_ns, options, record) of the row of `path`, or None."""
        row = self.db.execute(
            'SELECT size, mtime_ns, options, record FROM tracks WHERE path = ?',
            (path,)).fetchone()
        return (*row[:3], json.loads(row[3])) if row else None

    def record(self, path):
        row = self.db.execute('SELECT record FROM tracks WHERE path = ?',
                              (path,)).fetchone()
        return json.loads(row[0]) if row else None

    def records(self):
        """Every stored dict, ordered by path."""
        for (text,) in self.db.execute(
                'SELECT record FROM tracks ORDER BY path'):
            yield json.loads(text)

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

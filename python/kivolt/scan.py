"""Finding audio files and analysing the ones the catalogue lacks."""
import json
import os
import pathlib

import _kivolt

from kivolt.progress import Progress

AUDIO_EXTENSIONS = {'.wav', '.mp3', '.flac', '.m4a', '.mp4', '.aac', '.ogg',
                    '.oga', '.aif', '.aiff', '.aifc', '.caf', '.mkv', '.mka',
                    '.webm'}


def audio_files(folders):
    """Audio files below `folders`, by extension, as sorted absolute paths."""
    found = set()
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                if pathlib.Path(name).suffix.lower() in AUDIO_EXTENSIONS:
                    found.add(os.path.abspath(os.path.join(root, name)))
    return sorted(found)


def options_key(mode, features):
    """The analysis options a stored row was made with, as stable text."""
    return json.dumps({'mode': mode,
                       'features': sorted(features) if features else None})


def failure_record(path, error):
    """The error dict of a file whose analysis raised instead of returning
    one: same keys as the batch's own error dicts."""
    return {'path': path, 'error': f'{type(error).__name__}: {error}',
            'error_kind': 'compute'}


def analyse_chunk(paths, mode, features, progress):
    """One result or error dict per path, in order. The batch already turns
    every per-file error into a dict; should the call itself fail (an
    internal fault, or memory running out while the results are built), the
    files are analysed one by one so that one file cannot cost the others
    their results."""
    def advance(done, total):
        progress.advance()
    try:
        return _kivolt.analyze_batch(paths, mode=mode, features=features,
                                     progress=advance)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException:  # noqa: BLE001 - the internal fault is one
        pass
    records = []
    for path in paths:
        try:
            records.extend(_kivolt.analyze_batch([path], mode=mode,
                                                 features=features))
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException as error:  # noqa: BLE001
            records.append(failure_record(path, error))
    return records


class Stop:
    """A request to stop a scan, recorded by a signal handler."""

    def __init__(self):
        self.signal_number = None

    def request(self, signal_number, frame=None):
        self.signal_number = signal_number


# Raised by augment_analysis when only the audio can provide a feature.
NEEDS_AUDIO = 'Invalid parameter `audio`'


def augmented_record(record, features, path):
    """`record` with `features` added: decode-free where the stored values
    suffice, else with one re-analysis of `path`. Returns (record,
    decode_free), or None when the stored record cannot be augmented (an
    older schema, another embedding version) and the file needs a fresh
    analysis."""
    try:
        return _kivolt.augment_analysis(record, features), True
    except ValueError as error:
        if not str(error).startswith(NEEDS_AUDIO):
            return None
    try:
        return _kivolt.augment_analysis(record, features, audio_path=path), False
    except (ValueError, OSError, NotImplementedError, RuntimeError) as error:
        return failure_record(path, error), False


class Counts:
    def __init__(self):
        self.analysed = self.skipped = self.augmented = self.decode_free = 0


def augment_unchanged(catalogue, pending, features, options, counts):
    """Adds `features` to the stored records of files that did not change
    since their analysis (only the options did); returns the files that
    still need a full analysis."""
    rest = []
    for path, size, mtime_ns in pending:
        row = catalogue.stored(path)
        unchanged = row is not None and row[:2] == (size, mtime_ns)
        result = (augmented_record(row[3], features, path)
                  if unchanged and 'error_kind' not in row[3] else None)
        if result is None:
            rest.append((path, size, mtime_ns))
            continue
        record, decode_free = result
        catalogue.store(path, size, mtime_ns, options, record)
        counts.augmented += 1
        counts.decode_free += decode_free
    catalogue.commit()
    return rest


def scan(catalogue, folders, mode, features, force, jobs, stop,
         augment=False):
    """Analyses new or changed files in chunks of `jobs`, committing after
    each chunk, until done or `stop` is requested. With `augment`, files
    that only lack requested features get them added to their stored
    records instead. Returns the Counts."""
    counts = Counts()
    options = options_key(mode, features)
    pending = []
    paths = audio_files(folders)
    for path in paths:
        try:
            stat = os.stat(path)
        except OSError:
            continue  # gone since the folder was listed
        if force or not catalogue.is_fresh(path, stat.st_size,
                                           stat.st_mtime_ns, options):
            pending.append((path, stat.st_size, stat.st_mtime_ns))
    counts.skipped = len(paths) - len(pending)
    if augment and features and not force:
        pending = augment_unchanged(catalogue, pending, features, options,
                                    counts)
    progress = Progress(len(pending))
    for start in range(0, len(pending), jobs):
        if stop.signal_number is not None:
            break
        chunk = pending[start:start + jobs]
        results = analyse_chunk([path for path, _, _ in chunk], mode,
                                features, progress)
        for (path, size, mtime_ns), record in zip(chunk, results):
            catalogue.store(path, size, mtime_ns, options, record)
        catalogue.commit()
        counts.analysed += len(chunk)
    return counts

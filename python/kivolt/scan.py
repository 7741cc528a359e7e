"""Finding audio files and analysing the ones the catalogue lacks."""
import json
import os
import pathlib
import stat as stat_module
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

import _kivolt

from kivolt import _r128, additions, chromaprint
from kivolt.options import covers, merged, missing_features, options_key
from kivolt.output import warn
from kivolt.progress import Progress

AUDIO_EXTENSIONS = {'.wav', '.mp3', '.flac', '.m4a', '.mp4', '.aac', '.ogg',
                    '.oga', '.aif', '.aiff', '.aifc', '.caf', '.mkv', '.mka',
                    '.webm'}


def audio_files(targets):
    """Audio files below the target folders, by extension, and the target
    files themselves, as sorted absolute paths. Folders that cannot be read
    are reported and skipped."""
    found = set()
    for target in targets:
        if not os.path.isdir(target):
            found.add(os.path.abspath(target))
            continue
        for root, _, names in os.walk(
                target, onerror=lambda e: warn(f'skipped {e.filename}: '
                                               f'{e.strerror}')):
            for name in names:
                if pathlib.Path(name).suffix.lower() in AUDIO_EXTENSIONS:
                    found.add(os.path.abspath(os.path.join(root, name)))
    return sorted(found)


def regular_file(path):
    """os.stat of `path` when it is a regular file that can be examined;
    otherwise None after saying why (a dangling link, a link loop, a file
    gone since the listing, a FIFO, a device, a socket)."""
    try:
        status = os.stat(path)
    except OSError as error:
        warn(f'skipped {path}: {error.strerror}')
        return None
    if not stat_module.S_ISREG(status.st_mode):
        warn(f'skipped {path}: not a regular file')
        return None
    return status


def under(path, targets):
    return any(path == t or path.startswith(t.rstrip(os.sep) + os.sep)
               for t in targets)


def prune(catalogue, targets):
    """Removes the rows of files under `targets` that no longer exist;
    returns how many."""
    targets = [os.path.abspath(t) for t in targets]
    gone = [p for p in catalogue.paths()
            if under(p, targets) and not os.path.lexists(p)]
    catalogue.remove(gone)
    catalogue.commit()
    return len(gone)


class LibraryPaths:
    """Paths the library can open for files whose names are not valid
    UTF-8: the library takes text, so such a file is opened here and handed
    over as /dev/fd/N, which opens the same file."""

    def __init__(self, paths):
        self.fds = []
        self.paths = [self._usable(p) for p in paths]

    def _usable(self, path):
        try:
            path.encode('utf-8')
            return path
        except UnicodeEncodeError:
            pass
        try:
            fd = os.open(os.fsencode(path), os.O_RDONLY)
        except OSError:
            return path  # the library reports it unreadable
        self.fds.append(fd)
        return f'/dev/fd/{fd}'

    def close(self):
        for fd in self.fds:
            os.close(fd)


def failure_record(path, error):
    """The error dict of a file whose analysis raised instead of returning
    one: same keys as the batch's own error dicts."""
    return {'path': path, 'error': f'{type(error).__name__}: {error}',
            'error_kind': 'compute'}


def analyse_chunk(paths, mode, features, progress=None, threads=0):
    """One result or error dict per path, in order; `progress` (optional)
    advances once per file; `threads` (0: all) bounds the worker threads
    the analyses use. The batch already turns
    every per-file error into a dict; should the call itself fail (an
    internal fault, or memory running out while the results are built), the
    files are analysed one by one so that one file cannot cost the others
    their results."""
    library = LibraryPaths(paths)
    try:
        analysed = analyse_paths(library.paths, mode, features, progress,
                                 threads)
        records = [record for record, _ in analysed]
        additions.add_to_all(records, library.paths, mode, features,
                             [measured for _, measured in analysed])
    finally:
        library.close()
    for path, record in zip(paths, records):
        record['path'] = path
    return records


def batch_analysis(mode, features, threads=0):
    """The batch call of a scan: for a list of paths, one (record or error
    dict, measurement) pair per path, the analyses using at most `threads`
    worker threads (0: all). When the additions read the file's decode (the
    loudness, the fingerprint, the key estimates), the analysis measures the
    R128 values and keeps its signal from its own decode, so that each file
    decodes once; otherwise the measurement is None."""
    shared = additions.decode_rate(mode, features)
    loudness, rate = shared or (False, 0)
    # The signal halved for Chromaprint alone comes as the 16-bit samples
    # it reads.
    pcm16 = rate == chromaprint.SAMPLE_RATE

    def analyse(paths, **options):
        analysed = _r128.analyze_batch_with_loudness(
            paths, mode=mode, features=features, loudness=loudness,
            mono_sr=rate, mono_pcm16=pcm16, threads=threads, **options)
        if shared is None:
            return [(record, None) for record, _ in analysed]
        for _, measured in analysed:
            if measured is not None and 'mono' in measured:
                measured['mono_sr'] = rate
        return analysed
    return analyse


def analyse_paths(paths, mode, features, progress, threads=0):
    """batch_analysis of `paths`, file by file should the batch fail."""
    analyse = batch_analysis(mode, features, threads)

    # Given a callback, the batch releases the interpreter lock while it
    # analyses, so that the analyses of several scan threads run at once.
    def advance(done, total):
        if progress is not None:
            progress.advance()
    try:
        return analyse(paths, progress=advance)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException:  # noqa: BLE001 - the internal fault is one
        pass
    analysed = []
    for path in paths:
        try:
            analysed.extend(analyse([path]))
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException as error:  # noqa: BLE001
            analysed.append((failure_record(path, error), None))
    return analysed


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
    library = LibraryPaths([path])
    try:
        return _kivolt.augment_analysis(
            record, features, audio_path=library.paths[0]), False
    except (ValueError, OSError, NotImplementedError, RuntimeError) as error:
        return failure_record(path, error), False
    finally:
        library.close()


class Counts:
    def __init__(self):
        self.analysed = self.failed = self.skipped = 0
        self.augmented = self.decode_free = self.pruned = 0

    def stored(self, record):
        """Counts a freshly analysed row apart when it is an error row."""
        if 'error_kind' in record:
            self.failed += 1
        else:
            self.analysed += 1


def augment_unchanged(catalogue, pending, mode, features, options, counts):
    """Adds the features the scan asks for, and its additions, to the
    stored records of files that did not change since their analysis (only
    the options did); returns the files that still need a full analysis.
    The rows keep everything they held."""
    rest = []
    for path, size, mtime_ns in pending:
        row = catalogue.stored(path)
        if (row is None or row[:2] != (size, mtime_ns)
                or 'error_kind' in row[3]):
            rest.append((path, size, mtime_ns))
            continue
        lacking = missing_features(row[2], options)
        # Without lacking features only the additions change: the library
        # adds nothing.
        result = (augmented_record(row[3], lacking, path) if lacking
                  else ({}, True))
        if result is None:
            rest.append((path, size, mtime_ns))
            continue
        record, decode_free = result
        if 'error_kind' in record:
            counts.failed += 1
            continue
        # The library's augmentation returns the record's own fields
        # only: the rest of the row (the path, the additions) stays.
        record = {**additions.carried_over(row[3], row[2]), **record}
        library = LibraryPaths([path])
        try:
            if additions.add_missing(record, library.paths[0], mode,
                                     features):
                decode_free = False
        finally:
            library.close()
        catalogue.store(path, size, mtime_ns, merged(row[2], options), record)
        counts.augmented += 1
        counts.decode_free += decode_free
    catalogue.commit()
    return rest


def up_to_date(state, status, options):
    """Whether a row's (size, mtime_ns, options) `state` (None: no row)
    shows the file unchanged since an analysis that holds what `options`
    ask for."""
    return (state is not None
            and state[:2] == (status.st_size, status.st_mtime_ns)
            and covers(state[2], options))


# A scan commits at least this often, so an interrupted or killed scan
# loses no more than this much work.
COMMIT_FILES = 16
COMMIT_SECONDS = 2.0


def scan(catalogue, folders, mode, features, force, jobs, stop,
         augment=False, scheduler=None):
    """Analyses new or changed files, `jobs` at a time, committing every
    COMMIT_FILES results or COMMIT_SECONDS, until done or `stop` is
    requested. With `augment`, files that only lack requested features get
    them added to their stored records instead. With a `scheduler` (a Dask
    address, or "local:N") the files are analysed on its workers. Returns
    the Counts."""
    counts = Counts()
    options = options_key(mode, features)
    pending = []
    paths = audio_files(folders)
    regular = 0
    for path in paths:
        status = regular_file(path)
        if status is None:
            continue
        regular += 1
        if force or not up_to_date(catalogue.state(path), status, options):
            pending.append((path, status.st_size, status.st_mtime_ns))
    counts.skipped = regular - len(pending)
    counts.pruned = prune(catalogue, folders)
    if augment and not force:
        pending = augment_unchanged(catalogue, pending, mode, features,
                                    options, counts)
    progress = Progress(len(pending))
    if scheduler is not None:
        from kivolt.distributed import stream_chunks
        finished = stream_chunks(pending, mode, features, scheduler, stop,
                                 progress)
    else:
        finished = local_results(pending, mode, features, jobs, stop,
                                 progress)
    uncommitted, last_commit = 0, time.monotonic()
    for chunk, results in finished:
        for (path, size, mtime_ns), record in zip(chunk, results):
            catalogue.store(path, size, mtime_ns, options, record)
            counts.stored(record)
        uncommitted += len(chunk)
        if (uncommitted >= COMMIT_FILES
                or time.monotonic() - last_commit >= COMMIT_SECONDS):
            catalogue.commit()
            uncommitted, last_commit = 0, time.monotonic()
    catalogue.commit()
    return counts


def local_results(pending, mode, features, jobs, stop, progress):
    """([item], results) for each pending file as its analysis ends, with
    `jobs` files in flight: a file that takes long holds no other back.
    Once `stop` is requested no file is started, and the ones in flight
    are finished and given back."""
    items = iter(pending)
    left = len(pending)
    cores = os.cpu_count() or 1
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        running = {}

        def start_next():
            nonlocal left
            item = next(items, None)
            if item is not None:
                # Each file in flight analyses on its share of the cores,
                # so that its parallel loops stay on its own threads; the
                # last files, with fewer beside them, get more.
                threads = max(1, cores // min(jobs, left))
                left -= 1
                running[pool.submit(analyse_one, item[0], mode, features,
                                    progress, threads)] = item
        for _ in range(jobs):
            start_next()
        while running:
            done, _ = wait(running, return_when=FIRST_COMPLETED)
            for future in done:
                item = running.pop(future)
                yield [item], future.result()
                if stop.signal_number is None:
                    start_next()


def analyse_one(path, mode, features, progress, threads):
    """analyse_chunk of one file; never raises, so that a failure costs
    only this file."""
    try:
        return analyse_chunk([path], mode, features, progress, threads)
    except Exception as error:  # noqa: BLE001 - the file's error row
        return [failure_record(path, error)]

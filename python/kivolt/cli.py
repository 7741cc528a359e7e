"""The `kivolt` command: catalogue music folders and query the catalogue."""
import argparse
import csv
import os
import signal
import sqlite3
import sys

import _kivolt

import kivolt
from kivolt import additions, export, reference_loudness, tonal_estimates
from kivolt.duplicates import describe, duplicate_groups
from kivolt.catalogue import Catalogue, CatalogueError, to_json
from kivolt.options import canonical, feature_names, scan_features
from kivolt.output import OutputError, write_whole
from kivolt.rows import DamagedRow
from kivolt.scan import Stop, prune, scan

# Commands that only read the catalogue: they need one that exists.
READING_COMMANDS = {'show', 'export', 'stats', 'dupes', 'report'}


def names(text):
    return [part.strip() for part in text.split(',') if part.strip()]


def usage_error(message):
    print(f'kivolt: {message}', file=sys.stderr)
    return 2


def check_scan_arguments(args):
    """The message of the first unusable argument, or None."""
    for target in args.folders:
        if not os.path.exists(target):
            return f'no such file or folder: {target}'
    if args.features:
        _, unknown = canonical(names(args.features))
        if unknown:
            return (f'unknown feature(s): {", ".join(unknown)}; valid '
                    f'features: {", ".join(feature_names())}')
    return additions.unavailable(args.mode, requested_features(args))


def requested_features(args):
    """What a scan computes: the mode's own features and those
    --features names (None: the mode's alone, as the library decides)."""
    return scan_features(args.mode,
                         names(args.features) if args.features else None)


def run_scan(args, catalogue):
    if args.prune:
        print(f'removed {prune(catalogue, args.folders)} rows of vanished '
              'files')
        return 0
    features = requested_features(args)
    # Ctrl-C and termination requests stop the scan between chunks. The
    # handler only records the signal: raising from it could land inside a
    # progress callback, whose exceptions the batch swallows.
    stop = Stop()
    for signal_number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signal_number, stop.request)
    counts = scan(catalogue, args.folders, args.mode, features, args.force,
                  args.jobs, stop, augment=args.augment,
                  scheduler=args.scheduler)
    if stop.signal_number is not None:
        print('interrupted; run the scan again to resume', file=sys.stderr)
        return 128 + stop.signal_number
    failed = f', failed {counts.failed}' if counts.failed else ''
    augmented = (f', augmented {counts.augmented} ({counts.decode_free} '
                 'decode-free)' if args.augment else '')
    removed = f', removed {counts.pruned}' if counts.pruned else ''
    print(f'analysed {counts.analysed}{failed}{augmented}, up to date '
          f'{counts.skipped}{removed}')
    return 0


def run_show(args, catalogue):
    record = catalogue.record(os.path.abspath(args.path))
    if record is None:
        print(f'not in the catalogue: {args.path}', file=sys.stderr)
        return 1
    print(to_json(export.portable(record), indent=2, ensure_ascii=False))
    return 0


def run_export(args, catalogue):
    if args.format == 'jsonl':
        for record in catalogue.records():
            print(export.json_line(record))
        return 0
    if args.fields:
        fields = names(args.fields)
        unknown = [f for f in fields if f not in export.field_names()]
        if unknown:
            return usage_error(f'unknown field(s): {", ".join(unknown)}; '
                               'valid fields: '
                               f'{", ".join(export.field_names())}')
    else:
        fields = export.default_fields(catalogue.records())
    writer = csv.writer(sys.stdout)
    writer.writerow(fields)
    for record in catalogue.records():
        record = export.with_times(record)
        writer.writerow([export.cell(record, field) for field in fields])
    return 0


def run_stats(args, catalogue):
    stats = catalogue.stats()
    print(f'tracks: {stats["tracks"]}')
    print(f'analysed: {stats["analysed"]}')
    print(f'errors: {stats["errors"]}')
    for kind, count in stats['errors_by_kind'].items():
        print(f'  {kind}: {count}')
    if stats['damaged']:
        print(f'damaged entries left out: {stats["damaged"]}')
    print(f'total duration: {stats["total_duration_sec"]:.1f} s')
    print_key_estimates(catalogue)
    if args.albums:
        print_albums(catalogue)
    return 0


def print_albums(catalogue):
    """ReplayGain 2.0 album values per folder, from the EBU R128 values
    stored by scans with the loudness feature."""
    rows = reference_loudness.albums(catalogue.records())
    if not rows:
        print('albums: none (scan with --features loudness for them)')
        return
    print('albums (folder, tracks, R128 integrated LUFS, ReplayGain 2.0 '
          'album gain dB, album peak):')
    for folder, tracks, loudness, gain, peak in rows:
        sys.stdout.write(f'  {folder}\t{tracks}\t{loudness:.2f}\t'
                         f'{gain:+.2f}\t{peak:.6f}\n')


def print_key_estimates(catalogue):
    """How the key estimates stored by scans that compute keys or chords
    relate to the records' own keys."""
    counts = tonal_estimates.agreement(catalogue.records())
    if not counts['estimated']:
        return
    print(f'key estimates: {counts["estimated"]} (the record\'s key: same '
          f'{counts["same"]}, relative {counts["relative"]}, a fifth away '
          f'{counts["fifth"]}, other {counts["other"]})')


def run_dupes(args, catalogue):
    rows = list(catalogue.sized_records())
    groups = duplicate_groups(rows)
    for group in groups:
        for size, record in group:
            sys.stdout.write(describe(size, record) + '\n')
        print()
    if not groups:
        printed = sum('chromaprint' in r or 'fingerprint' in r
                      for _, r in rows)
        print(f'no duplicates among {printed} fingerprinted tracks'
              + ('' if printed == len(rows) else
                 f' ({len(rows) - printed} tracks without a fingerprint: '
                 'scan with --augment --features fingerprint)'))
    return 0


def parser():
    p = argparse.ArgumentParser(
        prog='kivolt', description='Catalogue and query music folders.')
    p.add_argument('--version', action='version',
                   version=f'kivolt {kivolt.__version__}')
    db_help = 'SQLite catalogue (default ./kivolt.db)'
    p.add_argument('--db', default='kivolt.db', help=db_help)
    # --db is also taken after the subcommand, where people tend to type it.
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument('--db', default=argparse.SUPPRESS, help=db_help)
    sub = p.add_subparsers(dest='command', required=True)
    s = sub.add_parser('scan', parents=[common],
                       help='analyse new and changed audio files')
    s.add_argument('folders', nargs='+', help='folders or single files')
    s.add_argument('--prune', action='store_true',
                   help='only remove the rows of files that no longer exist')
    s.add_argument('--mode', choices=['compact', 'playlist', 'full'],
                   default='compact')
    s.add_argument('--features',
                   help='comma-separated feature names, computed in addition '
                        'to the mode\'s own (compact: tempo, beats, onsets, '
                        'RMS, loudness; playlist and full: also key, chords, '
                        'energy, danceability, ...)')
    s.add_argument('--force', action='store_true',
                   help='analyse files that are up to date too')
    s.add_argument('--augment', action='store_true',
                   help='add the --features that stored records lack to them '
                        '(from stored values where possible, else with one '
                        're-analysis) instead of analysing unchanged files '
                        'again')
    s.add_argument('--scheduler',
                   help='analyse on a Dask cluster: tcp://HOST:PORT, or '
                        'local:N for N local worker processes')
    s.add_argument('--jobs', type=int, default=os.cpu_count() or 1,
                   help='files analysed at once (default: one per core)')
    s.set_defaults(run=run_scan)
    s = sub.add_parser('show', parents=[common], help='print the stored record of a file')
    s.add_argument('path')
    s.set_defaults(run=run_show)
    s = sub.add_parser('export', parents=[common], help='write every record to stdout')
    s.add_argument('--format', choices=['jsonl', 'csv'], default='csv')
    s.add_argument('--fields',
                   help='comma-separated CSV columns (default: those of '
                        f'{",".join(export.DEFAULT_FIELDS)} that some row '
                        'holds); beat_times, downbeat_times and onset_times '
                        'are the frames in seconds')
    s.set_defaults(run=run_export)
    s = sub.add_parser('stats', parents=[common], help='counts, errors and total duration')
    s.add_argument('--albums', action='store_true',
                   help='ReplayGain 2.0 album gain per folder (needs a scan '
                        'with --features loudness)')
    s.set_defaults(run=run_stats)
    s = sub.add_parser('report', parents=[common],
                       help='an HTML page of one track or of the library')
    s.add_argument('path', nargs='?', help='a catalogued audio file')
    s.add_argument('--library', action='store_true',
                   help='the whole catalogue instead of one track')
    s.add_argument('-o', '--output',
                   help='the page to write (default: the track\'s name with '
                        '.html, or library.html)')
    s.set_defaults(run=run_report)
    s = sub.add_parser('dupes', parents=[common], help='groups of tracks that sound the same')
    s.set_defaults(run=run_dupes)
    return p


def run_report(args, catalogue):
    from kivolt.report import library_report, track_report
    if args.library:
        text = library_report(list(catalogue.sized_records()))
        output = args.output or 'library.html'
    else:
        if args.path is None:
            return usage_error('report needs a PATH or --library')
        record = catalogue.record(os.path.abspath(args.path))
        if record is None:
            return usage_error(f'not in the catalogue: {args.path}')
        text = track_report(record)
        output = args.output or page_name(args.path)
    write_whole(output, text)
    print(os.path.abspath(output))
    return 0


def page_name(path):
    """The default page of a track's report: its name with .html, here."""
    return os.path.splitext(os.path.basename(path))[0] + '.html'


def discard_stdout():
    """Points the standard output at /dev/null, so that the interpreter does
    not fail again at exit on what is still buffered for it."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def main(argv=None):
    # Paths that are not valid UTF-8 are printed as their own bytes.
    sys.stdout.reconfigure(errors='surrogateescape')
    args = parser().parse_args(argv)
    if getattr(args, 'jobs', 1) < 1:
        parser().error('--jobs must be at least 1')
    if args.command == 'scan':
        problem = check_scan_arguments(args)
        if problem:
            return usage_error(problem)
    reading = args.command in READING_COMMANDS
    if reading and not os.path.exists(args.db):
        return usage_error(f'no catalogue at {args.db} (kivolt scan makes '
                           'one; --db names another)')
    try:
        catalogue = Catalogue(args.db, writable=not reading)
    except CatalogueError as error:
        return usage_error(f'cannot use the catalogue: {error}')
    try:
        status = args.run(args, catalogue)
        # Output still buffered fails here rather than at exit.
        sys.stdout.flush()
        return status
    except BrokenPipeError:
        # The reader stopped (`kivolt export | head`): end quietly.
        discard_stdout()
        return 0
    except DamagedRow as error:
        print(f'kivolt: the catalogue entry of {args.path} is damaged '
              f'({error}); scan the file again to replace it',
              file=sys.stderr)
        return 1
    except OutputError as error:
        print(f'kivolt: {error}', file=sys.stderr)
        return 1
    except OSError as error:
        # The standard output cannot be written (a full disk, a vanished
        # terminal): what was written stays, the rest is not.
        discard_stdout()
        where = error.filename or 'the output'
        print(f'kivolt: cannot write {where}: {error.strerror or error}',
              file=sys.stderr)
        return 1
    except sqlite3.Error as error:
        print(f'kivolt: the catalogue failed ({error}); what was committed '
              'before is kept', file=sys.stderr)
        return 1
    finally:
        catalogue.close()

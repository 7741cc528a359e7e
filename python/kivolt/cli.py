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
from kivolt.output import OutputError, warn, write_whole
from kivolt.rows import DamagedRow
from kivolt.scan import Stop, prune, scan
from kivolt import embedding_index, playlist, tagging
from kivolt.mixing_keys import best_key

# Commands that only read the catalogue: they need one that exists.
READING_COMMANDS = {'show', 'export', 'stats', 'dupes', 'report', 'similar',
                    'playlist'}
# `tag` needs one that exists too: it only updates rows.
EXISTING_COMMANDS = READING_COMMANDS | {'tag'}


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


def run_tag(args, catalogue):
    groups = names(args.tags)
    unknown = [g for g in groups if g not in tagging.GROUPS]
    if unknown or not groups:
        return usage_error(f'unknown tag(s): {", ".join(unknown)}; valid '
                           f'tags: {", ".join(tagging.GROUPS)}')
    counts = tagging.tag(catalogue, args.targets, groups, args.camelot,
                         args.dry_run, sys.stdout)
    failed = f', failed {counts.failed}' if counts.failed else ''
    print(f'{"would tag" if args.dry_run else "tagged"} {counts.tagged}, '
          f'up to date {counts.unchanged}, skipped {counts.skipped}{failed}')
    return 1 if counts.failed else 0


def embedded(args, catalogue, path):
    """(the embedding index of the catalogue, the absolute path of `path`);
    the index is None when it holds no embedding of `path`."""
    absolute = os.path.abspath(path)
    index = embedding_index.load(catalogue, args.db)
    return (index if absolute in index.rows else None), absolute


def no_embedding(path):
    return usage_error(f'no embedding of {path} in the catalogue (scan it '
                       'with --features embedding; --augment adds it to '
                       'stored rows)')


def run_similar(args, catalogue):
    index, path = embedded(args, catalogue, args.path)
    if index is None:
        return no_embedding(args.path)
    for other, distance in index.nearest(path, args.n, args.profile):
        record = catalogue.stored(other)[3]
        bpm = record.get('bpm')
        key = best_key(record)
        sys.stdout.write(f'{distance:.4f}\t'
                         f'{"" if bpm is None else f"{bpm:.1f}"}\t'
                         f'{key[0] if key else ""}\t{other}\n')
    return 0


def run_playlist(args, catalogue):
    if args.n < 1:
        return usage_error('-n must be at least 1')
    index, seed = embedded(args, catalogue, args.seed)
    if index is None:
        return no_embedding(args.seed)
    paths = playlist.order(index, seed, args.n, args.tempo_range / 100.0,
                           not args.no_half_double, args.energy,
                           args.profile)
    if len(paths) < args.n:
        print(f'kivolt: only {len(paths)} tracks mix one into the next from '
              f'{args.seed} under these rules', file=sys.stderr)
    text, left_out = playlist.m3u8([catalogue.stored(p)[3] for p in paths])
    for path in left_out:
        warn(f'left out {path}: an M3U8 playlist holds each path as one line '
             'of UTF-8')
    if args.output is None:
        sys.stdout.write(text)
        return 0
    write_whole(args.output, text)
    print(os.path.abspath(args.output))
    return 0


def add_finding_commands(sub, common):
    """The commands that put the findings to use: tags, similar tracks,
    playlists."""
    s = sub.add_parser('tag', parents=[common],
                       help='write tempo, key and ReplayGain into the files\' '
                            'own tags')
    s.add_argument('targets', nargs='*',
                   help='catalogued files or folders (default: all)')
    s.add_argument('--tags', default=','.join(tagging.GROUPS),
                   help='comma-separated: bpm (the rounded tempo), key (the '
                        'row\'s key_estimate when it holds one, else the '
                        'record\'s key), replaygain (ReplayGain 2.0 track '
                        'and album gain and peak of a scan with --features '
                        'loudness, the album being the folder; R128 gains in '
                        'Opus files); default all')
    s.add_argument('--camelot', action='store_true',
                   help='write the key as its Camelot code (8A) instead of '
                        'the initial key (Am)')
    s.add_argument('--dry-run', action='store_true',
                   help='only list the changes; no file is written')
    s.set_defaults(run=run_tag)
    profiles = sorted(kivolt.SIMILARITY_PROFILES)
    s = sub.add_parser('similar', parents=[common],
                       help='the catalogued tracks nearest to a track')
    s.add_argument('path', help='a track scanned with --features embedding')
    s.add_argument('-n', type=int, default=10,
                   help='how many tracks (default 10)')
    s.add_argument('--profile', choices=profiles, default='default',
                   help='the weights of the embedding distance')
    s.set_defaults(run=run_similar)
    s = sub.add_parser('playlist', parents=[common],
                       help='an M3U8 playlist of tracks that mix one into '
                            'the next')
    s.add_argument('seed', help='the first track (scanned with --features '
                                'embedding, as are the others)')
    s.add_argument('-n', type=int, default=20,
                   help='how many tracks (default 20)')
    s.add_argument('--tempo-range', type=float, default=6.0,
                   metavar='PERCENT',
                   help='how far apart in tempo two tracks in a row may be '
                        '(default 6)')
    s.add_argument('--no-half-double', action='store_true',
                   help='do not let a track follow one of half or double '
                        'its tempo')
    direction = s.add_mutually_exclusive_group()
    direction.add_argument('--rising', dest='energy', action='store_const',
                           const='rising', help='energy never falls')
    direction.add_argument('--falling', dest='energy', action='store_const',
                           const='falling', help='energy never rises')
    s.add_argument('--profile', choices=profiles, default='default',
                   help='the weights of the embedding distance')
    s.add_argument('-o', '--output',
                   help='the playlist file (default: standard output)')
    s.set_defaults(run=run_playlist)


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
    add_finding_commands(sub, common)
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
    if args.command in EXISTING_COMMANDS and not os.path.exists(args.db):
        return usage_error(f'no catalogue at {args.db} (kivolt scan makes '
                           'one; --db names another)')
    try:
        catalogue = Catalogue(args.db, writable=not reading,
                              analyses=args.command == 'scan')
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

"""Writing the catalogue's findings into the files' own tags (`kivolt
tag`): the tempo as a whole BPM, the best key (see kivolt.mixing_keys) as
an initial key or a Camelot code, and the ReplayGain 2.0 track and album
gain and peak of a scan with the loudness feature (the album being the
folder, as for `kivolt stats --albums`).

A file's audio data is never touched and a file is never left half
written: the tags are written into a copy beside the file, which then
replaces it in one rename. Only the tags named here change, and only when
their text differs, so a second run writes nothing. A file that changed
since its scan is left alone, since its catalogued values may no longer
be its own; a file that was written gets its new size and time in the
catalogue, so that the next scan does not analyse it again."""
import os
import shutil

import mutagen

from kivolt import reference_loudness, tag_formats
from kivolt.mixing_keys import best_key, initial_key
from kivolt.output import replacement, warn
from kivolt.scan import under
from kivolt.tonal_estimates import camelot

GROUPS = ('bpm', 'key', 'replaygain')

# Opus gains are against EBU R128's -23 LUFS, 5 dB below ReplayGain 2.0's
# reference.
R128_REFERENCE_LUFS = -23.0


class FileChanged(Exception):
    """The file changed while its copy was being tagged."""


def q78(gain_db):
    """A gain in the Q7.8 text of Opus's R128 tags (1/256 dB steps, within
    a signed 16-bit number)."""
    return str(max(-32768, min(32767, round(gain_db * 256))))


def loudness_tags(style, record, album):
    """{tag: text} of a row's ReplayGain values in `style` ('replaygain' or
    'r128'), album values from `album` ((gain, peak) or None); empty when
    the row holds no loudness."""
    gain = record.get('replaygain2_track_gain_db')
    if gain is None:
        return {}
    if style == 'r128':
        offset = R128_REFERENCE_LUFS - reference_loudness.REPLAYGAIN2_REFERENCE_LUFS
        tags = {'r128_track_gain': q78(gain + offset)}
        if album:
            tags['r128_album_gain'] = q78(album[0] + offset)
        return tags
    tags = {'replaygain_track_gain': f'{gain:.2f} dB'}
    peak = record.get('replaygain2_track_peak')
    if peak is not None:
        tags['replaygain_track_peak'] = f'{peak:.6f}'
    if album:
        tags['replaygain_album_gain'] = f'{album[0]:.2f} dB'
        tags['replaygain_album_peak'] = f'{album[1]:.6f}'
    return tags


def wanted(record, fmt, album, groups, camelot_keys):
    """({tag: text} the catalogue gives a row in format `fmt`, [what the row
    lacks of the `groups` asked for])."""
    tags, lacking = {}, []
    if 'bpm' in groups:
        bpm = record.get('bpm')
        if bpm and bpm > 0:
            tags['bpm'] = str(round(bpm))
        else:
            lacking.append('a tempo')
    if 'key' in groups:
        key = best_key(record)
        if key:
            tags['key'] = (camelot(key[0]) if camelot_keys
                           else initial_key(key[0]))
        else:
            lacking.append('a key')
    if 'replaygain' in groups:
        loudness = loudness_tags(fmt.replaygain, record, album)
        if loudness:
            tags.update(loudness)
        else:
            lacking.append('loudness values (scan with --features loudness)')
    return tags, lacking


def changes(audio, fmt, tags):
    """[(tag, the format's key, old text or None, new text)] of the `tags`
    whose text differs from the file's."""
    current = audio.tags
    found = []
    for tag, new in tags.items():
        old = fmt.read(current, tag) if current is not None else None
        if old != new:
            found.append((tag, fmt.key(tag), old, new))
    return found


def write_tags(path, audio, fmt, planned, status):
    """Writes `planned` changes into a copy of `path` that then replaces
    it; raises FileChanged (leaving `path` as it is) when the file no
    longer has the `status` it was planned on."""
    with replacement(path) as temporary:
        shutil.copyfile(path, temporary)
        shutil.copymode(path, temporary)
        try:
            os.chown(temporary, status.st_uid, status.st_gid)
        except PermissionError:
            pass  # another user's file stays readable through its mode
        copy = type(audio)(temporary)
        tags = tag_formats.tags_of(copy)
        for tag, _, _, new in planned:
            fmt.write(tags, tag, new)
        tag_formats.save(copy)
        now = os.stat(path)
        if (now.st_size, now.st_mtime_ns) != (status.st_size,
                                              status.st_mtime_ns):
            raise FileChanged


class Counts:
    def __init__(self):
        self.tagged = self.unchanged = self.skipped = self.failed = 0


def chosen_paths(catalogue, targets):
    """The catalogued paths under `targets` (all when none), sorted; target
    files that are not catalogued are reported."""
    paths = sorted(catalogue.paths())
    if not targets:
        return paths
    targets = [os.path.abspath(t) for t in targets]
    known = set(paths)
    for target in targets:
        if not os.path.isdir(target) and target not in known:
            warn(f'skipped {target}: not in the catalogue')
    return [p for p in paths if under(p, targets)]


def tag(catalogue, targets, groups, camelot_keys, dry_run, out):
    """Writes (or with `dry_run` only lists, on `out`) the tag changes of
    the catalogued files under `targets`; returns the Counts."""
    counts = Counts()
    albums = {folder: (gain, peak) for folder, _, _, gain, peak
              in reference_loudness.albums(catalogue.records())}
    for path in chosen_paths(catalogue, targets):
        outcome = tag_one(catalogue, path, albums, groups, camelot_keys,
                          dry_run, out)
        setattr(counts, outcome, getattr(counts, outcome) + 1)
    return counts


def tag_one(catalogue, path, albums, groups, camelot_keys, dry_run, out):
    """Tags one catalogued file; returns which count it falls in."""
    row = catalogue.stored(path)
    if row is None:
        return 'skipped'
    size, mtime_ns, _, record = row
    if 'error_kind' in record:
        warn(f'skipped {path}: its analysis failed')
        return 'skipped'
    try:
        status = os.stat(path)
    except OSError as error:
        warn(f'skipped {path}: {error.strerror}')
        return 'skipped'
    if (status.st_size, status.st_mtime_ns) != (size, mtime_ns):
        warn(f'skipped {path}: changed since its scan (scan it again to '
             'tag it)')
        return 'skipped'
    try:
        audio, fmt = tag_formats.opened(path)
    except (mutagen.MutagenError, OSError) as error:
        warn(f'skipped {path}: its tags cannot be read ({error})')
        return 'failed'
    if fmt is None:
        warn(f'skipped {path}: tags are written to MP3, FLAC, Ogg Vorbis, '
             'Opus and M4A files only')
        return 'skipped'
    tags, lacking = wanted(record, fmt, albums.get(os.path.dirname(path)),
                           groups, camelot_keys)
    if lacking:
        warn(f'{path}: the catalogue holds no {", no ".join(lacking)}')
    planned = changes(audio, fmt, tags)
    if not planned:
        return 'unchanged'
    out.write(path + '\n')
    for _, key, old, new in planned:
        out.write(f'  {key}: {"(none)" if old is None else old} -> {new}\n')
    if dry_run:
        return 'tagged'
    try:
        write_tags(path, audio, fmt, planned, status)
    except FileChanged:
        warn(f'skipped {path}: it changed while being tagged')
        return 'skipped'
    except (mutagen.MutagenError, OSError) as error:
        warn(f'failed {path}: {error}')
        return 'failed'
    written = os.stat(path)
    catalogue.restat(path, written.st_size, written.st_mtime_ns)
    catalogue.commit()
    return 'tagged'

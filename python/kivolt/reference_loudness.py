"""EBU R128 and ReplayGain 2.0 values of a file, as players and taggers
expect them, for the catalogue.

The record's own `loudness_lufs` is the library's ungated K-weighted
loudness of the mono mix; players and taggers expect the EBU R128 figures of
the file's own channels instead (gated, channel energies summed), which on
stereo music read several dB higher. These are measured by kivolt._r128
(libebur128) on the file decoded at its native rate with its channels kept,
while it decodes, and stored beside the record's fields under names of
their own."""
import math
import os

from kivolt import _r128

# ReplayGain 2.0 plays every track at this integrated loudness.
REPLAYGAIN2_REFERENCE_LUFS = -18.0

MISSING = None

# The fields stored in a record.
FIELDS = ['r128_integrated_lufs', 'r128_loudness_range_lu',
          'r128_true_peak_dbtp', 'replaygain2_track_gain_db',
          'replaygain2_track_peak', 'r128_error']

# Bumped when the stored reference values change, so that rows made before
# are measured again.
VERSION = 2


def available():
    return True


def decibels(amplitude):
    return 20.0 * math.log10(amplitude) if amplitude > 0 else None


def measure(path, mono_sr=0):
    """kivolt._r128.measure_file of `path` (with its mono mix at `mono_sr`
    when not 0), or {'error': why} when the file cannot be read."""
    try:
        return _r128.measure_file(path, mono_sr=mono_sr)
    except (OSError, ValueError, RuntimeError, NotImplementedError,
            MemoryError) as error:
        return {'error': f'{type(error).__name__}: {error}'}


def values(measured):
    """The stored fields of a measurement. Loudness that cannot be measured
    (a file shorter than one 400 ms block, silence) is None."""
    if 'error' in measured:
        return {'r128_error': measured['error']}
    integrated = measured['integrated_lufs']
    return {
        'r128_integrated_lufs': integrated,
        'r128_loudness_range_lu': measured['loudness_range_lu'],
        'r128_true_peak_dbtp': decibels(measured['true_peak']),
        'replaygain2_track_gain_db': (REPLAYGAIN2_REFERENCE_LUFS - integrated
                                      if integrated is not None else None),
        'replaygain2_track_peak': measured['sample_peak'],
    }


def add_to(record, path, decoded=None):
    """Adds the reference values of `path` to a result `record`, leaving the
    record's own fields as they are; `decoded` is the file's measurement
    when it was made already."""
    for key, value in values(decoded or measure(path)).items():
        record.setdefault(key, value)


def album_loudness(tracks):
    """Integrated loudness of a folder of tracks from their (integrated LUFS,
    duration) pairs: the duration-weighted mean of their energies. The
    gated blocks of the tracks are not kept in the catalogue, so this stands
    in for gating them together; both agree when the tracks hold no long
    quiet passages."""
    total = sum(duration for _, duration in tracks)
    if total <= 0:
        return None
    energy = sum(duration * 10.0 ** (lufs / 10.0)
                 for lufs, duration in tracks) / total
    return 10.0 * math.log10(energy)


def albums(records):
    """Per folder, sorted: (folder, track count, album loudness in LUFS,
    ReplayGain 2.0 album gain in dB, album peak) of the tracks that carry
    reference values."""
    folders = {}
    for record in records:
        lufs = record.get('r128_integrated_lufs')
        if lufs is None or 'error_kind' in record:
            continue
        folders.setdefault(os.path.dirname(record['path']), []).append(record)
    rows = []
    for folder, members in sorted(folders.items()):
        loudness = album_loudness([(r['r128_integrated_lufs'],
                                    r.get('duration_sec', 0.0))
                                   for r in members])
        if loudness is None:
            continue
        peak = max(r.get('replaygain2_track_peak') or 0.0 for r in members)
        rows.append((folder, len(members), loudness,
                     REPLAYGAIN2_REFERENCE_LUFS - loudness, peak))
    return rows

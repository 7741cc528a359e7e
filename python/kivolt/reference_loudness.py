"""EBU R128 and ReplayGain 2.0 values of a file, as the reference tools give
them, for the catalogue.

The record's own `loudness_lufs` is the library's ungated K-weighted
loudness of the mono mix; players and taggers expect the EBU R128 figures of
the file's own channels instead (gated, channel energies summed), which on
stereo music read several dB higher. These are measured here with
pyloudnorm on the file decoded at its native rate with its channels kept,
and stored beside the record's fields under names of their own. The file is
decoded with PyAV because the library's own loader hands back one channel
(the mix or the first one), and the channel sum is the point here.

pyloudnorm and PyAV are optional: pip install "kivolt[loudness]".
"""
import math
import os

import numpy as np

# ReplayGain 2.0 plays every track at this integrated loudness.
REPLAYGAIN2_REFERENCE_LUFS = -18.0

# BS.1770 finds the true peak on the signal oversampled to at least 192 kHz
# for 48 kHz material; rates at or above 96 kHz need only half as much.
TRUE_PEAK_OVERSAMPLING = 4
TRUE_PEAK_OVERSAMPLING_HIGH_RATE = 2
HIGH_RATE = 96000
# Input frames oversampled at once, and the neighbours each piece takes
# along: far more than the interpolation filter's half length, so that the
# pieces' edges match oversampling the whole signal.
TRUE_PEAK_PIECE = 1 << 18
TRUE_PEAK_CONTEXT = 256

MISSING = ('EBU R128 loudness needs pyloudnorm and PyAV: '
           'pip install "kivolt[loudness]"')

# The fields stored in a record.
FIELDS = ['r128_integrated_lufs', 'r128_loudness_range_lu',
          'r128_true_peak_dbtp', 'replaygain2_track_gain_db',
          'replaygain2_track_peak', 'r128_error']

# Bumped when the stored reference values change, so that rows made before
# are measured again.
VERSION = 1


def available():
    """Whether pyloudnorm and PyAV can be imported."""
    try:
        import av  # noqa: F401
        import pyloudnorm  # noqa: F401
    except ImportError:
        return False
    return True


def decibels(amplitude):
    return 20.0 * math.log10(amplitude) if amplitude > 0 else -math.inf


def true_peak(frames, rate):
    """The largest absolute value of the oversampled channels (BS.1770
    Annex 2), linear. `frames` is (samples, channels). The signal is
    oversampled a piece at a time, each piece with enough neighbours for the
    interpolation filter, so a long file never needs four copies of itself
    in memory at once."""
    from scipy.signal import resample_poly
    factor = (TRUE_PEAK_OVERSAMPLING_HIGH_RATE if rate >= HIGH_RATE
              else TRUE_PEAK_OVERSAMPLING)
    length = len(frames)
    peak = float(np.max(np.abs(frames))) if length else 0.0
    for start in range(0, length, TRUE_PEAK_PIECE):
        stop = min(length, start + TRUE_PEAK_PIECE)
        low, high = max(0, start - TRUE_PEAK_CONTEXT), min(
            length, stop + TRUE_PEAK_CONTEXT)
        oversampled = resample_poly(frames[low:high], factor, 1, axis=0)
        piece = oversampled[(start - low) * factor:(stop - low) * factor]
        peak = max(peak, float(np.max(np.abs(piece))))
    return peak


def measure(frames, rate):
    """The reference values of `frames` ((samples, channels) floats at
    `rate`) as a dict. Loudness that cannot be measured (a file
    shorter than one 400 ms block, silence) is None."""
    import pyloudnorm
    frames = np.asarray(frames, dtype=np.float64)
    meter = pyloudnorm.Meter(rate)
    try:
        integrated = float(meter.integrated_loudness(frames))
        loudness_range = float(meter.loudness_range(frames))
    except ValueError:  # shorter than one gating block
        integrated = loudness_range = math.nan
    sample_peak = float(np.max(np.abs(frames))) if frames.size else 0.0
    finite = math.isfinite(integrated)
    return {
        'r128_integrated_lufs': integrated if finite else None,
        'r128_loudness_range_lu': (loudness_range
                                   if math.isfinite(loudness_range) else None),
        'r128_true_peak_dbtp': (decibels(true_peak(frames, rate))
                                if frames.size else None),
        'replaygain2_track_gain_db': (REPLAYGAIN2_REFERENCE_LUFS - integrated
                                      if finite else None),
        'replaygain2_track_peak': sample_peak,
    }


def decode(path):
    """(frames, rate): the first audio stream of `path` at its own rate as
    (samples, channels) float64."""
    import av
    with av.open(path) as container:
        stream = container.streams.audio[0]
        planar = av.AudioResampler(format='dblp')
        pieces = [piece.to_ndarray()
                  for frame in container.decode(stream)
                  for piece in planar.resample(frame)]
        pieces += [piece.to_ndarray() for piece in planar.resample(None)]
        rate = stream.rate
    if not pieces:
        return np.zeros((0, 1)), rate
    return np.concatenate(pieces, axis=1).T, rate


def measure_file(path):
    """The reference values of the file at `path`, or {'r128_error': why}
    when it cannot be decoded or measured (pyloudnorm weighs at most five
    channels)."""
    if not available():
        return {'r128_error': MISSING}
    import av
    try:
        return measure(*decode(path))
    except (av.FFmpegError, ValueError, OSError, IndexError) as error:
        return {'r128_error': f'{type(error).__name__}: {error}'}


def add_to(record, path):
    """Adds the reference values of `path` to a result `record`, leaving the
    record's own fields as they are."""
    for key, value in measure_file(path).items():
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

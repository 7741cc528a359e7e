"""What the hostile-input runs feed the module: seed files of every format
made with the ffmpeg command, their mutations, and a table of extreme
arguments for every exported function.

Every case is a small JSON-able description that a worker turns into the
actual call, so that any finding can be replayed from its description.
"""
import inspect
import math
import pathlib
import random
import struct
import subprocess

import numpy as np

# Name, file extension and ffmpeg output options of each seed: 0.4 s of a
# chirp-and-noise source, short so that a mutant decodes in milliseconds.
FORMATS = [
    ('wav8', 'wav', ['-c:a', 'pcm_u8']),
    ('wav16', 'wav', ['-c:a', 'pcm_s16le']),
    ('wav24', 'wav', ['-c:a', 'pcm_s24le']),
    ('wavfloat', 'wav', ['-c:a', 'pcm_f32le']),
    ('wav6ch', 'wav', ['-c:a', 'pcm_s16le', '-ac', '6']),
    ('aiff', 'aiff', ['-c:a', 'pcm_s16be']),
    ('caf', 'caf', ['-c:a', 'pcm_s16le']),
    ('mp3', 'mp3', ['-c:a', 'libmp3lame', '-b:a', '64k']),
    ('flac', 'flac', ['-c:a', 'flac']),
    ('m4a', 'm4a', ['-c:a', 'aac', '-b:a', '64k']),
    ('alac', 'm4a', ['-c:a', 'alac']),
    ('ogg', 'ogg', ['-c:a', 'libvorbis', '-q:a', '2']),
    ('mkv', 'mkv', ['-c:a', 'flac']),
]

SOURCE = ['-f', 'lavfi', '-i',
          'aevalsrc=0.4*sin(2*PI*(200+900*t)*t)+0.05*(random(0)-0.5):'
          's=44100:d=0.4']


def make_seeds(folder):
    """Writes one seed per format into `folder`; returns {name: path}."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {}
    for name, ext, options in FORMATS:
        path = folder / f'{name}.{ext}'
        if not path.exists():
            subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y',
                            *SOURCE, '-ac', '2', *options, str(path)],
                           check=True)
        seeds[name] = str(path)
    return seeds


# Values a damaged header field takes: the ones that break size and rate
# arithmetic.
FIELD_VALUES = [0, 1, 7, 255, 0x7FFF, 0xFFFF, 2**31 - 1, 2**31, 2**32 - 1]


def mutate(data, seed):
    """A deterministic mutant of `data`: one to four edits, biased to the
    first 256 bytes where the headers live."""
    rng = random.Random(seed)
    out = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        if not out:
            out = bytearray(rng.randbytes(rng.randint(1, 64)))
            continue
        head = min(len(out), 256)
        kind = rng.randrange(6)
        if kind == 0:  # flip bits of one byte
            i = rng.randrange(head if rng.random() < 0.7 else len(out))
            out[i] ^= 1 << rng.randrange(8)
        elif kind == 1:  # a header field set to a breaking value
            width, fmt = rng.choice([(2, '<H'), (2, '>H'), (4, '<I'),
                                     (4, '>I')])
            if head >= width:
                i = rng.randrange(head - width + 1)
                value = rng.choice(FIELD_VALUES) & (256 ** width - 1)
                struct.pack_into(fmt, out, i, value)
        elif kind == 2:  # random bytes over a stretch
            i = rng.randrange(len(out))
            n = min(len(out) - i, rng.randint(1, 32))
            out[i:i + n] = rng.randbytes(n)
        elif kind == 3:  # cut short
            del out[rng.randrange(len(out)):]
        elif kind == 4:  # a stretch repeated
            i = rng.randrange(len(out))
            n = rng.randint(1, 512)
            out[i:i] = out[i:i + n] * rng.randint(1, 4)
        else:  # a stretch removed
            i = rng.randrange(len(out))
            del out[i:i + rng.randint(1, 512)]
    return bytes(out)


def file_cases(formats, per_format, first_seed=0):
    """Mutation cases: every format gets `per_format` mutants."""
    for name in formats:
        for k in range(per_format):
            yield {'kind': 'file', 'format': name, 'seed': first_seed + k}


# Extreme values tried in every parameter: integers at the edges of the
# widths the frame converts to, reals at the edges of float32 (whose ratios
# and products overflow it), non-finite reals, empty values and a value of
# the wrong type. Arrays also get a float64 copy and a strided view of their
# baseline.
EXTREMES = [0, -1, 2**31, 2**63 - 1, 2**63, 1e-38, 3e38, -3e38, math.nan,
            math.inf, -math.inf, '', [], None, 'wrong type']
ARRAY_VARIANTS = ['empty', 'float64', 'strided', 'nan']


def baseline(name, function):
    """A valid value of parameter `name` of `function`, or a marker that
    the worker builds (arrays, files)."""
    per_function = {
        ('to_mono', 'y'): {'array': [2, 4000]},
        ('similarity', 'a'): {'list': 48}, ('similarity', 'b'): {'list': 48},
        ('embedding_distance', 'a'): {'list': 48},
        ('embedding_distance', 'b'): {'list': 48},
        ('fingerprint_match', 'a'): 'AAAAAAAAAAA=',
        ('fingerprint_match', 'b'): 'AAAAAAAAAAA=',
    }
    if (function, name) in per_function:
        return per_function[(function, name)]
    table = {
        'path': {'file': 'wav16'}, 'paths': {'files': ['wav16', 'mp3']},
        'y': {'array': [22050]}, 'x': {'array': [4000]},
        'S': {'array': [1025, 12]}, 's': {'array': [1025, 12]},
        's_db': {'array': [64, 12]}, 'metrogram': {'array': [193, 40]},
        'onset_envelope': {'array': [300]},
        'stft_matrix': {'complex': [1025, 8]}, 'd': {'complex': [1025, 8]},
        'frames': [1, 2, 3], 'samples': [512, 1024], 'blocks': [1, 2],
        'beat_frames': [10, 30, 50, 70], 'times': [0.1, 0.2],
        'tempo_curve': [120.0, 121.0, 119.0],
        'cached': {'record': True}, 'feature': 'bpm',
        'freq': 440.0, 'frequency': 440.0, 'mel': 20.0, 'midi': 60.0,
        'a4': 440.0, 'tuning': 0.0, 'octs': 4.0, 'n_bins': 84,
        'n_frames': 10, 'order': 4, 'fmin': 100.0, 'fmax': 1000.0,
        'orig_sr': 22050, 'target_sr': 44100, 'block_length': 4,
        's_mag': {'array': [1025, 12]}, 'rate': 2.0,
        'freqs': {'array': [1025]}, 'harmonics': [1.0, 2.0, 3.0],
        'f0': {'array': [12]}, 'power_spec': {'array': [1025, 12]},
        'hpcp': {'array': [12, 40]}, 'beats': [2, 9, 17],
        'chords': ['C', 'G', 'G'], 'duration_sec': 2.0,
        'peaks_freq': [440.0, 466.0], 'peaks_mag': [1.0, 0.5],
        'cq': {'complex': [84, 8]}, 'cq_mag': {'array': [84, 8]},
        'pitches': [440.0, 441.0], 'embedding': {'list': 48},
        'frequencies': {'array': [1025]}, 'kinds': ['A', 'C'],
        'note': 'A4', 'key': 'C:major', 'mela': 29, 'thaat': 'bilaval',
        'fifths': 3, 'interval': 1.5, 'intervals': [1.0, 1.25, 1.5],
    }
    return table.get(name)


def argument_cases(functions):
    """{function: inspect.Signature} → one case per function, parameter and
    extreme value, plus one baseline call per function."""
    for function, signature in sorted(functions.items()):
        params = list(signature.parameters.values())
        required = {p.name: baseline(p.name, function) for p in params
                    if p.default is inspect.Parameter.empty}
        if any(v is None for v in required.values()):
            continue
        yield {'kind': 'call', 'function': function, 'override': None}
        for p in params:
            values = list(EXTREMES)
            if isinstance(baseline(p.name, function), dict) and any(
                    key in baseline(p.name, function)
                    for key in ('array', 'complex')):
                values += [{'variant': v} for v in ARRAY_VARIANTS]
            for value in values:
                yield {'kind': 'call', 'function': function,
                       'override': [p.name, value]}


def materialise(value, files, rng):
    """Turns a baseline marker into the Python value a call takes."""
    if not isinstance(value, dict):
        return value
    if 'array' in value:
        return rng.standard_normal(value['array']).astype(np.float32)
    if 'complex' in value:
        shape = value['complex']
        return (rng.standard_normal(shape) +
                1j * rng.standard_normal(shape)).astype(np.complex64)
    if 'list' in value:
        return [float(v) for v in rng.random(value['list'])]
    if 'file' in value:
        return files[value['file']]
    if 'files' in value:
        return [files[name] for name in value['files']]
    if 'record' in value:
        return value  # the worker's analysis record stands in
    raise ValueError(f'unknown baseline {value}')


def array_variant(base, variant):
    if variant == 'empty':
        return np.zeros((0,) * base.ndim, base.dtype)
    if variant == 'float64':
        return base.astype(np.float64)
    if variant == 'strided':
        return base[..., ::2]
    copy = base.copy()
    copy.flat[len(copy.flat) // 2] = np.nan
    return copy

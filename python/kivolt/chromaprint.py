"""Offset-robust fingerprints from Chromaprint, the fingerprint of the
AcoustID database, for finding copies of one recording that were ripped or
downloaded from different sources: cut or padded at the start, encoded at
another bitrate, played louder or softer.

The record's own fingerprint moves in 0.125 s steps and is searched over
±3 s only, so such copies score as different tracks. Here the catalogue
keeps Chromaprint's raw sub-fingerprints (one 32-bit word per 4096/3
samples at 11025 Hz, about 0.124 s) and two copies are compared at every
offset up to ±30 s.

libchromaprint is called through ctypes (Debian package libchromaprint1,
which FFmpeg's own packages already pull in)."""
import base64
import ctypes
import functools
import math

import numpy as np

import _kivolt

# The fields stored in a record.
FIELDS = ['chromaprint', 'chromaprint_error']

# Bumped when stored fingerprints change, so that rows made before are
# fingerprinted again.
VERSION = 2

# Chromaprint analyses at this rate; audio handed over at it needs no
# resampling inside the library.
SAMPLE_RATE = 11025
# It reads the file's mono signal at this rate, the analysis' own, halved to
# SAMPLE_RATE: the analysis of a scan hands that signal over.
SOURCE_RATE = 2 * SAMPLE_RATE
ALGORITHM_DEFAULT = 1
ITEM_SECONDS = 4096 / 3 / SAMPLE_RATE
MAX_OFFSET_SECONDS = 30.0
MAX_OFFSET = math.ceil(MAX_OFFSET_SECONDS / ITEM_SECONDS)
# Offsets whose overlap is less than this share of the shorter fingerprint
# compare too few words to say anything.
MIN_OVERLAP_SHARE = 0.5
# Copies of one recording differ in at most this share of their bits at
# the right offset; unrelated music differs in about 0.4 or more at any.
SAME_RECORDING_BIT_ERRORS = 0.25
# Offsets compared at once, which bounds the working memory on long files.
OFFSET_BLOCK = 64

LIBRARY_NAME = 'libchromaprint.so.1'
MISSING = ('the fingerprint feature needs libchromaprint '
           '(Debian package libchromaprint1)')

@functools.cache
def library():
    """The loaded libchromaprint with its functions typed, or None."""
    try:
        lib = ctypes.CDLL(LIBRARY_NAME)
    except OSError:
        return None
    context = ctypes.c_void_p
    lib.chromaprint_new.restype = context
    lib.chromaprint_new.argtypes = [ctypes.c_int]
    lib.chromaprint_start.argtypes = [context, ctypes.c_int, ctypes.c_int]
    lib.chromaprint_feed.argtypes = [context, ctypes.c_void_p, ctypes.c_int]
    lib.chromaprint_finish.argtypes = [context]
    lib.chromaprint_get_raw_fingerprint.argtypes = [
        context, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32)),
        ctypes.POINTER(ctypes.c_int)]
    lib.chromaprint_dealloc.argtypes = [ctypes.c_void_p]
    lib.chromaprint_free.argtypes = [context]
    return lib


def available():
    return library() is not None


def words(samples):
    """The raw fingerprint of mono float `samples` at SAMPLE_RATE, as
    uint32 words; empty when the audio is too short for one word."""
    scaled = np.clip(samples, -1.0, 1.0)
    scaled *= 32767.0
    return pcm_words(np.rint(scaled, out=scaled).astype(np.int16))


def pcm_words(pcm):
    """words of the native 16-bit samples `pcm`."""
    lib = library()
    context = lib.chromaprint_new(ALGORITHM_DEFAULT)
    if not context:
        raise MemoryError('chromaprint_new failed')
    try:
        # The length is a C int: feed in pieces well below its range.
        if not lib.chromaprint_start(context, SAMPLE_RATE, 1):
            raise RuntimeError('chromaprint_start failed')
        for start in range(0, len(pcm), 1 << 24):
            piece = pcm[start:start + (1 << 24)]
            if not lib.chromaprint_feed(context, piece.ctypes.data,
                                        len(piece)):
                raise RuntimeError('chromaprint_feed failed')
        if not lib.chromaprint_finish(context):
            raise RuntimeError('chromaprint_finish failed')
        raw = ctypes.POINTER(ctypes.c_uint32)()
        size = ctypes.c_int()
        if not lib.chromaprint_get_raw_fingerprint(
                context, ctypes.byref(raw), ctypes.byref(size)):
            raise RuntimeError('chromaprint_get_raw_fingerprint failed')
        try:
            return (np.ctypeslib.as_array(raw, (size.value,)).copy()
                    if size.value else np.zeros(0, np.uint32))
        finally:
            lib.chromaprint_dealloc(raw)
    finally:
        lib.chromaprint_free(context)


def encode(fingerprint):
    return base64.b64encode(
        np.asarray(fingerprint, dtype='<u4').tobytes()).decode('ascii')


def from_source(y):
    """The signal Chromaprint reads, from the mono signal `y` at
    SOURCE_RATE."""
    return _kivolt.resample(y, orig_sr=SOURCE_RATE, target_sr=SAMPLE_RATE)


def add_to(record, path, decoded=None):
    """Adds the Chromaprint fingerprint of `path` to a result `record` as
    `chromaprint` (Base64 of the little-endian words), or `chromaprint_error`
    when the file cannot be fingerprinted; `decoded` may hold the file's
    mono signal, decoded already, as `mono` at `mono_sr` (SOURCE_RATE, or
    SAMPLE_RATE when halved already) or as `mono_pcm16`, bytes of its
    16-bit samples at SAMPLE_RATE."""
    try:
        if decoded is not None and 'mono_pcm16' in decoded:
            record['chromaprint'] = encode(pcm_words(
                np.frombuffer(decoded['mono_pcm16'], np.int16)))
            return
        if decoded is not None and 'mono' in decoded:
            source, rate = decoded['mono'], decoded.get('mono_sr', SOURCE_RATE)
        else:
            source, rate = _kivolt.load(path, sr=SOURCE_RATE)[0], SOURCE_RATE
        record['chromaprint'] = encode(words(
            source if rate == SAMPLE_RATE else from_source(source)))
    except (OSError, ValueError, RuntimeError, NotImplementedError,
            MemoryError) as error:
        record['chromaprint_error'] = f'{type(error).__name__}: {error}'


def best_alignment(a, b):
    """(bit error rate, offset in seconds) of `b` against `a` at the offset,
    within ±MAX_OFFSET_SECONDS, where they differ least; b's word i + d is
    compared with a's word i at offset d. (1.0, 0.0) when no offset
    overlaps enough."""
    n, m = len(a), len(b)
    if not n or not m:
        return 1.0, 0.0
    a = np.ascontiguousarray(a, dtype=np.uint32)
    # b padded with zero words on both sides, so that every offset reads a
    # window of n words; the padding's bits are taken out again below.
    padded = np.concatenate([np.zeros(MAX_OFFSET, np.uint32),
                             np.asarray(b, np.uint32),
                             np.zeros(MAX_OFFSET + max(n - m, 0), np.uint32)])
    offsets = np.arange(-MAX_OFFSET, MAX_OFFSET + 1)
    windows = np.lib.stride_tricks.sliding_window_view(
        padded, n)[:len(offsets)]
    errors = np.concatenate([
        np.bitwise_count(windows[k:k + OFFSET_BLOCK] ^ a).sum(
            axis=-1, dtype=np.int64)
        for k in range(0, len(offsets), OFFSET_BLOCK)])
    # Words of a facing padding count all their bits as errors.
    a_bits = np.concatenate(
        [[0], np.cumsum(np.bitwise_count(a), dtype=np.int64)])
    low = np.clip(-offsets, 0, n)
    high = np.clip(m - offsets, low, n)
    errors -= a_bits[low] + (a_bits[n] - a_bits[high])
    overlap = high - low
    usable = overlap >= max(1, MIN_OVERLAP_SHARE * min(n, m))
    if not usable.any():
        return 1.0, 0.0
    rates = np.where(usable, errors / (32.0 * np.maximum(overlap, 1)), 1.0)
    best = int(np.argmin(rates))
    return float(rates[best]), float(offsets[best] * ITEM_SECONDS)


def same_recording(a, b):
    return best_alignment(a, b)[0] <= SAME_RECORDING_BIT_ERRORS

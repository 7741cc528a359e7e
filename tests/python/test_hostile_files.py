"""Damaged headers: sizes, rates and channel counts that a file claims are
never trusted beyond what the file can hold."""
import resource
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import _kivolt
from conftest import ffmpeg, run_in_child, sine_source


def wav_bytes(samples, *, rate=8000, channels=1, data_size=None, fmt=1,
              bits=16):
    """A canonical 44-byte-header WAV; data_size overrides the data chunk's
    declared size."""
    data = np.asarray(samples, dtype='<i2').tobytes() if bits == 16 else \
        np.asarray(samples, dtype='<f4').tobytes()
    block = channels * bits // 8
    fmt_chunk = struct.pack('<4sIHHIIHH', b'fmt ', 16, fmt, channels, rate,
                            rate * block & 0xFFFFFFFF, block, bits)
    size = len(data) if data_size is None else data_size
    body = b'WAVE' + fmt_chunk + struct.pack('<4sI', b'data', size) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


@pytest.fixture
def write(tmp_path):
    def write(name, data):
        path = tmp_path / name
        path.write_bytes(data)
        return str(path)
    return write


RAMP = np.arange(-400, 400, dtype=np.int16)


@pytest.mark.parametrize('rate', [0, 1, 7, 999, 3_072_001, 2**31, 2**32 - 1])
def test_wav_rates_outside_the_sane_range_are_refused(write, rate):
    path = write('rate.wav', wav_bytes(RAMP, rate=rate))
    for call in (_kivolt.load, _kivolt.get_duration, _kivolt.get_samplerate):
        with pytest.raises(OSError) as info:
            call(path)
        assert f'sample rate {rate} Hz outside 1000..3072000 Hz' in str(
            info.value)


def test_wav_rates_at_the_range_ends_load(write):
    for rate in (1000, 3_072_000):
        path = write('edge.wav', wav_bytes(RAMP, rate=rate))
        assert _kivolt.get_samplerate(path) == rate
        samples, sr = _kivolt.load(path, sr=0)
        assert sr == rate and len(samples) == len(RAMP)


def test_wav_without_channels_is_refused(write):
    path = write('mute.wav', wav_bytes(RAMP, channels=0))
    with pytest.raises(OSError) as info:
        _kivolt.load(path)
    assert 'channel count 0 outside 1..512' in str(info.value)


def test_truncated_wav_data_is_a_decoding_error(write):
    data = wav_bytes(RAMP, data_size=2 * len(RAMP) + 100)
    path = write('cut.wav', data)
    for call in (_kivolt.load, _kivolt.get_duration):
        with pytest.raises(OSError) as info:
            call(path)
        assert str(info.value) == (
            'Audio decoding error: unexpected end of file: the data chunk '
            f'holds {2 * len(RAMP)} of its {2 * len(RAMP) + 100} bytes')


@pytest.mark.parametrize('placeholder', [0, 0xFFFFFFFF])
def test_streaming_placeholder_sizes_read_to_the_end(write, placeholder):
    path = write('live.wav', wav_bytes(RAMP, data_size=placeholder))
    samples, sr = _kivolt.load(path, sr=0)
    np.testing.assert_array_equal(samples, RAMP.astype(np.float32) / 32768)
    assert _kivolt.get_duration(path) == pytest.approx(len(RAMP) / 8000)


@pytest.fixture(scope='module')
def many_channel_aiff(tmp_path_factory):
    """An AIFF whose COMM chunk claims 255 channels and a long stream."""
    folder = tmp_path_factory.mktemp('aiff')
    source = folder / 'mono.aiff'
    ffmpeg(*sine_source(1, 8000), '-c:a', 'pcm_s16be', str(source))
    data = bytearray(source.read_bytes())
    comm = data.index(b'COMM') + 8
    struct.pack_into('>hI', data, comm, 255, 0x7FFFFFFF)
    path = folder / 'wide.aiff'
    path.write_bytes(bytes(data))
    return str(path), len(data)


def test_reservation_follows_the_file_not_its_header(many_channel_aiff):
    path, size = many_channel_aiff
    # 2^31 frames × 255 channels claimed (1.6 TB of float32) in a file of
    # 16 kB: a reservation from the claim fails under a 2 GB limit.
    done = run_in_child(f'''
        samples, sr = _kivolt.load({path!r}, sr=0)
        print(len(samples), sr)
    ''', address_space=2 << 30)
    assert done.returncode == 0, done.stderr
    frames, sr = map(int, done.stdout.split())
    assert sr == 8000 and 0 < frames <= size // (2 * 255)


def test_out_of_memory_while_decoding_is_that_files_error(tmp_path):
    path = tmp_path / 'long.flac'
    ffmpeg(*sine_source(300, 48000), str(path))
    # The loaded signal, 300 s × 48 kHz of float32, is 58 MB; the child may
    # grow by 40 MB beyond what it has mapped once everything is loaded.
    script = textwrap.dedent(f'''
        import resource
        import _kivolt
        _kivolt.get_duration({str(path)!r})  # loads the decoders' tables
        with open('/proc/self/status') as status:
            kb = next(int(line.split()[1]) for line in status
                      if line.startswith('VmSize:'))
        limit = (kb << 10) + (40 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            _kivolt.load({str(path)!r}, sr=0)
        except OSError as e:
            print(type(e).__name__, e)
    ''')
    done = subprocess.run([sys.executable, '-c', script], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == (
        f'OSError Audio decoding error: {path}: out of memory while decoding')


def float_wav(path, samples, rate):
    data = np.asarray(samples, '<f4').tobytes()
    fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 3, 1, rate, rate * 4, 4, 32)
    body = b'WAVE' + fmt + struct.pack('<4sI', b'data', len(data)) + data
    path.write_bytes(b'RIFF' + struct.pack('<I', len(body)) + body)
    return str(path)


def non_finite_fields(value, key=''):
    if isinstance(value, float):
        return [] if np.isfinite(value) else [key]
    if isinstance(value, dict):
        return [k for name, item in value.items()
                for k in non_finite_fields(item, f'{key}.{name}')]
    if isinstance(value, (list, tuple)):
        return [k for i, item in enumerate(value)
                for k in non_finite_fields(item, f'{key}[{i}]')]
    return []


@pytest.mark.parametrize('amplitude', [1e7, 1e20, 1e38])
def test_records_of_huge_finite_samples_stay_finite(tmp_path, amplitude):
    noise = np.random.default_rng(5).standard_normal(22050 * 3)
    y = np.clip(noise * amplitude, -3e38, 3e38).astype(np.float32)
    path = float_wav(tmp_path / 'loud.wav', y, 22050)
    record = _kivolt.analyze_file(path, mode='full')
    assert non_finite_fields(record) == []
    # Read as a signal clipped 120 dB above full scale: very loud indeed.
    assert record['loudness_lufs'] > 100


def streamed(path, target_sr):
    """The whole resampled stream of `path`: blocks that do not overlap."""
    return np.concatenate(_kivolt.stream_with_resample(
        path, target_sr=target_sr, frame_length=0))


@pytest.mark.parametrize('amplitude', [1e37, 1e38, 2.0 ** 126])
def test_streamed_resampling_of_huge_finite_samples_is_loads(tmp_path,
                                                             amplitude):
    # A chunk's spectrum sums a thousand such samples: beyond float32, it
    # turned whole blocks into NaN or inf, or failed the inverse transform.
    tone = np.sin(2 * np.pi * 440 * np.arange(44100) / 44100)
    loud = float_wav(tmp_path / 'loud.wav', amplitude * tone, 44100)
    unit = float_wav(tmp_path / 'unit.wav', tone, 44100)
    for target_sr in (16000, 22050):
        got = streamed(loud, target_sr)
        expected = amplitude * streamed(unit, target_sr).astype(np.float64)
        if amplitude == 2.0 ** 126:  # scaled by a power of two: exactly
            np.testing.assert_array_equal(got, expected.astype(np.float32))
        else:
            np.testing.assert_allclose(got, expected, rtol=0,
                                       atol=1e-5 * amplitude)
    # Past the resampler's delay (chunks of 1323 to 480 samples) the stream
    # is what load gives.
    loaded, _ = _kivolt.load(loud, sr=16000)
    np.testing.assert_array_equal(
        streamed(loud, 16000)[240:240 + len(loaded)], loaded)


@pytest.mark.parametrize('sr', [22050, 16000])
def test_loading_huge_finite_samples_resamples_without_overflow(tmp_path, sr):
    # Samples above 2^127: the 2:1 filter's pair sums (22050 Hz) and a
    # chunk's spectrum (16000 Hz) overflow float32, although every output
    # lies within it. The resampled values are those of a quieter file,
    # scaled by the same power of two.
    tone = 1.5 * np.sin(2 * np.pi * 440 * np.arange(44100) / 44100)
    loud = float_wav(tmp_path / 'loud.wav', 2.0 ** 127 * tone, 44100)
    quiet = float_wav(tmp_path / 'quiet.wav', tone, 44100)
    got, _ = _kivolt.load(loud, sr=sr)
    expected = _kivolt.load(quiet, sr=sr)[0].astype(np.float64) * 2.0 ** 127
    np.testing.assert_array_equal(got, expected.astype(np.float32))


@pytest.mark.parametrize('rate', [22050, 44100, 48000])
def test_nan_samples_are_named_on_every_rate_path(tmp_path, rate):
    y = np.zeros(rate, np.float32)
    y[1000] = np.nan
    path = float_wav(tmp_path / 'nan.wav', y, rate)
    with pytest.raises(ValueError) as info:
        _kivolt.analyze_file(path)
    # The check runs on the native-rate signal before any resampling.
    assert str(info.value) == (
        'Audio validation failed: signal sample at index 1000 is not finite')


@pytest.mark.parametrize('target_sr', [22050, 16000])
def test_resampling_refuses_non_finite_samples(target_sr):
    y = np.ones(5000, np.float32)
    y[77] = -np.inf
    with pytest.raises(ValueError) as info:
        _kivolt.resample(y, orig_sr=44100, target_sr=target_sr)
    assert str(info.value) == (
        'Audio validation failed: signal sample at index 77 is not finite')


@pytest.fixture(scope='module')
def mixed_batch(tmp_path_factory):
    """100 short good tracks with 5 hostile files among them."""
    folder = tmp_path_factory.mktemp('batch')
    rng = np.random.default_rng(11)
    good = []
    for i in range(100):
        samples = (rng.standard_normal(4000) * 3000).astype(np.int16)
        path = folder / f'good{i}.wav'
        path.write_bytes(wav_bytes(samples))
        good.append(str(path))
    hostile = []
    for name, data in [
            ('cut.wav', wav_bytes(RAMP, data_size=10**6)),
            ('slow.wav', wav_bytes(RAMP, rate=7)),
            ('fast.wav', wav_bytes(RAMP, rate=2**31)),
            ('junk.flac', bytes(rng.integers(0, 256, 3000, dtype=np.uint8))),
            ('empty.mp3', b'')]:
        (folder / name).write_bytes(data)
        hostile.append(str(folder / name))
    paths = list(good)
    for k, path in enumerate(hostile):
        paths.insert(7 + 19 * k, path)
    return paths, set(hostile)


def test_batch_isolates_hostile_files(mixed_batch):
    paths, hostile = mixed_batch
    results = _kivolt.analyze_batch(paths)
    assert [r['path'] for r in results] == paths
    errors = [r for r in results if 'error' in r]
    assert [r['path'] for r in errors] == [p for p in paths if p in hostile]
    assert all(r['error_kind'] in ('io', 'decode', 'unsupported_format')
               for r in errors)
    assert sum('bpm' in r for r in results) == 100

"""Loading files: reader choice, windows, channels, rates and failures."""
import shutil

import numpy as np
import pytest

import _kivolt
from conftest import ffmpeg, sine_source


@pytest.fixture(scope='session')
def encoded(audio_dir, stereo_wav):
    """The stereo fixture in every container and codec the loader reads."""
    source = str(stereo_wav[0])
    files = {}
    for name, codec_args in [('flac', []), ('mp3', ['-b:a', '192k']),
                             ('m4a', ['-c:a', 'aac']),
                             ('ogg', ['-c:a', 'libvorbis']),
                             ('aiff', []), ('caf', []), ('mkv', []),
                             ('alac.m4a', ['-c:a', 'alac'])]:
        path = audio_dir / f'stereo.{name}'
        ffmpeg('-i', source, *codec_args, str(path))
        files[name] = path
    return files


def test_lossless_formats_decode_to_the_wav_samples(encoded, stereo_wav):
    path, channels = stereo_wav
    left = channels[0].astype(np.float32) / 32768
    for name in ('flac', 'aiff', 'caf', 'alac.m4a'):
        y, sr = _kivolt.load(str(encoded[name]), sr=0, mono=False)
        assert sr == 44100
        np.testing.assert_array_equal(y, left, err_msg=name)


@pytest.mark.parametrize('name', ['mp3', 'm4a', 'ogg', 'mkv'])
def test_lossy_formats_decode_close_to_the_source(encoded, stereo_wav, name):
    y, sr = _kivolt.load(str(encoded[name]), sr=0)
    assert sr == 44100 and y.dtype == np.float32
    assert abs(len(y) - 154350) < 3000
    assert 0.2 < np.sqrt(np.mean(y ** 2)) < 0.5


def test_mono_mixes_and_first_channel(stereo_wav):
    path, channels = stereo_wav
    left, right = (c.astype(np.float32) / 32768 for c in channels)
    y, sr = _kivolt.load(str(path), sr=0, mono=False)
    np.testing.assert_array_equal(y, left)
    y, sr = _kivolt.load(str(path), sr=0, mono=True)
    np.testing.assert_array_equal(y, (left + right) / np.float32(2))


@pytest.mark.parametrize('sr', [0, 44100])
def test_native_rate_is_not_resampled(stereo_wav, sr):
    y, rate = _kivolt.load(str(stereo_wav[0]), sr=sr, mono=False)
    assert rate == 44100
    np.testing.assert_array_equal(y, stereo_wav[1][0] / np.float32(32768))


def test_target_rate_resamples(stereo_wav):
    y, sr = _kivolt.load(str(stereo_wav[0]))
    assert sr == 22050 and len(y) == 154350 // 2


WINDOWS = [
    # (offset, duration, first frame, frame count)
    (0.5, 1.0, 22050, 44100),
    (-3.0, 1.0, 0, 44100),
    (3.0, -1.0, 132300, 154350 - 132300),
    (3.0, 0.0, 132300, 154350 - 132300),
    (3.0, 10.0, 132300, 154350 - 132300),
]


@pytest.mark.parametrize('offset,duration,start,count', WINDOWS)
def test_windows(stereo_wav, offset, duration, start, count):
    y, _ = _kivolt.load(str(stereo_wav[0]), sr=0, mono=False, offset=offset,
                        duration=duration)
    expected = stereo_wav[1][0][start:start + count] / np.float32(32768)
    np.testing.assert_array_equal(y, expected)


def test_offset_beyond_the_end(stereo_wav):
    with pytest.raises(ValueError) as info:
        _kivolt.load(str(stereo_wav[0]), offset=10.0)
    assert str(info.value) == ('Invalid parameter `offset`: offset 10s '
                               'exceeds file duration 3.5s')


def test_reader_is_chosen_by_extension(audio_dir, encoded, stereo_wav):
    upper = audio_dir / 'UPPER.WAV'
    shutil.copy(stereo_wav[0], upper)
    assert _kivolt.load(str(upper), sr=0)[0].shape == (154350,)
    # MP3 data named .wav goes to the WAV reader and fails there ...
    fake = audio_dir / 'fake.wav'
    shutil.copy(encoded['mp3'], fake)
    with pytest.raises(OSError) as info:
        _kivolt.load(str(fake))
    assert str(info.value).startswith(f'Audio file error: {fake}: ')
    # ... while the general path reads it under any other name, including a
    # hidden ".wav", which has no extension.
    for name in ('data.bin', '.wav'):
        other = audio_dir / name
        shutil.copy(encoded['mp3'], other)
        assert len(_kivolt.load(str(other), sr=0)[0]) > 150000


@pytest.mark.parametrize('name', ['junk.mp3', 'junk.MP3'])
def test_mp3_with_leading_junk_loads_by_its_name(audio_dir, name):
    clean = audio_dir / 'notag.mp3'
    ffmpeg(*sine_source(2, 44100), '-id3v2_version', '0', '-write_xing', '0',
           str(clean))
    junk = np.random.default_rng(2).integers(0, 256, 3000, dtype=np.uint8)
    path = audio_dir / name
    path.write_bytes(junk.tobytes() + clean.read_bytes())
    y, sr = _kivolt.load(str(path), sr=0)
    assert sr == 44100 and len(y) > 80000


def test_durations_and_rates(audio_dir):
    flac = audio_dir / 'ten.flac'
    ffmpeg(*sine_source(10, 44100), '-ac', '2', str(flac))
    wav = audio_dir / 'ten.wav'
    ffmpeg('-i', str(flac), str(wav))
    for path in (flac, wav):
        assert _kivolt.get_duration(str(path)) == 10.0
        assert _kivolt.get_samplerate(str(path)) == 44100


def corrupt(data, start, stop, seed):
    rng = np.random.default_rng(seed)
    data = bytearray(data)
    data[start:stop] = rng.integers(0, 256, stop - start,
                                    dtype=np.uint8).tobytes()
    return bytes(data)


def test_damaged_packets_are_skipped_or_reported(audio_dir):
    clean = audio_dir / 'clean.m4a'
    ffmpeg(*sine_source(1, 44100), '-c:a', 'aac', '-movflags', '+faststart',
           str(clean))
    data = clean.read_bytes()
    mdat = data.find(b'mdat')
    some = audio_dir / 'some_damaged.m4a'
    some.write_bytes(corrupt(data, mdat + 2000, mdat + 2600, 4))
    y, _ = _kivolt.load(str(some), sr=0)
    assert 30000 < len(y) < 46000 and np.all(np.isfinite(y))
    every = audio_dir / 'all_damaged.m4a'
    every.write_bytes(corrupt(data, mdat + 4, len(data), 4))
    with pytest.raises(OSError) as info:
        _kivolt.load(str(every))
    assert str(info.value).startswith(
        f"Audio decoding error: {every} (container='m4a', codec='aac', "
        'stage=decode): malformed stream: ')


FAILURES = [
    # (file name, content maker, exception class, message start)
    ('missing.flac', None, OSError,
     'Audio file error: {path}: No such file or directory (os error 2)'),
    ('missing.wav', None, OSError,
     'Audio file error: {path}: No such file or directory (os error 2)'),
    ('text.flac', b'hello, this is not audio' * 100, NotImplementedError,
     "Unsupported audio format: {path} (container='flac', codec='unknown', "
     'stage=probe): unsupported feature: '),
    ('noext', b'\x00' * 4096, NotImplementedError,
     "Unsupported audio format: {path} (container='?', codec='unknown', "
     'stage=probe): '),
    ('short.wav', b'RIFF\x00\x00', OSError, 'Audio file error: {path}: '),
]


@pytest.mark.parametrize('name,content,exc,message', FAILURES)
def test_failures(audio_dir, name, content, exc, message):
    path = audio_dir / name
    if content is not None:
        path.write_bytes(content)
    for function in (_kivolt.load, _kivolt.get_duration,
                     _kivolt.get_samplerate):
        with pytest.raises(exc) as info:
            function(str(path))
        assert type(info.value) is exc
        assert str(info.value).startswith(message.format(path=path))


def test_opus_fails_at_codec_init(audio_dir):
    path = audio_dir / 'voice.ogg'
    ffmpeg(*sine_source(1, 48000), '-c:a', 'libopus', str(path))
    with pytest.raises(NotImplementedError) as info:
        _kivolt.load(str(path))
    assert "codec='opus', stage=codec-init" in str(info.value)


def test_path_must_be_text(audio_dir):
    import pathlib
    for value in (3, pathlib.Path(audio_dir / 'x.wav')):
        with pytest.raises(TypeError) as info:
            _kivolt.load(value)
        assert str(info.value).startswith("argument 'path': ")


def test_paths_are_files_not_urls():
    with pytest.raises(OSError) as info:
        _kivolt.load('http://127.0.0.1:9/x.mp3')
    assert 'No such file or directory (os error 2)' in str(info.value)

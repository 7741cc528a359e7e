"""An ID3v2 tag in front of a FLAC file is merged before the FLAC comments,
as for MP3 and AAC."""
import pytest

import _kivolt
from conftest import ffmpeg, sine_source


def id3_tag(version, frames):
    """frames: (id, text) pairs written as Latin-1 text frames."""
    body = b''
    for frame_id, text in frames:
        data = b'\x00' + text.encode('latin-1')
        size = len(data)
        size_bytes = (bytes([size >> 21 & 0x7f, size >> 14 & 0x7f,
                             size >> 7 & 0x7f, size & 0x7f])
                      if version == 4 else size.to_bytes(4, 'big'))
        body += frame_id.encode() + size_bytes + b'\x00\x00' + data
    n = len(body)
    return (b'ID3' + bytes([version, 0, 0]) +
            bytes([n >> 21 & 0x7f, n >> 14 & 0x7f, n >> 7 & 0x7f, n & 0x7f]) +
            body)


@pytest.fixture(scope='module')
def flac(tmp_path_factory):
    folder = tmp_path_factory.mktemp('flac')
    path = folder / 'plain.flac'
    ffmpeg(*sine_source(1, 22050), '-metadata', 'title=Comment Title',
           '-metadata', 'genre=Comment Genre', str(path))
    return folder, path.read_bytes()


@pytest.mark.parametrize('version', [3, 4])
def test_id3_in_front_of_flac_wins_over_its_comments(flac, version):
    folder, data = flac
    path = folder / f'tagged{version}.flac'
    path.write_bytes(id3_tag(version, [('TIT2', 'Id3 Title'),
                                       ('TPE1', 'Id3 Artist'),
                                       ('TRCK', '4/10')]) + data)
    tags = _kivolt.analyze_file(str(path), features=['tags'])['tags']
    assert tags == {'title': 'Id3 Title', 'artist': 'Id3 Artist',
                    'genre': 'Comment Genre', 'track_no': 4}


def test_a_damaged_id3_prefix_keeps_the_frames_before_the_damage(flac):
    folder, data = flac
    tag = bytearray(id3_tag(3, [('TIT2', 'Kept'), ('TPE1', 'Lost')]))
    # The second frame claims far more bytes than the tag holds.
    second = tag.index(b'TPE1')
    tag[second + 4:second + 8] = (10**6).to_bytes(4, 'big')
    path = folder / 'damaged.flac'
    path.write_bytes(bytes(tag) + data)
    tags = _kivolt.analyze_file(str(path), features=['tags'])['tags']
    assert tags == {'title': 'Kept', 'genre': 'Comment Genre'}

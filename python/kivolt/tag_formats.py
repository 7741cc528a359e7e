"""Where each kind of file keeps the tags `kivolt tag` writes, read and
written with mutagen: ID3v2.4 frames in MP3, Vorbis comments in FLAC, Ogg
Vorbis and Ogg Opus, MP4 atoms in M4A.

The tags are named here by the fields people know them as: `bpm`, `key`,
and the ReplayGain names (replaygain_track_gain, ...). Each format maps
them to its own keys and leaves every other tag as it is. Opus files carry
R128_TRACK_GAIN and R128_ALBUM_GAIN instead (RFC 7845: gains against
-23 LUFS in 1/256 dB, no peaks), since players of Opus read those and the
RFC asks for no ReplayGain tags beside them."""
import mutagen
from mutagen.flac import FLAC
from mutagen.id3 import TBPM, TKEY, TXXX
from mutagen.mp3 import MP3
from mutagen.mp4 import MP4, MP4FreeForm
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis

ITUNES = '----:com.apple.iTunes:'


class Id3:
    """ID3v2.4 frames: TBPM, TKEY, and a TXXX frame per ReplayGain value
    (described in capitals, as ReplayGain taggers write them)."""
    name = 'MP3'
    replaygain = 'replaygain'
    FRAMES = {'bpm': TBPM, 'key': TKEY}

    def key(self, tag):
        return (self.FRAMES[tag].__name__ if tag in self.FRAMES
                else f'TXXX:{tag.upper()}')

    def read(self, tags, tag):
        if tag in self.FRAMES:
            frames = tags.getall(self.FRAMES[tag].__name__)
        else:
            frames = [f for f in tags.getall('TXXX')
                      if f.desc.upper() == tag.upper()]
        return str(frames[0].text[0]) if frames and frames[0].text else None

    def write(self, tags, tag, value):
        if tag in self.FRAMES:
            frame = self.FRAMES[tag]
            tags.setall(frame.__name__, [frame(encoding=3, text=[value])])
            return
        # Descriptions are matched in any case, so that a lower-case frame
        # another tagger wrote is replaced rather than doubled.
        kept = [f for f in tags.getall('TXXX')
                if f.desc.upper() != tag.upper()]
        tags.setall('TXXX', kept + [TXXX(encoding=3, desc=tag.upper(),
                                         text=[value])])


class VorbisComments:
    """Vorbis comments (whose names ignore case): BPM, INITIALKEY and the
    ReplayGain names in capitals."""
    name = 'Vorbis comments'
    replaygain = 'replaygain'
    NAMES = {'bpm': 'BPM', 'key': 'INITIALKEY'}

    def key(self, tag):
        return self.NAMES.get(tag, tag.upper())

    def read(self, tags, tag):
        values = tags.get(self.key(tag))
        return values[0] if values else None

    def write(self, tags, tag, value):
        tags[self.key(tag)] = [value]


class OpusComments(VorbisComments):
    name = 'Opus comments'
    replaygain = 'r128'


class Mp4Atoms:
    """MP4 atoms: tmpo (a whole number) and iTunes freeform atoms for the
    key (initialkey) and the ReplayGain values (lower-case names, as
    ReplayGain taggers write them)."""
    name = 'MP4'
    replaygain = 'replaygain'

    def key(self, tag):
        return 'tmpo' if tag == 'bpm' else ITUNES + self.freeform(tag)

    @staticmethod
    def freeform(tag):
        return 'initialkey' if tag == 'key' else tag.lower()

    def same(self, stored, tag):
        return stored.lower() == self.key(tag).lower()

    def read(self, tags, tag):
        if tag == 'bpm':
            values = tags.get('tmpo')
            return str(values[0]) if values else None
        for stored, values in tags.items():
            if self.same(stored, tag) and values:
                return bytes(values[0]).decode('utf-8', 'replace')
        return None

    def write(self, tags, tag, value):
        if tag == 'bpm':
            tags['tmpo'] = [int(value)]
            return
        for stored in [k for k in tags if self.same(k, tag)]:
            del tags[stored]
        tags[self.key(tag)] = [MP4FreeForm(value.encode('utf-8'))]


FORMATS = {MP3: Id3(), FLAC: VorbisComments(), OggVorbis: VorbisComments(),
           OggOpus: OpusComments(), MP4: Mp4Atoms()}


def opened(path):
    """(mutagen file, its format here) of `path`; (None, None) when it is
    not one of the formats written here. Raises mutagen.MutagenError and
    OSError when it cannot be read."""
    audio = mutagen.File(path)
    fmt = FORMATS.get(type(audio)) if audio is not None else None
    return (audio, fmt) if fmt else (None, None)


def tags_of(audio):
    """The tags of a mutagen file, added empty when it has none."""
    if audio.tags is None:
        audio.add_tags()
    return audio.tags


def save(audio):
    """Writes the tags of a mutagen file back (MP3: as ID3v2.4)."""
    if isinstance(audio, MP3):
        audio.save(v2_version=4)
    else:
        audio.save()

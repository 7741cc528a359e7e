"""An order of catalogued tracks that mix one into the next (`kivolt
playlist`), written as an M3U8 playlist.

From the seed, each next track is the one nearest by the embedding's
distance among the unused tracks that mix with the current one: a tempo
within a share of its tempo (or, when allowed, of its half or double,
which a DJ mixes on every other beat), a key next to its key on the
Camelot wheel (kivolt.mixing_keys.adjacent), and an energy no lower (or no
higher) than its energy when the playlist is to rise (or fall). The order
ends early when no track mixes."""
import os

import numpy as np

from kivolt.mixing_keys import CODES, adjacent

# NEIGHBOURS[a, b]: whether Camelot codes CODES[a] and CODES[b] mix; the
# last row and column stand for a track without a key (index -1), which
# mixes with none.
NEIGHBOURS = np.zeros((len(CODES) + 1, len(CODES) + 1), dtype=bool)
NEIGHBOURS[:-1, :-1] = [[adjacent(a, b) for b in CODES] for a in CODES]


def tempo_fits(bpm, other, spread, half_double):
    """Whether tempo `other` (a number or an array) lies within `spread`
    (0.06 for ±6 %) of `bpm`, or of its half or double when `half_double`.
    A missing tempo (NaN) fits nothing."""
    ratios = (1.0, 0.5, 2.0) if half_double else (1.0,)
    return np.logical_or.reduce([np.abs(other / (bpm * r) - 1.0) <= spread
                                 for r in ratios])


def energy_fits(energy, other, direction):
    """Whether energy `other` may follow `energy` in a playlist that is to
    go `direction` ('rising', 'falling' or None for any)."""
    if direction == 'rising':
        return other >= energy
    if direction == 'falling':
        return other <= energy
    return np.ones(np.shape(other), dtype=bool)


def order(index, seed, length, spread, half_double, direction,
          profile='default'):
    """The paths of up to `length` tracks of `index` from `seed` (a path it
    holds), each mixing into the next."""
    row = index.rows[seed]
    chosen = [row]
    unused = np.ones(len(index.paths), dtype=bool)
    unused[row] = False
    while len(chosen) < length:
        fits = (unused & NEIGHBOURS[index.key[row], index.key]
                & tempo_fits(index.bpm[row], index.bpm, spread, half_double)
                & energy_fits(index.energy[row], index.energy, direction))
        if not fits.any():
            break
        distances = index.distances(row, profile)
        distances[~fits] = np.inf
        row = int(np.argmin(distances))
        chosen.append(row)
        unused[row] = False
    return [index.paths[i] for i in chosen]


def display_title(record):
    """"artist - title" from the row's tags, else the file's name."""
    tags = record.get('tags') or {}
    artist, title = tags.get('artist'), tags.get('title')
    if isinstance(artist, str) and isinstance(title, str):
        text = f'{artist} - {title}'
    else:
        text = os.path.basename(record['path'])
    # One line per entry: a line break would end it early.
    return ' '.join(text.splitlines())


def m3u8(records):
    """The text of an extended M3U playlist of `records` in order: each
    track's duration in whole seconds (-1 when unknown), its title and its
    path."""
    lines = ['#EXTM3U']
    for record in records:
        seconds = record.get('duration_sec')
        seconds = round(seconds) if isinstance(seconds, (int, float)) else -1
        lines.append(f'#EXTINF:{seconds},{display_title(record)}')
        lines.append(record['path'])
    return '\n'.join(lines) + '\n'

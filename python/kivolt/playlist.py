"""An order of catalogued tracks that mix one into the next (`kivolt
playlist`), written as an M3U8 playlist.

From the seed, each next track is the one nearest by the embedding's
distance among the unused tracks that mix with the current one (unless
that leads to a dead end before the length asked for): a tempo
within a share of its tempo (or, when allowed, of its half or double,
which a DJ mixes on every other beat), a key next to its key on the
Camelot wheel (kivolt.mixing_keys.adjacent), and an energy no lower (or no
higher) than its energy when the playlist is to rise (or fall)."""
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
    A missing tempo (NaN) or none found (0) fits nothing."""
    ratios = (1.0, 0.5, 2.0) if half_double else (1.0,)
    with np.errstate(divide='ignore', invalid='ignore'):
        return np.logical_or.reduce([np.abs(other / (bpm * r) - 1.0)
                                     <= spread for r in ratios])


def energy_fits(energy, other, direction):
    """Whether energy `other` may follow `energy` in a playlist that is to
    go `direction` ('rising', 'falling' or None for any)."""
    if direction == 'rising':
        return other >= energy
    if direction == 'falling':
        return other <= energy
    return np.ones(np.shape(other), dtype=bool)


def fitting(index, row, unused, spread, half_double, direction, profile):
    """The unused tracks that mix after track `row`, the nearest last."""
    fits = (unused & NEIGHBOURS[index.key[row], index.key]
            & tempo_fits(index.bpm[row], index.bpm, spread, half_double)
            & energy_fits(index.energy[row], index.energy, direction))
    rows = np.flatnonzero(fits)
    distances = index.distances(row, profile)[rows]
    return rows[np.lexsort((rows, distances))][::-1].tolist()


# How many tracks an order may try in all: each try measures the distance
# to every track, so this bounds the time a playlist of a large catalogue
# takes when few orders reach the length asked for.
MAX_TRIES = 1000


def order(index, seed, length, spread, half_double, direction,
          profile='default'):
    """The paths of up to `length` tracks of `index` from `seed` (a path it
    holds), each mixing into the next: the nearest track that mixes comes
    next, unless no order through it reaches `length` (an energy that only
    rises can run out of tracks), when the next nearest is tried; the
    longest order found within MAX_TRIES."""
    chosen = [index.rows[seed]]
    unused = np.ones(len(index.paths), dtype=bool)
    unused[chosen[0]] = False
    options = [fitting(index, chosen[0], unused, spread, half_double,
                       direction, profile)]
    longest = list(chosen)
    tries = 0
    while len(chosen) < length and tries < MAX_TRIES:
        if not options[-1]:
            if len(chosen) == 1:
                break
            options.pop()
            unused[chosen.pop()] = True
            continue
        row = options[-1].pop()
        tries += 1
        chosen.append(row)
        unused[row] = False
        if len(chosen) > len(longest):
            longest = list(chosen)
        if len(chosen) < length:
            options.append(fitting(index, row, unused, spread, half_double,
                                   direction, profile))
    return [index.paths[i] for i in longest]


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


def listable(path):
    """Whether `path` can be an entry of an M3U8 playlist: one line of
    UTF-8 (a name that is not valid UTF-8 has no spelling there, and a line
    break would end the entry early)."""
    try:
        path.encode('utf-8')
    except UnicodeEncodeError:
        return False
    return len(path.splitlines()) == 1


def m3u8(records):
    """(the text of an extended M3U playlist of `records` in order: each
    track's duration in whole seconds (-1 when unknown), its title and its
    path; the paths left out as not listable)."""
    lines = ['#EXTM3U']
    left_out = []
    for record in records:
        if not listable(record['path']):
            left_out.append(record['path'])
            continue
        seconds = record.get('duration_sec')
        seconds = round(seconds) if isinstance(seconds, (int, float)) else -1
        title = display_title(record).encode('utf-8', 'replace').decode()
        lines.append(f'#EXTINF:{seconds},{title}')
        lines.append(record['path'])
    return '\n'.join(lines) + '\n', left_out

"""Self-contained HTML reports of stored analyses: one track (waveform,
loudness, energy and sections, tempo, chords, key) or a whole library
(tempo, keys, loudness, energy against danceability, errors, duplicates).
Plots are matplotlib figures inlined as SVG, so a page needs nothing but
itself to be viewed."""
import html
import io
import math
import os
import stat

import numpy as np

import _kivolt

from kivolt.duplicates import bitrate_kbps, file_format
from kivolt.duplicates import duplicate_groups as find_duplicates

# The Camelot wheel: code number 1 ... 12 clockwise from the top, minor keys
# (A) inside, major keys (B) outside.
CAMELOT_NUMBERS = range(1, 13)
WAVEFORM_RATE = 2000
WAVEFORM_BINS = 1200
# Record fields worth a row in the table of scalars.
SCALAR_FIELDS = [
    'duration_sec', 'bpm', 'bpm_confidence', 'time_signature', 'key',
    'key_camelot', 'key_confidence', 'key_estimate', 'key_estimate_camelot',
    'key_estimate_confidence', 'r128_integrated_lufs',
    'r128_loudness_range_lu', 'r128_true_peak_dbtp',
    'replaygain2_track_gain_db', 'replaygain2_track_peak', 'loudness_lufs',
    'replaygain_db', 'true_peak_db', 'loudness_range_lu', 'dynamic_range_db',
    'energy',
    'energy_level', 'danceability', 'valence', 'acousticness', 'mood_happy',
    'mood_aggressive', 'mood_relaxed', 'mood_sad', 'vocalness',
    'instrumentalness', 'aggression_score', 'genre', 'predominant_chord',
    'predominant_chord_estimate', 'chord_change_rate', 'grid_stability', 'intro_end_sec',
    'outro_start_sec', 'leading_silence_sec', 'trailing_silence_sec']


def pyplot():
    # An optional dependency (pip install kivolt[report]): imported only
    # when a report is drawn.
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    return plt


def svg(figure, aligned=False):
    """The figure as inline SVG markup; an `aligned` figure (a time plot)
    keeps its own layout, others are cropped to what they draw."""
    buffer = io.StringIO()
    figure.savefig(buffer, format='svg',
                   bbox_inches=None if aligned else 'tight')
    pyplot().close(figure)
    text = buffer.getvalue()
    return text[text.index('<svg'):]


def section(title, body):
    return f'<section><h2>{html.escape(title)}</h2>{body}</section>'


def missing(what, feature):
    return (f'<p class="missing">No {html.escape(what)} in this record: '
            f'scan with <code>--augment --features {html.escape(feature)}'
            '</code> to add it.</p>')


def time_plot(height=2.2, duration=None):
    """A figure and axes across the page with time in seconds along x; the
    axes take the same share of every such figure, so that the stacked
    plots' times line up."""
    figure = pyplot().figure(figsize=(10, height))
    axes = figure.add_axes([0.08, 0.3 if height < 2 else 0.22, 0.85,
                            0.6 if height < 2 else 0.7])
    axes.set_xlabel('time (s)')
    if duration:
        axes.set_xlim(0, duration)
    return figure, axes


def frame_time(record, frames):
    provenance = record['provenance']
    return (np.asarray(frames, float) * provenance['hop_length']
            / provenance['sample_rate'])


# Columns of the plots' time axis that a page can show: beats, onsets and
# curves are drawn with at most this many (a little finer than the pixels
# of a wide screen), however many a record holds.
PLOT_COLUMNS = 2000


def marks(times, duration):
    """The distinct columns of PLOT_COLUMNS across `duration` seconds that
    the `times` fall in, as times: what vertical lines at `times` show."""
    times = np.asarray(times, float)
    if len(times) <= PLOT_COLUMNS:
        return times
    column = max(duration or 0.0, float(np.nanmax(times, initial=0.0)),
                 1e-3) / PLOT_COLUMNS
    return np.unique(np.round(times / column)) * column


def envelope(x, y):
    """Points (x, y) of a curve, thinned to the lowest and highest value in
    each of PLOT_COLUMNS runs when there are more: the line looks the
    same."""
    x, y = np.asarray(x, float), np.asarray(y, float)
    if len(y) <= 2 * PLOT_COLUMNS:
        return x, y
    runs = np.array_split(np.arange(len(y)), PLOT_COLUMNS)
    picked = np.concatenate([
        np.sort(run[[np.nanargmin(y[run]), np.nanargmax(y[run])]])
        if not np.isnan(y[run]).all() else run[:1] for run in runs])
    return x[picked], y[picked]


def read_audio(path):
    """The signal and rate of the audio file `path` at WAVEFORM_RATE, or None
    when it is not a regular file that can be decoded: a FIFO or a device
    put in the file's place is never read, since reading one may never
    end."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        # The file checked is the one decoded, even if the name changes.
        return _kivolt.load(f'/dev/fd/{fd}', sr=WAVEFORM_RATE)
    except (OSError, ValueError, NotImplementedError):
        return None
    finally:
        os.close(fd)


def waveform(record):
    audio = read_audio(record['path'])
    if audio is None:
        return '<p class="missing">The audio file could not be read for the waveform.</p>'
    y, sr = audio
    figure, axes = time_plot(duration=record['duration_sec'])
    bins = np.array_split(y, min(WAVEFORM_BINS, max(len(y), 1)))
    t = np.linspace(0, len(y) / sr, len(bins))
    axes.fill_between(t, [b.min(initial=0) for b in bins],
                      [b.max(initial=0) for b in bins], color='#4a6fa5')
    # Beats as short ticks under the waveform and downbeats as lines
    # through it: readable however many there are.
    peak = max(float(np.max(np.abs(y))) if len(y) else 0.0, 1e-3)
    duration = record['duration_sec']
    axes.vlines(marks(frame_time(record, record.get('beats', [])), duration),
                -1.25 * peak, -1.1 * peak, color='#555', lw=0.6,
                label='beats')
    axes.vlines(marks(frame_time(record, record.get('downbeats', [])),
                      duration), -1.25 * peak, 1.05 * peak, color='#c0392b',
                lw=0.8, alpha=0.6, label='downbeats')
    axes.set_ylim(-1.3 * peak, 1.1 * peak)
    axes.legend(loc='upper right', fontsize=7)
    axes.set_ylabel('amplitude')
    return svg(figure, aligned=True)


def loudness(record):
    if 'loudness_curve' not in record:
        return missing('short-term loudness', 'loudness')
    figure, axes = time_plot(duration=record['duration_sec'])
    curve = record['loudness_curve']
    axes.plot(*envelope(np.arange(len(curve)) + 1.5, curve), color='#2c3e50',
              label='short-term (3 s)')
    if record.get('r128_integrated_lufs') is not None:
        axes.axhline(record['r128_integrated_lufs'], color='#c0392b', ls='--',
                     label='EBU R128 integrated '
                           f'{record["r128_integrated_lufs"]:.1f} LUFS')
    axes.axhline(record['loudness_lufs'], color='#999', ls=':',
                 label=f'mono mix, ungated {record["loudness_lufs"]:.1f} LUFS')
    axes.set_ylabel('loudness (LUFS)')
    axes.legend(loc='lower right')
    return svg(figure, aligned=True)


def energy(record):
    if 'energy_curve' not in record:
        return missing('energy curve and sections', 'structure')
    figure, axes = time_plot(duration=record['duration_sec'])
    curve = record['energy_curve']
    axes.plot(*envelope(np.arange(len(curve)) * record['energy_curve_hop_sec'],
                        curve), color='#27ae60')
    for i, s in enumerate(record['segments']):
        axes.axvspan(s['start_sec'], s['end_sec'], alpha=0.08 + 0.08 * (i % 2),
                     color='#27ae60')
        axes.text((s['start_sec'] + s['end_sec']) / 2, 0.97,
                  f'section {i + 1}', ha='center', va='top', fontsize=7)
    axes.axvline(record['intro_end_sec'], color='#8e44ad', label='intro end')
    axes.axvline(record['outro_start_sec'], color='#d35400',
                 label='outro start')
    axes.set_ylim(0, 1)
    axes.set_ylabel('energy (0 to 1)')
    axes.legend(loc='lower right')
    return svg(figure, aligned=True)


def tempo(record):
    if 'tempo_curve' not in record:
        return missing('tempo curve', 'tempo_curve')
    figure, axes = time_plot(duration=record['duration_sec'])
    curve = record['tempo_curve']
    times = frame_time(record, record['beats'][1:len(curve) + 1])
    axes.plot(*envelope(times[:len(curve)], curve[:len(times)]),
              color='#2980b9')
    axes.axhline(record['bpm'], color='#999', ls='--')
    axes.set_ylabel('BPM')
    return svg(figure, aligned=True)


# Width of the plots' time axis in inches, and of one character of a chord
# label at its font size: a label is drawn only where it fits.
TIME_AXIS_INCHES = 8.5
LABEL_CHARACTER_INCHES = 0.07


def chord_changes(events):
    """(label, start, end) of each run of one chord: one entry per
    change."""
    runs = []
    for e in events:
        if runs and runs[-1][0] == e['label']:
            runs[-1][2] = e['end_sec']
        else:
            runs.append([e['label'], e['start_sec'], e['end_sec']])
    return runs


def chords(record):
    """The record's chords and, below them, the chord estimates, each chord
    in one colour on both rows, labelled once per change where the label
    fits."""
    rows = [(name, chord_changes(record[field])) for name, field in
            (('record', 'chord_events'), ('estimate', 'chord_estimates'))
            if field in record]
    if not rows:
        return missing('chords', 'chords')
    plt = pyplot()
    figure, axes = time_plot(0.8 + 0.5 * len(rows), record['duration_sec'])
    labels = sorted({label for _, runs in rows for label, _, _ in runs})
    colours = plt.get_cmap('tab20')
    seconds_per_inch = max(record['duration_sec'], 1e-3) / TIME_AXIS_INCHES
    for y, (_, runs) in enumerate(reversed(rows)):
        last_label_end = -math.inf
        for label, start, end in runs:
            axes.barh(y, end - start, left=start,
                      color=colours(labels.index(label) % 20))
            half = (len(label) + 1) * LABEL_CHARACTER_INCHES / 2 \
                * seconds_per_inch
            middle = (start + end) / 2
            if end - start >= 2 * half and middle - half >= last_label_end:
                axes.text(middle, y, label, ha='center', va='center',
                          fontsize=7)
                last_label_end = middle + half
    axes.set_yticks(range(len(rows)), [name for name, _ in reversed(rows)])
    return svg(figure, aligned=True)


def camelot_wheel(counts, title):
    """A polar wheel of the 24 Camelot codes, each shaded by its count."""
    plt = pyplot()
    figure = plt.figure(figsize=(4.5, 4.5))
    axes = figure.add_subplot(projection='polar')
    axes.set_theta_zero_location('N')
    axes.set_theta_direction(-1)
    peak = max(counts.values(), default=0) or 1
    width = 2 * math.pi / 12
    for number in CAMELOT_NUMBERS:
        angle = (number - 1) * width
        for letter, radius in (('A', 1.0), ('B', 2.0)):
            count = counts.get(f'{number}{letter}', 0)
            axes.bar(angle, 1.0, width=width, bottom=radius,
                     color=plt.get_cmap('Blues')(0.1 + 0.9 * count / peak),
                     edgecolor='white')
            axes.text(angle, radius + 0.5, f'{number}{letter}', ha='center',
                      va='center', fontsize=7)
    axes.set_axis_off()
    axes.set_title(title)
    return f'<div class="small">{svg(figure)}</div>'


def key(record):
    if 'key_candidates' in record:
        counts = {code: score for _, code, score in record['key_candidates']}
        rows = ''.join(f'<tr><td>{html.escape(k)}</td><td>{html.escape(c)}'
                       f'</td><td>{s:.3f}</td></tr>'
                       for k, c, s in record['key_candidates'])
        table = f'<table><tr><th>key</th><th>Camelot</th><th>score</th></tr>{rows}</table>'
    elif 'key_camelot' in record:
        counts, table = {record['key_camelot']: 1.0}, ''
    else:
        return missing('key', 'key,key_candidates')
    estimate = ''
    if 'key_estimate' in record:
        estimate = (f'<p>Estimate: {html.escape(record["key_estimate"])} '
                    f'({html.escape(record["key_estimate_camelot"])}), '
                    f'confidence {record["key_estimate_confidence"]:.2f}; '
                    'the wheel shades the record\'s own candidates.</p>')
    return camelot_wheel(counts, record.get('key', '')) + table + estimate


# The unit of a field, from the ending of its name.
UNITS = {'_sec': 's', '_lufs': 'LUFS', '_lu': 'LU', '_dbtp': 'dBTP',
         '_db': 'dB', 'bpm': 'BPM'}


def unit(field):
    return next((u for ending, u in UNITS.items() if field.endswith(ending)),
                '')


def scalars(record):
    rows = []
    for field in SCALAR_FIELDS:
        if record.get(field) is None:
            continue
        value = record[field]
        text = f'{value:.3f}' if isinstance(value, float) else str(value)
        rows.append(f'<tr><td>{field}</td><td>{html.escape(text)}</td>'
                    f'<td>{unit(field)}</td></tr>')
    return f'<table>{"".join(rows)}</table>'


def page(title, sections):
    return f'''<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>
<style>
body {{ font-family: sans-serif; margin: 1em 2em; color: #222; }}
section {{ margin-bottom: 2em; }} svg {{ width: 100%; height: auto; }}
.small svg {{ width: auto; max-width: 100%; }}
pre.error {{ white-space: pre-wrap; }} .row {{ display: flex; gap: 3em; }}
table {{ border-collapse: collapse; }} td, th {{ padding: 2px 10px; border-bottom: 1px solid #ddd; text-align: left; }}
.missing {{ color: #888; font-style: italic; }}
</style></head><body><h1>{html.escape(title)}</h1>
{"".join(sections)}
</body></html>
'''


def error_report(record):
    """The page of a file whose analysis failed: what failed and why."""
    name = os.path.basename(record.get('path', 'track'))
    return page(name, [section('Not analysed', (
        f'<p>The analysis of <code>{html.escape(record.get("path", ""))}'
        f'</code> failed ({html.escape(record["error_kind"])}):</p>'
        f'<pre class="error">{html.escape(record.get("error", ""))}</pre>'))])


def track_report(record):
    """The HTML page of one stored record; for an error row, its error."""
    if 'error_kind' in record:
        return error_report(record)
    name = os.path.basename(record.get('path', 'track'))
    return page(name, [
        section('Waveform, beats and downbeats', waveform(record)),
        section('Loudness', loudness(record)),
        section('Energy and sections', energy(record)),
        section('Tempo', tempo(record)),
        section('Chords', chords(record)),
        section('Key', key(record)),
        section('Values', scalars(record)),
    ])


def histogram(values, xlabel, bins=30):
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(12, 2.4))
    axes.hist(values, bins=bins, color='#4a6fa5')
    axes.set_xlabel(xlabel)
    axes.set_ylabel('tracks')
    return svg(figure)


# Tracks quieter than this are silent or nearly: the loudness histogram
# leaves them out so that they do not stretch its axis.
SILENT_LUFS = -60.0


def loudness_histogram(analysed):
    """The tracks' EBU R128 loudness (the record's own where a row has
    none), silent tracks left out and counted."""
    values = [r['r128_integrated_lufs'] if r.get('r128_integrated_lufs')
              is not None else r['loudness_lufs'] for r in analysed]
    shown = [v for v in values if v > SILENT_LUFS]
    note = (f'<p>{len(values) - len(shown)} silent tracks (below '
            f'{SILENT_LUFS:.0f} LUFS) are left out.</p>'
            if len(shown) < len(values) else '')
    if not shown:
        return note or '<p>No tracks.</p>'
    return histogram(shown, 'loudness (LUFS)') + note


def keys_section(analysed):
    keys, estimated = {}, {}
    for r in analysed:
        if 'key_camelot' in r:
            keys[r['key_camelot']] = keys.get(r['key_camelot'], 0) + 1
        if 'key_estimate_camelot' in r:
            code = r['key_estimate_camelot']
            estimated[code] = estimated.get(code, 0) + 1
    if not keys and not estimated:
        return ('<p class="missing">No row holds a key: scan with '
                '<code>--augment --features key</code> (or '
                '<code>--mode playlist</code>) to add them.</p>')
    return ('<div class="row">'
            + (camelot_wheel(estimated, 'tracks per key estimate')
               if estimated else '')
            + (camelot_wheel(keys, 'tracks per record key') if keys else '')
            + '</div>')


def errors_section(records):
    rows = ''.join(
        f'<tr><td>{html.escape(r.get("path", ""))}</td>'
        f'<td>{html.escape(r["error_kind"])}</td>'
        f'<td>{html.escape(r.get("error", ""))}</td></tr>'
        for r in records if 'error_kind' in r)
    if not rows:
        return '<p>None.</p>'
    return ('<table><tr><th>file</th><th>kind</th><th>error</th></tr>'
            f'{rows}</table>')


def duplicates_section(sized_records):
    groups = find_duplicates(sized_records)
    if not groups:
        return '<p>None found (needs the fingerprint feature).</p>'
    return ''.join(
        '<table class="group"><tr><th>file</th><th>duration</th>'
        '<th>format</th><th>bitrate</th></tr>'
        + ''.join(f'<tr><td>{html.escape(r["path"])}</td>'
                  f'<td>{r.get("duration_sec") or 0.0:.1f} s</td>'
                  f'<td>{html.escape(file_format(r["path"]))}</td>'
                  f'<td>{bitrate_kbps(size, r):.0f} kbit/s</td></tr>'
                  for size, r in group)
        + '</table>' for group in groups)


def library_report(sized_records):
    """The HTML page of a catalogue from its (file size, stored dict)
    rows."""
    records = [record for _, record in sized_records]
    analysed = [r for r in records if 'error_kind' not in r]
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(5, 4))
    pairs = [(r['energy'], r['danceability']) for r in analysed
             if 'energy' in r and 'danceability' in r]
    if pairs:
        axes.scatter(*zip(*pairs), s=12, color='#27ae60')
    axes.set_xlabel('energy (0 to 1)')
    axes.set_ylabel('danceability (0 to 1)')
    scatter = f'<div class="small">{svg(figure)}</div>'
    return page(f'Library: {len(analysed)} tracks', [
        section('Tempo', histogram([r['bpm'] for r in analysed],
                                   'tempo (BPM)')),
        section('Keys', keys_section(analysed)),
        section('Loudness', loudness_histogram(analysed)),
        section('Energy and danceability', scatter if pairs else missing(
            'energy and danceability', 'energy,danceability')),
        section('Errors', errors_section(records)),
        section('Duplicates', duplicates_section(sized_records)),
    ])

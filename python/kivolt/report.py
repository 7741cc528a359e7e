"""Self-contained HTML reports of stored analyses: one track (waveform,
loudness, energy and sections, tempo, chords, key) or a whole library
(tempo, keys, loudness, energy against danceability, errors, duplicates).
Plots are matplotlib figures inlined as SVG, so a page needs nothing but
itself to be viewed."""
import html
import io
import math
import os

import numpy as np

import _kivolt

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
    'key_estimate_confidence', 'loudness_lufs', 'replaygain_db',
    'true_peak_db', 'loudness_range_lu', 'dynamic_range_db', 'energy',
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


def svg(figure):
    """The figure as inline SVG markup."""
    buffer = io.StringIO()
    figure.savefig(buffer, format='svg', bbox_inches='tight')
    pyplot().close(figure)
    text = buffer.getvalue()
    return text[text.index('<svg'):]


def section(title, body):
    return f'<section><h2>{html.escape(title)}</h2>{body}</section>'


def missing(what, feature):
    return (f'<p class="missing">No {html.escape(what)} in this record: '
            f'scan with <code>--features {html.escape(feature)}</code> to '
            'add it.</p>')


def time_plot(height=2.2):
    """A figure and axes across the page with time in seconds along x."""
    figure, axes = pyplot().subplots(figsize=(10, height))
    axes.set_xlabel('seconds')
    return figure, axes


def frame_time(record, frames):
    provenance = record['provenance']
    return (np.asarray(frames, float) * provenance['hop_length']
            / provenance['sample_rate'])


def waveform(record):
    try:
        y, sr = _kivolt.load(record['path'], sr=WAVEFORM_RATE)
    except (OSError, ValueError, NotImplementedError, KeyError):
        return '<p class="missing">The audio file could not be read for the waveform.</p>'
    figure, axes = time_plot()
    bins = np.array_split(y, min(WAVEFORM_BINS, max(len(y), 1)))
    t = np.linspace(0, len(y) / sr, len(bins))
    axes.fill_between(t, [b.min(initial=0) for b in bins],
                      [b.max(initial=0) for b in bins], color='#4a6fa5')
    for t in frame_time(record, record.get('beats', [])):
        axes.axvline(t, color='#999', lw=0.4)
    for t in frame_time(record, record.get('downbeats', [])):
        axes.axvline(t, color='#c0392b', lw=1.0)
    axes.set_yticks([])
    return svg(figure)


def loudness(record):
    if 'loudness_curve' not in record:
        return missing('short-term loudness', 'loudness')
    figure, axes = time_plot()
    curve = record['loudness_curve']
    axes.plot(np.arange(len(curve)) + 1.5, curve, color='#2c3e50')
    axes.axhline(record['loudness_lufs'], color='#c0392b', ls='--',
                 label=f'whole track {record["loudness_lufs"]:.1f} LUFS')
    axes.set_ylabel('LUFS (3 s)')
    axes.legend(loc='lower right')
    return svg(figure)


def energy(record):
    if 'energy_curve' not in record:
        return missing('energy curve and sections', 'structure')
    figure, axes = time_plot()
    curve = record['energy_curve']
    axes.plot(np.arange(len(curve)) * record['energy_curve_hop_sec'], curve,
              color='#27ae60')
    for i, s in enumerate(record['segments']):
        axes.axvspan(s['start_sec'], s['end_sec'], alpha=0.08 + 0.08 * (i % 2),
                     color='#27ae60')
    axes.axvline(record['intro_end_sec'], color='#8e44ad', label='intro end')
    axes.axvline(record['outro_start_sec'], color='#d35400',
                 label='outro start')
    axes.set_ylim(0, 1)
    axes.legend(loc='lower right')
    return svg(figure)


def tempo(record):
    if 'tempo_curve' not in record:
        return missing('tempo curve', 'tempo_curve')
    figure, axes = time_plot()
    curve = record['tempo_curve']
    times = frame_time(record, record['beats'][1:len(curve) + 1])
    axes.plot(times[:len(curve)], curve[:len(times)], color='#2980b9')
    axes.axhline(record['bpm'], color='#999', ls='--')
    axes.set_ylabel('BPM')
    return svg(figure)


def chords(record):
    """The record's chords and, below them, the chord estimates, each chord
    in one colour on both rows."""
    rows = [(name, record[field]) for name, field in
            (('record', 'chord_events'), ('estimate', 'chord_estimates'))
            if field in record]
    if not rows:
        return missing('chords', 'chords')
    plt = pyplot()
    figure, axes = time_plot(0.8 + 0.5 * len(rows))
    labels = sorted({e['label'] for _, events in rows for e in events})
    colours = plt.get_cmap('tab20')
    for y, (_, events) in enumerate(reversed(rows)):
        for e in events:
            width = e['end_sec'] - e['start_sec']
            axes.barh(y, width, left=e['start_sec'],
                      color=colours(labels.index(e['label']) % 20))
            if width > record['duration_sec'] / 60:
                axes.text(e['start_sec'] + width / 2, y, e['label'],
                          ha='center', va='center', fontsize=7)
    axes.set_yticks(range(len(rows)), [name for name, _ in reversed(rows)])
    return svg(figure)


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
    return svg(figure)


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


def scalars(record):
    rows = []
    for field in SCALAR_FIELDS:
        if record.get(field) is None:
            continue
        value = record[field]
        text = f'{value:.3f}' if isinstance(value, float) else str(value)
        rows.append(f'<tr><td>{field}</td><td>{html.escape(text)}</td></tr>')
    return f'<table>{"".join(rows)}</table>'


def page(title, sections):
    return f'''<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>
<style>
body {{ font-family: sans-serif; margin: 2em auto; max-width: 1100px; color: #222; }}
section {{ margin-bottom: 2em; }} svg {{ max-width: 100%; height: auto; }}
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
    figure, axes = plt.subplots(figsize=(6, 2.8))
    axes.hist(values, bins=bins, color='#4a6fa5')
    axes.set_xlabel(xlabel)
    axes.set_ylabel('tracks')
    return svg(figure)


def library_report(sized_records):
    """The HTML page of a catalogue from its (file size, stored dict)
    rows."""
    records = [record for _, record in sized_records]
    duplicate_groups = [[r['path'] for _, r in group]
                        for group in find_duplicates(sized_records)]
    analysed = [r for r in records if 'error_kind' not in r]
    errors = {}
    for r in records:
        if 'error_kind' in r:
            errors[r['error_kind']] = errors.get(r['error_kind'], 0) + 1
    keys, estimated = {}, {}
    for r in analysed:
        if 'key_camelot' in r:
            keys[r['key_camelot']] = keys.get(r['key_camelot'], 0) + 1
        if 'key_estimate_camelot' in r:
            code = r['key_estimate_camelot']
            estimated[code] = estimated.get(code, 0) + 1
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(5, 4))
    pairs = [(r['energy'], r['danceability']) for r in analysed
             if 'energy' in r and 'danceability' in r]
    if pairs:
        axes.scatter(*zip(*pairs), s=12, color='#27ae60')
    axes.set_xlabel('energy')
    axes.set_ylabel('danceability')
    scatter = svg(figure)
    error_rows = ''.join(f'<tr><td>{html.escape(k)}</td><td>{n}</td></tr>'
                         for k, n in sorted(errors.items()))
    groups = ''.join('<ul>' + ''.join(f'<li>{html.escape(p)}</li>' for p in g)
                     + '</ul>' for g in duplicate_groups)
    return page(f'Library: {len(analysed)} tracks', [
        section('Tempo', histogram([r['bpm'] for r in analysed], 'BPM')),
        section('Keys', (camelot_wheel(estimated, 'tracks per key estimate')
                         if estimated else '')
                + camelot_wheel(keys, 'tracks per record key')),
        section('Loudness', histogram([r['loudness_lufs'] for r in analysed],
                                      'LUFS')),
        section('Energy and danceability', scatter if pairs else missing(
            'energy and danceability', 'energy,danceability')),
        section('Errors', f'<table>{error_rows}</table>' if errors
                else '<p>None.</p>'),
        section('Duplicates', groups or '<p>None found (needs the fingerprint '
                'feature).</p>'),
    ])

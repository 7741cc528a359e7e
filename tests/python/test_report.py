"""HTML reports rendered from a catalogue of made-up tracks and opened in
headless Chromium: the page loads without console errors, shows something,
and holds every plot."""
import shutil
import subprocess
import sys

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16

SR = 22050
FEATURES = ('structure,loudness,tempo_curve,key_candidates,beatgrid,chords,'
            'energy,danceability,fingerprint')
CHROMIUM = shutil.which('chromium')
pytestmark = [pytest.mark.browser,
              pytest.mark.skipif(CHROMIUM is None, reason='needs chromium')]


def kivolt(db, *args):
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             *map(str, args)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.fixture(scope='module')
def catalogue(tmp_path_factory):
    folder = tmp_path_factory.mktemp('report')
    music = folder / 'music'
    music.mkdir()
    for i, bpm in enumerate((96, 120, 132)):
        seconds = 20.0
        t = np.arange(int(SR * seconds)) / SR
        y = 0.1 * sum(np.sin(2 * np.pi * f * (1 + i / 12) * t)
                      for f in (220.0, 277.2, 329.6))
        y = y * np.minimum(1, t / 6)
        y += _kivolt.clicks(times=np.arange(0.2, seconds, 60 / bpm),
                            length=len(t), click_duration=0.03)
        write_wav16(music / f'track{i}.wav',
                    [(np.clip(y, -1, 1) * 30000).astype(np.int16)], SR)
    (music / 'broken.wav').write_bytes(b'RIFF' + b'\0' * 100)
    db = folder / 'c.db'
    kivolt(db, 'scan', music, '--features', FEATURES)
    # A record without the optional groups.
    kivolt(folder / 'plain.db', 'scan', music / 'track0.wav')
    return folder, db


def open_in_chromium(page, folder):
    """(DOM after load, screenshot pixels, console lines)."""
    screenshot = folder / (page.stem + '.png')
    common = [CHROMIUM, '--headless', '--no-sandbox', '--disable-gpu',
              '--enable-logging=stderr', '--v=0', '--window-size=1200,2400']
    shot = subprocess.run(common + [f'--screenshot={screenshot}',
                                    page.as_uri()],
                          capture_output=True, text=True, timeout=120)
    dom = subprocess.run(common + ['--dump-dom', page.as_uri()],
                         capture_output=True, text=True, timeout=120).stdout
    import matplotlib.image
    pixels = matplotlib.image.imread(screenshot)
    console = [line for line in shot.stderr.splitlines() if 'CONSOLE' in line]
    return dom, pixels, console


@pytest.mark.parametrize('which', ['track', 'library', 'plain'])
def test_reports_load_show_and_hold_their_plots(catalogue, which):
    folder, db = catalogue
    page = folder / f'{which}.html'
    if which == 'library':
        kivolt(db, 'report', '--library', '-o', page)
        # tempo, the key estimates' wheel (no row holds a key of its own,
        # so no empty wheel), loudness, energy against danceability
        plots = 4
    elif which == 'track':
        kivolt(db, 'report', folder / 'music' / 'track1.wav', '-o', page)
        plots = 6  # waveform, loudness, energy, tempo, chords, key wheel
    else:
        kivolt(folder / 'plain.db', 'report', folder / 'music' / 'track0.wav',
               '-o', page)
        plots = 1  # the waveform; the rest is noted as not requested
    dom, pixels, console = open_in_chromium(page, folder)
    assert console == []
    assert dom.count('<svg') == plots
    assert pixels[..., :3].std() > 0.01
    if which == 'plain':
        assert dom.count('class="missing"') == 5
    if which == 'library':
        # The failed file by name, with its kind.
        error_row = dom[dom.index('broken.wav'):].split('</tr>')[0]
        assert any(f'<td>{kind}</td>' in error_row
                   for kind in ('io', 'decode', 'invalid_audio'))
    if which == 'track':
        assert '<td>r128_integrated_lufs</td>' in dom
        assert '<td>LUFS</td>' in dom


def test_chords_are_labelled_once_per_change_where_they_fit(monkeypatch):
    """Repeated chords make one label; labels too wide for their chord or
    for the gap after the previous label are left out."""
    from kivolt import report
    drawn = []
    monkeypatch.setattr(report, 'svg', lambda figure, aligned=False: drawn.extend(
        (t.get_text(), t.get_window_extent(figure.canvas.get_renderer()))
        for t in figure.axes[0].texts) or '')
    events = ([{'label': 'Am', 'start_sec': 5.0 * i, 'end_sec': 5.0 * i + 5}
               for i in range(3)]
              + [{'label': f'C{"#" * (i % 2)}', 'start_sec': 15 + 0.2 * i,
                  'end_sec': 15.2 + 0.2 * i} for i in range(40)]
              + [{'label': 'G', 'start_sec': 23.0, 'end_sec': 300.0}])
    report.chords({'duration_sec': 300.0, 'chord_events': events})
    labels = [text for text, _ in drawn]
    assert labels.count('Am') == 1 and labels.count('G') == 1
    boxes = sorted((box.x0, box.x1) for _, box in drawn)
    assert all(a[1] <= b[0] for a, b in zip(boxes, boxes[1:]))

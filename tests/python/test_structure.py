"""Structure analysis through the analysis: sections, intro, outro and the
energy level of a made-up track."""
import numpy as np
import pytest

import _kivolt

SR = 22050


def made_up_track():
    """90 s: a 15 s intro of pads, a loud middle with drums and a square
    bass, and a 15 s outro of pads fading out."""
    rng = np.random.default_rng(1)
    t = np.arange(SR * 90) / SR
    pads = 0.05 * (np.sin(2 * np.pi * 220 * t) + np.sin(2 * np.pi * 330 * t))
    drums = np.zeros_like(t)
    hit = int(0.08 * SR)
    for start in np.arange(0, 90, 0.5):
        i = int(start * SR)
        drums[i:i + hit] += rng.standard_normal(hit) * np.exp(-np.arange(hit) / 500)
    loud = 0.2 * np.sign(np.sin(2 * np.pi * 110 * t)) + 0.6 * drums
    loud += 0.1 * rng.standard_normal(len(t))
    y = np.where(t < 15, pads, loud + pads)
    y = np.where(t > 75, pads * np.clip((90 - t) / 15, 0, 1), y)
    return (0.5 * y / np.max(np.abs(y))).astype(np.float32)


@pytest.fixture(scope='module')
def track():
    return made_up_track()


def test_sections_intro_and_outro_of_a_made_up_track(track):
    r = _kivolt.analyze_signal(track, features=['structure'])
    assert abs(r['intro_end_sec'] - 15) < 2
    assert abs(r['outro_start_sec'] - 75) < 3
    starts = [s['start_sec'] for s in r['segments']]
    assert len(starts) == 3
    assert abs(starts[1] - 15) < 2 and abs(starts[2] - 75) < 2
    assert r['segments'][-1]['end_sec'] == pytest.approx(r['duration_sec'])
    # Each segment's energy is the mean of the windows starting in it.
    fps = np.float32(SR / 512)
    curve = np.array(r['energy_curve'], np.float32)
    assert r['energy_curve_hop_sec'] == pytest.approx(22 / fps)
    times = (np.arange(len(curve)) * 22).astype(np.float32) / fps
    for s in r['segments']:
        inside = (times >= s['start_sec']) & (times < s['end_sec'])
        assert s['energy'] == pytest.approx(curve[inside].mean(), rel=1e-5)
    intro_alone = _kivolt.analyze_signal(track[:SR * 15], features=['structure'])
    assert r['energy_level'] > intro_alone['energy_level']
    assert len(intro_alone['segments']) == 1


def test_structure_needs_its_request(track):
    r = _kivolt.analyze_signal(track[:SR * 20], mode='playlist')
    assert 'segments' not in r and 'energy_level' not in r

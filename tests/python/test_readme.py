"""Every example of the README, run on files made here: the Python block,
and each command line of the shell blocks with ~/Music standing for a
folder of songs. Lines that set up a machine or a cluster are not run; the
README holds no others."""
import pathlib
import re
import shlex
import subprocess
import sys

import numpy as np
import pytest

from conftest import ffmpeg, music_piece, write_wav16

README = pathlib.Path(__file__).resolve().parents[2] / 'README.md'
# Lines of the shell blocks that build the project or start a Dask cluster.
SET_UP = [
    'make run', 'make test', 'dask scheduler --port 8786',
    'dask worker tcp://SCHEDULER:8786 --nthreads 1 --nworkers auto',
    'kivolt scan ~/Music --scheduler tcp://SCHEDULER:8786',
]


def python_blocks(text):
    return re.findall(r'^```python\n(.*?)^```', text, re.M | re.S)


def shell_lines(text):
    """The command lines of the indented blocks, comments dropped."""
    text = re.sub(r'^```.*?^```', '', text, flags=re.M | re.S)
    lines = [line[4:] for line in text.splitlines()
             if line.startswith('    ') and line.strip()]
    return [line.split('#')[0].strip() for line in lines]


def songs(folder, names):
    for seed, name in enumerate(names):
        y = np.round(music_piece(seed, 10) * 32767).astype(np.int16)
        write_wav16(folder / 'piece.wav', [y, y], 44100)
        ffmpeg('-i', str(folder / 'piece.wav'), str(folder / name))
    (folder / 'piece.wav').unlink()


def test_the_python_example_runs(tmp_path):
    songs(tmp_path, ['song.mp3', 'a.flac', 'b.mp3'])
    (block,) = python_blocks(README.read_text())
    result = subprocess.run([sys.executable, '-c', block], cwd=tmp_path,
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


def test_the_command_lines_run(tmp_path):
    music = tmp_path / 'Music'
    music.mkdir()
    songs(music, ['song.flac', 'other.mp3'])
    lines = shell_lines(README.read_text())
    assert [line for line in lines if line in SET_UP] == SET_UP
    for line in lines:
        if line in SET_UP:
            continue
        assert line.startswith('kivolt '), line
        command = line.replace('~/Music', shlex.quote(str(music))).replace(
            'kivolt ', f'{shlex.quote(sys.executable)} -m kivolt ', 1)
        result = subprocess.run(command, shell=True, cwd=tmp_path,
                                capture_output=True, text=True)
        assert result.returncode == 0, (line, result.stderr)
        assert result.stdout or '>' in line, line
    assert (tmp_path / 'tracks.csv').read_text().count('\n') == 3
    assert (tmp_path / 'tracks.jsonl').read_text().count('\n') == 2
    for page in ('song.html', 'library.html'):
        assert (tmp_path / page).stat().st_size > 1000

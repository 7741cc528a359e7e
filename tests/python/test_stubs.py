"""The installed type stubs agree with the built modules, and typed code
that uses them passes `mypy --strict`."""
import pathlib
import subprocess
import sys

import pytest

import _kivolt

mypy_stubtest = pytest.importorskip('mypy.stubtest')

ROOT = pathlib.Path(__file__).resolve().parents[2]
SUBMODULES = ('core', 'effects', 'feature', 'util')


@pytest.fixture
def importable_submodules():
    """`_kivolt`'s submodules are attributes, not importable modules; the
    stub checker imports each stub module by name, so they are entered in
    sys.modules while it runs."""
    names = [f'_kivolt.{name}' for name in SUBMODULES]
    for name in SUBMODULES:
        sys.modules[f'_kivolt.{name}'] = getattr(_kivolt, name)
    yield
    for name in names:
        del sys.modules[name]


def test_stubs_match_the_built_modules(importable_submodules, tmp_path,
                                       capsys):
    allowlist = ROOT / 'tests' / 'python' / 'stubtest_allowlist.txt'
    options = mypy_stubtest.parse_options([
        '_kivolt', 'kivolt._estimates', '--allowlist', str(allowlist),
        '--mypy-config-file', str(tmp_path / 'none.ini')])
    (tmp_path / 'none.ini').write_text(
        f'[mypy]\ncache_dir = {tmp_path / "cache"}\n')
    status = mypy_stubtest.test_stubs(options)
    assert status == 0, capsys.readouterr().out


def test_typed_example_passes_mypy_strict(tmp_path):
    example = ROOT / 'tests' / 'typing' / 'typed_usage.py'
    result = subprocess.run(
        [sys.executable, '-m', 'mypy', '--strict', '--cache-dir',
         str(tmp_path / 'cache'), str(example)],
        capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_typed_example_runs():
    example = ROOT / 'tests' / 'typing' / 'typed_usage.py'
    result = subprocess.run([sys.executable, str(example)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert ' BPM, ' in result.stdout

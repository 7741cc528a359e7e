"""Every script of the documentation's gallery runs and draws its plot."""
import os
import pathlib
import subprocess
import sys

import pytest

pytest.importorskip('matplotlib')

EXAMPLES = sorted(
    (pathlib.Path(__file__).resolve().parents[2] / 'docs' / 'examples')
    .glob('plot_*.py'))


@pytest.mark.parametrize('script', EXAMPLES, ids=[p.stem for p in EXAMPLES])
def test_gallery_script_draws_a_figure(script, tmp_path):
    # Run as the gallery runs it, then save what it drew: a script that
    # fails or draws nothing fails here.
    code = (f'exec(compile(open({str(script)!r}).read(), {str(script)!r}, "exec"))\n'
            'import matplotlib.pyplot as plt\n'
            'assert plt.get_fignums(), "no figure"\n'
            f'plt.gcf().savefig({str(tmp_path / "plot.png")!r})\n')
    env = dict(os.environ, MPLBACKEND='Agg')
    result = subprocess.run([sys.executable, '-c', code], capture_output=True,
                            text=True, env=env, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / 'plot.png').stat().st_size > 10_000

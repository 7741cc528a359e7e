"""The catalogue scan keeps every file's result when one file makes the
batch call itself fail."""
import types

from kivolt import scan


class Fault(BaseException):
    """Stands for the module's internal-fault exception, which is no
    Exception."""


def test_a_failing_batch_is_retried_file_by_file(monkeypatch):
    calls = []

    def analyze_batch(paths, progress=None, **options):
        calls.append(list(paths))
        if 'bad' in paths:
            raise Fault('invariant broken')
        return [({'path': p, 'bpm': 120.0}, {}) for p in paths]

    monkeypatch.setattr(scan, '_r128', types.SimpleNamespace(
        analyze_batch_with_loudness=analyze_batch))
    progress = types.SimpleNamespace(advance=lambda: None)
    records = scan.analyse_chunk(['a', 'bad', 'c'], 'compact', None, progress)
    assert records == [
        {'path': 'a', 'bpm': 120.0},
        {'path': 'bad', 'error': 'Fault: invariant broken',
         'error_kind': 'compute'},
        {'path': 'c', 'bpm': 120.0}]
    assert calls == [['a', 'bad', 'c'], ['a'], ['bad'], ['c']]


def test_an_interrupt_is_not_swallowed(monkeypatch):
    def analyze_batch(paths, progress=None, **options):
        raise KeyboardInterrupt

    monkeypatch.setattr(scan, '_r128', types.SimpleNamespace(
        analyze_batch_with_loudness=analyze_batch))
    progress = types.SimpleNamespace(advance=lambda: None)
    try:
        scan.analyse_chunk(['a'], 'compact', None, progress)
    except KeyboardInterrupt:
        return
    raise AssertionError('KeyboardInterrupt was swallowed')

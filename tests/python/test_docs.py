"""The reference documentation: every exported function's docstring, its
sections, its agreement with the signature, and its examples, which run."""
import doctest
import inspect
import pathlib
import sys

import numpy as np
import pytest

import _kivolt
import kivolt
from kivolt import _estimates

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOC_FILES = sorted(str(p) for p in (ROOT / 'docs' / 'api').glob('*.txt'))
sys.path.insert(0, str(ROOT / 'scripts'))
import docstrings  # noqa: E402


def exported_functions():
    """(qualified name, function) of every function of both modules, each
    module object once: the root, the submodules and the estimates."""
    modules = [_kivolt, _kivolt.core, _kivolt.effects, _kivolt.feature,
               _kivolt.util, _estimates]
    found = {}
    for module in modules:
        for name, value in vars(module).items():
            if callable(value) and not name.startswith('_'):
                found[f'{module.__name__}.{name}'] = value
    return sorted(found.items())


FUNCTIONS = exported_functions()
ENTRIES = {e.name: e for e in docstrings.read_entries(DOC_FILES)}


def test_every_entry_documents_an_exported_function():
    assert {f.__name__ for _, f in FUNCTIONS} == set(ENTRIES)


@pytest.mark.parametrize('qualified, function', FUNCTIONS,
                         ids=[q for q, _ in FUNCTIONS])
def test_docstring_documents_every_parameter_and_the_result(qualified,
                                                            function):
    doc = function.__doc__
    assert doc == ENTRIES[function.__name__].text
    assert doc.split('\n')[0].strip(), 'no summary line'
    assert '\nReturns\n-------\n' in doc
    entry = ENTRIES[function.__name__]
    documented = [f.name for f in entry.fields('Parameters')]
    assert documented == list(inspect.signature(function).parameters)


def test_signature_header_is_unchanged():
    assert _kivolt.stft.__text_signature__ == (
        '(y, *, n_fft=2048, hop_length=None, win_length=None, '
        'window="hann", center=True, pad_mode="constant")')
    assert _kivolt.list_mela.__text_signature__ == '()'
    assert _estimates.estimate_chords.__text_signature__ == (
        '(y, *, sr=22050, beats=None)')


def run_examples(function):
    test = doctest.DocTestParser().get_doctest(
        function.__doc__, {'np': np, 'kivolt': kivolt}, function.__name__,
        None, 0)
    runner = doctest.DocTestRunner(
        optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=lambda text: None)
    return test, runner.summarize(verbose=False)


# Each function once: the submodules' copies share their docstrings.
DISTINCT = sorted({f.__name__: (q, f) for q, f in FUNCTIONS}.values())


@pytest.mark.parametrize('qualified, function', DISTINCT,
                         ids=[q for q, _ in DISTINCT])
def test_examples_run(qualified, function):
    test, results = run_examples(function)
    assert test.examples, 'no example'
    assert results.failed == 0


@pytest.mark.parametrize('text, complaint', [
    ('=== f\nSummary.\n\nParameters\n----------\nx : int\n    X.\n',
     'no Returns section'),
    ('=== f\n\nReturns\n-------\nint\n    One.\n', 'no summary line'),
    ('=== f\nSummary.\n\nReturn\n------\nint\n', 'unknown section'),
    ('=== f\nSummary.\n\nReturns\n-------\nint\n    One.\n'
     '=== f\nAgain.\n\nReturns\n-------\nint\n', 'documented again'),
])
def test_generator_refuses_an_incomplete_entry(tmp_path, text, complaint):
    path = tmp_path / 'family.txt'
    path.write_text(text)
    with pytest.raises(docstrings.DocError, match=complaint):
        docstrings.read_entries([str(path)])


def test_generator_writes_raw_string_initialisers(tmp_path):
    path = tmp_path / 'family.txt'
    path.write_text('# notes\n=== f\nSays "hi".\n\nReturns\n-------\nstr\n')
    text = docstrings.cpp_initialisers(docstrings.read_entries([str(path)]))
    assert '{"f", R"kvdoc(Says "hi".\n\nReturns\n-------\nstr\n)kvdoc"},' in text

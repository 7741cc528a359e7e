"""kivolt: audio and music analysis for Python.

Everything of the native module `_kivolt` is available here, plus the key
and chord estimates of the package's second native module (`estimate_key`,
`estimate_chords`: see "Which key is which" in the README) and the `kivolt`
command line that catalogues music folders (see `kivolt --help`).
"""
from _kivolt import *  # noqa: F401,F403
from _kivolt import __all__ as _native_all
from _kivolt import __version__  # noqa: F401

from kivolt._estimates import estimate_chords, estimate_key  # noqa: F401
from kivolt._estimates import __all__ as _estimates_all

__all__ = list(dict.fromkeys([*_native_all, *_estimates_all]))

"""kivolt: audio and music analysis for Python.

Everything of the native module `_kivolt` is available here, plus the
`kivolt` command line that catalogues music folders (see `kivolt --help`).
"""
from _kivolt import *  # noqa: F401,F403
from _kivolt import __all__ as _native_all
from _kivolt import __version__  # noqa: F401

__all__ = list(dict.fromkeys(_native_all))

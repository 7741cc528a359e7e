# The package re-exports the native module and the estimates; see
# kivolt/__init__.py.
from _kivolt import *
from _kivolt import __all__ as _native_all
from _kivolt import __version__ as __version__
from _kivolt import core as core, effects as effects, feature as feature, util as util

from kivolt._estimates import estimate_chords as estimate_chords
from kivolt._estimates import estimate_key as estimate_key

__all__: list[str]

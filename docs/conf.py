"""Sphinx configuration of the kivolt documentation.

The reference pages are written at build time from docs/api (one section
per family file, one entry per function), so a function documented there
appears without further listing; autodoc reads the docstrings from the
built module, and numpydoc renders their sections.
"""
import pathlib
import sys

import kivolt

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS.parent / "scripts"))
import docstrings  # noqa: E402

project = "kivolt"
release = version = kivolt.__version__
extensions = [
    "sphinx.ext.autodoc",
    "numpydoc",
    "sphinx_gallery.gen_gallery",
]
exclude_patterns = ["_build", "api", "requirements.txt", "examples/README.txt"]
html_theme = "alabaster"
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
autodoc_default_options = {"undoc-members": False}
sphinx_gallery_conf = {
    "examples_dirs": "examples",
    "gallery_dirs": "gallery",
    "filename_pattern": r"plot_",
    "download_all_examples": False,
    "image_scrapers": ("matplotlib",),
}

# Where each module's functions are documented: the package page documents
# every function once, under its family; the other pages point there.
SUBMODULE_ONLY = {"tempo", "metrogram", "detect_time_signature"}


def family_title(path: pathlib.Path) -> str:
    """The first sentence of a family file's opening comment."""
    notes = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            break
        notes.append(line.lstrip("# ").strip())
    return " ".join(notes).split(". ")[0].rstrip(".")


def heading(text: str, rule: str) -> str:
    return f"{text}\n{rule * len(text)}\n\n"


def write_reference(out: pathlib.Path) -> None:
    native = sys.modules["_kivolt"]
    files = sorted((DOCS / "api").glob("*.txt"))
    package = [heading("kivolt", "="),
               ".. module:: kivolt\n\n",
               "Every function of the native module, grouped by family. "
               "The functions of ``kivolt.core``, ``kivolt.effects`` and "
               "``kivolt.feature`` are the same functions; ``tempo``, "
               "``metrogram`` and ``detect_time_signature`` are reached "
               "through ``kivolt.feature`` only.\n\n",
               "Results of 4 MB and more are NumPy arrays that own memory "
               "aligned to a 2 MB page. When such an array is freed, the "
               "module keeps its memory (the last two blocks of at most "
               "256 MB each) for the next results of about the same size, "
               "so that a spectrogram computed file after file reuses pages "
               "that are already mapped. The kept pages are marked free to "
               "the kernel (``MADV_FREE``), which takes them back when "
               "memory runs short; until then they count in the process's "
               "resident size.\n\n"]
    for path in files:
        if path.stem == "estimates":
            continue
        package.append(heading(family_title(path), "-"))
        for entry in docstrings.read_entries([str(path)]):
            where = "kivolt.feature" if entry.name in SUBMODULE_ONLY else "kivolt"
            package.append(f".. autofunction:: {where}.{entry.name}\n\n")
    (out / "kivolt.rst").write_text("".join(package))

    for name in ("core", "effects", "feature"):
        names = getattr(native, name).__all__
        lines = [heading(f"kivolt.{name}", "="),
                 f"The functions of the ``{name}`` submodule, documented on "
                 "the :doc:`kivolt` page.\n\n"]
        lines += [f"- :func:`kivolt.{n}`\n" if n not in SUBMODULE_ONLY
                  else f"- :func:`kivolt.feature.{n}`\n" for n in names]
        (out / f"{name}.rst").write_text("".join(lines))

    estimates = [heading("kivolt._estimates", "="),
                 "The key and chord estimates beside the analysis record's "
                 "own (see :doc:`../keys`); ``kivolt`` re-exports them.\n\n"]
    for entry in docstrings.read_entries([str(DOCS / "api" / "estimates.txt")]):
        estimates.append(f".. autofunction:: kivolt.{entry.name}\n\n")
    (out / "estimates.rst").write_text("".join(estimates))


reference = DOCS / "reference"
reference.mkdir(exist_ok=True)
write_reference(reference)

#!/usr/bin/env python3
"""The reference documentation of the exported functions, from one source.

docs/api/*.txt hold one entry per function: a line "=== name" followed by
its docstring text in NumPy style (summary line, Parameters, Returns,
Raises, Examples). Lines before the first entry, and lines starting with
"#" there, are the file's own notes and are skipped. The types written in
the "name : type" lines are Python type expressions, so the same lines give
the stubs their annotations.

    docstrings.py cpp OUT.inc FILE...
        writes the C++ initialisers of the function table's docstrings; an
        entry without a Returns section fails the build here, before the
        table's own compile-time check.
    docstrings.py stubs OUT_DIR --kivolt SO --estimates SO FILE...
        writes _kivolt-stubs/ and _estimates.pyi from the built modules
        (their functions, signatures and constants) and the doc entries.

Only the standard library is used, so the build runs it with any Python.
"""
from __future__ import annotations

import argparse
import dataclasses
import importlib.machinery
import importlib.util
import inspect
import pathlib
import re
import sys

ENTRY = re.compile(r"^=== (\w+)\s*$")
RAW_DELIMITER = "kvdoc"
SECTION_RULE = re.compile(r"^(\w[\w ]*)\n-+$", re.MULTILINE)


class DocError(Exception):
    pass


@dataclasses.dataclass
class Field:
    """One "name : type" line of Parameters or Returns with its text."""
    name: str
    type: str
    description: str


@dataclasses.dataclass
class Entry:
    name: str
    text: str
    source: str

    def sections(self) -> dict[str, str]:
        """Section title → section body (the summary is under "")."""
        parts = SECTION_RULE.split(self.text)
        found = {"": parts[0]}
        for title, body in zip(parts[1::2], parts[2::2]):
            found[title] = body
        return found

    def fields(self, section: str) -> list[Field]:
        body = self.sections().get(section, "")
        fields: list[Field] = []
        for line in body.split("\n"):
            if not line.strip():
                continue
            if line.startswith(" "):
                if not fields:
                    raise DocError(f"{self.source}: {self.name}: {section} "
                                   "starts with an indented line")
                fields[-1].description += line.strip() + " "
                continue
            name, sep, kind = line.partition(" : ")
            if not sep:  # an unnamed return value: the line is its type
                name, kind = "", line
            # "int, default 2048" or "int, optional": the type ends there.
            kind = re.split(r", (?:default\b|optional\b)", kind)[0]
            fields.append(Field(name.strip(), kind.strip(), ""))
        return fields


def read_entries(paths: list[str]) -> list[Entry]:
    entries: list[Entry] = []
    seen: dict[str, str] = {}
    for path in sorted(paths):
        current: Entry | None = None
        lines: list[str] = []

        def close() -> None:
            if current is not None:
                current.text = "\n".join(lines).strip("\n") + "\n"
                entries.append(current)

        for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
            match = ENTRY.match(line)
            if match:
                close()
                name = match.group(1)
                if name in seen:
                    raise DocError(f"{path}: {name} is documented again "
                                   f"(first in {seen[name]})")
                seen[name] = path
                current, lines = Entry(name, "", path), []
            elif current is not None:
                lines.append(line.rstrip())
        close()
    for entry in entries:
        check_entry(entry)
    return entries


def check_entry(entry: Entry) -> None:
    where = f"{entry.source}: {entry.name}"
    sections = entry.sections()
    summary = sections[""].strip()
    if not summary or summary.startswith(entry.name + "("):
        raise DocError(f"{where}: no summary line")
    for title in sections:
        if title and title not in ("Parameters", "Returns", "Raises",
                                   "See Also", "Notes", "Examples"):
            raise DocError(f"{where}: unknown section {title!r}")
    if "Returns" not in sections:
        raise DocError(f"{where}: no Returns section")
    if f"){RAW_DELIMITER}\"" in entry.text:
        raise DocError(f"{where}: the text holds the C++ raw-string end")
    for section in ("Parameters", "Returns"):
        for field in entry.fields(section):
            if not field.type:
                raise DocError(f"{where}: {section} {field.name!r} has no type")


def write_if_changed(path: pathlib.Path, text: str) -> None:
    """Leaves an unchanged file alone so that nothing rebuilds."""
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def cpp_initialisers(entries: list[Entry]) -> str:
    rows = [f'{{"{e.name}", R"{RAW_DELIMITER}({e.text}){RAW_DELIMITER}"}},'
            for e in entries]
    return ("// Generated by scripts/docstrings.py from docs/api/*.txt.\n"
            + "\n".join(rows) + "\n")


# --- stubs -----------------------------------------------------------------

STUB_HEADER = """\
# Generated by scripts/docstrings.py from docs/api/*.txt and the built module.
from collections.abc import Callable, Mapping, Sequence
from typing import Any

import numpy as np
from numpy.typing import NDArray

"""


def load_extension(name: str, path: str):
    loader = importlib.machinery.ExtensionFileLoader(name, path)
    spec = importlib.util.spec_from_file_location(name, path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def stub_parameter(parameter: inspect.Parameter, field: Field | None,
                   where: str) -> str:
    if field is None:
        raise DocError(f"{where}: parameter {parameter.name!r} is not documented")
    text = f"{parameter.name}: {field.type}"
    if parameter.default is not inspect.Parameter.empty:
        default = parameter.default
        text += " = " + ("..." if default is Ellipsis else repr(default))
    return text


def stub_function(function, entry: Entry | None) -> str:
    name = function.__name__
    if entry is None:
        raise DocError(f"{name} has no documentation entry")
    where = f"{entry.source}: {name}"
    signature = inspect.signature(function)
    documented = {f.name: f for f in entry.fields("Parameters")}
    parameters: list[str] = []
    keyword_only_started = False
    for p in signature.parameters.values():
        if p.kind is inspect.Parameter.KEYWORD_ONLY and not keyword_only_started:
            parameters.append("*")
            keyword_only_started = True
        parameters.append(stub_parameter(p, documented.pop(p.name, None), where))
    if documented:
        raise DocError(f"{where}: documents parameters it does not have: "
                       + ", ".join(documented))
    returns = entry.fields("Returns")
    if len(returns) == 1:
        result = returns[0].type
    else:  # several named values: the function returns them as a tuple
        result = "tuple[" + ", ".join(f.type for f in returns) + "]"
    return f"def {name}({', '.join(parameters)}) -> {result}: ..."


def constant_type(value) -> str:
    if isinstance(value, dict):
        return "dict[str, int]"
    return type(value).__name__


def stub_module(module, docs: dict[str, Entry], preamble: str = "") -> str:
    lines: list[str] = []
    submodules: list[str] = []
    for name in dict.fromkeys(getattr(module, "__all__", [])):
        value = getattr(module, name)
        if callable(value):
            lines.append(stub_function(value, docs.get(name)))
        elif type(value).__name__ == "module":
            submodules.append(name)
        else:
            lines.append(f"{name}: {constant_type(value)}")
    imports = "".join(f"from . import {s} as {s}\n" for s in submodules)
    names = list(dict.fromkeys(getattr(module, "__all__", [])))
    all_line = f"__all__ = {names!r}\n\n" if names else ""
    return (STUB_HEADER + preamble + imports + ("\n" if imports else "")
            + all_line + "\n".join(lines) + ("\n" if lines else ""))


def write_stubs(out: pathlib.Path, kivolt_path: str, estimates_path: str,
                entries: list[Entry], record_types: str) -> None:
    docs = {e.name: e for e in entries}
    native = load_extension("_kivolt", kivolt_path)
    package = out / "_kivolt-stubs"
    write_if_changed(package / "__init__.pyi",
                     stub_module(native, docs, record_types))
    for name in ("core", "effects", "feature", "util"):
        write_if_changed(package / f"{name}.pyi",
                         stub_module(getattr(native, name), docs))
    estimates = load_extension("kivolt._estimates", estimates_path)
    write_if_changed(out / "_estimates.pyi",
                     stub_module(estimates, docs))


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    cpp = commands.add_parser("cpp")
    cpp.add_argument("out")
    cpp.add_argument("files", nargs="+")
    stubs = commands.add_parser("stubs")
    stubs.add_argument("out")
    stubs.add_argument("--kivolt", required=True)
    stubs.add_argument("--estimates", required=True)
    stubs.add_argument("--record-types", required=True,
                       help="the hand-written TypedDicts the stubs refer to")
    stubs.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        entries = read_entries(args.files)
        if args.command == "cpp":
            write_if_changed(pathlib.Path(args.out), cpp_initialisers(entries))
        else:
            record_types = pathlib.Path(args.record_types).read_text()
            write_stubs(pathlib.Path(args.out), args.kivolt, args.estimates,
                        entries, record_types)
    except DocError as error:
        print(f"docstrings.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

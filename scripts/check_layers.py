#!/usr/bin/env python3
"""Fails when a library file includes a header from a higher layer.

The library under src/ is layered: a folder may include its own headers and
those of folders in earlier layers, never those of a later layer or of
another folder in its own layer. That keeps every module testable with only
what lies beneath it and the build free of include cycles.

Run: python3 scripts/check_layers.py  (exit status 1 lists the offences)
"""
import pathlib
import re
import sys

# Earliest first; folders on one line form one layer.
LAYERS = [
    ['error'],
    ['util'],
    ['dsp'],
    ['core'],
    ['filters'],
    ['feature'],
    ['onset'],
    ['beat', 'rhythm', 'tonal', 'perceptual', 'fingerprint'],
    ['mood', 'effects'],
    ['similarity'],
    ['models'],
    ['aggression'],
    ['structure'],
    ['analyze'],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(folder):
    for index, folders in enumerate(LAYERS):
        if folder in folders:
            return index
    return None


def offences(src):
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        folder = path.relative_to(src).parts[0]
        own = layer_of(folder)
        if own is None:
            yield f'{path}: folder {folder!r} is in no layer'
            continue
        for target in INCLUDE.findall(path.read_text()):
            target_folder = target.split('/')[0]
            if target_folder == folder or '/' not in target:
                continue
            layer = layer_of(target_folder)
            if layer is None or layer >= own:
                yield f'{path}: includes "{target}" from a layer not below {folder}'


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / 'src'
    found = list(offences(src))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())

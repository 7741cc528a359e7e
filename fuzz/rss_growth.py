"""Repeated analyze_file calls over good and broken files must not grow the
process: prints the resident size after a warm-up and after N more calls,
and fails when it grew by more than the allowed megabytes.

  python fuzz/rss_growth.py [--calls 1000] [--allowed-mb 5]
"""
import argparse
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import cases  # noqa: E402


def resident_mb():
    with open('/proc/self/statm') as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf('SC_PAGE_SIZE') / 2**20


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--calls', type=int, default=1000)
    parser.add_argument('--allowed-mb', type=float, default=5.0)
    parser.add_argument('--work', default='build/fuzz/work')
    args = parser.parse_args()
    import _kivolt
    seeds = cases.make_seeds(pathlib.Path(args.work) / 'seeds')
    folder = pathlib.Path(args.work) / 'rss'
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for k, (name, path) in enumerate(sorted(seeds.items())):
        paths.append(path)
        data = pathlib.Path(path).read_bytes()
        for m in range(3):
            broken = folder / f'{name}_{m}.{path.rsplit(".", 1)[1]}'
            broken.write_bytes(cases.mutate(data, f'rss:{name}:{m}'))
            paths.append(str(broken))
    paths.append(str(folder / 'missing.wav'))

    def one_round(count):
        failures = 0
        for i in range(count):
            try:
                _kivolt.analyze_file(paths[i % len(paths)])
            except Exception:  # noqa: BLE001 - broken files fail, as they should
                failures += 1
        return failures

    one_round(len(paths) * 2)
    before = resident_mb()
    failures = one_round(args.calls)
    after = resident_mb()
    growth = after - before
    print(f'{args.calls} analyze_file calls over {len(paths)} files '
          f'({failures} failed as expected): resident {before:.1f} MB -> '
          f'{after:.1f} MB, growth {growth:.2f} MB')
    return 0 if growth < args.allowed_mb else 1


if __name__ == '__main__':
    sys.exit(main())

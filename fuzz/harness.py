"""Feeds the module hostile input in bounded child processes and reports
every crash, sanitizer report, hang, runaway memory and undocumented
exception.

  python fuzz/harness.py files --per-format N [--formats a,b]
  python fuzz/harness.py arguments
  options: --jobs J --timeout S --rss-limit-mb M --address-space-mb A
           --work DIR

Each child (a worker) imports the module once and runs cases sent to it one
at a time; the parent restarts a worker that dies, overruns the time limit
or grows past the memory limit, and records the case that did it. Under a
sanitizer build the workers inherit LD_PRELOAD and ASAN_OPTIONS from the
environment; an address-space limit is then left off (the sanitizer maps
terabytes of shadow memory) and ASAN's max_allocation_size_mb takes its
place, reported as a memory limit rather than a fault.

Exit status 1 when anything was found; the summary names the cases, which
`replay` runs again in the foreground.
"""
import argparse
import inspect
import json
import os
import pathlib
import queue
import resource
import select
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import cases  # noqa: E402

# The classes a call may raise (the library's error classes, argument
# conversion errors, and MemoryError for a size that passed the checks but
# not the allocator).
DOCUMENTED = ('OSError', 'NotImplementedError', 'ValueError',
              'RuntimeError', 'TypeError', 'OverflowError', 'MemoryError')
# What a sanitizer prints when an allocation exceeds its configured
# maximum: the sanitizer build's counterpart of an address-space limit.
SANITIZER_MEMORY_LIMIT = ('allocation-size-too-big', 'out-of-memory',
                          'requested allocation size')


# ---------------------------------------------------------------- worker

def exported_functions(module):
    found = {}
    for holder in [module] + [getattr(module, m) for m in
                              ('core', 'effects', 'feature', 'util')
                              if hasattr(module, m)]:
        for name in dir(holder):
            value = getattr(holder, name)
            if callable(value) and not isinstance(value, type) and \
                    not name.startswith('_'):
                found.setdefault(name, value)
    return found


def run_file_case(kivolt, case, seeds, scratch):
    name = case['format']
    seed_path = seeds[name]
    data = cases.mutate(pathlib.Path(seed_path).read_bytes(),
                        f'{name}:{case["seed"]}')
    path = os.path.join(scratch, 'mutant.' + seed_path.rsplit('.', 1)[1])
    with open(path, 'wb') as f:
        f.write(data)
    calls = [lambda: kivolt.get_duration(path),
             lambda: kivolt.get_samplerate(path),
             lambda: kivolt.load(path, sr=22050),
             lambda: kivolt.stream_with_resample(path, target_sr=16000),
             lambda: kivolt.analyze_file(path)]
    outcomes = []
    for call in calls:
        outcomes.append(outcome_of(call))
    return outcomes


def run_call_case(kivolt, functions, case, seeds, record):
    import numpy as np
    rng = np.random.default_rng(0)
    function = case['function']
    signature = inspect.signature(functions[function])
    args, kwargs = [], {}
    override = case['override']
    for p in signature.parameters.values():
        if override and override[0] == p.name:
            value = override[1]
            base = cases.baseline(p.name, function)
            if isinstance(value, dict) and 'variant' in value:
                value = cases.array_variant(
                    cases.materialise(base, seeds, rng), value['variant'])
        elif p.default is inspect.Parameter.empty:
            value = cases.materialise(cases.baseline(p.name, function),
                                      seeds, rng)
        else:
            continue
        if isinstance(value, dict) and value.get('record'):
            value = record
        if p.kind is inspect.Parameter.KEYWORD_ONLY:
            kwargs[p.name] = value
        else:
            args.append(value)
    return [outcome_of(lambda: functions[function](*args, **kwargs))]


def outcome_of(call):
    try:
        call()
        return 'ok'
    except BaseException as error:  # noqa: BLE001 - the internal fault too
        if isinstance(error, (KeyboardInterrupt, SystemExit)):
            raise
        name = type(error).__name__
        if not isinstance(error, Exception):
            return f'fault:{name}: {error}'[:300]
        return name if name in DOCUMENTED else f'undocumented:{name}: {error}'


def worker(args):
    if args.address_space_mb:
        limit = args.address_space_mb << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    import numpy as np
    import _kivolt as kivolt
    seeds = json.loads(args.seeds)
    functions = exported_functions(kivolt)
    record = kivolt.analyze_signal(
        np.random.default_rng(1).standard_normal(22050).astype(np.float32))
    scratch = tempfile.mkdtemp(prefix='kivolt-fuzz-')
    out = sys.stdout
    for line in sys.stdin:
        case = json.loads(line)
        if case['kind'] == 'file':
            outcomes = run_file_case(kivolt, case, seeds, scratch)
        else:
            outcomes = run_call_case(kivolt, functions, case, seeds, record)
        rss_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss >> 10
        out.write(json.dumps({'outcomes': outcomes, 'rss_mb': rss_mb}) +
                  '\n')
        out.flush()


# ---------------------------------------------------------------- parent

class Worker:
    def __init__(self, args, seeds):
        command = [sys.executable, __file__, 'worker', '--seeds',
                   json.dumps(seeds)]
        if args.address_space_mb:
            command += ['--address-space-mb', str(args.address_space_mb)]
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE,
                                        stderr=self.stderr, text=True,
                                        bufsize=1)
        self.started = False

    def run(self, case, timeout):
        """('ok', reply) | ('hang', None) | ('crash', stderr tail)."""
        self.process.stdin.write(json.dumps(case) + '\n')
        self.process.stdin.flush()
        # The first case also waits for the import of the module.
        deadline = time.monotonic() + timeout + (0 if self.started else 60)
        self.started = True
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                return 'hang', None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                line = self.process.stdout.readline()
                if line:
                    return 'ok', json.loads(line)
                self.process.wait()
                self.stderr.seek(0)
                text = self.stderr.read().decode(errors='replace')
                return 'crash', text[-3000:]

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def is_memory_limit(report):
    return any(marker in report for marker in SANITIZER_MEMORY_LIMIT)


def drive(args, seeds, all_cases):
    todo = queue.Queue()
    for case in all_cases:
        todo.put(case)
    total = todo.qsize()
    findings, counts = [], {}
    peak = [0]
    lock = threading.Lock()

    def note(case, what, detail):
        with lock:
            findings.append({'case': case, 'finding': what,
                             'detail': detail})

    def loop():
        w = Worker(args, seeds)
        while True:
            try:
                case = todo.get_nowait()
            except queue.Empty:
                break
            status, reply = w.run(case, args.timeout)
            if status == 'hang':
                note(case, 'hang', f'over {args.timeout} s')
            elif status == 'crash':
                if is_memory_limit(reply):
                    with lock:
                        counts['memory-limit'] = counts.get(
                            'memory-limit', 0) + 1
                else:
                    note(case, 'crash', reply)
            else:
                with lock:
                    for outcome in reply['outcomes']:
                        key = outcome.split(':')[0]
                        counts[key] = counts.get(key, 0) + 1
                        if key in ('fault', 'undocumented'):
                            findings.append({'case': case, 'finding': key,
                                             'detail': outcome})
                    peak[0] = max(peak[0], reply['rss_mb'])
                if reply['rss_mb'] > args.rss_limit_mb:
                    note(case, 'rss', f'{reply["rss_mb"]} MB')
                else:
                    continue
            w.kill()
            w = Worker(args, seeds)
        w.kill()

    started = time.monotonic()
    threads = [threading.Thread(target=loop) for _ in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return {'cases': total, 'seconds': round(time.monotonic() - started, 1),
            'outcomes': counts, 'peak_rss_mb': peak[0],
            'findings': findings}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['files', 'arguments', 'worker',
                                         'replay'])
    parser.add_argument('--per-format', type=int, default=100)
    parser.add_argument('--first-seed', type=int, default=0)
    parser.add_argument('--formats', default=None)
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    parser.add_argument('--timeout', type=float, default=10.0)
    parser.add_argument('--rss-limit-mb', type=int, default=1024)
    parser.add_argument('--address-space-mb', type=int, default=4096)
    parser.add_argument('--work', default='build/fuzz/work')
    parser.add_argument('--seeds', default=None)
    parser.add_argument('--case', default=None)
    args = parser.parse_args()
    if 'LD_PRELOAD' in os.environ and 'asan' in os.environ['LD_PRELOAD']:
        args.address_space_mb = 0
    if args.mode == 'worker':
        return worker(args)
    seeds = cases.make_seeds(pathlib.Path(args.work) / 'seeds')
    if args.mode == 'replay':
        sys.stdin = [args.case + '\n']
        args.seeds = json.dumps(seeds)
        return worker(args)
    if args.mode == 'files':
        formats = args.formats.split(',') if args.formats else \
            [name for name, _, _ in cases.FORMATS]
        todo = list(cases.file_cases(formats, args.per_format,
                                     args.first_seed))
    else:
        import _kivolt
        functions = exported_functions(_kivolt)
        todo = list(cases.argument_cases(
            {name: inspect.signature(f) for name, f in functions.items()}))
    report = drive(args, seeds, todo)
    findings = report.pop('findings')
    print(json.dumps(report))
    for f in findings[:50]:
        print(f'FOUND {f["finding"]}: {json.dumps(f["case"])}\n'
              f'  {f["detail"][-1500:]}')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())

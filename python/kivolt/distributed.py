"""Catalogue analysis on a Dask distributed cluster.

Files go to the workers a few at a time; each task analyses its files with
the same code and options as a local scan (one batch per task, errors as
error dicts) and the client collects the results as they arrive. A task
whose worker is lost is run again elsewhere by the scheduler; a task that
keeps failing becomes error rows for its files, so no file is ever lost.

Workers must see the files under the same paths (a shared or identical
filesystem) and have kivolt installed. One analysis thread per worker
process gives the best throughput, since every analysis already uses all of
its process's cores for long files: start workers with `--nthreads 1` and
as many processes per machine as it has cores.

Dask is optional: pip install kivolt[dask].
"""
from kivolt.scan import analyse_chunk, failure_record

FILES_PER_TASK = 4
RETRIES = 2


def import_distributed():
    try:
        import distributed
    except ImportError:
        raise SystemExit('kivolt: --scheduler needs Dask distributed: '
                         'pip install "kivolt[dask]"') from None
    return distributed


def connect(scheduler):
    """A client of the scheduler at `scheduler` ("tcp://host:port"), or of a
    local cluster of N single-threaded worker processes ("local:N")."""
    distributed = import_distributed()
    if scheduler.startswith('local:'):
        workers = int(scheduler.split(':', 1)[1])
        cluster = distributed.LocalCluster(n_workers=workers,
                                           threads_per_worker=1,
                                           processes=True,
                                           dashboard_address=None)
        return distributed.Client(cluster)
    return distributed.Client(scheduler)


def analyse_task(paths, mode, features):
    """Runs on a worker: the records of `paths`, in order."""
    return analyse_chunk(paths, mode, features)


def submit(client, chunks, mode, features):
    """One future per chunk of paths, mapped back to its chunk."""
    futures = {}
    for chunk in chunks:
        future = client.submit(analyse_task, [p for p, *_ in chunk], mode,
                               features, retries=RETRIES, pure=False)
        futures[future] = chunk
    return futures


def results_of(future, chunk):
    """The task's records, or error rows for its files when it failed for
    good."""
    try:
        return future.result()
    except Exception as error:  # noqa: BLE001 - any task failure
        return [failure_record(item[0], error) for item in chunk]


def stream_chunks(pending, mode, features, scheduler, stop, progress):
    """(chunk, results) for every chunk of `pending`, as the cluster
    finishes them, until done or `stop` is requested (the rest is
    cancelled)."""
    distributed = import_distributed()
    chunks = [pending[i:i + FILES_PER_TASK]
              for i in range(0, len(pending), FILES_PER_TASK)]
    with connect(scheduler) as client:
        futures = submit(client, chunks, mode, features)
        for future in distributed.as_completed(futures):
            if stop.signal_number is not None:
                client.cancel(list(futures))
                return
            chunk = futures[future]
            results = results_of(future, chunk)
            for item in chunk:
                progress.advance(item[0])
            yield chunk, results


def analyze(paths, client, mode='compact', features=None):
    """The analysis dicts of `paths`, in input order, computed on the
    cluster of `client` (for notebooks: `kivolt.distributed.analyze(paths,
    Client(...))`)."""
    chunks = [[(p,) for p in paths[i:i + FILES_PER_TASK]]
              for i in range(0, len(paths), FILES_PER_TASK)]
    futures = submit(client, chunks, mode, features)
    records = []
    for future, chunk in futures.items():
        records.extend(results_of(future, chunk))
    return records

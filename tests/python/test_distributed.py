"""Scanning through a Dask cluster: a real scheduler and two workers as
separate processes on 127.0.0.1, compared with a local scan, and a worker
killed in the middle of a scan."""
import json
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import time

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16

pytest.importorskip('distributed')
SR = 22050
DASK = os.path.join(os.path.dirname(sys.executable), 'dask')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


@pytest.fixture(scope='module')
def music(tmp_path_factory):
    """40 files of mixed lengths, 4 of them broken."""
    folder = tmp_path_factory.mktemp('cluster') / 'music'
    folder.mkdir()
    for i in range(36):
        seconds = 3.0 + 2 * (i % 5)
        y = _kivolt.clicks(times=np.arange(0.1, seconds, 60 / (80 + 3 * i)),
                           length=int(SR * seconds), click_duration=0.02)
        write_wav16(folder / f'{i:02d}.wav', [(y * 20000).astype(np.int16)],
                    SR)
    for i in range(4):
        (folder / f'broken{i}.mp3').write_bytes(os.urandom(2000))
    return folder


@pytest.fixture()
def cluster(tmp_path):
    port = free_port()
    address = f'tcp://127.0.0.1:{port}'
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scheduler = subprocess.Popen([DASK, 'scheduler', '--host', '127.0.0.1',
                                  '--port', str(port), '--no-dashboard'],
                                 **quiet)
    workers = [subprocess.Popen([DASK, 'worker', address, '--nthreads', '1',
                                 '--no-dashboard', '--name', f'w{i}'],
                                **quiet)
               for i in range(2)]
    from distributed import Client
    deadline = time.time() + 60
    while True:
        try:
            with Client(address, timeout=5) as client:
                client.wait_for_workers(2, timeout=30)
            break
        except (OSError, TimeoutError):
            if time.time() > deadline:
                raise
            time.sleep(0.5)
    yield address, workers
    for process in workers + [scheduler]:
        process.kill()
        process.wait()


def rows(db):
    with sqlite3.connect(db) as connection:
        return {path: (options, json.loads(record)) for path, options, record
                in connection.execute('SELECT path, options, record FROM tracks')}


def scan(db, folder, *extra):
    return subprocess.Popen([sys.executable, '-m', 'kivolt', '--db', str(db),
                             'scan', str(folder), '--features', 'energy',
                             *extra], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def test_a_cluster_scan_stores_what_a_local_scan_stores(music, cluster,
                                                        tmp_path):
    address, _ = cluster
    local, remote = tmp_path / 'local.db', tmp_path / 'remote.db'
    assert scan(local, music).wait() == 0
    run = scan(remote, music, '--scheduler', address)
    out, err = run.communicate(timeout=300)
    assert run.returncode == 0, err
    assert 'analysed 36, failed 4, up to date 0' in out
    assert rows(local) == rows(remote)


def test_a_lost_worker_loses_no_file(music, cluster, tmp_path):
    address, workers = cluster
    db = tmp_path / 'c.db'
    run = scan(db, music, '--scheduler', address)
    # Kill a worker once the first results are in, well before the end.
    stored = 0
    while stored == 0 and run.poll() is None:
        time.sleep(0.02)
        try:
            stored = len(rows(db))
        except sqlite3.Error:  # the scan has not created its table yet
            stored = 0
    workers[0].send_signal(signal.SIGKILL)
    assert stored < 40
    out, err = run.communicate(timeout=300)
    assert run.returncode == 0, err
    assert len(rows(db)) == 40
    errors = [p for p, (_, r) in rows(db).items() if 'error_kind' in r]
    assert sorted(os.path.basename(p) for p in errors) == [
        f'broken{i}.mp3' for i in range(4)]

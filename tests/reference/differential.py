#!/usr/bin/env python3
"""Differential test: the reference model of one sensor type against sig_proc_ex of the shared library.

  differential.py --sensor 1|2 --lib path/to/librawdev.so [--count N] [--seed S] [--jobs J]
  differential.py --sensor 1|2 --lib path/to/librawdev.so --case SEED:INDEX

Each case is fixed by (seed, index). Every output sample, the return value and the sequence of
progress calls (with their context pointer) must agree. Disagreements are listed as SEED:INDEX with
the first differing sample; the exit status is 1 when any case disagrees.
"""
import argparse
import ctypes
import importlib
import os
import sys
from multiprocessing import Pool

sys.dont_write_bytecode = True  # leave no byte-code caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

SENTINEL = -12345
CONTEXT = 0xC0FFEE
PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p)

_cases = None
_lib = None


def setup(sensor, lib_path):
    global _cases, _lib
    _cases = importlib.import_module("type%d_cases" % sensor)
    _lib = ctypes.CDLL(lib_path)
    f = _lib.sig_proc_ex
    f.restype = ctypes.c_int
    f.argtypes = [ctypes.POINTER(ctypes.c_int16), ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                  ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, PROGRESS,
                  ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_int]


def progress_log(case, log):
    """A progress callback that records its calls and stops after case["stop_at"] of them."""
    def progress(done, total, context):
        log.append((done, total, context))
        if case["stop_at"] is not None and len(log) >= case["stop_at"]:
            return 0
        return case.get("go_value", 1)
    return progress


def run_lib(case):
    # exact-size buffers, so an over-read or over-write shows
    raw = (ctypes.c_int16 * max(len(case["raw"]), 1))(*case["raw"])
    n_out = _cases.out_size(case)
    out = (ctypes.c_int16 * max(n_out, 1))(*([SENTINEL] * max(n_out, 1)))
    params = ctypes.create_string_buffer(case["params"], _cases.RECORD_SIZE)
    log = []
    record = progress_log(case, log)
    progress = PROGRESS(record) if case["use_cb"] else PROGRESS()
    ret = _lib.sig_proc_ex(raw, case["rows"], case["columns"], case["red_gain"], case["blue_gain"],
                           case["sharpness_mode"], case["tone_mode"], case["exposure_gain"], case["saturation"],
                           params, progress, ctypes.c_void_p(CONTEXT), out, _cases.SENSOR_TYPE)
    return ret, list(out)[:n_out], log


def run_model(case):
    out = [SENTINEL] * _cases.out_size(case)
    log = []
    record = progress_log(case, log)
    progress = (lambda done, total: record(done, total, CONTEXT)) if case["use_cb"] else None
    ret = _cases.model.develop(case["raw"], case["rows"], case["columns"], case["red_gain"], case["blue_gain"],
                               case["sharpness_mode"], case["tone_mode"], case["exposure_gain"],
                               case["saturation"], case["params"], progress, out)
    return ret, out, log


def compare(case):
    r1, o1, l1 = run_model(case)
    r2, o2, l2 = run_lib(case)
    problems = []
    if r1 != r2:
        problems.append("return model=%d lib=%d" % (r1, r2))
    if l1 != l2:
        problems.append("progress model=%s lib=%s" % (l1, l2))
    if o1 != o2:
        diffs = [k for k in range(len(o1)) if o1[k] != o2[k]]
        k = diffs[0]
        row_samples = 3 * _cases.out_width(case)
        problems.append("out: %d samples differ; first at %d (row %d pixel %d channel %d) model=%d lib=%d"
                        % (len(diffs), k, k // row_samples, (k % row_samples) // 3, k % 3, o1[k], o2[k]))
    return problems


def check(seed, index):
    try:
        return compare(_cases.gen_case(seed, index))
    except Exception as exc:  # a model failure fails the case too
        return ["exception %r" % (exc,)]


def worker_init(sensor, lib_path):
    setup(sensor, lib_path)


def worker(job):
    seed, index = job
    return seed, index, check(seed, index)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sensor", type=int, choices=(1, 2), required=True)
    ap.add_argument("--lib", required=True, help="path of the rawdev shared library")
    ap.add_argument("--count", type=int, default=1000, help="number of cases")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--case", help="SEED:INDEX, one case reported in full")
    a = ap.parse_args()
    if a.case:
        setup(a.sensor, a.lib)
        seed, index = map(int, a.case.split(":"))
        case = _cases.gen_case(seed, index)
        print({k: v for k, v in case.items() if k not in ("raw", "params")})
        print("\n".join(check(seed, index)) or "agree")
        return 0
    setup(a.sensor, a.lib)  # a library that does not load fails here, before the workers start
    bad = 0
    jobs = [(a.seed, i) for i in range(a.count)]
    with Pool(max(a.jobs, 1), worker_init, (a.sensor, a.lib)) as pool:
        for seed, index, problems in pool.imap_unordered(worker, jobs, 4):
            if problems:
                bad += 1
                print("%d:%d  %s" % (seed, index, " | ".join(problems)), flush=True)
    print("type-%d: %d cases, %d agree, %d disagree" % (a.sensor, a.count, a.count - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

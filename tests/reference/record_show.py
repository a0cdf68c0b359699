#!/usr/bin/env python3
"""Differential test: `rawdev record show` against the reference model's record readers.

  record_show.py --rawdev path/to/rawdev [--count N] [--seed S]

For the records and scalar arguments of the differential cases of both sensor types, the settings
the tool prints must be those the reference model decodes, every name and every value. The exit
status is 1 when any case disagrees.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no byte-code caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import type1_cases  # noqa: E402
import type1_model  # noqa: E402
import type2_cases  # noqa: E402
import type2_model  # noqa: E402
from fixed import Context, read_arguments  # noqa: E402

ARGUMENTS = ("red_gain", "blue_gain", "sharpness_mode", "tone_mode", "exposure_gain", "saturation")
PRESET_MEMBERS = {
    "tone_preset": ("luma_strength", "luma_shape", "chroma_strength", "chroma_shape"),
    "sharpen_preset": ("h_gain", "v_gain", "luma_gain"),
}


def flatten(name, value, out):
    """Nested JSON as whole names: group[k].member[j]."""
    if isinstance(value, dict):
        for key, v in value.items():
            flatten(name + "." + key if name else key, v, out)
    elif isinstance(value, list):
        for k, v in enumerate(value):
            flatten("%s[%d]" % (name, k), v, out)
    else:
        out[name] = value


def model_settings(sensor, case):
    """The model's settings under the names the tool prints."""
    c = Context()
    read_arguments(c, *(case[a] for a in ARGUMENTS))
    if sensor == 1:
        type1_model.read_params(c, case["params"])
    else:
        type2_model.type2_read_params(c, case["params"])
    out = {}
    for key, value in vars(c).items():
        if key in ARGUMENTS:
            continue
        if key in PRESET_MEMBERS:
            for k, preset in enumerate(value):
                for member, v in zip(PRESET_MEMBERS[key], preset):
                    out["%s[%d].%s" % (key, k, member)] = v
        elif key in ("black_level", "wb_gain"):
            for k, v in enumerate(value):
                out["%s_%d" % (key, k)] = v
        elif key == "colour_matrix":
            for r, row in enumerate(value):
                for col, v in enumerate(row):
                    out["colour_matrix[%d]" % (3 * r + col)] = v
        else:
            flatten(key, value, out)
    if sensor == 2:  # 16-bit settings
        out = {k: v - 65536 if v >= 32768 else v for k, v in out.items()}
    return out


def tool_settings(rawdev, sensor, case, folder):
    record = os.path.join(folder, "case.rec")
    with open(record, "wb") as f:
        f.write(case["params"])
    command = [rawdev, "record", "show", record, "--sensor", str(sensor)]
    for a in ARGUMENTS[:4]:
        command += ["--" + a.replace("_", "-"), str(case[a])]
    shown = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    out = {}
    flatten("", json.loads(shown), out)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rawdev", required=True, help="path of the rawdev program")
    ap.add_argument("--count", type=int, default=100, help="cases of each sensor type")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    bad = 0
    with tempfile.TemporaryDirectory() as folder:
        for sensor, cases in ((1, type1_cases), (2, type2_cases)):
            for index in range(a.count):
                case = cases.gen_case(a.seed, index)
                want = model_settings(sensor, case)
                got = tool_settings(a.rawdev, sensor, case, folder)
                problems = sorted(set(want) ^ set(got))
                problems += ["%s model=%d tool=%d" % (k, want[k], got[k])
                             for k in want if k in got and want[k] != got[k]]
                if problems:
                    bad += 1
                    print("type-%d %d:%d  %s" % (sensor, a.seed, index, " | ".join(problems[:5])),
                          flush=True)
    total = 2 * a.count
    print("record show: %d cases, %d agree, %d disagree" % (total, total - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

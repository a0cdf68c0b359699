"""Plot the curves of the built-in records and the developed demo scene.

    .venv/bin/python examples/plot_demo.py [PICTURE.png] [--tone-mode N]

Develops the demo mosaic of both sensor types with their built-in records
and draws, beside each picture, the curves its record gives the pipeline
for that tone mode. With PICTURE the figure is saved there, else shown.
Needs matplotlib (Debian: python3-matplotlib).
"""

import argparse
import sys

import numpy as np

import rawdev


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("picture", nargs="?", help="save the figure here")
    parser.add_argument("--tone-mode", type=int, default=0)
    args = parser.parse_args()
    try:
        import matplotlib
        if args.picture:
            matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("matplotlib is not installed (Debian: python3-matplotlib)")

    figure, axes = plt.subplots(2, 2, figsize=(12, 8),
                                gridspec_kw={"width_ratios": [1, 1.5]})
    intensity = np.arange(4096)
    for row, sensor in zip(axes, (1, 2)):
        curves = rawdev.curves(None, sensor, tone_mode=args.tone_mode)
        for name, curve in curves.items():
            # Sensor 2 linearises each mosaic position through a curve of its
            # own (its white balance folded in).
            for k, line in enumerate(np.atleast_2d(curve)):
                label = f"{name} {k}" if curve.ndim == 2 else name
                row[0].plot(intensity, line, label=label)
        row[0].set(title=f"Sensor {sensor}: curves of the built-in record",
                   xlabel="input intensity", ylabel="output", xlim=(0, 4095))
        row[0].legend()
        rgb = rawdev.develop(rawdev.demo_mosaic(sensor), sensor=sensor,
                             tone_mode=args.tone_mode)
        row[1].imshow(rgb / 4095.0)
        row[1].set(title=f"Sensor {sensor}: the demo scene, "
                         f"{rgb.shape[1]} x {rgb.shape[0]}")
        row[1].axis("off")
    figure.tight_layout()
    if args.picture:
        figure.savefig(args.picture, dpi=80)
    else:
        plt.show()


if __name__ == "__main__":
    main()

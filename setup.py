"""Builds the extension rawdev._rawdev with the project's CMake (target
rawdev_python); setuptools only places the result in the package.

CMAKE_ARGS (extra configure arguments, split on spaces) and
CMAKE_BUILD_PARALLEL_LEVEL (default 4) are read from the environment.
"""

import os
import shlex
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DRAWDEV_BUILD_PYTHON=ON",
            "-DRAWDEV_BUILD_TOOLS=ON",
            "-DRAWDEV_BUILD_TESTS=OFF",
            "-DRAWDEV_BUILD_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DRAWDEV_PYTHON_OUTPUT_DIR={target_dir}",
            *shlex.split(os.environ.get("CMAKE_ARGS", "")),
        ]
        if not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", str(build_dir), "--target",
                        "rawdev_python", "-j", jobs], check=True)


setup(ext_modules=[CMakeExtension("rawdev._rawdev")],
      cmdclass={"build_ext": CMakeBuild})

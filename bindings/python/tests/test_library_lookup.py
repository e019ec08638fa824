"""Which library file the package opens: CNCFS_LIBRARY, then its own directory, then the system.

Each case runs a fresh interpreter, as the library is opened once per process."""

import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import cncfs
from conftest import CONTROLLER

BUNDLED = "cncfs.dll" if os.name == "nt" else "libcncfs.so.0"

PROBE = """
import cncfs
try:
    path = cncfs.library_path()
    with cncfs.load({description!r}):
        print("opened", path, len(cncfs.roots()))
except cncfs.LibraryNotFoundError as error:
    print("not found", error.tried, error)
"""


@pytest.fixture(scope="module")
def built_library():
    return Path(cncfs.library_path()).resolve()


@pytest.fixture
def probe(tmp_path, built_library):
    """Copies the installed package (with the built library in its directory when bundled) to
    a directory of its own and imports it from there with CNCFS_LIBRARY set to `named`."""

    def run(named, bundled):
        site = tmp_path / "site"
        package = site / "cncfs"
        shutil.copytree(Path(cncfs.__file__).parent, package,
                        ignore=shutil.ignore_patterns("__pycache__", "*.so*", "*.dll"))
        if bundled:
            shutil.copy(built_library, package / BUNDLED)
        env = {k: v for k, v in os.environ.items() if k not in ("CNCFS_LIBRARY", "PYTHONPATH")}
        env["PYTHONPATH"] = str(site)
        if named is not None:
            env["CNCFS_LIBRARY"] = str(named)
        done = subprocess.run([sys.executable, "-c", PROBE.format(description=str(CONTROLLER))],
                              env=env, cwd=tmp_path, check=True, stdout=subprocess.PIPE,
                              universal_newlines=True)
        return done.stdout.strip(), package

    return run


def test_the_named_library_comes_first(probe, built_library, tmp_path):
    copy = tmp_path / "elsewhere" / BUNDLED
    copy.parent.mkdir()
    shutil.copy(built_library, copy)
    output, _ = probe(named=copy, bundled=True)
    assert output.startswith(f"opened {copy} ") and not output.endswith(" 0")


def test_a_named_library_that_does_not_load_is_not_replaced(probe, tmp_path):
    missing = tmp_path / "missing" / BUNDLED
    output, _ = probe(named=missing, bundled=True)
    assert output.startswith(f"not found {[str(missing)]!r}")
    assert "CNCFS_LIBRARY" in output


def test_a_library_that_is_not_cncfs_is_refused(probe):
    other = ctypes.util.find_library("c") or ctypes.util.find_library("msvcrt")
    output, _ = probe(named=other, bundled=False)
    assert output.startswith("not found") and "does not export" in output


def test_the_library_in_the_package_directory_comes_next(probe):
    output, package = probe(named=None, bundled=True)
    assert output.startswith(f"opened {package / BUNDLED} ")


@pytest.mark.skipif(ctypes.util.find_library("cncfs") is not None,
                    reason="a cncfs library is installed where the system finds it")
def test_without_a_library_the_error_names_what_was_tried(probe):
    output, _ = probe(named=None, bundled=False)
    assert output.startswith("not found")
    assert "libcncfs.so.0" in output and "CNCFS_LIBRARY" in output

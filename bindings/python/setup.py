"""Builds the package with its build files in a temporary directory, so that installing it from
the sources (pip install ./bindings/python) leaves nothing behind in them: setuptools would put
build/ and cncfs.egg-info/ next to the sources. The metadata is that of pyproject.toml."""

import atexit
import shutil
import tempfile

from setuptools import setup

work = tempfile.mkdtemp(prefix="cncfs-python-build-")
atexit.register(shutil.rmtree, work, ignore_errors=True)
setup(options={"build": {"build_base": f"{work}/build"}, "egg_info": {"egg_base": work}})

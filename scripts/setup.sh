#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing (the JSON
# library of the language server, nlohmann-json3-dev, among them). With the
# argument `windows`, those of the 32-bit Windows cross build instead: the MinGW cross compiler,
# Wine to run the test programs (its 32-bit loader comes from the i386 architecture),
# GoogleTest's sources, built with the cross compiler, and the JSON library's headers, which the
# cross build takes from the host; and those of the Windows archive and its
# test: llvm (llvm-dlltool makes the import library for the Microsoft linker), clang and lld (a
# host compiled and linked as the Microsoft tools do), groff (the manual page as text), python3
# (the zip) with pefile (it reads the version information back), pkg-config, and g++ for the
# Linux command the archive's is compared with. With the argument `bench`, those of the
# benchmark: Google Benchmark, pugixml and rapidxml, the library's yardsticks. With the argument
# `fuzz`, those of the fuzz targets: clang and its libFuzzer and sanitizer runtimes. With the
# argument `python`, those of the Python package and its tests, for Debian's python3: venv, pip,
# setuptools and wheel to install it into a virtual environment without reaching a package index,
# and pytest. With the
# argument `dotnet`, those of the C# binding and its test: Mono's C# compiler and runtime. With the
# argument `package`, those of the Debian packages and their test: dpkg-dev (dpkg-shlibdeps,
# dpkg-architecture), fakeroot, file (CPack reads the type of each file with it), lintian and
# pkg-config, and bash-completion and man-db to try the completion and the manual page, besides
# the build tools. With the argument `browser`, those of the tests that open the report page in a
# browser: headless Chromium and a font to draw it with, and ChromeDriver with Python's Selenium to
# drive it as a person would (type into the page, read its timings). With the argument `editors`,
# those of the tests that run `cncfs lsp` in real editors: Neovim, whose built-in client a
# headless session drives, and Emacs without X with eglot, driven in batch mode.
# As root it installs them with apt-get; otherwise it names them and fails.
set -euo pipefail

if [ "${1:-}" = "windows" ]; then
  packages=(cmake ninja-build googletest g++-mingw-w64-i686 wine wine32:i386 llvm lld clang
            groff-base python3 python3-pefile pkg-config g++ nlohmann-json3-dev)
  foreign=i386
elif [ "${1:-}" = "fuzz" ]; then
  packages=(cmake ninja-build clang libclang-rt-14-dev nlohmann-json3-dev)
  foreign=
elif [ "${1:-}" = "python" ]; then
  packages=(python3 python3-venv python3-pip python3-setuptools python3-wheel python3-pytest)
  foreign=
elif [ "${1:-}" = "dotnet" ]; then
  packages=(mono-mcs mono-runtime)
  foreign=
elif [ "${1:-}" = "package" ]; then
  packages=(cmake ninja-build g++ dpkg-dev fakeroot file lintian pkg-config bash-completion man-db
            nlohmann-json3-dev)
  foreign=
elif [ "${1:-}" = "browser" ]; then
  packages=(chromium chromium-driver python3-selenium fonts-dejavu-core)
  foreign=
elif [ "${1:-}" = "editors" ]; then
  packages=(neovim emacs-nox elpa-eglot)
  foreign=
elif [ "${1:-}" = "bench" ]; then
  packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
            librapidxml-dev nlohmann-json3-dev)
  foreign=
else
  # pkg-config and make: the tests build hosts against the installed library as the README does,
  # through pkg-config and with CMake's default generator; bash-completion: they try the
  # command's completion as the README does.
  packages=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev make pkg-config
    bash-completion nlohmann-json3-dev)
  foreign=
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; install them with:" \
    ${foreign:+"sudo dpkg --add-architecture $foreign && sudo apt-get update &&"} \
    "sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$foreign" ]; then
  dpkg --print-foreign-architectures | grep -qx "$foreign" || dpkg --add-architecture "$foreign"
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null

#!/usr/bin/env bash
# The Windows build, cross-built with mingw-w64 and tested under wine: the
# unit tests (the seam's own among them), the end-to-end suites and the
# writer-during-the-pass suite against veldrix.exe, a native run beside it,
# the console on a tmux pane, and the zip package. Everything goes in
# build-win/, wine's private prefix included; no display is needed.
# Skipped (exit 77, with a line that says so) only where the cross compiler
# or wine cannot be had at all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
build=build-win

compiler=x86_64-w64-mingw32-g++-posix
wine=
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    wine=$candidate
    break
  fi
done
wineserver=$(dirname "$wine")/wineserver
if ! command -v "$compiler" >/dev/null 2>&1 || [ -z "$wine" ] ||
   [ ! -x "$wineserver" ]; then
  echo "== Windows build: SKIPPED, mingw-w64 (posix threads) or wine64 is not installed"
  exit 77
fi

export WINEPREFIX=$root/$build/wineprefix
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$build"
# One wine server for the whole stage, so that no run waits for one to
# start; it goes when the stage ends. It and wine's own services are
# started here with no stream of ours, since a test runner waits for every
# holder of a test's output to let go of it. (A server already running for
# the prefix answers 2; it serves as well.)
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix in $WINEPREFIX"
fi
"$wine" wineboot -i </dev/null >/dev/null 2>&1 || true

toolchain=$root/cmake/mingw-w64-x86_64.cmake
gtest=$root/$build/gtest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for the target, from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$build/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$build/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$build/gtest-build" >/dev/null
fi

echo "== Windows build (mingw-w64), warnings as errors"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DVELDRIX_WERROR=ON -DVELDRIX_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" \
  >/dev/null
cmake --build "$build" -j "$jobs"

# Nothing but the system's own DLLs: the exe runs without any file beside it.
dlls=$(x86_64-w64-mingw32-objdump -p "$build/veldrix.exe" |
  sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll) ;;
    *)
      echo "veldrix.exe needs $dll beside it" >&2
      exit 1
      ;;
  esac
done
echo "veldrix.exe imports only: $dlls"

echo "== unit and end-to-end tests under wine"
# Four suites at a time: with one per core, a program started under wine
# now and then came back with all it wrote lost (exit status as if its
# standard streams were gone), and the unit suite's own length bounds the
# stage's time either way.
ctest --test-dir "$build" --output-on-failure -j 4 </dev/null

# The two builds lock each other's files: the native build of build/
# (scripts/test_all.sh makes it first) beside veldrix.exe.
echo "== the native build beside veldrix.exe"
if [ -x build/veldrix ]; then
  python3 tests/windows/beside_native_test.py "$wine" "$build/veldrix.exe" \
    build/veldrix </dev/null
else
  echo "skipped: no native build in build/"
fi

echo "== the console under wine, in tmux"
status=0
bash tests/windows/console_test.sh "$wine" "$build/tests/veldrix_key_probe.exe" \
  "$build/veldrix.exe" || status=$?
# 77: tmux is missing, and the console checks say so themselves.
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  exit "$status"
fi

echo "== package"
(cd "$build" && cpack -G ZIP >/dev/null)
package=$build/veldrix-$(sed -n 's/^project(veldrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip
python3 - "$package" <<'PY'
import sys
import zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
top = sys.argv[1].rsplit("/", 1)[-1][:-len(".zip")] + "/"
wanted = {top + n for n in ("veldrix.exe", "README.txt", "veldrix.txt",
                             "examples/DIR01", "examples/MAINCONF.VDX")}
missing = sorted(wanted - names)
if missing:
    sys.exit("package lacks " + ", ".join(missing))
# Its text files are Windows text files: every line ends in CR LF.
with zipfile.ZipFile(sys.argv[1]) as package:
    for name in ("README.txt", "veldrix.txt"):
        text = package.read(top + name)
        if not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"):
            sys.exit("package's %s has lines that do not end in CR LF" % name)
print("package %s: %d files" % (sys.argv[1], len(names)))
PY

#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine.
# Does nothing when everything is already there.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd clang++ || need+=(clang)
have_cmd python3 || need+=(python3)
have_cmd tmux || need+=(tmux)
have_cmd valgrind || need+=(valgrind)
have_cmd script || need+=(bsdutils)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libgmock-dev || need+=(libgmock-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
have_cmd perl || need+=(perl)
[ -x /usr/bin/time ] || need+=(time)
# The Windows build: the cross compiler with posix threads, GoogleTest's
# sources to build for it, wine to run what it makes (wine brings the
# console programs, wine64 the 64-bit loader) and groff for the manual as
# text. Installed on their own: where they cannot be had, the Windows stage
# says so and is skipped, and everything else still runs.
need_windows=()
have_cmd x86_64-w64-mingw32-g++-posix || need_windows+=(g++-mingw-w64-x86-64-posix)
have_pkg googletest || need_windows+=(googletest)
have_pkg wine64 || need_windows+=(wine64)
have_pkg wine || need_windows+=(wine)
have_cmd groff || need_windows+=(groff-base)

if [ ${#need[@]} -eq 0 ] && [ ${#need_windows[@]} -eq 0 ]; then
  exit 0
fi
# One line per stage, naming its packages, before anything is fetched.
main_stage="the build and the tests"
windows_stage="the Windows build"
if [ "$(id -u)" -ne 0 ]; then
  [ ${#need[@]} -eq 0 ] ||
    echo "install_deps: $main_stage need ${need[*]}; run as root or install them" >&2
  [ ${#need_windows[@]} -eq 0 ] ||
    echo "install_deps: $windows_stage needs ${need_windows[*]}; run as root or install them" >&2
  [ ${#need[@]} -eq 0 ]
  exit
fi
[ ${#need[@]} -eq 0 ] ||
  echo "install_deps: $main_stage: installing ${need[*]}"
[ ${#need_windows[@]} -eq 0 ] ||
  echo "install_deps: $windows_stage: installing ${need_windows[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ ${#need[@]} -gt 0 ]; then
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
if [ ${#need_windows[@]} -gt 0 ]; then
  apt-get install -y -qq "${need_windows[@]}" >/dev/null ||
    echo "install_deps: ${need_windows[*]} could not be installed; the Windows stage will be skipped" >&2
fi

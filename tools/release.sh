#!/usr/bin/env bash
# Release package: builds every program Corvanth ships, runs each one (natively, under qemu-user
# or under Wine) through the `uci` answer and the bench signature, and only when all agree fills
# DIST with the programs, README.md, COPYING and SHA256SUMS. The native x86-64 programs are built
# profile-guided (bench/pgo-build.sh); the Linux programs are static, the Windows ones need no
# DLL beside them.
#
# usage: tools/release.sh [DIST]    (default dist)
#   BUILD_ROOT  build folders, one per program (default build-release)
#   SIGNATURE   the bench signature every program must give (default: the first program's)
#   JOBS        compiler jobs, and programs checked at once (default 2)
# Needs the Debian packages of NEEDS below, checked before anything is built. The 32-bit Windows
# program runs only where Wine runs 32-bit programs (Debian: wine32:i386); elsewhere it is checked
# for its DLLs and instructions and reported as not run.
set -euo pipefail
cd "$(dirname "$0")/.."
DIST=${1:-dist}
ROOT=${BUILD_ROOT:-build-release}
JOBS=${JOBS:-2}
export JOBS

NEEDS=(cmake g++ g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)

# file name | how it is built: pgo (native) or the toolchain file | cmake arguments
PROGRAMS=(
    "corvanth-linux-x86-64-popcnt|pgo|-DCORVANTH_STATIC=ON"
    "corvanth-linux-x86-64|pgo|-DCORVANTH_STATIC=ON -DCORVANTH_POPCNT=OFF"
    "corvanth-linux-x86-32|linux-i686|"
    "corvanth-linux-aarch64|linux-aarch64|"
    "corvanth-linux-armhf|linux-armhf|"
    "corvanth-windows-x86-64-popcnt.exe|mingw-w64-x86_64|-DCORVANTH_POPCNT=ON"
    "corvanth-windows-x86-64.exe|mingw-w64-x86_64|"
    "corvanth-windows-x86-32.exe|mingw-w64-i686|"
)

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }
fail() { echo "release: $*" >&2; exit 1; }
first_file() {
    local f
    for f in "$@"; do [ -f "$f" ] && { echo "$f"; return; }; done
    return 0
}

# Every package is looked at first: a missing one would otherwise stop the script minutes in.
if command -v dpkg-query >/dev/null; then
    missing=()
    for pkg in "${NEEDS[@]}"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' installed$' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] ||
        fail "missing packages: ${missing[*]} (apt-get install ${missing[*]}); nothing built"
else
    echo "release: no dpkg-query to check the packages; needs ${NEEDS[*]}" >&2
fi

start=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$ROOT"
ROOT=$(cd "$ROOT" && pwd)
stage="$ROOT/stage"
rm -rf "$stage"
mkdir -p "$stage"

for row in "${PROGRAMS[@]}"; do
    IFS='|' read -r name how args <<<"$row"
    dir="$ROOT/${name%.exe}"
    step "build $name"
    # shellcheck disable=SC2086 # the arguments are words
    if [ "$how" = pgo ]; then
        bench/pgo-build.sh "$dir" $args | grep '^Nodes searched' || fail "$name: training run failed"
    else
        cmake -S . -B "$dir" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="cmake/$how.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCORVANTH_TESTS=OFF $args >/dev/null
        cmake --build "$dir" -j"$JOBS" --target corvanth corvanth-tools >/dev/null
    fi
    engine=$(first_file "$dir"/corvanth "$dir"/corvanth.exe "$dir"/corvanth-popcnt.exe)
    [ -n "$engine" ] || fail "$name: no engine in $dir"
    cp "$engine" "$stage/$name"
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt")
    "$strip" "$stage/$name"
done

# The programs for processors we do not know must not use the bit-count instruction; the popcnt
# programs do, which shows the search for it works.
popcnts() {
    local code
    code=$("$1" -d "$2")
    grep -cw popcnt <<<"$code" || true
}

# check NAME: writes its report to $work/NAME.report, whose last line is "passed" or "NOT RUN".
check() {
    local name=$1 dir="$ROOT/${1%.exe}" file="$stage/$1" run=() tools out sig nps dlls
    local cache="$dir/CMakeCache.txt"
    local objdump
    objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$cache")
    tools=$(first_file "$dir"/corvanth-tools "$dir"/corvanth-tools.exe "$dir"/corvanth-tools-popcnt.exe)
    {
        # One file: a Linux program loads no shared library, a Windows one only the system's own.
        case "$name" in
        *.exe)
            dlls=$("$objdump" -p "$file" | awk '/DLL Name/ {print tolower($3)}' | sort -u | xargs)
            for dll in $dlls; do
                case "$dll" in kernel32.dll | msvcrt.dll | winmm.dll) ;; *) echo "needs $dll"; return 1 ;; esac
            done
            echo "DLLs: $dlls"
            ;;
        *)
            readelf -h "$file" >/dev/null || { echo "not a program"; return 1; }
            if readelf -d "$file" 2>/dev/null | grep -q NEEDED; then echo "not static"; return 1; fi
            echo "static: $(readelf -h "$file" | awk -F: '/Machine/ {gsub(/^ +/, "", $2); print $2}')"
            ;;
        esac
        case "$name" in
        *x86-*popcnt*) [ "$(popcnts "$objdump" "$file")" -gt 0 ] || { echo "no popcnt"; return 1; } ;;
        *x86-*) [ "$(popcnts "$objdump" "$file")" = 0 ] || { echo "uses popcnt"; return 1; } ;;
        esac
        case "$name" in
        *-aarch64) run=(qemu-aarch64) ;;
        *-armhf) run=(qemu-arm) ;;
        # Some kernels cannot run 32-bit programs; the user-mode emulator runs them there.
        *-linux-x86-32) "$tools" --help >/dev/null 2>&1 || run=(qemu-i386) ;;
        *-x86-32.exe)
            if [ ! -x /usr/lib/wine/wine ]; then
                echo "NOT RUN: this Wine runs no 32-bit programs (Debian: wine32:i386)"
                return 0
            fi
            run=(wine)
            ;;
        *.exe) run=(wine) ;;
        esac
        [ ${#run[@]} -gt 0 ] && echo "runs under ${run[*]}"
        mkdir -p "$work/$name"
        (cd "$work/$name" && printf 'uci\nquit\n' | "${run[@]}" "$file" | tr -d '\r' >uci.txt)
        if [ "$name" != "${PROGRAMS[0]%%|*}" ]; then
            cmp -s "$work/${PROGRAMS[0]%%|*}/uci.txt" "$work/$name/uci.txt" || { echo "uci answer differs"; return 1; }
        fi
        echo "uci answer: $(grep -c '^option name' "$work/$name/uci.txt") options, uciok"
        grep -qx uciok "$work/$name/uci.txt" || { echo "no uciok"; return 1; }
        out=$("${run[@]}" "$tools" bench 2>/dev/null | tr -d '\r')
        sig=$(awk '/^Nodes searched/ {print $3}' <<<"$out")
        nps=$(awk '/^Nodes\/second/ {print $2}' <<<"$out")
        echo "bench signature $sig ($nps nodes/second)"
        if [ -z "$sig" ] || [ "$sig" != "$SIGNATURE" ]; then echo "bench signature differs from $SIGNATURE"; return 1; fi
        # The embedded network scores alike on every processor and instruction set.
        bench/signatures.sh --only 'Use NNUE' "${run[@]}" "$tools" || { echo "network signature differs"; return 1; }
        echo passed
    } >"$work/$name.report" 2>&1
}

step "check every program"
export WINEPREFIX="$work/wine" WINEDEBUG=-all
wineboot --init >/dev/null 2>&1 || true
first=${PROGRAMS[0]%%|*}
# The first program is the reference: its uci answer is the one the others must give, and its
# signature theirs unless SIGNATURE names one.
if [ -z "${SIGNATURE:-}" ]; then
    SIGNATURE=$("$ROOT/$first/corvanth-tools" bench 2>/dev/null | awk '/^Nodes searched/ {print $3}')
fi
check "$first" || true
if [ "$(tail -n 1 "$work/$first.report")" != passed ]; then
    cat "$work/$first.report"
    fail "$first failed its checks"
fi
# The others JOBS at a time.
for row in "${PROGRAMS[@]:1}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    check "${row%%|*}" &
done
wait
wineserver -k 2>/dev/null || true
bad=0
notrun=0
for row in "${PROGRAMS[@]}"; do
    name=${row%%|*}
    echo "$name:"
    sed 's/^/    /' "$work/$name.report"
    case "$(tail -n 1 "$work/$name.report")" in
    passed) ;;
    "NOT RUN"*) notrun=$((notrun + 1)) ;;
    *) bad=1 ;;
    esac
done
[ "$bad" = 0 ] || fail "a program failed its checks: no package"

step "package"
rm -rf "$DIST"
mkdir -p "$DIST"
for row in "${PROGRAMS[@]}"; do
    cp "$stage/${row%%|*}" "$DIST/"
done
cp README.md COPYING "$DIST/"
(cd "$DIST" && sha256sum -- * >SHA256SUMS)
ls -l "$DIST"
echo "package good: ${#PROGRAMS[@]} programs in $DIST, bench signature $SIGNATURE," \
    "$((${#PROGRAMS[@]} - notrun)) run, $notrun not run; $(($(date +%s) - start)) s"

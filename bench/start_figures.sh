#!/bin/bash
# Start-up figures: how soon the login screen shows and how much memory it takes, for the optimised client on
# the sample work directory (data/, as `make run` starts it) and for ManaPlus (Debian's manaplus package, a
# peer 2-D tile client, on its server list), then the empty client's peak memory against bench/bare_frame's.
# Every program runs under a private 1280 x 720 Xvfb of its own, with the software renderer (ManaPlus with
# its software mode) and no sound device, and a fresh home folder. Not part of the test suite; run it on a
# quiet machine, or say how loaded it was (the load is printed).
#
# Both programs are measured the same way: screenshots of the root window are taken back to back from the
# start of the program; after the run the screen as it finally looks is compared with each of them, and the
# first screenshot that differs from it in under 2 % of its sampled pixels gives the first-frame time (the
# middle of that screenshot, counted from the start of the program). Peak memory is the program's VmHWM over
# the whole run. Each figure is the median of the runs.
#
# Mesa keeps the shader code it compiled in a cache folder, so every start but the first finds it there: the
# client's figures are those of such a start, with a cache folder kept across its runs and filled by one run
# that is not counted. (Mesa finds the user's home through the password database, not $HOME: without a
# folder of its own, every run would share the cache of whoever runs the script.) The first start, with an
# empty cache folder of its own each run, is measured too and printed apart.
#
# Usage: bench/start_figures.sh [path/to/morlixa] [path/to/bare_frame] [runs] [seconds per run]
# Defaults: build-release/bin/morlixa (cmake --preset release && cmake --build --preset release),
# build-bench/bin/bare_frame (cmake --preset bench && cmake --build --preset bench --target bare_frame),
# 5 runs of 5 seconds. ManaPlus: apt-get install manaplus (/usr/games/manaplus); without it the peer's
# figures are left out.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# peer_home and the peer's path; the figures below are measured by this script's own functions.
. "$root/bench/client_measure.sh"
binary="${1:-$root/build-release/bin/morlixa}"
bare="${2:-$root/build-bench/bin/bare_frame}"
runs="${3:-5}"
seconds="${4:-5}"
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
[ -x "$bare" ] || { echo "no bare_frame binary at $bare" >&2; exit 1; }
[ -d "$root/data/things" ] || { echo "no sample thing types in data/things: build the project first" >&2; exit 1; }
binary="$(realpath "$binary")"
bare="$(realpath "$bare")"

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# The client writes into its home's user folder, never into the work directory: the sample runs in data/
# itself (the virtual file system does not follow links). The empty work directory only shows its window.
mkdir -p "$work/empty"
echo "g_window.resize({width = 1280, height = 720}) g_window.show()" > "$work/empty/init.lua"


cat > "$work/probe.py" <<'PY'
# probe.py <seconds> <program> [arguments]: prints "<first frame seconds> <peak KiB>" (see the script's head).
import array, ctypes, subprocess, sys, time

seconds = float(sys.argv[1])
x11 = ctypes.CDLL('libX11.so.6')
libc = ctypes.CDLL(None)
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit('no X display')
root = x11.XDefaultRootWindow(display)
width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
ZPixmap = 2


def screenshot():
    image = x11.XGetImage(display, root, 0, 0, width, height, 0xFFFFFFFF, ZPixmap)
    header = XImage.from_address(image)
    pixels = array.array('I', ctypes.string_at(header.data, header.bytes_per_line * header.height))
    # The image's own free function is a pointer in its structure; both blocks come from malloc.
    libc.free(ctypes.c_void_p(header.data))
    libc.free(ctypes.c_void_p(image))
    return pixels


def peak_kib(pid):
    try:
        with open('/proc/%d/status' % pid) as status:
            for line in status:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


start = time.monotonic()
program = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
shots = []
peak = 0
while time.monotonic() - start < seconds:
    before = time.monotonic()
    pixels = screenshot()
    shots.append(((before + time.monotonic()) / 2 - start, pixels[::97]))
    peak = max(peak, peak_kib(program.pid))
    if program.poll() is not None:
        sys.exit('%s ended early with status %d' % (sys.argv[2], program.returncode))
final = screenshot()[::97]
peak = max(peak, peak_kib(program.pid))
program.terminate()
program.wait()


def differing(a, b):
    return sum(1 for x, y in zip(a, b) if (x ^ y) & 0xFFFFFF) / len(a)


# A screen that keeps changing (the bare program's) has no first-frame time: "-".
first = next((at for at, pixels in shots if differing(pixels, final) < 0.02), None)
print('%s %d' % ('-' if first is None else '%.3f' % first, peak))
PY

# measure <label> <directory> <environment...> -- <program> [arguments]: one run; appends "<first> <peak>"
# to $work/figures_<label>.
measure() {
    local label="$1" dir="$2"
    shift 2
    local environment=()
    while [ "$1" != "--" ]; do
        environment+=("$1")
        shift
    done
    shift
    start_private_xvfb 1280x720x24
    (cd "$dir" && env HOME="$work/user" "${environment[@]}" /usr/bin/python3 "$work/probe.py" "$seconds" "$@") \
        >> "$work/figures_$label"
    stop_process "$xvfb_pid"
    xvfb_pid=""
}

# median <label> <column>: the median of a column of $work/figures_<label>.
median() {
    sort -n -k"$2" "$work/figures_$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The kept cache's first fill.
mkdir -p "$work/shader_cache" "$work/user"
measure warming "$root/data" MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null MESA_SHADER_CACHE_DIR="$work/shader_cache" \
    -- "$binary"

echo "start-up figures: $runs runs of $seconds s each, 1280x720, software rendering; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
    rm -rf "$work/user"
    mkdir -p "$work/user"
    measure client "$root/data" MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null MESA_SHADER_CACHE_DIR="$work/shader_cache" \
        -- "$binary"
    rm -rf "$work/user" "$work/first_cache"
    mkdir -p "$work/user" "$work/first_cache"
    measure first "$root/data" MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null MESA_SHADER_CACHE_DIR="$work/first_cache" \
        -- "$binary"
    if [ -x "$peer" ]; then
        home="$(peer_home)"
        measure peer "$work" HOME="$home" "${peer_environment[@]}" -- "$peer"
    fi
    measure empty "$work/empty" MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null -- "$binary"
    measure bare "$work" -- "$bare" --quads 16 --width 1280 --height 720
done

for label in client first peer; do
    if [ -s "$work/figures_$label" ] && grep -q '^-' "$work/figures_$label"; then
        echo "$label: the screen did not settle within $seconds s" >&2
        exit 1
    fi
done
client_first="$(median client 1)"
client_peak="$(median client 2)"
printf "login screen, client:   first frame %.3f s, peak %.1f MiB\n" "$client_first" "$(awk -v k="$client_peak" 'BEGIN { print k / 1024 }')"
if [ -x "$peer" ]; then
    peer_first="$(median peer 1)"
    peer_peak="$(median peer 2)"
    printf "server list, ManaPlus:  first frame %.3f s, peak %.1f MiB\n" "$peer_first" "$(awk -v k="$peer_peak" 'BEGIN { print k / 1024 }')"
    awk -v a="$client_first" -v b="$peer_first" -v c="$client_peak" -v d="$peer_peak" 'BEGIN {
        printf "client / ManaPlus:      first frame %.2fx (goal at most 0.6x), peak memory %.2fx (goal at most 1x)\n", a / b, c / d }'
fi
first_first="$(median first 1)"
printf "first start (empty shader cache): first frame %.3f s" "$first_first"
if [ -x "$peer" ]; then
    awk -v a="$first_first" -v b="$peer_first" 'BEGIN { printf ", %.2fx ManaPlus'"'"'s\n", a / b }'
else
    echo
    echo "no $peer: the peer's figures are left out"
fi
empty_peak="$(median empty 2)"
bare_peak="$(median bare 2)"
awk -v a="$empty_peak" -v b="$bare_peak" 'BEGIN {
    printf "empty client peak %.1f MiB, bare_frame peak %.1f MiB: %+.1f MiB (goal at most +30 MiB)\n", a / 1024, b / 1024, (a - b) / 1024 }'

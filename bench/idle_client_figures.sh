#!/bin/bash
# The idle client's figures: the optimised client showing a still interface (bench/client_measure.sh's
# still_grid: 272 widgets with background, border, image and label over the whole window) in an 800 x 600
# window at its default 60 frames a second cap, with no screen shader and nothing that changes, under a
# private Xvfb with the software renderer and no sound device (OpenAL Soft's null output, whose mixer still
# runs). After a warm-up, over the measured stretch:
#   - frames presented a second (goal: none; an unchanged screen presents nothing);
#   - the client's CPU time, all its threads together, as a share of one core (goal: under 5 %); and the X
#     server's, without a goal (with nothing presented it has nothing to do);
#   - the client's resident memory at the end of the stretch, from /proc/<pid>/smaps (resident_parts in
#     bench/client_measure.sh says what each part counts): its own, the anonymous memory and its binary
#     (goal: under 48 MiB; the software renderer's buffers and compiled shaders are anonymous and count here
#     too); apart, without goals as the client does not choose them, the renderer's libraries (Mesa's and
#     LLVM's files), the other libraries and the shared image; and the peak of the whole run (VmHWM, the
#     start-up's burst included).
# The goals leave a margin of over a third above the development machine's runs (8 cores, loaded 7 to 11:
# 1.7 to 3.7 % of a core, 33 to 36 MiB of its own). The measuring Lua's statistics, on for the presented
# frame count, are in the CPU figure. Not part of the test suite; run it on a quiet machine, or say how
# loaded it was (the load is printed). A screen shader's cost is bench/screen_shader_figures.sh's; where the
# peak goes, bench/peak_memory.sh's.
#
# Usage: bench/idle_client_figures.sh [path/to/morlixa] [seconds measured]
# The default binary is the optimised build's (cmake --preset release && cmake --build --preset release).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/client_measure.sh"
binary="${1:-$root/build-release/bin/morlixa}"
measured="${2:-10}"
warmup=3
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
binary="$(realpath "$binary")"

work="$(mktemp -d)"
trap cleanup EXIT

dir="$work/client"
mkdir -p "$dir"
still_grid "$dir"
{
    measuring_lua 800 600
    # Shown once the root has the window's final size: a widget's position is kept inside its parent, so a
    # grid laid out in a smaller first window would pile its columns up at the right edge and then move.
    # The dispatcher holds its callbacks weakly: the callback is kept in a global.
    cat <<'LUA'
showGrid = function()
  local root = g_ui.getRootWidget()
  if root:getWidth() ~= 800 or root:getHeight() ~= 600 then
    g_dispatcher.scheduleEvent(showGrid, 10)
    return
  end
  g_ui.displayUI('/screen.vtui')
  print('ready')
  io.stdout:flush()
end
showGrid()
LUA
} > "$dir/init.lua"

echo "800x600, software renderer, a still interface at the 60 fps cap; $measured s measured after $warmup s;" \
     "load: $(cut -d' ' -f1-3 /proc/loadavg)"
start_private_xvfb 1024x768x24
: > "$work/out"
(cd "$dir" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$binary" > "$work/out" 2> "$work/err") &
program_pid=$!
# measure leaves the run's peak in peak_kib.
measure idle
read -r own renderer libraries image total < <(resident_parts "$program_pid")
stop_run

read -r client_core server_core < "$work/core_idle"
awk -v fps="$(cat "$work/fps_idle")" -v core="$client_core" -v server="$server_core" \
    -v own="$own" -v renderer="$renderer" -v libraries="$libraries" -v image="$image" -v total="$total" \
    -v peak="$peak_kib" 'BEGIN {
    printf "frames presented a second: %.1f (goal: none)\n", fps
    printf "client CPU: %.2f %% of one core (goal: under 5 %%); X server CPU: %.2f %% of one core\n", core, server
    printf "client own memory (anonymous and its binary): %.1f MiB resident (goal: under 48 MiB)\n", own / 1024
    printf "renderer libraries (Mesa, LLVM): %.1f MiB, other libraries: %.1f MiB, shared image: %.1f MiB resident\n",
           renderer / 1024, libraries / 1024, image / 1024
    printf "resident in all: %.1f MiB; peak of the run: %.1f MiB\n", total / 1024, peak / 1024
}'

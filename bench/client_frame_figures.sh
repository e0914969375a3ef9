#!/bin/bash
# The frame path's figures: the optimised client on three screens in a 1280 x 720 window, each under a private
# Xvfb with the software renderer at its frame cap, against bench/bare_frame (uncapped: a bare EGL + GLES 3 program
# drawing as many textured quads from one vertex buffer in one draw call, presented the same way) on the same
# server set-up. Per screen and program: frames presented per second, the program's and the X server's CPU
# per presented frame, and peak resident memory; then the client's frame rate as a share of the bare
# program's. Not part of the test suite; run it on a quiet machine, or say how loaded it was.
#
# The client's rate counts presented frames (the render statistics' "SwapBuffers" calls), not render passes:
# a pass that finds the screen unchanged presents nothing.
#
# Screens: "sample" (the sample work directory), "widgets" (500 unchanging widgets with background, border,
# image and label), "live" (the same 500 widgets, a particle effect and 10 labels changing every 50 ms).
# Then the live screen with 100 and with 1,000 widgets, client only, for the render thread's time per frame
# (the main thread: it replays the pools and presents), which must not grow as the widgets get fewer.
# Then the live screen against the bare program paced at the client's 60 fps cap, and against ManaPlus
# (Debian's manaplus package, a peer 2-D tile client) on its server list when installed. Then the game screen
# replaying the sample session ("replay", the sample work directory's "Watch a sample session") at 1280 x 720
# and at 800 x 600, each against the bare program drawing as many quads as a replay frame holds, uncapped
# and at the client's 60 fps cap. Last, the empty client (a shown window and nothing else) alone, for its
# peak memory.
#
# Besides the render thread's time per presented frame, the logic thread's (the thread named "logic": it runs
# the scripts and prepares the map's pool) is printed for the clients.
#
# Usage: bench/client_frame_figures.sh [path/to/morlixa] [path/to/bare_frame] [seconds measured]
# Defaults: build-release/bin/morlixa (cmake --preset release && cmake --build --preset release) and
# build-bench/bin/bare_frame (cmake --preset bench && cmake --build --preset bench --target bare_frame).
# The replay needs the sample session the release build generates into data/records.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/client_measure.sh"
binary="${1:-$root/build-release/bin/morlixa}"
bare="${2:-$root/build-bench/bin/bare_frame}"
measured="${3:-10}"
warmup=3
widgets=500
# The quads of a replay frame, counted from the vertices the pools upload (at either size: the map shows
# the same squares): about 284 of the map, 29 of creatures' information, 7 of texts over the map and 99 of
# the interface.
replay_quads=420
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
[ -x "$bare" ] || { echo "no bare_frame binary at $bare" >&2; exit 1; }
[ -f "$root/data/records/sample.rec" ] ||
    { echo "no data/records/sample.rec: build the release client (its sample_assets target) first" >&2; exit 1; }
binary="$(realpath "$binary")"
bare="$(realpath "$bare")"

work="$(mktemp -d)"
trap cleanup EXIT

# A work directory per screen, in $work/<screen>.
# The sample work directory, copied: module discovery does not follow symbolic links.
copy_data() {
    mkdir -p "$1"
    cp -r "$root"/data/. "$1/"
}

make_sample() {
    local dir="$work/sample"
    copy_data "$dir"
    { cat "$root/data/init.lua"; measuring_lua; echo "print('ready') io.stdout:flush()"; } > "$dir/init.lua"
}

# make_replay <width> <height>: the sample work directory that, once its login screen shows, watches the
# sample session; ready once the game has started.
make_replay() {
    local dir="$work/replay$1x$2"
    copy_data "$dir"
    {
        cat "$root/data/init.lua"
        measuring_lua "$1" "$2"
        cat <<'LUA'
keep = {}
keep.watch = function()
  local button = g_ui.getRootWidget():recursiveGetChildById('watchSampleButton')
  if not button then
    g_dispatcher.scheduleEvent(keep.watch, 100)
    return
  end
  button:onClick()
  keep.started = function()
    if not g_game.isOnline() then
      g_dispatcher.scheduleEvent(keep.started, 50)
      return
    end
    print('ready')
    io.stdout:flush()
  end
  keep.started()
end
g_dispatcher.scheduleEvent(keep.watch, 500)
LUA
    } > "$dir/init.lua"
}

make_widgets() {
    local dir="$work/$1" live="$2"
    mkdir -p "$dir"
    {
        widget_grid "$dir" "$widgets" 25 51 2
        if [ "$live" = live ]; then
            cat <<'VTUI'

  UIParticles
    id: sparks
    pos: 600 300
    size: 120 120
    effect: sparks
VTUI
        fi
    } > "$dir/screen.vtui"
    cat > "$dir/sparks.vtps" <<'VTPS'
Particle
  name: spark
  colors: yellow
  duration: 1
  size: 6 6
  velocity: 60

Effect
  name: sparks
  System
    Emitter
      particle-type: spark
      burst-count: 8
      burst-rate: 30
VTPS
    {
        measuring_lua
        # Built once the root has the window's final size: a widget's position is kept inside its parent,
        # so a grid laid out in the first, smaller window would pile its columns up at the right edge.
        # The dispatcher holds its callbacks weakly: they are kept in a global table.
        cat <<'LUA'
keep = {}
keep.build = function()
  local root = g_ui.getRootWidget()
  if root:getWidth() ~= 1280 or root:getHeight() ~= 720 then
    g_dispatcher.scheduleEvent(keep.build, 10)
    return
  end
  g_particles.importParticle('/sparks.vtps')
  local screen = g_ui.displayUI('/screen.vtui')
LUA
        if [ "$live" = live ]; then
            cat <<'LUA'
  local tick = 0
  keep.tick = function()
    tick = tick + 1
    for i = 0, 9 do screen:getChildById('w' .. i):setText(tostring(tick + i)) end
  end
  g_dispatcher.cycleEvent(keep.tick, 50)
LUA
        fi
        cat <<'LUA'
  print('ready')
  io.stdout:flush()
end
keep.build()
LUA
    } > "$dir/init.lua"
}

start_server() {
    start_private_xvfb 1920x1080x24
}

run_client() {
    local screen="$1"
    start_server
    : > "$work/out"
    (cd "$work/$screen" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$binary" > "$work/out" 2> "$work/err") &
    program_pid=$!
    measure "client:$screen"
    stop_run
}

# run_bare <screen> <quads> [max fps] [width] [height]: with a cap, measured as "bare60:<screen>" (the client's
# own cap); 1280 x 720 unless given.
run_bare() {
    local screen="$1" quads="$2" cap="${3:-}"
    local name="bare:$screen"
    local options=(--quads "$quads" --width "${4:-1280}" --height "${5:-720}")
    if [ -n "$cap" ]; then
        name="bare$cap:$screen"
        options+=(--max-fps "$cap")
    fi
    start_server
    : > "$work/out"
    (echo ready; exec "$bare" "${options[@]}") > "$work/out" 2> "$work/err" &
    program_pid=$!
    measure "$name"
    stop_run
}

make_empty() {
    mkdir -p "$work/empty"
    { measuring_lua; echo "print('ready') io.stdout:flush()"; } > "$work/empty/init.lua"
}

make_sample
make_replay 1280 720
make_replay 800 600
make_empty
make_widgets widgets static
make_widgets live live

echo "1280x720, software renderer, the client at its frame cap; $measured s measured after $warmup s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
# The bare program draws about as many quads as the screen: four per widget (background, image, border, label).
for screen in sample widgets live; do
    case "$screen" in
        sample) quads=16 ;;
        *) quads=$((widgets * 4)) ;;
    esac
    run_client "$screen"
    run_bare "$screen" "$quads"
    awk -v c="$(cat "$work/fps_client:$screen")" -v b="$(cat "$work/fps_bare:$screen")" -v s="$screen" \
        'BEGIN { printf "%-22s %.2fx the bare program'"'"'s frame rate\n", s, (b > 0 ? c / b : 0) }'
done
# The client keeps its 60 fps cap, so against an uncapped bare program above 75 fps it cannot reach 0.8x:
# the live screen also against the bare program paced at the same cap.
run_bare live $((widgets * 4)) 60
awk -v c="$(cat "$work/fps_client:live")" -v b="$(cat "$work/fps_bare60:live")" \
    'BEGIN { printf "%-22s %.2fx the bare program'"'"'s frame rate at the same 60 fps cap\n", "live", (b > 0 ? c / b : 0) }'
# The live screen against ManaPlus on its server list (its software renderer, the same window size and
# server), its presented frames counted by present_counter: the client's CPU per presented frame against the
# peer's, whose goal is at most half; and the unchanged screen, whose goal is no frame presented.
run_peer() {
    local home library
    home="$(peer_home)"
    library="$(present_counter)"
    start_server
    echo ready > "$work/out"
    (cd "$work" && exec env HOME="$home" "${peer_environment[@]}" LD_PRELOAD="$library" PRESENT_COUNT_FILE="$work/out" \
        "$peer" > /dev/null 2> "$work/err") &
    program_pid=$!
    measure "peer:serverlist"
    stop_run
}
if [ -x "$peer" ]; then
    run_peer
    awk -v c="$(cat "$work/cpu_client:live")" -v p="$(cat "$work/cpu_peer:serverlist")" 'BEGIN {
        printf "%-22s %.2fx ManaPlus'"'"'s CPU per presented frame (goal: at most 0.5x)\n", "live", (p > 0 ? c / p : 0)
    }'
else
    echo "no $peer: the peer's figures are left out"
fi
awk -v f="$(cat "$work/fps_client:widgets")" \
    'BEGIN { printf "%-22s %s frames presented a second unchanged (goal: none)\n", "widgets", f }'
# ratio <what> <client label> <bare label>: the client's frame rate and CPU per frame against the bare program's.
ratio() {
    awk -v what="$1" -v cf="$(cat "$work/fps_$2")" -v bf="$(cat "$work/fps_$3")" -v cc="$(cat "$work/cpu_$2")" \
        -v bc="$(cat "$work/cpu_$3")" -v against="$3" 'BEGIN {
        printf "%-22s %.2fx the frame rate and %.2fx the CPU per frame of %s\n", what, (bf > 0 ? cf / bf : 0),
               (bc > 0 ? cc / bc : 0), against
    }'
}
for size in 1280x720 800x600; do
    width="${size%x*}"
    height="${size#*x}"
    echo "replay at $size; load: $(cut -d' ' -f1-3 /proc/loadavg)"
    run_client "replay$size"
    run_bare "replay$size" "$replay_quads" "" "$width" "$height"
    run_bare "replay$size" "$replay_quads" 60 "$width" "$height"
    ratio "replay$size" "client:replay$size" "bare:replay$size"
    ratio "replay$size" "client:replay$size" "bare60:replay$size"
done
for count in 100 1000; do
    widgets=$count make_widgets "live$count" live
    run_client "live$count"
done
run_client empty

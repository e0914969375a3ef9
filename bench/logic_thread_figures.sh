#!/bin/bash
# The logic thread's CPU time: the optimised client in a 1280 x 720 window under a private Xvfb with the
# software renderer, first during the sample session's replay ("Watch a sample session" of the sample work
# directory; goal: at most 4 ms of logic-thread CPU per presented frame), as the game runs it (without a frame
# cap) and with the scripts setting the 60 fps cap again ("replay60"), then on the login screen and on a still
# screen (one unchanging label), both at the client's 60 fps cap (goal: near zero; the still screen presents
# nothing). Per screen: frames presented per second,
# the logic thread's and the whole client's CPU per presented frame and as a share of a core, and the logic
# thread's wake-ups (voluntary context switches) per second. Not part of the test suite; run it on a quiet
# machine, or say how loaded it was.
#
# The replays keep the sample's game-start handler, which shows the game screen, and stop the script with an
# error when that screen (its map panel) does not show from the game's start to the end of the measured stretch.
#
# The logic thread is found by the scripts, which run on it once it has started: they read
# /proc/thread-self/stat.
#
# Usage: bench/logic_thread_figures.sh [path/to/morlixa] [seconds measured]
# The default binary is the optimised build's (cmake --preset release && cmake --build --preset release).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/private_xvfb.sh"
binary="${1:-$root/build-release/bin/morlixa}"
measured="${2:-15}"
warmup=3
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
[ -f "$root/data/records/sample.rec" ] || { echo "no data/records/sample.rec: build the project first" >&2; exit 1; }
binary="$(realpath "$binary")"

work="$(mktemp -d)"
xvfb_pid=""
client_pid=""
stop_run() {
    stop_process "$client_pid"
    stop_process "$xvfb_pid"
    client_pid=""
    xvfb_pid=""
}
cleanup() {
    stop_run
    rm -rf "$work"
}
trap cleanup EXIT

# make_screen <name> <replay|login>: the sample work directory with a measuring tail on its init.lua.
make_screen() {
    local dir="$work/$1" mode="$2"
    mkdir -p "$dir"
    # Copied, not linked: the module discovery does not follow links to folders.
    for entry in "$root"/data/*; do
        [ "$(basename "$entry")" = init.lua ] || cp -r "$entry" "$dir/"
    done
    {
        # The still screen: one unchanging label and nothing else.
        if [ "$mode" = still ]; then
            echo "local label = g_ui.createWidget('UIWidget', g_ui.getRootWidget()) label:setText('still')"
        else
            cat "$root/data/init.lua"
        fi
        cat <<'LUA'
g_window.resize({width = 1280, height = 720})
g_window.show()
g_stats.resume()
keep = {}
-- Once a second: the frames presented so far (the render statistics' "SwapBuffers" calls).
keep.count = function()
  local presented = 0
  for line in g_stats.get(2, 1000, false):gmatch('[^\n]+') do
    local name, calls = line:match('^([^|]+)|(%d+)|')
    if name == 'SwapBuffers' then presented = tonumber(calls) end
  end
  print('presented ' .. presented)
  -- Before the logic loop starts, the main thread runs the scripts: the last line names the logic thread.
  print('logic ' .. io.open('/proc/thread-self/stat'):read('*l'):match('^(%d+)'))
  if keep.countMore then keep.countMore() end
  io.stdout:flush()
end
g_dispatcher.cycleEvent(keep.count, 1000)
keep.ready = function()
  print('ready')
  io.stdout:flush()
end
LUA
        if [ "$mode" = replay ] || [ "$mode" = replay60 ]; then
            # The sample's own game-start handler shows the game screen: it is chained, not replaced. The
            # game start takes the frame cap away (the render loop runs unlimited); replay60 puts it back.
            # Every count line then says whether the game screen (its map panel) still shows.
            [ "$mode" = replay60 ] && echo "keep.cap = 60"
            cat <<'LUA'
keep.gameScreenShown = function()
  local map = g_ui.getRootWidget():recursiveGetChildById('gameMapPanel')
  return map ~= nil and map:isVisible()
end
keep.countMore = function() print('gamescreen ' .. (keep.gameScreenShown() and 'shown' or 'missing')) end
keep.sampleGameStart = g_game.onGameStart
g_game.onGameStart = function(...)
  if keep.sampleGameStart then keep.sampleGameStart(...) end
  if keep.cap then g_app.setTargetFps(keep.cap) end
  if not keep.gameScreenShown() then
    print('error: the game started but its screen does not show')
    io.stdout:flush()
    return
  end
  keep.ready()
end
keep.watch = function() EnterGame.watchSample() end
g_dispatcher.scheduleEvent(keep.watch, 500)
LUA
        else
            echo "g_dispatcher.scheduleEvent(keep.ready, 500)"
        fi
    } > "$dir/init.lua"
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }
presented() { grep '^presented ' "$work/out" | tail -n 1 | awk '{ print $2 }'; }

run_screen() {
    local screen="$1" hz logic start_logic end_logic start_all end_all start_sw end_sw start_frames end_frames
    local start_time end_time
    start_private_xvfb 1920x1080x24
    : > "$work/out"
    (cd "$work/$screen" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$binary" > "$work/out" 2> "$work/err") &
    client_pid=$!
    for _ in $(seq 300); do
        grep -q '^ready' "$work/out" 2>/dev/null && break
        kill -0 "$client_pid" 2>/dev/null || { echo "$screen: the client ended early:" >&2; cat "$work/err" >&2; exit 1; }
        if grep -q '^error' "$work/out" 2>/dev/null; then
            echo "$screen: $(grep '^error' "$work/out" | head -n 1)" >&2
            exit 1
        fi
        sleep 0.1
    done
    grep -q "^ready" "$work/out" || { echo "$screen: the client's scripts did not start" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
    hz="$(getconf CLK_TCK)"
    sleep "$warmup"
    logic="$client_pid/task/$(grep '^logic ' "$work/out" | tail -n 1 | awk '{ print $2 }')"
    start_logic="$(ticks "$logic")"
    start_all="$(ticks "$client_pid")"
    start_sw="$(switches "$logic")"
    start_frames="$(presented)"
    start_time="$(date +%s.%N)"
    sleep "$measured"
    end_logic="$(ticks "$logic")"
    end_all="$(ticks "$client_pid")"
    end_sw="$(switches "$logic")"
    end_frames="$(presented)"
    end_time="$(date +%s.%N)"
    # A replay's figures count only while its game screen showed throughout.
    if [ "$screen" = replay ] || [ "$screen" = replay60 ]; then
        awk '/^ready/ { ready = 1 } ready && /^gamescreen / { lines++; if ($2 != "shown") missing++ }
             END { exit !(lines > 0 && missing == 0) }' "$work/out" ||
            { echo "$screen: the game screen did not show throughout the measured stretch" >&2; exit 1; }
    fi
    awk -v s="$screen" -v a="$start_logic" -v b="$end_logic" -v c="$start_all" -v d="$end_all" -v e="$start_sw" \
        -v f="$end_sw" -v g="$start_frames" -v h="$end_frames" -v hz="$hz" -v t0="$start_time" -v t1="$end_time" 'BEGIN {
        t = t1 - t0; frames = h - g
        logic = frames > 0 ? sprintf("%6.2f", 1000 * (b - a) / hz / frames) : "     -"
        all = frames > 0 ? sprintf("%6.2f", 1000 * (d - c) / hz / frames) : "     -"
        printf "%-7s %6.1f frames/s  logic thread %s ms/frame (%5.1f %% of a core, %6.1f wake-ups/s)  client %s ms/frame (%5.1f %% of a core)\n",
               s, frames / t, logic, 100 * (b - a) / hz / t, (f - e) / t, all, 100 * (d - c) / hz / t
    }'
    stop_run
}

make_screen replay replay
make_screen replay60 replay60
make_screen login login
make_screen still still
echo "1280x720, software renderer; $measured s measured after $warmup s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
run_screen replay
run_screen replay60
run_screen login
run_screen still

#!/bin/bash
# The client's figures on an idle drawn screen: an 800 x 600 window drawn through a screen shader at the
# default 60 frames a second cap, under a private Xvfb with the software renderer. Prints the peak resident
# memory (goal: under 91 MiB) and the CPU time over a measured stretch as a share of one core (goal: under
# 27 %). Not part of the test suite.
#
# Usage: bench/idle_client_figures.sh [path/to/morlixa] [seconds measured]
# The default binary is the optimised build's (cmake --preset release && cmake --build --preset release).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/private_xvfb.sh"
binary="${1:-$root/build-release/bin/morlixa}"
measured="${2:-10}"
warmup=3
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
binary="$(realpath "$binary")"

work="$(mktemp -d)"
xvfb_pid=""
client_pid=""
cleanup() {
    stop_process "$client_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/init.lua" <<'LUA'
g_window.resize({width = 800, height = 600})
g_window.show()
g_app.setTargetFps(60)
g_shaders.createFragmentShaderFromCode('idle', [[
  varying mediump vec2 v_TexCoord;
  uniform sampler2D u_Tex0;
  uniform highp float u_Time;
  void main()
  {
    gl_FragColor = texture2D(u_Tex0, v_TexCoord) + vec4(0.5 + 0.5 * sin(u_Time), 0.2, 0.4, 1.0);
  }
]], false)
g_shaders.setScreenShader('idle')
print('ready')
io.stdout:flush()
LUA

start_private_xvfb 1280x1024x24

(cd "$work" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$binary" > "$work/out" 2> "$work/err") &
client_pid=$!
for _ in $(seq 300); do
    grep -q '^ready' "$work/out" 2>/dev/null && break
    kill -0 "$client_pid" 2>/dev/null || { echo "the client ended early:" >&2; cat "$work/err" >&2; exit 1; }
    sleep 0.1
done
grep -q '^ready' "$work/out" || { echo "the client's scripts did not start" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$client_pid/stat"; }
hz="$(getconf CLK_TCK)"
sleep "$warmup"
start="$(ticks)"
start_time="$(date +%s.%N)"
sleep "$measured"
end="$(ticks)"
end_time="$(date +%s.%N)"
peak_kib="$(awk '/^VmHWM:/ { print $2 }' "/proc/$client_pid/status")"

awk -v kib="$peak_kib" 'BEGIN { printf "peak resident memory: %.1f MiB (goal < 91 MiB)\n", kib / 1024 }'
awk -v a="$start" -v b="$end" -v hz="$hz" -v t0="$start_time" -v t1="$end_time" \
    'BEGIN { printf "CPU: %.1f %% of one core over %.1f s (goal < 27 %%)\n", 100 * (b - a) / hz / (t1 - t0), t1 - t0 }'

#!/bin/bash
# The screen shader's figures: the optimised client showing an unchanging interface (a grid of widgets with
# background, border, image and label over the whole window) through a screen shader that changes with the
# time, in an 800 x 600 window at its 60 fps cap, against bench/bare_frame drawing 470 quads of 32 x 32 (the
# window's pixels once) at the same size and cap, each under a private Xvfb with the software renderer. Per
# program: frames presented per second, CPU per presented frame and as a share of a core, the threads' and the
# X server's CPU per frame (bench/client_measure.sh); then the client's CPU per frame as a multiple of the bare program's (goal: at most 1.5x, at the
# cap). Not part of the test suite; run it on a quiet machine, or say how loaded it was.
#
# Usage: bench/screen_shader_figures.sh [path/to/morlixa] [path/to/bare_frame] [seconds measured]
# Defaults: build-release/bin/morlixa (cmake --preset release && cmake --build --preset release) and
# build-bench/bin/bare_frame (cmake --preset bench && cmake --build --preset bench --target bare_frame).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/client_measure.sh"
binary="${1:-$root/build-release/bin/morlixa}"
bare="${2:-$root/build-bench/bin/bare_frame}"
measured="${3:-10}"
warmup=3
[ -x "$binary" ] || { echo "no client binary at $binary" >&2; exit 1; }
[ -x "$bare" ] || { echo "no bare_frame binary at $bare" >&2; exit 1; }
binary="$(realpath "$binary")"
bare="$(realpath "$bare")"

work="$(mktemp -d)"
trap cleanup EXIT

make_client() {
    local dir="$work/client"
    mkdir -p "$dir"
    still_grid "$dir"
    {
        cat <<'LUA'
g_ui.displayUI('/screen.vtui')
g_shaders.createFragmentShaderFromCode('tint', [[
  varying mediump vec2 v_TexCoord;
  uniform sampler2D u_Tex0;
  uniform highp float u_Time;
  void main()
  {
    gl_FragColor = vec4(texture2D(u_Tex0, v_TexCoord).rgb * (0.75 + 0.25 * sin(u_Time)), 1.0);
  }
]], false)
g_shaders.setScreenShader('tint')
LUA
        measuring_lua 800 600
        echo "print('ready') io.stdout:flush()"
    } > "$dir/init.lua"
}

run_client() {
    start_private_xvfb 1024x768x24
    : > "$work/out"
    (cd "$work/client" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$binary" > "$work/out" 2> "$work/err") &
    program_pid=$!
    measure client
    stop_run
}

run_bare() {
    start_private_xvfb 1024x768x24
    : > "$work/out"
    (echo ready; exec "$bare" --quads 470 --width 800 --height 600 --max-fps 60) > "$work/out" 2> "$work/err" &
    program_pid=$!
    measure bare
    stop_run
}

make_client
echo "800x600, software renderer, both at 60 fps; $measured s measured after $warmup s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
run_client
run_bare
awk -v c="$(cat "$work/cpu_client")" -v b="$(cat "$work/cpu_bare")" \
    'BEGIN { printf "client CPU per frame: %.2fx the bare program'"'"'s (goal: at most 1.5x)\n", (b > 0 ? c / b : 0) }'

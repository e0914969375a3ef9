# Sourced by the bench scripts that measure the client's frames: the Lua a measured client runs last, and
# measure <label>, which awaits the program's "ready" line, lets it warm up, measures it and prints one line
# of figures (frames presented per second, CPU per presented frame, the render and logic threads' and the X
# server's, peak memory), keeping the frame rate in $work/fps_<label>, the CPU per frame in $work/cpu_<label>
# and the program's and the X server's CPU as shares of a core (percent) in $work/core_<label>. The caller
# sets work, warmup and measured, starts programs into program_pid with their output in $work/out and
# $work/err, and traps EXIT to cleanup. Also the peer client's set-up (peer, peer_home, peer_environment) and
# present_counter, which makes a program without the client's statistics print the same "fps" lines;
# still_grid, the unchanging interface of the 800 x 600 figures; resident_parts, a program's resident memory
# split into its own and the renderer's libraries'.
. "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"

xvfb_pid=""
program_pid=""
stop_run() {
    stop_process "$program_pid"
    stop_process "$xvfb_pid"
    program_pid=""
    xvfb_pid=""
}
cleanup() {
    stop_run
    rm -rf "$work"
}

# What every measured client runs last: the window's size (1280 x 720 unless given) and, about once a second,
# the frames presented since the last line and the microseconds that took, on standard output: a busy logic
# thread runs the line's event late, so a line is not one second. The client keeps its frame cap (60 by default).
measuring_lua() {
    echo "g_window.resize({width = ${1:-1280}, height = ${2:-720}})"
    cat <<'LUA'
g_window.show()
g_stats.resume()
local presentedBefore = 0
local timeBefore = g_clock.realMicros()
-- The dispatcher holds its callbacks weakly: kept in a global, or the garbage collector ends the reports.
measuringReport = function()
  local presented = 0
  for line in g_stats.get(2, 1000, false):gmatch('[^\n]+') do
    local name, calls = line:match('^([^|]+)|(%d+)|')
    if name == 'SwapBuffers' then presented = tonumber(calls) end
  end
  local now = g_clock.realMicros()
  print('fps ' .. (presented - presentedBefore) .. ' ' .. (now - timeBefore))
  io.stdout:flush()
  presentedBefore = presented
  timeBefore = now
end
g_dispatcher.cycleEvent(measuringReport, 1000)
LUA
}

# widget_grid <dir> <count> <columns> <column pitch> <left>: copies the font and makes the image a grid uses
# into <dir>, and prints the grid's VTUI: a screen holding <count> widgets of 48 x 32 in <columns> columns,
# rows 35 px apart from y 2, each with a background, a border, an image and a label.
widget_grid() {
    local dir="$1" count="$2" columns="$3" pitch="$4" left="$5"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$dir/"
    convert -size 16x16 gradient:'#c04020-#2040c0' "PNG32:$dir/tile.png"
    echo "UIWidget"
    echo "  id: screen"
    echo "  anchors.fill: parent"
    for i in $(seq 0 $((count - 1))); do
        cat <<VTUI

  UIWidget
    id: w$i
    pos: $(( (i % columns) * pitch + left )) $(( (i / columns) * 35 + 2 ))
    size: 48 32
    background-color: #203048
    border: 1 solid #8090a0
    image-source: tile.png
    text: w$i
    color: white
    ttf-font: /DejaVuSans.ttf
    ttf-font-size: 10
VTUI
    done
}

# still_grid <dir>: the unchanging interface of the 800 x 600 figures, in <dir>/screen.vtui with the image and
# font it uses: 272 widgets in 16 columns over the whole window.
still_grid() {
    widget_grid "$1" 272 16 50 1 > "$1/screen.vtui"
}

# resident_parts <pid>: the program's resident memory now, from /proc/<pid>/smaps, as five numbers in KiB:
#   own:       anonymous memory (the heap, thread stacks, anonymous mappings) and the program's own file. The
#              renderer's allocations are anonymous too (the software renderer's buffers and textures, its
#              compiled shaders): they count here, as nothing tells them apart from the program's.
#   renderer:  the files of Mesa's GL, EGL and GLX libraries, its gallium and DRI drivers and LLVM.
#   libraries: the other files mapped (the C and C++ run-time, X, the fonts, ...), shared with other programs,
#              and the kernel's vdso pages.
#   image:     the System V shared memory segments and memfd files the frames reach the X server through.
#   total:     all of it (the VmRSS of the moment).
resident_parts() {
    awk -v self="$(readlink "/proc/$1/exe")" \
        -v renderer='/lib(GL|GLX|EGL|GLES|OpenGL|glapi|gallium|LLVM|gbm|drm)[^/]*$|_dri[.]so|/dri/' '
        /^[0-9a-f]+-[0-9a-f]+ / {
            name = $6
            if (name == "" || name == "[heap]" || name ~ /^\[(stack|anon)/ || name == self) part = "own"
            else if (name ~ /SYSV|^\/memfd:/) part = "image"
            else if (name ~ renderer) part = "renderer"
            else part = "libraries"
            next
        }
        /^Rss:/ { kib[part] += $2; total += $2 }
        END { printf "%d %d %d %d %d\n", kib["own"], kib["renderer"], kib["libraries"], kib["image"], total }
    ' "/proc/$1/smaps"
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The id of the program's thread named "logic"; the program's own id when it has none (the bare program).
logic_thread() {
    local comm
    for comm in /proc/"$1"/task/*/comm; do
        if [ "$(cat "$comm" 2>/dev/null)" = logic ]; then
            basename "$(dirname "$comm")"
            return
        fi
    done
    echo ""
}

# measure <label>: the program runs with output in $work/out; prints one line of figures.
measure() {
    local label="$1" hz start_program start_server start_time end_program end_server end_time lines_before
    local start_render end_render start_logic end_logic logic_tid
    for _ in $(seq 300); do
        grep -q '^ready' "$work/out" 2>/dev/null && break
        kill -0 "$program_pid" 2>/dev/null || { echo "$label ended early:" >&2; cat "$work/err" >&2; exit 1; }
        sleep 0.1
    done
    grep -q '^ready' "$work/out" || { echo "$label did not start" >&2; cat "$work/err" >&2; exit 1; }
    hz="$(getconf CLK_TCK)"
    sleep "$warmup"
    lines_before="$(grep -c '^fps ' "$work/out" || true)"
    start_program="$(ticks "$program_pid")"
    start_render="$(ticks "$program_pid/task/$program_pid")"
    logic_tid="$(logic_thread "$program_pid")"
    start_logic="$( [ -n "$logic_tid" ] && ticks "$program_pid/task/$logic_tid" || echo 0)"
    start_server="$(ticks "$xvfb_pid")"
    start_time="$(date +%s.%N)"
    sleep "$measured"
    end_program="$(ticks "$program_pid")"
    end_render="$(ticks "$program_pid/task/$program_pid")"
    end_logic="$( [ -n "$logic_tid" ] && ticks "$program_pid/task/$logic_tid" || echo 0)"
    end_server="$(ticks "$xvfb_pid")"
    end_time="$(date +%s.%N)"
    peak_kib="$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")"
    fps="$(grep '^fps ' "$work/out" | tail -n +"$((lines_before + 1))" | awk '
        { s += $2; t += $3 / 1e6 } END { if (t > 0) printf "%.1f", s / t; else print 0 }')"
    awk -v label="$label" -v fps="$fps" -v a="$start_program" -v b="$end_program" -v c="$start_server" \
        -v d="$end_server" -v e="$start_render" -v f="$end_render" -v hz="$hz" -v t0="$start_time" \
        -v t1="$end_time" -v kib="$peak_kib" -v g="$start_logic" -v h="$end_logic" -v logic="$logic_tid" \
        -v cpufile="$work/cpu_$label" -v corefile="$work/core_$label" 'BEGIN {
        t = t1 - t0; frames = fps * t
        cpu = frames > 0 ? 1000 * (b - a) / hz / frames : 0
        render = frames > 0 ? 1000 * (f - e) / hz / frames : 0
        server = frames > 0 ? 1000 * (d - c) / hz / frames : 0
        logicText = "          "
        if (logic != "")
            logicText = sprintf("logic %6.2f", frames > 0 ? 1000 * (h - g) / hz / frames : 0)
        printf "%-22s %7.1f fps  %6.2f ms CPU/frame (%5.1f %% of a core)  render thread %6.2f ms/frame  %s  X server %6.2f ms/frame  peak %6.1f MiB\n",
               label, fps, cpu, 100 * (b - a) / hz / t, render, logicText, server, kib / 1024
        printf "%f\n", cpu > cpufile
        printf "%f %f\n", 100 * (b - a) / hz / t, 100 * (d - c) / hz / t > corefile
    }'
    echo "$fps" > "$work/fps_$label"
}

# ManaPlus (Debian's manaplus package), a peer 2-D tile client.
peer=/usr/games/manaplus
# The environment the peer runs in besides its home: no sound device.
peer_environment=(SDL_AUDIODRIVER=dummy)

# The peer's settings: the video test of its first start done, its software renderer, the same window size.
peer_home() {
    local home="$work/home"
    rm -rf "$home"
    mkdir -p "$home/.config/mana/mana"
    cat > "$home/.config/mana/mana/config.xml" <<'XML'
<?xml version="1.0"?>
<configuration>
 <option name="videodetected" value="1"/>
 <option name="opengl" value="0"/>
 <option name="screenwidth" value="1280"/>
 <option name="screenheight" value="720"/>
</configuration>
XML
    echo "$home"
}

# present_counter: builds (once, into $work) a library that, preloaded into an SDL 2 program, appends the
# measuring Lua's "fps <frames> <microseconds>" lines to the file PRESENT_COUNT_FILE names, counting the
# frames the program presents; prints its path.
present_counter() {
    local library="$work/present_count.so"
    [ -f "$library" ] || cc -O2 -shared -fPIC -o "$library" "$(dirname "${BASH_SOURCE[0]}")/present_count.c" -ldl
    echo "$library"
}

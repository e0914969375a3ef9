#!/bin/bash
# Where the peak resident memory of the empty client (a shown 1280 x 720 window and nothing else) or of
# bench/bare_frame goes: the program runs under a private Xvfb with the software renderer, its VmHWM is polled
# every 10 ms and /proc/<pid>/smaps is kept at each rise; at the end the last snapshot is summed up per kind
# (each file-backed mapping's library, the brk heap, anonymous mappings by size, the SysV shared segment) and
# compared with the resident set at the end, which tells a start-up burst from memory kept for the whole run.
# Not part of the test suite.
#
# Usage: bench/peak_memory.sh client|bare [path/to/program] [seconds]
# Defaults: build-release/bin/morlixa, build-bench/bin/bare_frame, 8 seconds.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/private_xvfb.sh"
kind="${1:-client}"
case "$kind" in
    client) program="${2:-$root/build-release/bin/morlixa}" ;;
    bare) program="${2:-$root/build-bench/bin/bare_frame}" ;;
    *) echo "usage: $0 client|bare [program] [seconds]" >&2; exit 2 ;;
esac
seconds="${3:-8}"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
program="$(realpath "$program")"

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
    stop_process "$program_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb 1920x1080x24

if [ "$kind" = client ]; then
    mkdir "$work/empty"
    echo "g_window.resize({width = 1280, height = 720}) g_window.show()" > "$work/empty/init.lua"
    (cd "$work/empty" && MORLIXA_RENDERER=cpu ALSOFT_DRIVERS=null exec "$program" > "$work/out" 2>&1) &
else
    "$program" --quads 16 --width 1280 --height 720 > "$work/out" 2>&1 &
fi
program_pid=$!

peak=0
peak_at=""
started="$(date +%s.%N)"
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ] && kill -0 "$program_pid" 2>/dev/null; do
    hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null || echo 0)"
    if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then
        cp "/proc/$program_pid/smaps" "$work/smaps.new" 2>/dev/null && mv "$work/smaps.new" "$work/smaps.peak"
        peak="$hwm"
        peak_at="$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    fi
    sleep 0.01
done
kill -0 "$program_pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/out" >&2; exit 1; }
rss_end="$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")"

echo "$kind: peak $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB, reached ${peak_at} s after the start;" \
     "resident at the end $(awk -v k="$rss_end" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
/usr/bin/python3 - "$work/smaps.peak" <<'PY'
import collections, re, signal, sys

# Piped into head: stop quietly.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)

mappings = []
for line in open(sys.argv[1]):
    head = re.match(r'^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$', line)
    if head:
        mappings.append({'size': (int(head.group(2), 16) - int(head.group(1), 16)) // 1024,
                         'perm': head.group(3), 'name': head.group(4).strip(), 'kib': {}})
        continue
    field = re.match(r'^(\w+):\s+(\d+) kB', line)
    if field and mappings:
        mappings[-1]['kib'][field.group(1)] = int(field.group(2))

def kind(m):
    name = m['name']
    if name == '[heap]':
        return 'heap (brk)'
    if 'SYSV' in name:
        return 'SysV shared segment (the presented frame)'
    if name.startswith('/'):
        return 'file ' + name.rsplit('/', 1)[-1]
    if name.startswith('['):
        return name
    return 'anonymous'

per_kind = collections.Counter()
anonymous = collections.Counter()
anonymous_count = collections.Counter()
for m in mappings:
    rss = m['kib'].get('Rss', 0)
    per_kind[kind(m)] += rss
    if kind(m) == 'anonymous':
        size = '%.1f MiB' % (m['size'] / 1024) if m['size'] >= 1024 else '%d KiB' % m['size']
        anonymous['%s %s' % (m['perm'], size)] += rss
        anonymous_count['%s %s' % (m['perm'], size)] += 1

total = sum(per_kind.values())
files = sum(v for k, v in per_kind.items() if k.startswith('file '))
print('resident at the peak: %.1f MiB (file-backed %.1f, anonymous %.1f)' %
      (total / 1024, files / 1024, sum(m['kib'].get('Anonymous', 0) for m in mappings) / 1024))
for name, kib in per_kind.most_common():
    if kib >= 256:
        print('  %7.2f MiB  %s' % (kib / 1024, name))
print('anonymous mappings by permissions and size (8 MiB read-write ones are thread stacks):')
for name, kib in anonymous.most_common():
    if kib >= 64:
        print('  %7.2f MiB  %-22s x%d' % (kib / 1024, name, anonymous_count[name]))
PY

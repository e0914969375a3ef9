# Sourced by the bench scripts: start_private_xvfb <screen> starts an X server of their own (screen as
# WIDTHxHEIGHTxDEPTH) that no other program shares, waits until it accepts clients, and sets xvfb_pid and
# DISPLAY. Needs $work (the script's temporary folder); the caller stops the server through xvfb_pid, with
# stop_process.
start_private_xvfb() {
    /usr/bin/Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp > "$work/display" 2>/dev/null &
    xvfb_pid=$!
    # The server writes its display number once it accepts clients.
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
}

# stop_process <pid>: ends the process the script started and waits for it; nothing for an empty pid.
stop_process() {
    [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true
}

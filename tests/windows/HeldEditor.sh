# Sourced by the editor tests under Wine: vyx-host.exe snapshot holds the Windows bundle's editor
# open on the X screen while a test reaches it from outside, then reports the plug-in's state.

# openHeldEditor HOST BUNDLE WORK_DIR SECONDS: starts the host (its pid in $host) and returns once
# the editor shows (its picture is written then); the window stays open SECONDS more.
openHeldEditor()
{
    wine "$1" snapshot "$2" "$3/open.png" --hold "$4" >"$3/snapshot.txt" 2>/dev/null &
    host=$!
    for _ in $(seq 100); do
        [ -f "$3/open.png" ] && return 0
        sleep 0.1
    done
    echo "FAIL: the editor did not show within 10 s"
    kill "$host"
    exit 1
}

# closeHeldEditor WORK_DIR: waits for the host to close the editor; the state it then held is in $state.
closeHeldEditor()
{
    wait "$host"
    state=$(tr -d '\r' <"$1/snapshot.txt" | sed -n 's/^state: //p')
}

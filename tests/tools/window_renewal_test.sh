#!/usr/bin/env bash
# The renewal as its user makes it: scripts/demo.sh starts the real qoca on an Xvfb of this test's own, and the
# test drives the window with real X input events (xdotool): the clauses, "Avanti >", "Selezione dispositivo",
# the reader dialog, the PIN, "Rinnovo certificati" (and the access data in registration-office mode), the
# success box and "Chiudi". Then qoca must have ended with 0 and the token must hold renewed certificates.
# Every step leaves a screenshot in BUILD_DIR/window_renewal/<mode>/, so a failure can be looked at.
# Usage: window_renewal_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$(cd "$2" && pwd)"
export QOCA_BUILD_DIR="$build_dir"
# shellcheck source=renewed_token_checks.sh
. "$source_dir/tests/tools/renewed_token_checks.sh"

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# Where the controls are, in their window's coordinates (the windows have fixed layouts): the main window's, the
# PIN dialog's and the access-data dialog's.
declare -A at=(
    [checkBoxClause1]="21 71" [checkBoxClause2]="21 145" [buttonNext]="426 352"
    [buttonSelectSmartcard]="92 74" [buttonRenewCert]="92 256" [buttonClose]="507 352"
    [editPIN]="180 59" [editUsername]="183 86" [editPassword]="183 132"
)
# The certificate list (its header included) and the device code inside their frames: WIDTHxHEIGHT+X+Y.
list_area="380x136+20+98"
device_code="235x15+305+67"

artefacts="$build_dir/window_renewal"
rm -rf "$artefacts"
scratch="$(mktemp -d)"
xvfb_pid="" demo_pid="" qoca_pid=""
mode=set-up
step=0

stop() { # PID...: SIGTERM, then wait for each
    local pid
    for pid in "$@"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
cleanup() {
    # qoca first: the demo then stops its registration service as it ends.
    [ -z "$qoca_pid" ] || kill "$qoca_pid" 2>/dev/null || true
    stop "$demo_pid" "$xvfb_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($mode, step $step): $*" >&2
    if [ -n "$xvfb_pid" ]; then import -window root "$artefacts/$mode/failure.png" 2>/dev/null || true; fi
    for file in "${LOG_FILE:-}" "$scratch/$mode.out"; do
        if [ -n "$file" ] && [ -f "$file" ]; then
            echo "---- $file" >&2
            tail -n 40 "$file" >&2
        fi
    done
    exit 1
}

# Keeps what the screen shows now as the step's artefact.
screenshot() {
    step=$((step + 1))
    import -window root "$artefacts/$mode/$(printf '%02d' "$step")-$1.png"
}

# The visible top-level window whose name matches the pattern, once it is there; its id. A search walks every
# window and fails with BadWindow when one of them is destroyed under it (a dialog closing as the next one
# opens), so a failed search is only a search to repeat.
wait_window() {
    local id="" deadline=$((SECONDS + 60))
    until id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)" && [ -n "$id" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no window \"$1\" within 60 s"
        sleep 0.1
    done
    echo "$id"
}

# Polls a condition (a command) until it holds; fails after 60 s.
wait_until() {
    local what="$1" deadline=$((SECONDS + 60))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what did not happen within 60 s"
        sleep 0.1
    done
}

click() { # WINDOW CONTROL
    # shellcheck disable=SC2086
    xdotool mousemove --window "$1" --sync ${at[$2]} click 1
}

# Gives the window the keyboard, clicks into the control and types the text, then presses the keys given. The
# click puts the control's focus before the first key arrives, whether or not the window was activated yet.
type_into() { # WINDOW CONTROL TEXT KEY...
    local window="$1" control="$2" text="$3"
    shift 3
    xdotool windowfocus --sync "$window"
    if [ -n "$control" ]; then click "$window" "$control"; fi
    if [ -n "$text" ]; then xdotool type --delay 30 "$text"; fi
    if [ $# -gt 0 ]; then xdotool key --delay 30 "$@"; fi
}

# How many bands of text an area of the image holds: runs of pixel rows that differ from the area's background
# (its most common row).
text_bands() { # IMAGE GEOMETRY
    local height="${2#*x}"
    convert "$1" -crop "$2" +repage -colorspace Gray -scale "1x${height%%+*}!" -depth 16 txt:- |
        awk -F'[(,)]' 'NR > 1 { row[NR] = $3; count[$3]++ }
            END {
                for (v in count) if (count[v] > most) { most = count[v]; background = v }
                for (i = 2; i <= NR; i++) { inked = row[i] != background; if (inked && !before) bands++; before = inked }
                print bands + 0
            }'
}

# What the main window shows now: the text bands of the certificate list (its header is one) and of the device
# code, "LIST CODE".
main_window_bands() {
    import -window "$main" "$scratch/main.png"
    echo "$(text_bands "$scratch/main.png" "$list_area") $(text_bands "$scratch/main.png" "$device_code")"
}

shows() { [ "$(main_window_bands)" = "$1" ]; }

# The page lists the device: the log names N certificates read from it, and the screen shows the device code
# and two rows under the list's header.
device_listed() { # N
    [ "$(grep -c "Certificate in device: " "$LOG_FILE" 2>/dev/null)" -ge "$1" ] && shows "3 1"
}

mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

for mode in self-service lar; do
    step=0
    mkdir -p "$artefacts/$mode"
    work="$scratch/$mode"
    arguments=(--workdir "$work")
    if [ "$mode" = lar ]; then arguments+=(--lar); fi
    "$source_dir/scripts/demo.sh" "${arguments[@]}" >"$scratch/$mode.out" 2>&1 &
    demo_pid=$!

    main="$(wait_window '^Quillora - Device Manager')"
    qoca_pid="$(xdotool getwindowpid "$main")"
    # shellcheck disable=SC1091
    . "$work/demo.env"
    export SOFTHSM2_CONF

    if [ "$mode" = self-service ]; then
        screenshot clauses
        click "$main" checkBoxClause1
        click "$main" checkBoxClause2
        screenshot clauses-ticked
        click "$main" buttonNext
    fi
    wait_until "the renewal page with an empty list and no device code" shows "1 0"
    screenshot renewal-page

    click "$main" buttonSelectSmartcard
    reader="$(wait_window '^Lettore smart card$')"
    screenshot reader-dialog
    type_into "$reader" "" "" Return
    pin="$(wait_window '^PIN ')"
    screenshot pin-dialog
    type_into "$pin" editPIN "$USER_PIN" Return
    wait_until "the device code and the two certificates on screen" device_listed 2
    grep -q "Device code : ." "$LOG_FILE" || fail "no device code was read"
    screenshot device-listed

    click "$main" buttonRenewCert
    if [ "$mode" = lar ]; then
        access="$(wait_window '^Autenticazione$')"
        type_into "$access" editUsername "$ACCOUNT_USER"
        type_into "$access" editPassword "$ACCOUNT_KEY"
        screenshot access-data
        type_into "$access" "" "" Return
    fi
    box="$(wait_window '^Quillora$')"
    screenshot success-box
    grep -q "Processo completamento con successo" "$LOG_FILE" || fail "a box came, but the renewal did not complete"
    type_into "$box" "" "" Return
    wait_until "the renewed certificates listed" device_listed 4
    screenshot renewed
    click "$main" buttonClose

    status=0
    wait "$demo_pid" || status=$?
    demo_pid="" qoca_pid=""
    [ "$status" -eq 0 ] || fail "qoca ended with $status"
    check_renewed_token "$scratch"
    check_renewal_log
    echo "window_renewal: $mode passed; screenshots in $artefacts/$mode"
done

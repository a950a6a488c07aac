#!/bin/bash
# Measures the game's frames and start-up and prints one TAB-separated table row per figure:
#   figure	value	unit	reference	reference_value	ratio	goal
# (the columns of scripts/bench.sh's table), ratio being the value over the reference.
# - the window with SDL's software renderer while the reels spin: frames/s and CPU ms a frame
# - the window with the GL renderer while the reels spin: the main thread's CPU ms a frame
# - `--autoplay --render`: frames/s drawn offscreen, against an older build run in the same go
#   (OLD_BUILD_DIR) when given, else against the figure measured before these frames were worked on
# - start-up: ms from starting the process to the first frame shown in a window, with each renderer
#   named and with the one the game picks itself (no SDL_RENDER_DRIVER)
# Windows open on a private X server (Xvfb, displays :81 to :85) and are played with xdotool; both
# come from `scripts/install-deps.sh frames`, which runs when they are missing. Without them the
# window rows are skipped with a line on standard error saying what is missing.
#
#   scripts/bench-frames.sh [--header]    BUILD_DIR (default build) holds bin/vantorelle
#   OLD_BUILD_DIR  a build of an earlier version to measure the --render autoplay against
#   SPIN_SECONDS (default 20)  STARTS (default 7, start-ups measured, the median is printed)
#   FIGURES (default "render software gl startup") the groups of rows to measure
set -u
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR="${BUILD_DIR:-build}"
GAME="$BUILD_DIR/bin/vantorelle"
SPIN_SECONDS="${SPIN_SECONDS:-20}"
STARTS="${STARTS:-7}"
FIGURES=" ${FIGURES:-render software gl startup} "
# Figures measured before these frames were worked on, on the same kind of machine.
OLD_RENDER_FPS=52
OLD_STARTUP_MS=94
FRAME_BUDGET_MS=16.7
# Where the machine's buttons sit in a 480x854 window.
LOBBY_DELUX="240 240"
GIFT_COLLECT="239 549"
POPUP_CLOSE="239 549"
SPIN_BUTTON="344 742"

if [ "${1:-}" = "--header" ]; then
    printf 'figure\tvalue\tunit\treference\treference_value\tratio\tgoal\n'
fi
if [ ! -x "$GAME" ]; then
    echo "bench-frames: $GAME not built (scripts/build.sh vantorelle)" >&2
    exit 1
fi

work=$(mktemp -d /tmp/vantorelle-frames-XXXXXX)
xvfb_pid=""
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

row() {  # figure value unit goal [reference_name reference_value]; ratio = value / reference_value
    local ratio="-"
    if [ -n "${6:-}" ]; then
        ratio=$(awk -v v="$2" -v r="$6" 'BEGIN { if (r > 0) printf "%.2f", v / r; else print "-" }')
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${5:--}" "${6:--}" "$ratio" "$4"
}

# Starts a private X server on the first free display of :81 to :85.
start_display() {
    local n
    for n in 81 82 83 84 85; do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 50); do
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    echo "bench-frames: no X display could be started on :81 to :85" >&2
    return 1
}

# Starts the game in a window (environment as arguments) with its frame lines in $work/frames.
start_game() {
    rm -rf "$work/data"
    : >"$work/frames"
    env SDL_AUDIODRIVER=dummy "$@" "$GAME" --mute --frame-stats --data-dir "$work/data" \
        >"$work/frames" 2>"$work/game.log" &
    game_pid=$!
}

stop_game() {
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

# Waits for the game's first frame; false when it ends or takes over 10 s.
wait_first_frame() {
    for _ in $(seq 1 200); do
        grep -q '^vantorelle: first frame' "$work/frames" && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

click() {  # x y in the game's window
    local window
    window=$(xdotool search --pid "$game_pid" 2>/dev/null | head -1)
    [ -n "$window" ] && xdotool mousemove --window "$window" "$1" "$2" click 1
}

# The last frame line written so far.
totals() {
    grep '^vantorelle: frames' "$work/frames" | tail -1 | cut -f2-
}

# Opens the first machine in the game started last and spins for SPIN_SECONDS, pressing Spin and
# closing any popup twice a second; the frame lines that bracket the spinning go to $work/before and
# $work/after, then the game is stopped.
play_spins() {
    if ! wait_first_frame; then
        echo "bench-frames: the game showed no frame" >&2
        stop_game
        return 1
    fi
    # The lobby follows the splash screen.
    for _ in $(seq 1 100); do
        grep -q '^MainLobbyUI' "$work/game.log" && break
        sleep 0.1
    done
    sleep 1
    # shellcheck disable=SC2086
    click $LOBBY_DELUX
    sleep 2
    # shellcheck disable=SC2086
    click $GIFT_COLLECT
    sleep 1.5
    totals >"$work/before"
    local end=$(($(date +%s) + SPIN_SECONDS))
    while [ "$(date +%s)" -lt "$end" ]; do
        # shellcheck disable=SC2086
        click $SPIN_BUTTON
        sleep 0.25
        # Closes a win's popup; on the reels a tap does nothing.
        # shellcheck disable=SC2086
        click $POPUP_CLOSE
        sleep 0.25
    done
    totals >"$work/after"
    stop_game
}

# "frames/s fewest-in-a-second main-ms process-ms" over the spinning, when the clicks did play:
# the data folder's meters say how many spins were started.
spin_figures() {
    local spins
    spins=$("$GAME" --recall --data-dir "$work/data" 2>/dev/null |
        awk '$1 == "spins" && $2 == "started" { gsub(",", "", $3); print $3 }')
    if [ "${spins:-0}" -lt $((SPIN_SECONDS / 5)) ]; then
        echo "bench-frames: $1: only ${spins:-no} spins were played in $SPIN_SECONDS s; figures dropped" >&2
        return 1
    fi
    echo "bench-frames: $1: $spins spins played in the $SPIN_SECONDS s measured" >&2
    awk -v b="$(cat "$work/before")" -v a="$(cat "$work/after")" '
        BEGIN { split(b, x, "\t"); split(a, y, "\t"); from = x[2]; to = y[2] }
        $1 == "vantorelle: frames" && $3 >= from && $3 <= to {
            if (seen && $3 > lastTime) {
                rate = ($2 - lastFrames) / ($3 - lastTime);
                if (worst == "" || rate < worst) worst = rate;
            }
            seen = 1; lastFrames = $2; lastTime = $3;
        }
        END {
            frames = y[1] - x[1];
            if (frames <= 0) exit 1;
            printf "%.1f %.1f %.2f %.2f\n", frames / (y[2] - x[2]), worst, (y[3] - x[3]) * 1000 / frames,
                   (y[4] - x[4]) * 1000 / frames
        }' FS='\t' "$work/frames"
}

wanted() {
    case "$FIGURES" in *" $1 "*) return 0 ;; esac
    return 1
}

software_rows() {
    local figures fps worst main process
    start_game SDL_RENDER_DRIVER=software
    play_spins || return
    figures=$(spin_figures software) || return
    read -r fps worst main process <<<"$figures"
    row "window, software renderer: frames/s during spins" "$fps" frames/s ">= 60" "frame rate" 60
    row "window, software renderer: fewest frames in a second" "$worst" frames/s ">= 59" "frame rate" 60
    row "window, software renderer: CPU a frame during spins" "$process" ms "< 8" "frame budget" "$FRAME_BUDGET_MS"
}

gl_rows() {
    local figures fps worst main process
    start_game SDL_RENDER_DRIVER=opengl
    play_spins || return
    figures=$(spin_figures opengl) || return
    read -r fps worst main process <<<"$figures"
    row "window, GL renderer: frames/s during spins" "$fps" frames/s ">= 60" "frame rate" 60
    row "window, GL renderer: main thread CPU a frame" "$main" ms "< 0.8" "frame budget" "$FRAME_BUDGET_MS"
    row "window, GL renderer: process CPU a frame (GL threads too)" "$process" ms "-" "frame budget" "$FRAME_BUDGET_MS"
}

# Start-ups to the first frame with the renderer named (a SDL_RENDER_DRIVER value, or "default" for
# the game's own choice), in a data
# folder the first of them made, as a player's later starts find it: the median wall ms from the
# start of the process, and the median CPU ms the process had used by then.
startup_rows() {
    local driver=$1 i started shown times="" cpu=""
    rm -rf "$work/data"
    for i in $(seq 0 "$STARTS"); do
        : >"$work/frames"
        (
            if [ "$driver" = default ]; then unset SDL_RENDER_DRIVER; else export SDL_RENDER_DRIVER="$driver"; fi
            echo "${EPOCHREALTIME/[.,]/}" >"$work/started"
            exec env SDL_AUDIODRIVER=dummy "$GAME" --mute --frame-stats \
                --data-dir "$work/data" >"$work/frames" 2>"$work/game.log"
        ) &
        game_pid=$!
        if wait_first_frame && [ "$i" -gt 0 ]; then  # the first start makes the folder
            started=$(cat "$work/started")
            shown=$(grep '^vantorelle: first frame' "$work/frames" | cut -f2)
            times="$times $(((shown - started) / 1000))"
            cpu="$cpu $(awk -F'\t' '$1 == "vantorelle: frames" { printf "%.0f", $5 * 1000; exit }' "$work/frames")"
        fi
        stop_game
    done
    [ -z "$times" ] && { echo "bench-frames: no start-up with $driver reached a frame" >&2; return; }
    row "start-up to the first frame, $driver renderer" "$(echo "$times" | median)" ms "< 60" "before, to a written screenshot" "$OLD_STARTUP_MS"
    row "start-up CPU to the first frame, $driver renderer" "$(echo "$cpu" | median)" ms "-"
}

# The median of the numbers on standard input, separated by blanks.
median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# frames/s of a 20-spin --render autoplay of the game in $1, in a fresh folder.
render_fps() {
    local folder fps
    folder=$(mktemp -d "$work/render-XXXXXX")
    fps=$("$1" --autoplay 20 --seed 3 --render --data-dir "$folder" 2>/dev/null |
        awk '$1 == "frames_per_second:" { print $2 }')
    rm -rf "$folder"
    echo "$fps"
}

render_row() {
    local fps old
    fps=$(render_fps "$GAME")
    if [ -z "$fps" ]; then
        echo "bench-frames: the --render autoplay printed no frames_per_second" >&2
        return
    fi
    if [ -n "${OLD_BUILD_DIR:-}" ]; then
        old=$(render_fps "$OLD_BUILD_DIR/bin/vantorelle")
        if [ -n "$old" ]; then
            row "--render autoplay: frames/s" "$fps" frames/s ">= 4x $OLD_RENDER_FPS" "older build $OLD_BUILD_DIR" "$old"
            return
        fi
        echo "bench-frames: $OLD_BUILD_DIR/bin/vantorelle printed no frames_per_second" >&2
    fi
    row "--render autoplay: frames/s" "$fps" frames/s ">= 4x" "before" "$OLD_RENDER_FPS"
}

wanted render && render_row
wanted software || wanted gl || wanted startup || exit 0
missing_tools() {
    local tool missing=""
    for tool in Xvfb xdotool xdpyinfo; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    echo "$missing"
}
if [ -n "$(missing_tools)" ]; then
    scripts/install-deps.sh frames >&2 || true
fi
missing=$(missing_tools)
if [ -n "$missing" ]; then
    echo "bench-frames: window figures skipped, missing:$missing (scripts/install-deps.sh frames installs them)" >&2
    exit 0
fi
start_display || exit 0
wanted software && software_rows
wanted gl && gl_rows
wanted startup && startup_rows software && startup_rows opengl && startup_rows default

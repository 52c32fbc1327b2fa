#!/usr/bin/env bash
# The standalone application under Xvfb with no sound card: it starts, shows the editor, says
# that there is no audio output and no MIDI keyboard, offers keys that the computer keyboard
# plays, and a second start restores the instrument state and sample set of the first.
#   standalone-test.sh APP XCLIENT QUELLIN_KIT OUT_DIR
set -euo pipefail
app=$1 xclient=$2 kit=$3 out=$4
im=$(command -v convert-im6.q16)

rm -rf "$out" && mkdir -p "$out/home" "$out/programs/corvane/quellin/samples"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
export QUELLIN_PROGRAMS_DIR="$out/programs" QUELLIN_USER_DATA_DIR="$out/home/.config"
export QUELLIN_UPDATE_SERVICE="http://127.0.0.1:9"
samples="$out/programs/corvane/quellin/samples"

# Two sets: "A" sorts first and is what a fresh start loads; the test picks "B" by hand.
"$kit" demo "$out/set" >/dev/null
for name in A B; do
  cp "$out/set/Quellin Demo Piano.flac" "$samples/$name.flac"
  sed -e "s/Quellin Demo Piano.flac/$name.flac/" -e "s/name=\"Demo Piano\"/name=\"$name\"/" \
    "$out/set/Quellin Demo Piano.kmap" > "$samples/$name.kmap"
done

# A display number well away from :0, which other test processes fall back to when DISPLAY is unset.
n=93
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1400x900x24 -noreset -nolisten tcp 2>"$out/xvfb.log" &
xvfb=$!
trap 'kill "${pid:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
"$xclient" intern

window_of() { xdotool search --sync --onlyvisible --name '^quellin$' 2>/dev/null | head -n 1; }

run_once() {
  local tag=$1
  "$app" >"$out/app-$tag.log" 2>&1 &
  pid=$!
  local win=""
  for _ in $(seq 100); do win=$(timeout 1 xdotool search --onlyvisible --name '^quellin$' 2>/dev/null | head -n 1 || true); [ -n "$win" ] && break; sleep 0.2; done
  [ -n "$win" ] || { echo "standalone: no window ($tag)"; cat "$out/app-$tag.log"; return 1; }
  sleep 2 # the start-up load, then a redraw
  xwd -silent -id "$win" | "$im" xwd:- "$out/standalone-$tag.png"
  local light
  light=$("$im" "$out/standalone-$tag.png" -fill black +opaque '#EAE5DB' -fill white -opaque '#EAE5DB' -format '%[fx:mean*w*h]' info:)
  echo "standalone ($tag): window $win, $(identify-im6.q16 -format '%wx%h' "$out/standalone-$tag.png"), ${light%.*} light pixels"
  [ "${light%.*}" -gt 20000 ] || { echo "standalone: the editor is not showing ($tag)"; return 1; }
  # The editor sits under the window's 27-pixel title bar: its toolbar's dark top line and light fill.
  local line fill
  line=$("$im" "$out/standalone-$tag.png" -format '%[hex:p{300,427}]' info:)
  fill=$("$im" "$out/standalone-$tag.png" -format '%[hex:p{300,448}]' info:)
  echo "standalone ($tag): toolbar line $line, toolbar fill $fill"
  [ "$line" = "282828" ] && [ "$fill" = "EAE5DB" ] || { echo "standalone: toolbar colours wrong ($tag)"; return 1; }
  WIN=$win
}

state_mapping() {
  # The saved instrument state is base64 inside the application's settings file.
  python3 - "$HOME/.config/quellin.settings" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r'name="filterState" val="([^"]*)"', text)
if not m:
    print("none"); sys.exit()
# The framework's own base64 form: "<size>.<data>" in a 6-bit alphabet.
size, data = m.group(1).split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
out = bytearray(int(size)); bit = 0
for ch in data:
    v = alphabet.index(ch)
    for i in range(6):
        if v & (1 << i):
            byte = (bit + i) // 8
            if byte < len(out): out[byte] |= 1 << ((bit + i) % 8)
    bit += 6
m = re.search(rb'loadedmapping="([^"]*)"', bytes(out))
print(m.group(1).decode() if m else "none")
PY
}

close_app() {
  "$xclient" close "$WIN"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "standalone: did not quit"; return 1; fi
  wait "$pid" || { echo "standalone: exit status $?"; return 1; }
}

run_once first
# Under the editor (27 + 430 pixels): the status line with its orange mark for what is missing,
# then the on-screen keys.
mark=$("$im" "$out/standalone-first.png" -format '%[hex:p{13,476}]' info:)
echo "standalone: status mark $mark"
[ "$mark" = "DA8261" ] || { echo "standalone: no status line saying what is missing"; exit 1; }
keys_in() { "$im" "$1" -crop "400x72+50+495" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean*w*h]' info:; }
white=$(keys_in "$out/standalone-first.png" '#EAE5DB')
echo "standalone: ${white%.*} light key pixels"
[ "${white%.*}" -gt 10000 ] || { echo "standalone: no on-screen keyboard"; exit 1; }
# "a" plays middle C: its key turns orange while held.
read -r wx wy < <(xdotool getwindowgeometry --shell "$WIN" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
xdotool mousemove --sync $((wx + 250)) $((wy + 200)) keydown a
sleep 1
xwd -silent -id "$WIN" | "$im" xwd:- "$out/standalone-key-a.png"
xdotool keyup a
held=$(keys_in "$out/standalone-key-a.png" '#DA8261')
echo "standalone: ${held%.*} orange key pixels while \"a\" is held"
[ "${held%.*}" -gt 200 ] || { echo "standalone: the computer keyboard does not play the keys"; exit 1; }
# Pick set "B": the second button of the sample-set list (the editor sits under the title bar).
xdotool mousemove --sync $((wx + 45)) $((wy + 30 + 249)) click 1
sleep 2
close_app
first=$(state_mapping)
echo "standalone: saved after the first run: $first"
[ "$first" = "B.kmap" ]

run_once second
close_app
second=$(state_mapping)
echo "standalone: saved after the second run: $second"
[ "$second" = "B.kmap" ] # a fresh start would have loaded A

# A hostile settings file (100,000-deep nesting) is set aside, not read: the app still starts.
settings="$HOME/.config/quellin.settings"
python3 -c 'import sys; sys.stdout.write("<PROPERTIES>" + "<a>" * 100000 + "</a>" * 100000 + "</PROPERTIES>")' > "$settings"
cp "$settings" "$out/hostile.settings"
run_once hostile
close_app
cmp -s "$out/hostile.settings" "$settings.unreadable" || { echo "standalone: the hostile settings file was not kept aside"; exit 1; }
echo "standalone: passed"

#!/usr/bin/env bash
# Two inputs that once never returned from the framework's XML parser, given to the renderer:
# each must end at once with a clear refusal (exit 1), never hang. Usage: KIT RENDER WORK_DIR
set -euo pipefail
kit=$1 render=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
"$kit" demo "$work/set" >/dev/null
"$kit" demo-midi "$work/demo.mid" >/dev/null
set_mapping="$work/set/Quellin Demo Piano.kmap"

# A 132-byte mapping (a processing instruction inside a malformed attribute) beside a real monolith.
echo 'PD94c2lvb2Rpbmc9IlVURi04Ij8+DQoNCjxtYXBwaW5nIG5hbWU9InNtYWwiPg0KICA8bGF5ZXIgbGF5ZXJuYW1lPSJub249IjEuMCI8P3htbCB2ZTw/eG1sIHZlXXJzaW9uPSIxLjAiIGUiPz4NCg0Kfn4kIDwvc291bnM+DQogPg0K' \
  | base64 -d >"$work/set/hang.kmap"
# A 128-byte saved state whose header claims more text than follows.
echo 'VkMyIU0CAAA8P3htZyAuMCIyOUYtOCI/PiA8c2V0dGluIGRlY2F5PSIxLjUyNDE0NjA4MDAxNzAnIiA+c3VuaSJhcz0tOj8+IDxzZXQiPz4gPD9ldDs7Ozs7Ozs7OygBOzs/Pjs7Ozs7MCciID5zdW5pImEAAD94bWwgMCJ2ZSA=' \
  | base64 -d >"$work/hang.bin"

expect_refusal() {
  local what=$1 message=$2; shift 2
  local started status=0 elapsed
  started=$(date +%s%N)
  timeout 20 "$render" "$@" --midi "$work/demo.mid" --out "$work/out.wav" >"$work/log" 2>&1 || status=$?
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "$what: exit $status after $elapsed ms: $(tail -1 "$work/log")"
  [ "$status" -eq 1 ] || { echo "expected exit 1"; exit 1; }
  grep -q "$message" "$work/log" || { echo "expected \"$message\""; exit 1; }
}

expect_refusal "mapping" "unusable mapping" --mapping "$work/set/hang.kmap"
expect_refusal "state" "unreadable state file" --mapping "$set_mapping" --state-in "$work/hang.bin"

#!/usr/bin/env bash
# The built LV2 bundle as a host and lv2lint see it: lint clean (no FAIL), only the entry points
# exported, ranges and scale points in plain units, the maker's e-mail a mailto: address.
#   lv2-test.sh BUNDLE LV2LINT OUT_DIR
set -euo pipefail
bundle=$1 lint=$2 out=$3
uri="https://corvane.com/plugins/quellin"

rm -rf "$out" && mkdir -p "$out/lv2"
cp -r "$bundle" "$out/lv2/"
copy="$out/lv2/$(basename "$bundle")"

LV2_PATH="$out/lv2:/usr/lib/lv2" "$lint" -S all -I "$copy/" "$uri" >"$out/lv2lint.txt" 2>&1 \
  || { grep -A3 FAIL "$out/lv2lint.txt"; echo "lv2: lv2lint fails the bundle"; exit 1; }

exports=$(nm -D --defined-only "$copy/libquellin.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "lv2_descriptor lv2ui_descriptor " ] || { echo "lv2: exports $exports"; exit 1; }

LV2_PATH="$out/lv2" lv2info "$uri" | grep -q "Author Email: *mailto:support@corvane.com" \
  || { echo "lv2: the maker's e-mail is not a mailto: address"; exit 1; }

python3 - "$copy/dsp.ttl" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def points(param):
    block = re.search(r"plug:%s\n\ta lv2:Parameter ;.*?\s\.\n" % param, text, re.S).group(0)
    return [(l, float(v)) for l, v in re.findall(r'rdfs:label "([^"]*)" ;\s*rdf:value ([-0-9.e]+)', block)]
expected = {
    "reversesamplers": [("off", 0), ("time", 1), ("note", 2), ("dotted", 3), ("triplet", 4)],
    "loop": [("loop tails off", 0), ("loop tails on", 1), ("loop tails ping-pong", 2)],
    "pedalmode": [("switch", 0), ("switch, catches", 1), ("continuous", 2)],
}
for param, want in expected.items():
    got = points(param)
    if got != [(l, float(v)) for l, v in want]:
        sys.exit("lv2: scale points of %s are %s" % (param, got))
for bound in re.findall(r"lv2:(?:default|minimum|maximum)\s+(\S+)", text):
    if not re.fullmatch(r"-?[0-9]+\.[0-9]*(e-?[0-9]+)?|-?[0-9]+e-?[0-9]+", bound):
        sys.exit("lv2: bound %s is not a float" % bound)
PY
echo "lv2: passed"

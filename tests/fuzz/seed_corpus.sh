#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets from the bundled samples and the test fixtures, in
# each target's input layout, into tests/fuzz/corpus/<target>/. Inputs kept there for faults
# once found are left alone. Usage: tests/fuzz/seed_corpus.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$here/corpus

# One byte of the given value.
byte() { printf "\\x$(printf %02x "$1")"; }

# capture_log: a first byte that turns new-message lists on (1) or off (0), then the log.
for log in "$root/examples/capture.log" "$root/tests/fixtures/session.log"; do
  name=$(basename "$log" .log)
  { byte 1; cat "$log"; } >"$corpus/capture_log/seed-$name"
  { byte 0; cat "$log"; } >"$corpus/capture_log/seed-$name-no-headlines"
done

# reply: the reply file's name behind its length byte, the settings file behind two length
# bytes (low byte first, 12 bits), then the reply file.
settings=$root/examples/QUENTAR.CFG
settings_size=$(wc -c <"$settings")
for reply in "$root"/examples/*.TXT; do
  name=$(basename "$reply")
  { byte ${#name}; printf %s "$name"; byte $((settings_size & 255)); byte $((settings_size >> 8))
    cat "$settings" "$reply"; } >"$corpus/reply/seed-$name"
done

# settings: the name looked up behind its length byte, then the settings file.
for reply in "$root"/examples/*.TXT; do
  name=$(basename "$reply")
  { byte ${#name}; printf %s "$name"; cat "$settings"; } >"$corpus/settings/seed-$name"
done

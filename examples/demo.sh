#!/bin/sh
# Converts the bundled samples with the programs built in BUILD_DIR and says where the
# results went. Usage: examples/demo.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
out="$build/demo"
rm -rf "$out"
mkdir -p "$out"

"$build/morlex/morlex" "$examples/capture.log" "$out/PCVAN.LOG"
printf '\n\nThe PC-VAN log of examples/capture.log is %s\n' "$out/PCVAN.LOG"

"$build/morlex/morlex" -m "$examples/capture.log" "$out/capture.mbox"
printf '\n\nIts board messages and mails, as an mbox for a mail client, are in %s\n' \
  "$out/capture.mbox"

# quentar looks for QUENTAR.CFG in the current directory.
cp "$examples/QUENTAR.CFG" "$out/QUENTAR.CFG"
cd "$out"
for reply in FREE001.TXT PC01.TXT MAIL01.TXT; do
  "$build/quentar/quentar" "$examples/$reply" SCRIPT.TXT
done
printf '\nThe command scripts of examples/FREE001.TXT, PC01.TXT and MAIL01.TXT are in %s\n' \
  "$out/SCRIPT.TXT"

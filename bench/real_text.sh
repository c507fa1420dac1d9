#!/usr/bin/env bash
# Writes the real Japanese prose that bench/capture_gen sets inside the host's screens for the
# benchmark's second corpus: the text of the Japanese manual pages of the Debian package
# manpages-ja, in code page 932.
#
# usage: bench/real_text.sh FILE
#
# The pages are taken in the byte order of their paths, their markup is stripped (requests
# dropped, the words of font and heading requests kept, escapes taken out), and the text goes
# through `iconv -c` from UTF-8 to CP932, which drops the few characters that code page 932
# lacks. The same package version gives the same bytes on every machine. The package is
# installed when it is missing and the script runs as root; the first line of FILE.about names
# the version, the second the SHA-256 of FILE.
set -euo pipefail

out=${1:?usage: bench/real_text.sh FILE}
package=manpages-ja

version=$({ dpkg-query -W -f '${Status} ${Version}\n' "$package" 2>/dev/null || true; } |
  sed -n 's/^install ok installed //p')
if [ -z "$version" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "real_text.sh: installing the Debian package $package" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another process may hold the package lock for a while; try again a few times.
    for try in 1 2 3 4 5 6; do
      if apt-get install -y -q "$package" >/dev/null 2>&1 ||
        { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "$package" >/dev/null; }; then
        break
      fi
      [ "$try" = 6 ] && { echo "real_text.sh: cannot install $package" >&2; exit 1; }
      sleep 10
    done
    version=$(dpkg-query -W -f '${Version}' "$package")
  else
    echo "real_text.sh: the Debian package $package is missing; install it as root" >&2
    exit 1
  fi
fi

# Roff markup out of UTF-8 text: comments, the words of font and heading requests without their
# quotes, other requests dropped, then the escapes of fonts, special characters, strings and
# sizes. In UTF-8 every byte of a Japanese character is 0x80 or more, so the patterns never meet
# one; in code page 932 a "\" can be the second byte of a character.
strip_markup() {
  LC_ALL=C sed -e '
    s/\\".*//
    /^\.\(B\|I\|SM\|SB\|BR\|RB\|IR\|RI\|BI\|IB\|SH\|SS\)[ \t]/ {
      s/^\.[A-Z]*[ \t]*//
      s/"//g
      b esc
    }
    /^[.'"'"']/d
    :esc
    s/\\f\[[^]]*\]//g
    s/\\f(..//g
    s/\\f.//g
    s/\\(..//g
    s/\\\[[^]]*\]//g
    s/\\-/-/g
    s/\\[&,\/:%|^)]//g
    s/\\e/\\/g
    s/\\ / /g
    s/\\\*\[[^]]*\]//g
    s/\\\*(..//g
    s/\\\*.//g
    s/\\s[-+]\{0,1\}[0-9]//g
  '
}

dpkg-query -L "$package" | LC_ALL=C grep '^/usr/share/man/ja/.*\.gz$' | LC_ALL=C sort |
  while IFS= read -r page; do gzip -dc "$page"; done |
  strip_markup | iconv -c -f UTF-8 -t CP932 >"$out.tmp"
mv "$out.tmp" "$out"
{
  echo "$package $version"
  sha256sum <"$out" | cut -d' ' -f1
} >"$out.about"

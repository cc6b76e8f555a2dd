#!/usr/bin/env bash
# Fetches and unpacks the source of a Debian package with `apt-get source`, through an apt
# configuration of its own (sources, lists and caches under WORK_DIR/apt), so that the
# machine's apt configuration and lists stay as they are. The mirror, suite and key come from
# the machine's first deb822 source stanza (/etc/apt/sources.list.d/debian.sources).
#
# usage: debian-source.sh WORK_DIR SOURCE_PACKAGE
# Unpacks into WORK_DIR/src/ and prints the path of the unpacked source tree.
set -euo pipefail

work=$(mkdir -p "$1" && cd "$1" && pwd)
package=$2
machine_sources=${CARDLINK_DEBIAN_SOURCES:-/etc/apt/sources.list.d/debian.sources}

apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
  "$work/src"

if [ ! -f "$apt_dir/sources.list.d/debian-src.sources" ]; then
  [ -r "$machine_sources" ] || { echo "no apt source stanza in $machine_sources" >&2; exit 1; }
  # First stanza only: its URI, first suite and key.
  uri=$(awk '/^URIs:/ {print $2; exit}' "$machine_sources")
  suite=$(awk '/^Suites:/ {print $2; exit}' "$machine_sources")
  key=$(awk '/^Signed-By:/ {print $2; exit}' "$machine_sources")
  [ -n "$uri" ] && [ -n "$suite" ] || { echo "cannot read URI/suite from $machine_sources" >&2; exit 1; }
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: main"
    [ -n "$key" ] && echo "Signed-By: $key"
  } >"$apt_dir/sources.list.d/debian-src.sources"
fi
: >"$apt_dir/sources.list"

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

if ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" update -q >&2
fi

cd "$work/src"
if ! ls -d "$work/src/$package"-*/ >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" source -q "$package" >&2
fi
ls -d "$work/src/$package"-*/ | head -n 1 | sed 's:/$::'

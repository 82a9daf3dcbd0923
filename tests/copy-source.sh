#!/usr/bin/env bash
# Copies the source tree into DEST_DIR as dpkg-source would pack it:
# without version control, build folders and what a package build leaves
# (the tar-ignore patterns of debian/source/options), so that a build or a
# test there writes nothing beside the tree, nor copies gigabytes of builds.
# Usage: tests/copy-source.sh DEST_DIR
set -euo pipefail
dest=$1
cd "$(dirname "$0")/.."
excludes=(--exclude-vcs)
while IFS= read -r pattern; do
  excludes+=(--exclude="$pattern")
done < <(sed -n 's/^tar-ignore = "\(.*\)"$/\1/p' debian/source/options)
[ ${#excludes[@]} -gt 1 ] || { echo "copy-source: no tar-ignore patterns in debian/source/options" >&2; exit 1; }
mkdir -p "$dest"
tar -c "${excludes[@]}" . | tar -x -C "$dest"

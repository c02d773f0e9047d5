#!/usr/bin/env bash
# Checks that the station's folders include each other one way only, as its windows open each other:
# platform stands on nothing of the station; core on platform; ui on core and platform; menu opens
# playback, playback opens sound, manage opens playback (the preview). Prints every include that goes
# the other way and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
  [platform]=""
  [core]="platform"
  [ui]="core platform"
  [sound]="ui core platform"
  [playback]="sound ui core platform"
  [menu]="playback sound ui core platform"
  [manage]="playback sound ui core platform"
  [web]="core platform"
  [app]="web manage menu playback sound ui core platform"
)
status=0
while IFS= read -r line; do
  file=${line%%:*}
  from=${file%%/*}
  target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"${line#*:}")
  [ "$target" = "$from" ] && continue
  if [[ " ${allowed[$from]-} " != *" $target "* ]]; then
    echo "$file includes $target/: $from/ may include only: ${allowed[$from]-nothing}"
    status=1
  fi
done < <(grep -rHE '^#include "[a-z_]+/' --include='*.h' --include='*.cpp' .  | sed 's#^\./##')
exit $status

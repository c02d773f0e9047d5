#!/usr/bin/env bash
# Draws assets/background.jpg, the splash and between-songs picture: the station's name on a deep blue
# stage with a spotlight. Needs ImageMagick and the AR PL UKai font (both installed by run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/arphic/ukai.ttc
out=assets/background.jpg
convert -size 1920x1080 radial-gradient:'#2a3f9e'-'#060a2e' \
  \( -size 1920x1080 xc:none -fill 'rgba(255,230,120,0.10)' -draw 'circle 960,380 960,-60' -blur 0x40 \) \
  -composite \
  -font "$font" -fill '#ffd700' -stroke '#8a5a00' -strokewidth 3 -pointsize 150 -gravity center \
  -annotate +0-120 '電腦點歌系統' \
  -stroke none -fill '#fff4c0' -pointsize 84 -annotate +0+60 "Zintar's Karaoke" \
  -fill '#9fb4ff' -pointsize 44 -annotate +0+190 '歡迎光臨 · 點歌 · 歡唱' \
  -quality 88 "$out"
echo "wrote $out"

#!/usr/bin/env bash
# Draws the button glyphs, the web-page logo and the program icon with
# ImageMagick. Run once after changing a drawing; the PNG files it writes are
# kept in the repository and bundled through velmora.qrc.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p glyphs icons

# Start: a green arrow entering a brown door; its grey copy for the disabled button.
convert -size 16x16 xc:none \
  -fill '#8B5A2B' -stroke none -draw 'rectangle 8,1 14,14' \
  -fill '#3B2414' -draw 'rectangle 9,2 13,14' \
  -fill '#F2C94C' -draw 'point 12,8' \
  -fill '#1E9E3A' -draw 'rectangle 1,7 8,9' \
  -draw 'polygon 7,4 11,8 7,12' \
  PNG32:glyphs/run.png
convert glyphs/run.png -colorspace Gray -channel RGB -level 0%,100%,0.6 +channel \
  -channel A -evaluate multiply 0.7 +channel PNG32:glyphs/run-disabled.png

# Messages: a window with a list.
convert -size 16x16 xc:none \
  -fill white -stroke '#2F4F7F' -draw 'rectangle 1,2 14,14' \
  -fill '#2F6FC0' -stroke none -draw 'rectangle 2,3 13,5' \
  -fill '#404040' -draw 'rectangle 4,7 5,8' -draw 'rectangle 7,7 12,8' \
  -draw 'rectangle 4,10 5,11' -draw 'rectangle 7,10 12,11' \
  PNG32:glyphs/list.png

# Help: a white question mark on a blue disc.
convert -size 64x64 xc:none \
  -fill '#1F5FBF' -stroke '#173F80' -strokewidth 3 -draw 'circle 32,32 32,3' \
  -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 46 -gravity center -annotate +0+2 '?' \
  -resize 16x16 PNG32:glyphs/help.png

# Pause: two blue bars.
convert -size 16x16 xc:none \
  -fill '#1F5FBF' -stroke '#173F80' -draw 'rectangle 3,2 6,13' -draw 'rectangle 9,2 12,13' \
  PNG32:glyphs/pause.png

# Close: a black cross on a transparent ground.
convert -size 64x64 xc:none \
  -stroke black -strokewidth 7 -draw 'line 16,16 47,47' -draw 'line 47,16 16,47' \
  -resize 16x16 PNG32:glyphs/cross.png

# The tabs' web-page logo: 24-bit colour on a white ground that is left out when drawn.
convert -size 64x64 xc:white \
  -fill '#FFFFFF' -stroke '#5A6F8F' -strokewidth 3 -draw 'polygon 10,3 40,3 54,17 54,61 10,61' \
  -fill '#DDE6F2' -draw 'polygon 40,3 40,17 54,17' \
  -stroke none -fill '#2F7FD8' -draw 'circle 30,39 30,22' \
  -fill '#6CC04A' -draw 'ellipse 25,33 7,5 0,360' -draw 'ellipse 36,46 6,5 0,360' \
  -resize 16x16 -background white -flatten -type TrueColor PNG24:glyphs/weblogo.png

# The program icon: an open book under a clock on a blue tile, at 16, 32 and 48 pixels.
convert -size 192x192 xc:none \
  -fill '#1F5FBF' -stroke none -draw 'roundrectangle 6,6 185,185 34,34' \
  -fill white -draw 'polygon 20,118 94,132 94,176 20,162' -draw 'polygon 98,132 172,118 172,162 98,176' \
  -fill '#BFD4F2' -draw 'rectangle 94,132 98,176' \
  -fill '#FFC83D' -stroke '#173F80' -strokewidth 8 -draw 'circle 96,66 96,20' \
  -stroke '#173F80' -strokewidth 10 -draw 'line 96,66 96,36' -draw 'line 96,66 120,78' \
  PNG32:icons/velmora-192.png
for size in 16 32 48; do
  convert icons/velmora-192.png -resize ${size}x${size} PNG32:icons/velmora-${size}.png
done
rm icons/velmora-192.png

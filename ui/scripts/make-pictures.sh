#!/bin/sh
# Draws the onboarding background and the four permission pictures as WebP
# files with ImageMagick. Run again after changing a drawing; the output is committed.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/src/assets/pictures"
mkdir -p "$out"

webp() { # name, then ImageMagick drawing arguments
  name="$1"
  shift
  convert "$@" -strip -define webp:method=6 -quality 82 "$out/$name.webp"
}

# Soft accent glow over a dark blue-grey field.
webp onboarding-background -size 1440x900 gradient:'#1d2433-#0f131b' \
  \( -size 1440x900 radial-gradient:'#4f6fd6-none' -alpha set -channel A -evaluate multiply 0.55 +channel \) \
  -gravity northeast -compose over -composite

# One card per permission: a rounded panel with a simple symbol in the accent colour.
card() { # name, then drawing primitives for the symbol
  name="$1"
  shift
  webp "$name" -size 640x400 gradient:'#f4f1ea-#e6e1d6' \
    -fill '#ffffff' -stroke '#d6d0c4' -strokewidth 2 -draw 'roundrectangle 120,50 520,350 28,28' \
    -fill none -stroke '#4f6fd6' -strokewidth 14 -draw "$@"
}

card accessibility 'circle 320,120 320,98 line 240,170 400,170 line 320,170 320,250 line 320,250 270,320 line 320,250 370,320'
card input-monitoring 'roundrectangle 200,150 440,270 16,16 line 235,190 255,190 line 290,190 310,190 line 345,190 365,190 line 250,235 390,235'
card microphone "roundrectangle 285,95 355,215 35,35 path 'M 250,205 A 70,65 0 0 0 390,205' line 320,270 320,310 line 280,310 360,310"
card screen-context 'roundrectangle 190,100 450,270 12,12 line 320,270 320,305 line 260,305 380,305 line 230,150 350,150 line 230,190 410,190 line 230,230 320,230'

#!/usr/bin/env bash
# Draws the wizard's pictures into this folder with ImageMagick:
#   status0.png .. status3.png  the device list's status pictures, 16 x 15 pixels: a black
#                               question mark, a red, a green and a blue disc; the background
#                               (white in the design) is transparent
#   icon.png, icon-48.png       the program's icon, 256 and 48 pixels, from icon.svg
# Run it after changing a design; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One status picture from 15 rows of 16 characters: . background, o rim, X fill, + highlight.
status_picture() {  # name fill rim highlight rows...
  local name=$1 fill=$2 rim=$3 light=$4
  shift 4
  {
    echo '/* XPM */'
    echo 'static char *picture[] = {'
    echo '"16 15 4 1",'
    echo '". c None",'
    echo "\"X c $fill\","
    echo "\"o c $rim\","
    echo "\"+ c $light\","
    local row
    for row in "$@"; do echo "\"$row\","; done
    echo '};'
  } >"$work/$name.xpm"
  # Transparent pixels keep white as their colour, so the picture also works where white is
  # masked out.
  convert "$work/$name.xpm" -background white -alpha background "PNG32:$name.png"
}

# A disc of radius 6.4 around pixel (7, 7), with a darker rim and a light spot up left.
disc_rows() {
  awk 'BEGIN {
    for (y = 0; y < 15; y++) {
      row = ""
      for (x = 0; x < 16; x++) {
        d = sqrt((x - 7) ^ 2 + (y - 7) ^ 2)
        h = sqrt((x - 5) ^ 2 + (y - 5) ^ 2)
        if (d > 6.4) c = "."
        else if (d > 5.3) c = "o"
        else if (h < 1.5) c = "+"
        else c = "X"
        row = row c
      }
      print row
    }
  }'
}
mapfile -t disc < <(disc_rows)

status_picture status0 '#000000' '#000000' '#000000' \
  '................' \
  '.....XXXXX......' \
  '....XXXXXXX.....' \
  '...XXX...XXX....' \
  '...XX.....XX....' \
  '..........XX....' \
  '.........XXX....' \
  '........XXX.....' \
  '.......XXX......' \
  '.......XX.......' \
  '.......XX.......' \
  '................' \
  '.......XX.......' \
  '.......XX.......' \
  '................'
status_picture status1 '#e02020' '#8c1010' '#ff9a9a' "${disc[@]}"
status_picture status2 '#22b034' '#0e6a18' '#9af0a8' "${disc[@]}"
status_picture status3 '#2255e0' '#10297f' '#9ab4ff' "${disc[@]}"

convert -background none icon.svg -depth 8 "PNG32:icon.png"
convert -background none icon.svg -resize 48x48 -depth 8 "PNG32:icon-48.png"

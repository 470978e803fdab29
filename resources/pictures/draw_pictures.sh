#!/usr/bin/env bash
# Draws the wizard's pictures into this folder with awk and ImageMagick:
#   status0.png .. status3.png        the device list's status pictures, 16 x 15 pixels: a
#   status0@2x.png .. status3@2x.png  question mark, a red, a green and a blue disc; the same
#                                     at 32 x 30 pixels for a screen of twice the density
#   icon.png, icon-48.png             the program's icon, 256 and 48 pixels, from icon.svg
# The pictures are drawn from shapes, not enlarged from pixels, so each size is sharp and the
# edges are smoothed. They read on a light and on a dark list alike: each disc has a dark rim
# and a light spot, and the question mark is dark with a light outline. Where a picture is
# transparent its colour is white, so it also works where white is masked out.
# Run it after changing a design; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One status picture at a scale (1 or 2) from its design on a 16 x 15 grid, as ImageMagick's
# pixel text, each pixel the mean of 4 x 4 samples.
draw_status() {  # name scale shape fill rim highlight
  local name=$1 scale=$2 shape=$3 fill=$4 rim=$5 light=$6
  awk -v scale="$scale" -v shape="$shape" -v fill="$fill" -v rim="$rim" -v light="$light" '
    function hex(s, at) { return index("0123456789abcdef", substr(s, at, 1)) - 1 }
    function channel(colour, k) { return hex(colour, 2 * k + 2) * 16 + hex(colour, 2 * k + 3) }
    function max(a, b) { return a > b ? a : b }
    function min(a, b) { return a < b ? a : b }
    # The distance from (x, y) to the segment (ax, ay)-(bx, by).
    function segment(x, y, ax, ay, bx, by,   dx, dy, t) {
      dx = bx - ax; dy = by - ay
      t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
      t = max(0, min(1, t))
      return sqrt((x - ax - t * dx) ^ 2 + (y - ay - t * dy) ^ 2)
    }
    # The distance from (x, y) to the question mark, negative inside its strokes: an arc round
    # (7.5, 5.2) open at the bottom between 50 and 160 degrees, a stem down from its right end,
    # and a dot.
    function question(x, y,   a, r, d, e1x, e1y, e2x, e2y) {
      e1x = 7.5 + 2.9 * cos(160 * pi / 180); e1y = 5.2 + 2.9 * sin(160 * pi / 180)
      e2x = 7.5 + 2.9 * cos(50 * pi / 180);  e2y = 5.2 + 2.9 * sin(50 * pi / 180)
      a = atan2(y - 5.2, x - 7.5) * 180 / pi
      r = sqrt((x - 7.5) ^ 2 + (y - 5.2) ^ 2)
      if (a > 50 && a < 160) {
        d = min(sqrt((x - e1x) ^ 2 + (y - e1y) ^ 2), sqrt((x - e2x) ^ 2 + (y - e2y) ^ 2))
      } else {
        d = r > 2.9 ? r - 2.9 : 2.9 - r
      }
      d = min(d, segment(x, y, e2x, e2y, 7.5, 9.0))
      d = min(d, segment(x, y, 7.5, 9.0, 7.5, 10.2))
      d = min(d - 0.95, sqrt((x - 7.5) ^ 2 + (y - 12.6) ^ 2) - 1.15)
      return d
    }
    # Which colour the design has at (x, y): 1 fill, 2 rim, 3 highlight, 0 none.
    function at(x, y,   d) {
      if (shape == "question") {
        d = question(x, y)
        return d <= 0 ? 1 : (d <= 1.25 ? 3 : 0)
      }
      d = sqrt((x - 7.5) ^ 2 + (y - 7.5) ^ 2)
      if (d > 6.5) return 0
      if (d > 5.3) return 2
      if (sqrt((x - 5.5) ^ 2 + (y - 5.5) ^ 2) < 1.5) return 3
      return 1
    }
    BEGIN {
      pi = atan2(0, -1)
      for (k = 0; k < 3; k++) {
        colour[1, k] = channel(fill, k); colour[2, k] = channel(rim, k)
        colour[3, k] = channel(light, k)
      }
      width = 16 * scale; height = 15 * scale; n = 4
      printf "# ImageMagick pixel enumeration: %d,%d,255,srgba\n", width, height
      for (py = 0; py < height; py++) {
        for (px = 0; px < width; px++) {
          covered = 0; r = 0; g = 0; b = 0
          for (i = 0; i < n; i++) {
            for (j = 0; j < n; j++) {
              c = at((px + (i + 0.5) / n) / scale, (py + (j + 0.5) / n) / scale)
              if (c == 0) continue
              covered++; r += colour[c, 0]; g += colour[c, 1]; b += colour[c, 2]
            }
          }
          if (covered == 0) {
            printf "%d,%d: (255,255,255,0)\n", px, py
          } else {
            printf "%d,%d: (%d,%d,%d,%d)\n", px, py, r / covered + 0.5, g / covered + 0.5,
                   b / covered + 0.5, 255 * covered / (n * n) + 0.5
          }
        }
      }
    }' >"$work/$name.txt"
  convert "$work/$name.txt" -depth 8 "PNG32:$name.png"
}

status_picture() {  # index shape fill rim highlight
  local index=$1
  shift
  draw_status "status$index" 1 "$@"
  draw_status "status$index@2x" 2 "$@"
}

status_picture 0 question '#101010' '#101010' '#ffffff'
status_picture 1 disc '#e02020' '#8c1010' '#ff9a9a'
status_picture 2 disc '#22b034' '#0e6a18' '#9af0a8'
status_picture 3 disc '#2255e0' '#10297f' '#9ab4ff'

convert -background none icon.svg -depth 8 "PNG32:icon.png"
convert -background none icon.svg -resize 48x48 -depth 8 "PNG32:icon-48.png"

#!/bin/sh
# The benchmarks' set of real photographs: the pictures of Debian's
# ukui-wallpapers and lomiri-wallpapers-20.04 packages, fetched with
# apt-get download and unpacked with dpkg-deb -x (nothing is installed),
# each re-encoded twice with ImageMagick, the kinds and sizes taken in turn:
# baseline and progressive; 4:4:4, 4:2:2, 4:2:0 and grey; quality 75 to
# 100; 1 megapixel to the picture's own size (up to 24; never enlarged).
#   tools/bench/photo_set.sh FOLDER      (made once; FOLDER/.complete marks it)
set -eu
out=${1:?usage: photo_set.sh FOLDER}
[ -f "$out/.complete" ] && exit 0
command -v convert-im6.q16 >/dev/null || { echo "convert-im6.q16 (imagemagick) is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download ukui-wallpapers lomiri-wallpapers-20.04 >/dev/null 2>&1) ||
    { echo "apt-get download failed" >&2; exit 1; }
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
mkdir -p "$out"
# kind: interlace sampling quality; sizes (megapixels, 0 the picture's own)
# are taken in turns of their own, so that kinds and sizes mix.
kinds="None 2x2 85
Plane 2x2 75
None 1x1 95
Plane 2x1 90
None grey 80
Plane 1x1 100
None 2x1 100
Plane grey 85"
sizes="0 12 6 2 1"
nkinds=$(printf '%s\n' "$kinds" | wc -l)
i=0
find "$work/root" -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) | LC_ALL=C sort |
while read -r src; do
    for turn in 0 1; do
        n=$((2 * i + turn))
        set -- $(printf '%s\n' "$kinds" | sed -n "$((n % nkinds + 1))p")
        interlace=$1 sampling=$2 quality=$3
        mp=$(echo $sizes | cut -d' ' -f$((n % 5 + 1)))
        if [ "$mp" = 0 ]; then resize=""; else resize="-resize ${mp}000000@>"; fi
        name=$(printf '%02d-%s-%s-q%s-%s.jpg' "$n" \
            "$([ "$interlace" = Plane ] && echo prog || echo base)" "$sampling" "$quality" "$([ "$mp" = 0 ] && echo own || echo "${mp}mp")")
        if [ "$sampling" = grey ]; then colour="-colorspace Gray"; else colour="-sampling-factor $sampling"; fi
        # shellcheck disable=SC2086
        convert-im6.q16 -quiet "$src" -strip $resize $colour -interlace "$interlace" \
            -quality "$quality" "$out/$name"
    done
    i=$((i + 1))
done
touch "$out/.complete"
ls "$out" | wc -l

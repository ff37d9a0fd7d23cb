#!/usr/bin/env bash
# Generates the test media of the stand-in service with ffmpeg: an HLS ladder
# (360p, 720p, 1080p, one master playlist, 4 s segments, H.264 + AAC muxed in
# MPEG-TS) and an MP4 file, both showing a running clock and the rendition's
# name and carrying a tone that beeps once a second, so that a person can see
# and hear that it plays. Low bitrates and the ultrafast preset keep it quick
# on a 2-core machine.
#
#   make-media.sh --out DIR [--duration SECONDS] [--font FILE] [--force]
#
# Output (DIR):
#   hls/master.m3u8                  master playlist (360, 720, 1080)
#   hls/{360,720,1080}/index.m3u8    media playlists, segments seg_000.ts …
#   video.mp4                        720p MP4, moov atom at the front
#   complete                         written last: "duration=SECONDS"
# A DIR whose "complete" names the same duration is left as it is (unless
# --force); anything else in DIR/hls and DIR/video.mp4 is replaced.
set -euo pipefail

out=
duration=120
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
font="$here/../../assets/fonts/Roboto-Bold.ttf"
force=0

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }

while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --font) font=$2; shift 2 ;;
    --force) force=1; shift ;;
    -h|--help) usage 0 ;;
    *) echo "make-media.sh: unknown argument $1" >&2; usage ;;
  esac
done
[ -n "$out" ] || { echo "make-media.sh: --out DIR is required" >&2; usage; }
case "$duration" in ''|*[!0-9]*) echo "make-media.sh: --duration must be whole seconds" >&2; exit 2 ;; esac
[ "$duration" -ge 4 ] || { echo "make-media.sh: --duration must be at least 4" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "make-media.sh: ffmpeg is not installed" >&2; exit 3; }

if [ $force -eq 0 ] && [ -f "$out/complete" ] && grep -qx "duration=$duration" "$out/complete"; then
  echo "make-media.sh: $out is up to date"
  exit 0
fi

mkdir -p "$out"
# Two stand-ins starting together generate once: the second waits here.
exec 9>"$out/.lock"
flock 9
if [ $force -eq 0 ] && [ -f "$out/complete" ] && grep -qx "duration=$duration" "$out/complete"; then
  echo "make-media.sh: $out is up to date"
  exit 0
fi
tmp=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 143' TERM INT
rm -f "$out/complete"

# drawtext needs a font file; without one the picture still moves (testsrc2).
text() { # text(label, size, y) -> drawtext filter or nothing
  [ -f "$font" ] || return 0
  local f=${font//:/\\:}
  printf ",drawtext=fontfile='%s':fontsize=%s:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=12:x=(w-text_w)/2:y=%s:text='%s'" \
    "$f" "$2" "$3" "$1"
}
clock() { # clock(size, y)
  [ -f "$font" ] || return 0
  local f=${font//:/\\:}
  printf ",drawtext=fontfile='%s':fontsize=%s:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=12:x=(w-text_w)/2:y=%s:text='%%{pts\\:hms}'" \
    "$f" "$1" "$2"
}

fps=24
gop=$((fps * 4))
common=(-hide_banner -loglevel error -nostdin -y)
x264=(-c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p
      -g $gop -keyint_min $gop -sc_threshold 0 -force_key_frames "expr:gte(t,n_forced*4)")
aac=(-c:a aac -b:a 64k -ac 2 -ar 44100)

# One source picture at 640x360 (cheap to draw), scaled per rendition; the
# clock and the label are drawn after scaling so that they stay sharp.
src="testsrc2=size=640x360:rate=$fps:duration=$duration"
tone="sine=frequency=440:beep_factor=4:sample_rate=44100:duration=$duration"

filter="[0:v]split=3[a][b][c];"
filter+="[a]scale=640:360$(clock 48 40)$(text '360p HLS' 28 300)[v360];"
filter+="[b]scale=1280:720$(clock 96 80)$(text '720p HLS' 56 600)[v720];"
filter+="[c]scale=1920:1080$(clock 144 120)$(text '1080p HLS' 84 900)[v1080];"
filter+="[1:a]asplit=3[a360][a720][a1080]"

mkdir -p "$tmp/hls"
ffmpeg "${common[@]}" -f lavfi -i "$src" -f lavfi -i "$tone" \
  -filter_complex "$filter" \
  -map "[v360]" -map "[a360]" -map "[v720]" -map "[a720]" -map "[v1080]" -map "[a1080]" \
  "${x264[@]}" "${aac[@]}" \
  -b:v:0 300k -maxrate:v:0 400k -bufsize:v:0 600k \
  -b:v:1 800k -maxrate:v:1 1000k -bufsize:v:1 1600k \
  -b:v:2 1400k -maxrate:v:2 1800k -bufsize:v:2 2800k \
  -f hls -hls_time 4 -hls_playlist_type vod -hls_list_size 0 \
  -hls_segment_filename "$tmp/hls/%v/seg_%03d.ts" \
  -master_pl_name master.m3u8 \
  -var_stream_map "v:0,a:0,name:360 v:1,a:1,name:720 v:2,a:2,name:1080" \
  "$tmp/hls/%v/index.m3u8"

ffmpeg "${common[@]}" -f lavfi -i "$src" -f lavfi -i "$tone" \
  -vf "scale=1280:720$(clock 96 80)$(text '720p MP4' 56 600)" \
  "${x264[@]}" -b:v 800k -maxrate 1000k -bufsize 1600k "${aac[@]}" \
  -movflags +faststart "$tmp/video.mp4"

rm -rf "$out/hls" "$out/video.mp4"
mv "$tmp/hls" "$out/hls"
mv "$tmp/video.mp4" "$out/video.mp4"
echo "duration=$duration" > "$out/complete"
echo "make-media.sh: wrote $out (hls/master.m3u8, video.mp4, ${duration} s)"

#!/usr/bin/env bash
# Starts curio on a 1920 x 1080 X server (Xvfb, no window manager) with "Widescreen" saved in the
# settings file, and checks that its full-screen window covers the whole screen: the letterbox
# lies inside the picture, and a window placed over it shows the picture offset twice and cut.
# Skipped (77) without Xvfb or xwininfo.
set -uo pipefail
curio="$1"
demo="$2"
command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null || { echo "no xvfb-run or xwininfo"; exit 77; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/app_test.sh"
app_copy_demo "$demo"
mkdir -p "$work/home/Brindle/VeilmarchCE"
cat >"$work/home/Brindle/VeilmarchCE/VeilmarchCE.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<config>
	<config>
		<item id="video.width" value="1024"/>
		<item id="video.height" value="768"/>
		<item id="video.window" value="false"/>
		<item id="video.widescreen" value="true"/>
	</config>
</config>
XML
cat >"$work/look.sh" <<'LOOK'
#!/usr/bin/env bash
. "$3"
cd "$1/demo"
XDG_DATA_HOME="$1/home" "$2" >"$1/out.txt" 2>&1 &
pid=$!
# The game's title comes at the end of the start-up, after its hide and show: the server has
# done those by the time it shows the title (it takes one client's requests in order).
titled() { xwininfo -root -tree | grep '"Curio"' >"$1/window.txt"; }
app_until "the game's title" "$pid" titled "$1" || { kill -KILL "$pid"; exit 0; }
kill -TERM "$pid"
app_wait "$pid" "the game after SIGTERM"
LOOK
chmod +x "$work/look.sh"
cd "$work"
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/look.sh" "$work" "$curio" "$here/app_test.sh"
geometry=$(grep -o '[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*' "$work/window.txt" | head -1)
if [ "$geometry" != "1920x1080+0+0" ]; then
  echo "the full-screen window lies at \"$geometry\", not over the whole 1920x1080 screen"
  cat "$work/window.txt" "$work/out.txt"
  exit 1
fi

#!/bin/sh
# CPU use of a windowed run at 60 fps under a virtual display:
#   bench/window_cpu.sh [build-dir] [scene] [seconds]
# Starts vorlanth in Xvfb, waits 3 s for start-up, then reads the process's
# user + system time from /proc/<pid>/stat over the given seconds (all its
# threads, so a threaded GL driver counts too) and prints the share of one core.
set -eu
build=${1:-build/test}
scene=${2:-0_0}
secs=${3:-5}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cat > "$data/run.sh" <<INNER
#!/bin/sh
"$build/vorlanth" --scene "$scene" --data-dir "$data/prefs" > "$data/log" 2>&1 &
pid=\$!
sleep 3
ticks() { awk '{ print \$14 + \$15 }' /proc/\$pid/stat; }
hz=\$(getconf CLK_TCK)
t0=\$(ticks); s0=\$(date +%s.%N)
sleep $secs
t1=\$(ticks); s1=\$(date +%s.%N)
kill \$pid; wait \$pid 2>/dev/null || true
echo "\$t0 \$t1 \$s0 \$s1 \$hz" | awk '{ printf "windowed %s: %.1f %% of one core over %.1f s\n", "$scene", 100 * (\$2 - \$1) / \$5 / (\$4 - \$3), \$4 - \$3 }'
grep -m1 "video:" "$data/log" || true
INNER
chmod +x "$data/run.sh"
xvfb-run -a "$data/run.sh"

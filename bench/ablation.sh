#!/usr/bin/env bash
# What each speed trick earns: builds relabel with every trick, and once without each trick
# (the CMake variable RELABEL_WITHOUT; src/listing/speed_tricks.h lists the switches), then
#   - runs each build paired with the full one on the typical and heavy 1M-line listings and
#     the 200,000-line listing of long names,
#     alternating which goes first, and prints the medians of the processor time (user and
#     system: time spent waiting for a processor on a busy machine is left out; wall time for
#     SHARING and EMPTYING_THREAD, which save wall time by running work beside the pass) and
#     the median and quartiles of
#     the paired ratios (without / with: above 1 means the trick saves time);
#   - counts, under callgrind on listings a tenth as long, instructions and mispredicted branches
#     per input line, figures machine noise does not move (a prefetch is an instruction that
#     saves none; huge pages save misses of the address cache, which callgrind does not see).
# The builds are kept in build-ablation/, so a second run rebuilds only what changed.
# Usage: bench/ablation.sh [ROUNDS [TRICK...]]   (default 15 rounds, every trick)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
shift || true
tricks=("$@")
if [ ${#tricks[@]} -eq 0 ]; then
  tricks=(LOOK_AHEAD FLATTEN HUGE_PAGES OVER_COPY STRAY_CR_CHECK KEYED_HASH LINE_FEED_SWEEP
          SHARING EMPTYING_THREAD)
fi

build() {  # build NAME TRICK-OR-EMPTY
  cmake --preset bench -B "build-ablation/$1" -DRELABEL_WITHOUT="$2" >/dev/null
  cmake --build "build-ablation/$1" --target relabel generate_listing measure >/dev/null
}
build full ""
for trick in "${tricks[@]}"; do build "$trick" "$trick"; done
tools=build-ablation/full/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lines of each profile: long names make lines of about 360 bytes, so fewer of them.
declare -A lines_of=([typical]=1000000 [heavy]=1000000 [long]=200000)
for profile in typical heavy long; do
  "$tools/generate_listing" "$profile" "${lines_of[$profile]}" > "$work/$profile.lst"
  "$tools/generate_listing" "$profile" $((${lines_of[$profile]} / 10)) > "$work/$profile-small.lst"
done

# Processor time, but for the sharing of the passes between two threads, which spends more of
# it to take less wall time: that trick is timed by the clock on the wall.
timing=--cpu
seconds() {  # seconds BUILD LISTING: the time of one run
  read -r s _ status < <("$tools/measure" $timing "build-ablation/$1/relabel" "$2" "$work/out.lst")
  [ "$status" = 0 ] || { echo "build-ablation/$1/relabel failed on $2 (status $status)" >&2; exit 1; }
  echo "$s"
}

# Prints the median, the first and the third quartile of the numbers on standard input.
quartiles() {
  sort -g | awk '{ v[NR] = $1 }
    function at(q,   i, f) { i = 1 + q * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
    END { v[NR + 1] = v[NR]; printf "%s %s %s\n", at(0.5), at(0.25), at(0.75) }'
}

per_line() {  # per_line BUILD LISTING LINES: instructions and mispredicted branches per line
  valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file=/dev/null \
      "build-ablation/$1/relabel" "$2" "$work/out.lst" < /dev/null 2>&1 >/dev/null |
    awk -v lines="$3" '/Collected :/ { printf "%d %.2f\n", $4 / lines, ($6 + $8) / lines }'
}

echo "$rounds paired rounds per trick and listing; processor time (wall time for SHARING and"
echo "EMPTYING_THREAD), medians;"
echo "ratio = without / with, median [quartiles]; callgrind per line: with -> without"
echo
printf '%-19s %-8s %8s %8s %20s %12s %14s\n' trick listing "with s" "w/o s" ratio \
  "instructions" mispredicted
for trick in "${tricks[@]}"; do
  # The two that move work to another thread save wall time, not processor time.
  if [ "$trick" = SHARING ] || [ "$trick" = EMPTYING_THREAD ]; then timing=; else timing=--cpu; fi
  for profile in typical heavy long; do
    listing=$work/$profile.lst
    seconds full "$listing" >/dev/null  # the page cache, and each program's first start
    seconds "$trick" "$listing" >/dev/null
    : > "$work/with"; : > "$work/without"; : > "$work/ratios"
    for round in $(seq "$rounds"); do
      if [ $((round % 2)) = 1 ]; then
        with=$(seconds full "$listing"); without=$(seconds "$trick" "$listing")
      else
        without=$(seconds "$trick" "$listing"); with=$(seconds full "$listing")
      fi
      echo "$with" >> "$work/with"; echo "$without" >> "$work/without"
      awk -v a="$without" -v b="$with" 'BEGIN { print a / b }' >> "$work/ratios"
    done
    read -r with _ < <(quartiles < "$work/with")
    read -r without _ < <(quartiles < "$work/without")
    read -r ratio low high < <(quartiles < "$work/ratios")
    instructions=""; mispredicted=""
    if command -v valgrind >/dev/null; then
      small_lines=$((${lines_of[$profile]} / 10))
      read -r i_with m_with < <(per_line full "$work/$profile-small.lst" "$small_lines")
      read -r i_without m_without < <(per_line "$trick" "$work/$profile-small.lst" "$small_lines")
      instructions="$i_with -> $i_without"; mispredicted="$m_with -> $m_without"
    fi
    printf '%-19s %-8s %8.3f %8.3f %7.2fx [%.2f-%.2f] %12s %14s\n' "$trick" "$profile" \
      "$with" "$without" "$ratio" "$low" "$high" "$instructions" "$mispredicted"
  done
done

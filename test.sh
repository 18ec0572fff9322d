#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test, runs the threaded app and command-line tests again under ThreadSanitizer, then runs each fuzz
# target briefly. With CI=true a test that skips (a tool, a Python module, loop devices or the corpus
# missing) fails the run, unless tests/allowed_skips.txt names it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest_log=$(mktemp)
ctest --test-dir build/debug --output-on-failure -j "$jobs" --timeout 900 | tee "$ctest_log"
summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$ctest_log" | tail -n 1)
failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
# "  12/300 Test  #12: Suite.Name ....***Skipped   0.01 sec"
mapfile -t skipped < <(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*Skipped.*/\1/p' "$ctest_log" | sort -u)
rm -f "$ctest_log"
if ((${#skipped[@]})); then
  allowed=$(sed -E 's/#.*//; s/[[:space:]]+$//' tests/allowed_skips.txt | grep -v '^$' || true)
  unexpected=()
  for name in "${skipped[@]}"; do
    grep -qxF "$name" <<<"$allowed" || unexpected+=("$name")
  done
  echo "tests: ${#skipped[@]} skipped: ${skipped[*]}" >&2
  if [[ "${CI:-}" == "true" ]] && ((${#unexpected[@]})); then
    echo "tests: skipped in CI, not in tests/allowed_skips.txt (install what they need or fix them):" >&2
    printf '  %s\n' "${unexpected[@]}" >&2
    exit 1
  fi
fi

# ThreadSanitizer: the tests whose workers (load, raw scan, save, fragment scan) share progress, status
# text and stop flags with the thread that shows them: those of the app and the command line, and the
# file-system tests, the only others that start a thread (a raw scan stopped from outside). Only those
# test programs and the program they run are built (about 6 minutes from nothing on 2 cores, 1.5 to
# run). A failing test or any report fails the run; reports, also those of the programs the tests start,
# are written to build/tsan/reports and shown. A kernel with more address randomisation than this
# ThreadSanitizer knows (vm.mmap_rnd_bits above 28) gets the tests run with it turned off (setarch -R).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target tests_app tests_cli tests_fs tabulon
tsan_reports=$PWD/build/tsan/reports
rm -rf "$tsan_reports"
mkdir -p "$tsan_reports"
tsan_run=()
if (($(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0) > 28)); then tsan_run=(setarch "$(uname -m)" -R); fi
tsan_failed=0
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan_suppressions.txt log_path=$tsan_reports/report" \
  "${tsan_run[@]}" ctest --test-dir build/tsan -L '^(app|cli|fs)$' --output-on-failure -j "$jobs" --timeout 900 || tsan_failed=1
if compgen -G "$tsan_reports/report.*" >/dev/null; then
  cat "$tsan_reports"/report.* >&2
  tsan_failed=1
fi
if ((tsan_failed)); then
  echo "tsan: failures or ThreadSanitizer reports; the reports are kept in $tsan_reports" >&2
  exit 1
fi
echo "tsan: app, command-line and file-system tests ran clean" >&2

# Fuzz targets, two at a time: a short run each, seeded from fuzz/<target>.seeds (folders, one a line)
# where present. The library and the targets only: the fuzz preset builds no program or tools.
fuzz_seconds=${TABULON_FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
artifacts=build/fuzz/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

run_fuzz_target() {
  local target=$1 name work seeds=()
  name=$(basename "$target")
  work="$artifacts/$name"
  mkdir -p "$work/corpus"
  if [[ -f "fuzz/$name.seeds" ]]; then
    while IFS= read -r dir; do
      [[ -n "$dir" && -d "$dir" ]] && seeds+=("$dir")
    done < "fuzz/$name.seeds"
  fi
  echo "fuzz: $name for ${fuzz_seconds}s" >&2
  # Crashes, undefined behaviour and slow inputs are written to the target's folder, which is kept
  # (with the log) when the target fails.
  if "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -timeout=20 -artifact_prefix="$work/" \
      "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1; then
    rm -rf "$work"
  else
    tail -n 60 "$work/log" >&2
    echo "fuzz: $name failed; its log and inputs are kept in $work" >&2
    return 1
  fi
}
export -f run_fuzz_target
export fuzz_seconds artifacts

fuzz_failed=0
find build/fuzz/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' -print0 | sort -z |
  xargs -0 -n 1 -P 2 bash -c 'run_fuzz_target "$1"' _ || fuzz_failed=1
if ((fuzz_failed)); then
  echo "fuzz: failures; artifacts kept under $artifacts" >&2
  exit 1
fi
echo "fuzz: all targets ran clean" >&2
echo "tests: $((total - failed)) passed, $failed failed, ${#skipped[@]} skipped"

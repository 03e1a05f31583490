#!/usr/bin/env bash
# A second start of Kelmora on a scratch copy of the installation ends with
# 0, runs no start-up step and changes no file, while KL_Pro runs beside it
# as its own instance. Argument: the folder of the built programs.
set -euo pipefail
bin="$1"
scratch="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/inst" "$scratch/run" "$scratch/tmp"
chmod 700 "$scratch/run"
cp -r "$bin"/. "$scratch/inst/"
export XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen
cd "$scratch/inst"

started() {  # waits until the log names the last object of the start-up
  for _ in $(seq 1 300); do
    grep -q '^TAlphaCAM_Importer$' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no start-up in $1" >&2
  return 1
}

KELMORA_STARTUP_LOG="$scratch/first.log" ./Kelmora >/dev/null 2>&1 &
pids+=($!)
started "$scratch/first.log"
before="$(find . -type f -exec md5sum {} + | sort)"

KELMORA_STARTUP_LOG="$scratch/second.log" ./Kelmora a b >/dev/null 2>&1 || {
  echo "second start did not end with 0" >&2
  exit 1
}
if [ -e "$scratch/second.log" ]; then
  echo "the second start ran start-up steps:" >&2
  cat "$scratch/second.log" >&2
  exit 1
fi
after="$(find . -type f -exec md5sum {} + | sort)"
if [ "$before" != "$after" ]; then
  echo "the second start changed the installation" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi

KELMORA_STARTUP_LOG="$scratch/pro.log" ./KL_Pro >/dev/null 2>&1 &
pids+=($!)
started "$scratch/pro.log"
echo "ok"

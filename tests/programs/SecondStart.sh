#!/usr/bin/env bash
# Starts of Kelmora on scratch copies of the installation, as the test's
# user and as another user: a start either hands its command line to a
# program of its own user that runs (and ends with 0, runs no start-up step
# and changes no file) or opens its own window. KL_Pro runs beside Kelmora
# as its own instance. Argument: the folder of the built programs. The rows
# of another user need root, to start programs as that user.
set -euo pipefail
bin="$1"
other=4712  # a user id without a name, as a service account may have
# A run that CTest's time-out killed could not remove its scratch folder:
# the next run removes each one whose run no longer goes on. A folder that
# names no run yet (one just made by a run beside this one, or one of a run
# that wrote no such name) is removed only after an hour, which no run lasts.
for old in /tmp/kl-starts.*; do
  [ -d "$old" ] && [ -O "$old" ] || continue
  owner="$(cat "$old/run" 2>/dev/null || true)"
  if [ -n "$owner" ]; then
    ! grep -qs SecondStart.sh "/proc/$owner/cmdline" || continue
  else
    [ -n "$(find "$old" -maxdepth 0 -mmin +60)" ] || continue
  fi
  rm -rf "$old"
done
# In /tmp, which every user may enter, as the other user must.
scratch="$(mktemp -d -p /tmp kl-starts.XXXXXX)"
chmod 755 "$scratch"
echo $$ >"$scratch/run"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# The temporary folder that every user shares, as /tmp.
mkdir -p "$scratch/tmp" "$scratch/log" "$scratch/run-me" "$scratch/run-other" "$scratch/home-other"
chmod 1777 "$scratch/tmp" "$scratch/log"
chmod 700 "$scratch/run-me" "$scratch/run-other"
# The installation without the programs that no row starts: with the
# sanitizers each program is hundreds of megabytes.
for who in me other; do
  mkdir -p "$scratch/inst-$who"
  for f in "$bin"/*; do
    case "$(basename "$f")" in
      Kelmora | KL_Pro) cp "$f" "$scratch/inst-$who/" ;;
      *) [ -x "$f" ] && [ ! -d "$f" ] || cp -r "$f" "$scratch/inst-$who/" ;;
    esac
  done
done
root=false
if [ "$(id -u)" -eq 0 ]; then
  root=true
  chown -R "$other:$other" "$scratch/inst-other" "$scratch/run-other" "$scratch/home-other"
fi
export TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen

fail() {
  echo "$row: $*" >&2
  exit 1
}

# start WHO RUNTIME LOG PROGRAM ARGS...: becomes the program, run as the
# test's user ("me") or the other user, from that user's installation, with
# XDG_RUNTIME_DIR set to RUNTIME ("-": not set) and TMPDIR to $tmpdir where
# that is set. Called in a subshell of its own, so that its process is the
# program's.
start() {
  local who="$1" runtime="$2" log="$3"
  shift 3
  local env=(env -u XDG_RUNTIME_DIR "KELMORA_STARTUP_LOG=$scratch/log/$log")
  [ "$runtime" != "-" ] && env+=("XDG_RUNTIME_DIR=$runtime")
  [ -z "${tmpdir:-}" ] || env+=("TMPDIR=$tmpdir")
  local as=()
  if [ "$who" = other ]; then
    env+=("HOME=$scratch/home-other")
    as=(setpriv "--reuid=$other" "--regid=$other" --clear-groups)
  fi
  cd "$scratch/inst-$who"
  exec "${as[@]}" "${env[@]}" "$@" >"$scratch/log/$log.out" 2>&1
}

# opens WHO RUNTIME LOG PROGRAM: starts the program in the background and
# waits until it has opened its window (its log names the last object of
# the start-up) and still runs.
opens() {
  local log="$3"
  start "$@" &
  pids+=($!)
  local pid=$!
  for _ in $(seq 1 300); do
    if grep -q '^TAlphaCAM_Importer$' "$scratch/log/$log" 2>/dev/null; then
      sleep 0.3
      kill -0 "$pid" 2>/dev/null || fail "the program of $log ended after its start-up"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the start of $log ended without a window"
    sleep 0.1
  done
  fail "no start-up in $log"
}

# hands_over WHO RUNTIME LOG PROGRAM ARGS...: the start ends with 0, runs no
# start-up step and changes no file of its installation.
hands_over() {
  local who="$1" log="$3"
  local before after
  before="$(cd "$scratch/inst-$who" && find . -type f -exec md5sum {} + | sort)"
  # A start that opens a window instead does not end by itself.
  local rc=0
  (start "$@") &
  local pid=$!
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "the start did not end"
  fi
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "the start ended with $rc"
  if [ -e "$scratch/log/$log" ]; then
    cat "$scratch/log/$log" >&2
    fail "the start ran start-up steps"
  fi
  after="$(cd "$scratch/inst-$who" && find . -type f -exec md5sum {} + | sort)"
  [ "$before" = "$after" ] || fail "the start changed the installation"
}

stop_all() {
  for p in "${pids[@]}"; do
    kill -9 "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  pids=()
}

row="the same user twice, in the session's runtime folder"
opens me "$scratch/run-me" a1 ./Kelmora
hands_over me "$scratch/run-me" a2 ./Kelmora a b
row="KL_Pro beside Kelmora"
opens me "$scratch/run-me" a3 ./KL_Pro
stop_all

row="the lock belongs to a running program that takes no hand-over"
sleep 60 &
pids+=($!)
printf '%s\nsleep\n%s\n' "$!" "$(cat /proc/sys/kernel/hostname)" >"$scratch/run-me/PREVINST:Kelmora.lock"
opens me "$scratch/run-me" a4 ./Kelmora
stop_all

row="the same user twice, without a runtime folder"
opens me - b1 ./Kelmora
hands_over me - b2 ./Kelmora a b
[ "$(stat -c '%a %U' "$scratch/tmp/runtime-$(id -un)")" = "700 $(id -un)" ] ||
  fail "the user's folder in the temporary folder is not made for the user alone"

# keeps_mode FOLDER MODE: a start left the folder's permissions as they were.
keeps_mode() {
  local now
  now="$(stat -c '%a' "$1")"
  [ "$now" = "$2" ] || fail "the mode of $1 became $now"
}
# XDG_RUNTIME_DIR naming a folder that others may enter, a relative one, a
# link in any spelling, or one whose name is no UTF-8 (the lock and server
# would be named in another folder, here "run-\xef\xbf\xbd", the Unicode
# replacement character) is passed over as it is: the start goes through
# runtime-<user>, where the program of b1 runs.
mkdir "$scratch/shared-1777" "$scratch/shared-755"
chmod 1777 "$scratch/shared-1777"
chmod 755 "$scratch/shared-755"
mkdir -m 700 "$scratch/inst-me/rt" "$scratch/tmp/rt" "$scratch/linked"
ln -s linked "$scratch/link"
runtimes=("$scratch/shared-1777:1777" "$scratch/shared-755:755" rt:
  "$scratch/link:" "$scratch/link/:" "$scratch/link/.:" "$scratch/link//./:")
# Names that are no UTF-8, where the file system takes them.
ff=$'\xff' fffd=$'\xef\xbf\xbd'
bytes=false
if mkdir -m 700 "$scratch/run-$ff" 2>/dev/null; then
  bytes=true
  mkdir -m 700 "$scratch/run-$fffd"
  runtimes+=("$scratch/run-$ff:700")
else
  echo "note: $scratch takes only UTF-8 names; the rows of other names are left out" >&2
fi
n=0
for runtime in "${runtimes[@]}"; do
  mode="${runtime##*:}" runtime="${runtime%:*}"
  row="XDG_RUNTIME_DIR=$runtime"
  hands_over me "$runtime" "e$((n += 1))" ./Kelmora f
  [ -z "$mode" ] || keeps_mode "$runtime" "$mode"
done
# The folder named with a trailing "/" or "/." is that folder.
for runtime in "$scratch/tmp/runtime-$(id -un)/" "$scratch/tmp/runtime-$(id -un)/."; do
  row="XDG_RUNTIME_DIR=$runtime, where b1 runs"
  hands_over me "$runtime" "e$((n += 1))" ./Kelmora f
done

if $root; then
  row="another user's program runs, neither start has a runtime folder"
  opens other - b3 ./Kelmora
  row="each user's start again goes to that user's own program"
  hands_over other - b4 ./Kelmora c
  hands_over me - b5 ./Kelmora d
fi
stop_all

row="XDG_RUNTIME_DIR names a shared folder and no program runs"
opens me "$scratch/shared-1777" e1 ./Kelmora
keeps_mode "$scratch/shared-1777" 1777
[ -e "$scratch/tmp/runtime-$(id -un)/PREVINST:Kelmora.lock" ] || fail "no lock in runtime-$(id -un)"
stop_all
for folder in "$scratch/shared-1777" "$scratch/shared-755" "$scratch/inst-me/rt" "$scratch/tmp/rt" \
  "$scratch/linked" "$scratch/run-$ff" "$scratch/run-$fffd"; do
  [ -d "$folder" ] || continue
  [ -z "$(ls -A "$folder")" ] || fail "a start put $(ls -A "$folder") into $folder"
done

if $bytes; then
  # A TMPDIR whose name is no UTF-8 gives no temporary folder: Qt would read
  # it as the folder named with the replacement character, where a program
  # of the user's runs.
  mkdir -m 1777 "$scratch/tmp-$ff" "$scratch/tmp-$fffd"
  row="TMPDIR=tmp-\xef\xbf\xbd"
  tmpdir="$scratch/tmp-$fffd" opens me - t1 ./Kelmora
  row="TMPDIR=tmp-\xff"
  tmpdir="$scratch/tmp-$ff" opens me - t2 ./Kelmora
  [ -z "$(ls -A "$scratch/tmp-$ff")" ] || fail "a start put something into tmp-\xff"
  stop_all
fi

row="the user's runtime-<user> is open to others"
chmod 755 "$scratch/tmp/runtime-$(id -un)"
opens me - g1 ./Kelmora
opens me - g2 ./Kelmora
keeps_mode "$scratch/tmp/runtime-$(id -un)" 755
stop_all
chmod 700 "$scratch/tmp/runtime-$(id -un)"

if ! $root; then
  echo "ok (the rows of another user need root)"
  exit 0
fi

row="another user's program crashed and left its lock and server"
opens me - c1 ./Kelmora
stop_all
opens other - c2 ./Kelmora
stop_all

row="XDG_RUNTIME_DIR names another user's folder, where that user's program runs"
opens me "$scratch/run-me" d1 ./Kelmora
opens other "$scratch/run-me" d2 ./Kelmora
row="the same other user again, with the same folder named"
hands_over other "$scratch/run-me" d3 ./Kelmora e
stop_all

if $bytes; then
  # A folder of root's own whose name is no UTF-8, and another user's
  # program in the folder that name would turn into: root's start opens its
  # own.
  mkdir -m 700 "$scratch/o-$ff" "$scratch/o-$fffd"
  chown "$other:$other" "$scratch/o-$fffd"
  row="the other user's program in o-\xef\xbf\xbd"
  opens other "$scratch/o-$fffd" h1 ./Kelmora
  row="XDG_RUNTIME_DIR=o-\xff of root's own"
  opens me "$scratch/o-$ff" h2 ./Kelmora
  [ -z "$(ls -A "$scratch/o-$ff")" ] || fail "a start put something into o-\xff"
  stop_all
fi

echo "ok"

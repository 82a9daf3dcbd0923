#!/bin/sh
# The init of tests/vm.sh's virtual machine, run by busybox's sh: the
# checks that need a real kernel's seccomp filters, each said as it ends
# ("vm: ok: ..." or "vm: FAILED: ..."), then "vm: passed" or "vm: failed",
# and the power-off. The kernel hands PROGRAM_TEST_TIME_FACTOR from its
# command line to the environment.
/bin/busybox --install -s /bin
export PATH=/bin
# The kernel starts init in session 0, which no process of a running
# system has (the tests ask for their session): a session of its own.
[ -e /proc/self/stat ] || mount -t proc proc /proc
[ "$(cut -d' ' -f6 /proc/self/stat)" != 0 ] || exec setsid /bin/sh /init
mount -t devtmpfs dev /dev
mkdir -p /tmp
echo "vm: init, $(cut -d' ' -f1 /proc/uptime) s after the kernel started"
failed=0
check() { # WHAT COMMAND...
  what=$1
  shift
  if "$@"; then
    echo "vm: ok: $what"
  else
    echo "vm: FAILED: $what"
    failed=$((failed + 1))
  fi
}

# The kernel's own tests of the filter, which no emulator runs, and the
# filter's walk over every call number (not the check of the README's
# list, which reads the source tree).
check "unit_tests: filter.*:confine.*" /unit_tests --gtest_color=no --gtest_filter='filter.*:confine.*:-filter.the_readme_*'

# The program's runs against the native program's.
sh /vm_cases.sh /program /cases/inputs /tmp/got
same_run() { # NAME
  for part in out err status confinement; do
    [ -e "/cases/expected/$1.$part" ] || continue
    cmp "/cases/expected/$1.$part" "/tmp/got/$1.$part" || return 1
  done
}
for status in /cases/expected/*.status; do
  name=${status##*/}
  name=${name%.status}
  check "run $name: output, messages and status as the native program's" same_run "$name"
done
# The filter in place while a run waits in read(2) (Seccomp 2 is filter
# mode), whatever the native program showed.
check "a waiting run shows Seccomp: 2" grep -q "^Seccomp:.2$" /tmp/got/stopped.confinement

# A table short of a call that every run makes: the run dies of it with
# SIGSYS (status 159), having written nothing.
narrowed_dies() {
  # Started by exec in a subshell, so that the shell's own "Bad system
  # call" goes to the console, not to the run's standard error.
  (exec /program-narrowed </cases/inputs/plain >/tmp/narrowed.out 2>/tmp/narrowed.err)
  status=$?
  [ $status -eq 159 ] && [ ! -s /tmp/narrowed.out ] && [ ! -s /tmp/narrowed.err ] && return 0
  echo "program-narrowed: status $status, $(cat /tmp/narrowed.out /tmp/narrowed.err | wc -c) bytes written"
  return 1
}
check "program-narrowed, without read in its table, dies with status 159" narrowed_dies

echo "vm: tests done, $(cut -d' ' -f1 /proc/uptime) s after the kernel started"
if [ $failed -eq 0 ]; then echo "vm: passed"; else echo "vm: failed: $failed"; fi
poweroff -f

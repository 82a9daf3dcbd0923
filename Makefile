# Thin wrapper over CMake. Variables: BUILD (build folder, default build),
# BUILD_TYPE (Release or Debug), WERROR=ON, SANITIZE=ON; PAIR_LOOPS (an
# implementation of src/pair_loops/implementations.txt) makes bench and count time the program
# with that implementation of the pair loops forced; UPDATE_BASELINE=1 makes count and
# count-all rewrite the baseline of instruction counts; ARCH (aarch64 or
# s390x) makes them count the program built for that machine, under
# qemu-user.
# Build output goes to standard error, so that the standard output of
# make run is the listing alone, and is the compiler's lines only: the
# makes below this one (cmake --build runs one, which runs more) inherit
# --no-print-directory, and tell no "Entering directory".
MAKEFLAGS += --no-print-directory
BUILD ?= build
BUILD_TYPE ?= Release
# Valgrind cannot run a confined program: the instruction counts take the
# program's unconfined twin, which also forces an implementation (see
# CMakeLists.txt).
counted = program-unconfined
WERROR ?= OFF
SANITIZE ?= OFF
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPROGRAM_WERROR=$(WERROR) -DPROGRAM_SANITIZE=$(SANITIZE)
SOURCES = src/*.cpp src/*.h src/pair_loops/*.cpp src/pair_loops/*.h tests/*.cpp tests/*.h tests/fuzz/*.cpp bench/*.cpp

# GoogleTest's header, where CMake finds it for the tests' build (a
# build without it has no tests). make test installs it when it may
# (tests/require.sh); lint and fuzz, which need the tests' build, check for
# it first as for their tools.
GTEST_HEADER ?= $(firstword $(wildcard /usr/include/gtest/gtest.h /usr/local/include/gtest/gtest.h) \
	/usr/include/gtest/gtest.h)
export GTEST_HEADER

# $(call need,TARGET,WHAT:PACKAGE ...) stops a target before it does
# anything, with one line naming the Debian packages of what is missing:
# a command, or a file where WHAT starts with a slash. The README's table
# of requirements names the same packages, in the row of make TARGET (of
# make itself when TARGET is empty).
need = @missing=$$(for tool in $(2); do what=$${tool%%:*}; \
	  case $$what in /*) [ -e "$$what" ] ;; *) command -v "$$what" >/dev/null ;; esac || \
	  echo $${tool\#*:}; done | sort -u | paste -sd ' '); \
	if [ -n "$$missing" ]; then \
	  echo "make$(if $(1), $(1)): missing tools: install the Debian packages $$missing (apt-get install $$missing)" >&2; \
	  exit 1; fi

.PHONY: all configure build program run test check test-sanitize cross sweep clean bench update-plot count \
	count-all install uninstall package fuzz lint format format-check

all: build

configure:
	$(call need,,cmake:cmake g++:g++)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j2 >&2

# The generator alone: needs no test tools.
program: configure
	@cmake --build $(BUILD) --target program -j2 >&2

run: program
	@$(BUILD)/program < examples/two-cases.txt

# ctest runs as many tests at once as there are cores. Each test's time
# limit is a hang detector, scaled by PROGRAM_TEST_TIME_FACTOR (a whole
# number; see tests/CMakeLists.txt). A run under the sanitizers or under
# qemu-user costs several times a plain one: make test-sanitize and make
# cross multiply the factor by these, so that the caller's factor, for a
# slow machine, still counts.
sanitized_time = 4
emulated_time = 10
time_factor = PROGRAM_TEST_TIME_FACTOR=$(if $(PROGRAM_TEST_TIME_FACTOR),$$(($(PROGRAM_TEST_TIME_FACTOR) * $(1))),$(1))

test:
	@tests/require.sh test
	@$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$$(nproc)

check: test

# The same tests against the program built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in $(BUILD)-sanitize, and the layout and seed
# tests against each narrower implementation of the pair loops, sanitized too (what
# differs between implementations is how they copy pairs; make fuzz takes each much
# further). A sanitized run costs several times a plain one, so each
# stress input runs one way only (from a file or a pipe); the plain run of
# make test takes both. The unit tests run no program, and a sanitized
# program is not confined: both are left out.
test-sanitize:
	@tests/require.sh test-sanitize
	@$(MAKE) build
	@cmake -S . -B $(BUILD)-sanitize $(CMAKE_FLAGS) -DPROGRAM_SANITIZE=ON -DPROGRAM_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize --target program program-implementations -j2 >&2
	PROGRAM_UNDER_TEST=$(abspath $(BUILD)-sanitize/program) DIFFERENTIAL_ONE_WAY=1 $(call time_factor,$(sanitized_time)) \
	  ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$$(nproc) \
	  -E '^[a-z0-9]+/stress/' -LE 'unit|confined'

clean:
	rm -rf $(BUILD) $(BUILD)-*

bench:
	$(call need,bench,hyperfine:hyperfine gnuplot:gnuplot-nox /usr/bin/time:time valgrind:valgrind)
	@$(MAKE) program
	@cmake --build $(BUILD) --target bench_gen bench_floor $(counted) >&2
	bench/run.sh $(BUILD) $(PAIR_LOOPS)

# Copies the plot of the last make bench to the one the README shows.
update-plot:
	cp $(BUILD)/bench/scaling.png bench/scaling.png

# Instructions per pair on small fixed inputs, in a few seconds, checked
# against bench/count-baseline.txt; UPDATE_BASELINE=1 rewrites the
# baseline instead. count-all counts the program and every forced implementation.
# With ARCH, of the programs built for that machine in $(BUILD)-$(ARCH),
# under qemu-user (tests/cross-build.sh and bench/count.sh check their
# tools).
count_update = $(if $(filter 1,$(UPDATE_BASELINE)),--update)
cross_arch = $(filter-out $(shell uname -m),$(ARCH))
count:
ifeq ($(cross_arch),)
	$(call need,count,valgrind:valgrind)
	@$(MAKE) configure
	@cmake --build $(BUILD) --target bench_gen $(counted) -j2 >&2
else
	@$(MAKE) configure
	@cmake --build $(BUILD) --target bench_gen >&2
	@tests/cross-build.sh $(ARCH) $(BUILD) $(if $(PAIR_LOOPS),$(counted),program)
endif
	ARCH=$(cross_arch) bench/count.sh $(count_update) $(BUILD) $(PAIR_LOOPS)

count-all:
ifeq ($(cross_arch),)
	$(call need,count-all,valgrind:valgrind)
	@$(MAKE) configure
	@cmake --build $(BUILD) --target bench_gen program-counted -j2 >&2
else
	@$(MAKE) configure
	@cmake --build $(BUILD) --target bench_gen >&2
	@tests/cross-build.sh $(ARCH) $(BUILD) "program program-implementations"
endif
	ARCH=$(cross_arch) bench/count.sh $(count_update) $(BUILD) all

# The tests against the program built for s390x (big-endian) and aarch64,
# and the unit tests built for each, run under qemu-user; the confinement
# of each in a virtual machine of its own, in a real kernel; then the
# x86-64 program and its narrower implementations on x86-64 processors without AVX2
# and without SSE4, and each implementation's check of the processor on x86-64
# models that lack a feature it needs, under qemu-user too.
# tests/require.sh checks the tools of all of them (the cross compilers,
# qemu-user and qemu-system among them). A virtual machine is emulated
# whole: its time limit counts that already, and takes the caller's factor
# alone.
cross:
	@tests/require.sh cross
	@$(MAKE) build
	@cmake --build $(BUILD) --target program-counted -j2 >&2
	$(call time_factor,$(emulated_time)) tests/cross.sh $(BUILD) -DPROGRAM_WERROR=$(WERROR)
	tests/vm.sh $(BUILD)
	$(call time_factor,$(emulated_time)) tests/older_x86.sh $(BUILD)
	tests/processor_checks.sh $(BUILD)

# The exhaustive sweeps of the readers, the writer, the digit tricks, the
# pair loops and the classifiers (tests/sweep.cpp), every part whole, on
# every core; SWEEP_ARGS goes to the sweep program (--list names its
# parts). With ARCH, the sweep program built for that machine, under
# qemu-user, sampled (tests/sweep.sh checks its tools, and
# tests/cross-build.sh the compiler's).
sweep:
ifeq ($(cross_arch),)
	$(call need,sweep,$${GTEST_HEADER}:libgtest-dev)
	@$(MAKE) configure
	@cmake --build $(BUILD) --target sweep -j2 >&2
	tests/sweep.sh $(BUILD)
else
	tests/sweep.sh $(BUILD) $(cross_arch) -DPROGRAM_WERROR=$(WERROR)
endif

# install puts the program and its manual page under PREFIX (in
# DESTDIR, which cmake --install takes from the environment). Before it
# does, it adds to $(BUILD)/installed-directories each directory on the way
# to theirs that is missing, so that it is one that install makes.
# uninstall removes the two files, then each directory of that list that
# lies on the way to theirs under the same DESTDIR and PREFIX and is left
# empty, deepest first, and drops the directories it removed from the list.
# So it never removes a directory that was there before install, nor one
# that holds anything; after make clean, which removes the list, it removes
# the files alone.
PREFIX ?= /usr/local
install_dirs = $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1
made_dirs = $(BUILD)/installed-directories
install: program
	@for dir in $(install_dirs); do \
	  while [ ! -e "$$dir" ]; do echo "$$dir"; dir=$$(dirname "$$dir"); done; \
	done >> $(made_dirs)
	cmake --install $(BUILD) --prefix $(PREFIX)

# The files that the install rules in CMakeLists.txt put under PREFIX.
uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/program $(DESTDIR)$(PREFIX)/share/man/man1/program.1
	@[ ! -f $(made_dirs) ] || { sort -ru $(made_dirs) | while read -r dir; do \
	  for on_the_way in $(install_dirs); do \
	    case "$$on_the_way/" in "$$dir"/*) \
	      if [ -d "$$dir" ]; then rmdir --ignore-fail-on-non-empty "$$dir"; fi; \
	      [ -e "$$dir" ] || continue 2 ;; esac; \
	  done; echo "$$dir"; done > $(made_dirs).left && mv $(made_dirs).left $(made_dirs); }

# The Debian package, built by debhelper from debian/ and tested there,
# on two cores. dpkg-buildpackage writes beside the source tree: the
# .changes and the files it lists (the packages, the .buildinfo) move from
# there into $(BUILD)/, and the tree is cleaned after the build. Then
# lintian, and the tests of the installed program (debian/tests) on the
# package, the -dbgsym one aside, under autopkgtest where it is installed
# (tests/autopkgtest.sh: it installs the package and purges it again).
package:
	$(call need,package,dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian)
	dpkg-buildpackage -us -uc -b -j2 --post-clean >&2
	@changes=$$(dpkg-parsechangelog -S Source)_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -qDEB_HOST_ARCH).changes; \
	  files=$$(sed -n '/^Files:/,/^[^ ]/s|^ .* ||p' ../$$changes); \
	  mkdir -p $(BUILD) && \
	  (cd .. && mv -f $$files $$changes $(abspath $(BUILD))/) && \
	  echo "make package: $(BUILD)/$$changes and the files it lists" >&2 && \
	  lintian --fail-on error,warning $(BUILD)/$$changes >&2 && \
	  for deb in $$files; do case $$deb in *-dbgsym_*) ;; *.deb) tests/autopkgtest.sh $(BUILD)/$$deb || exit 1 ;; esac; done

# Fuzzing with AFL++; FUZZ_SECONDS sets how long (default 60).
fuzz:
	$(call need,fuzz,afl-fuzz:afl++ afl-clang-fast++:afl++ clang++:clang $${GTEST_HEADER}:libgtest-dev)
	@$(MAKE) build
	tests/fuzz/run.sh $(BUILD)-fuzz $(BUILD)

# The units that this machine builds, NEON's apart.
lint_units = $(filter-out src/pair_loops/neon.cpp,$(wildcard src/*.cpp src/pair_loops/*.cpp))
aarch64_headers = /usr/aarch64-linux-gnu/include
lint:
	$(call need,lint,cppcheck:cppcheck clang-tidy:clang-tidy mandoc:mandoc groff:groff-base \
	  $${GTEST_HEADER}:libgtest-dev)
	@$(MAKE) build
	@# cppcheck, clang-tidy (checks named in .clang-tidy), the manual page.
	cppcheck --enable=warning,performance,portability --error-exitcode=1 \
	  --std=c++20 --library=googletest -q -I src \
	  $(lint_units) tests/*.cpp tests/fuzz/*.cpp bench/*.cpp
	@# clang-tidy, a file at a time on both cores, each unit with its own
	@# flags from the build's compile commands (the AVX2 unit's -mavx2
	@# among them). It counts the warnings it hid from system headers on
	@# standard error; that goes to a log, shown only when a check fails.
	printf '%s\n' $(lint_units) tests/*.cpp bench/*.cpp | \
	  xargs -P2 -n1 clang-tidy -p $(BUILD) --quiet \
	  2>$(BUILD)/clang-tidy.log || { cat $(BUILD)/clang-tidy.log; exit 1; }
	@# The NEON unit, which no build here compiles, as the aarch64 cross
	@# compiler's headers have it, where they are installed.
	if [ -d $(aarch64_headers) ]; then \
	  clang-tidy --quiet src/pair_loops/neon.cpp -- -std=c++20 --target=aarch64-linux-gnu \
	    -isystem $(aarch64_headers) -Isrc -DPROGRAM_IMPLEMENTATION_UNIT=neon_loops 2>>$(BUILD)/clang-tidy.log || { cat $(BUILD)/clang-tidy.log; exit 1; }; fi
	@# The page has no note at any level, but mandoc -Tlint also notes, as
	@# style, a page that it references and this machine lacks (getopt_long(3)
	@# comes with manpages-dev): warnings and errors only.
	mandoc -Tlint -Wwarning program.1
	groff -man -ww -z program.1

format:
	$(call need,format,clang-format:clang-format)
	clang-format -i $(SOURCES)

format-check:
	$(call need,format-check,clang-format:clang-format)
	clang-format --dry-run --Werror $(SOURCES)

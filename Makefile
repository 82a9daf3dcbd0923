# Thin wrapper over CMake. Variables: BUILD (build folder), WERROR=ON,
# SANITIZE=ON.
BUILD ?= build
WERROR ?= OFF
SANITIZE ?= OFF
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DPROGRAM_WERROR=$(WERROR) -DPROGRAM_SANITIZE=$(SANITIZE)

.PHONY: all build run test clean bench install package fuzz lint

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j2

run: build
	$(BUILD)/program < examples/two-cases.txt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2 --timeout 300

clean:
	rm -rf $(BUILD)

bench: build
	cmake --build $(BUILD) --target bench_gen
	bench/run.sh $(BUILD)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack

# Fuzzing with AFL++; FUZZ_SECONDS sets how long (default 60).
fuzz: build
	tests/fuzz/run.sh $(BUILD)-fuzz $(BUILD)

lint: build
	cppcheck --enable=warning,performance,portability --error-exitcode=1 \
	  --std=c++20 --library=googletest -q program.cpp tests/*.cpp bench/gen.cpp
	@# clang-tidy counts the warnings it hid from system headers on standard
	@# error; that goes to a log, shown only when a check fails.
	clang-tidy -p $(BUILD) --quiet program.cpp tests/*.cpp bench/gen.cpp \
	  2>$(BUILD)/clang-tidy.log || { cat $(BUILD)/clang-tidy.log; exit 1; }

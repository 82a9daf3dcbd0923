# Thin wrapper over CMake. Variables: BUILD (build folder), WERROR=ON,
# SANITIZE=ON.
BUILD ?= build
WERROR ?= OFF
SANITIZE ?= OFF
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DPROGRAM_WERROR=$(WERROR) -DPROGRAM_SANITIZE=$(SANITIZE)

.PHONY: all build run test clean bench install package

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

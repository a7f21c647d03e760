# make        build the release DLL: build/release/Brindlewick.dll
# make test   build everything and run the whole test suite under Wine
# make demo   build the DLL and run it in the stand-in game
# make bench  build and print the speed figures

MAKEFLAGS += --no-print-directory

PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: all dll test demo bench packages configure clean

all: dll

packages:
	@sh cmake/ensure-packages.sh

configure: packages
	@cmake --preset $(PRESET) >/dev/null

dll: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Brindlewick

test: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@ctest --preset $(PRESET) -j $(JOBS)

demo: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target demo

bench: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target bench

clean:
	rm -rf build

# make        build the release DLL: build/release/Brindlewick.dll
# make test   build everything and run the whole test suite under Wine
# make demo   build the DLL and run it in the stand-in game
# make bench  build and print the speed figures

PRESET ?= release
BUILD  := build/$(PRESET)

.PHONY: all dll test demo bench packages configure clean

all: dll

packages:
	@sh cmake/ensure-packages.sh

configure: packages
	@cmake --preset $(PRESET) >/dev/null

dll: configure
	@cmake --build --preset $(PRESET) --target Brindlewick

test: configure
	@cmake --build --preset $(PRESET)
	@ctest --preset $(PRESET)

demo: configure
	@cmake --build --preset $(PRESET) --target demo

bench: configure
	@cmake --build --preset $(PRESET) --target bench

clean:
	rm -rf build

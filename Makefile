# make          build the release DLL: build/release/Brindlewick.dll
# make test     build everything and run the whole test suite under Wine
# make demo     build the DLL and run it in the stand-in game
# make bench    build and print the speed figures
# make package  build the release archive: dist/Brindlewick-<version>.zip

MAKEFLAGS += --no-print-directory

PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
# Test programs that play the game take turns at its one shared address
# table; more than a few at once only wait for each other.
TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: all dll test demo bench package packages configure clean

all: dll

# What each target needs installed, and whether it builds the test programs
# (the demo and the bench run in the stand-in game, which is one of them).
PACKAGES  := build
CONFIGURE :=
test demo bench: PACKAGES  := build tests
test demo bench: CONFIGURE := -DBUILD_TESTING=ON

packages:
	@sh cmake/ensure-packages.sh $(PACKAGES)

configure: packages
	@cmake --preset $(PRESET) $(CONFIGURE) >/dev/null

dll: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Brindlewick

test: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@ctest --preset $(PRESET) -j $(TEST_JOBS)

demo: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target demo

bench: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target bench

package: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target dist

clean:
	rm -rf build

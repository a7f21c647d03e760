# make          build the release DLL, build/release/Brindlewick.dll, and the checker twice:
#               build/release/brindlewick-check.exe and build/native/brindlewick-check
# make test     build everything and run the whole test suite under Wine
# make demo     build the DLL and run it in the stand-in game
# make bench    build and print the speed figures
# make package  build the release archive: dist/Brindlewick-<version>.zip
# make native   build the portable code and the native programs for Linux: build/native
# make fuzz     run every fuzz target for FUZZ_SECONDS seconds each (60), all at once;
#               fails on any finding (make fuzz FUZZ_SECONDS=600)
# make soak     the stand-in game's soak test at full size (SOAK_WARNINGS, 200000)

MAKEFLAGS += --no-print-directory

PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
# Test programs that play the game take turns at its one shared address
# table; more than a few at once only wait for each other.
TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 8 ] && n=8; echo $$n)
FUZZ_SECONDS ?= 60
# The short fuzz pass of make test.
TEST_FUZZ_SECONDS ?= 20
SOAK_WARNINGS ?= 200000

.PHONY: all dll checker test demo bench package native native-configure fuzz fuzz-build soak packages configure clean

all: dll checker

# What each target needs installed, all named before anything is built, and
# whether it builds the test programs (the demo and the bench run in the
# stand-in game, which is one of them). The target's prerequisites inherit
# both.
PACKAGES  := build
CONFIGURE :=
all checker: PACKAGES := build native
demo bench soak: PACKAGES := build tests
test: PACKAGES := build tests native fuzz
test demo bench soak: CONFIGURE := -DBUILD_TESTING=ON

packages:
	@sh cmake/ensure-packages.sh $(PACKAGES)

configure: packages
	@cmake --preset $(PRESET) $(CONFIGURE) >/dev/null

dll: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Brindlewick

# The native tests run the Windows build's programs too: both builds first,
# then both suites, each to its end.
test: configure native-configure
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@cmake --build --preset native -j $(JOBS)
	@status=0; BRINDLEWICK_JOBS=$(JOBS) ctest --preset $(PRESET) -j $(TEST_JOBS) || status=1; \
	 ctest --preset native -j $(TEST_JOBS) || status=1; \
	 $(MAKE) fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS) || status=1; exit $$status

demo: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target demo

bench: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target bench

# brindlewick-check for Windows and for Linux, from the same sources.
checker: configure native-configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target brindlewick-check
	@cmake --build --preset native -j $(JOBS) --target brindlewick-check

native-configure:
	@sh cmake/ensure-packages.sh native
	@cmake --preset native $(CONFIGURE) >/dev/null

native: native-configure
	@cmake --build --preset native -j $(JOBS)

package: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target dist

fuzz-build:
	@sh cmake/ensure-packages.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# All targets at once, each on a core of its own.
fuzz: fuzz-build
	@echo "Fuzzing: $$(cd fuzz && ls *_fuzz.cpp | sed 's/_fuzz.cpp//' | tr '\n' ' ')for $(FUZZ_SECONDS) s each, all at once"
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz -R '^fuzz\.' -j 8 --timeout $$(( $(FUZZ_SECONDS) + 120 ))

soak: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Soak_test
	@BRINDLEWICK_SOAK_WARNINGS=$(SOAK_WARNINGS) ctest --preset $(PRESET) -R '^Soak' --timeout 900

clean:
	rm -rf build

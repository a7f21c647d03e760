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

.PHONY: all dll checker test demo bench package native native-configure fuzz fuzz-configure fuzz-build soak packages configure clean

all: dll checker

# What each target needs installed, all named before anything is built, and
# whether it builds the test programs (the demo and the bench run in the
# stand-in game, which is one of them). The target's prerequisites inherit
# both. Every configure step waits for the one `packages` step, which
# installs all the groups of the target at once: under make -j the
# configure steps run side by side, and one of them must not start before
# the packages of another group that it also needs (googletest for the
# native tests) are in. A configure step that is made by itself adds its
# own group.
PACKAGES  := build
CONFIGURE :=
all checker: PACKAGES := build native
native: PACKAGES := native
fuzz fuzz-build: PACKAGES := fuzz
demo bench soak: PACKAGES := build tests
test: PACKAGES := build tests native fuzz
native-configure: PACKAGES += native
fuzz-configure: PACKAGES += fuzz
test demo bench soak: CONFIGURE := -DBUILD_TESTING=ON

packages:
	@sh cmake/ensure-packages.sh $(PACKAGES)

configure: packages
	@cmake --preset $(PRESET) $(CONFIGURE) >/dev/null

dll: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Brindlewick

# The native tests run the Windows build's programs too: all three builds
# first, then the suites, each to its end. The native suite spends most of
# its time in one program that runs one case after another, so the fuzz
# pass runs beside it; the lines of both show as they come.
test: configure native-configure fuzz-configure
	@$(MAKE) -j $(JOBS) test-builds
	@status=0; BRINDLEWICK_JOBS=$(JOBS) ctest --preset $(PRESET) -j $(TEST_JOBS) || status=1; \
	 echo "$(FUZZ_LINE) $(TEST_FUZZ_SECONDS) s each, all at once, beside the native tests"; \
	 $(call fuzz_pass,$(TEST_FUZZ_SECONDS)) & fuzz=$$!; \
	 ctest --preset native -j $(TEST_JOBS) || status=1; \
	 wait $$fuzz || status=1; exit $$status

# make test's three builds at once, sharing its jobs through make's job
# server (hence `+`, and no -j of their own): while one build waits on a
# long step, such as a link-time-optimised link, the others use the cores.
.PHONY: test-builds build-$(PRESET) build-native build-fuzz
test-builds: build-$(PRESET) build-native build-fuzz
build-$(PRESET) build-native build-fuzz: build-%:
	+@cmake --build --preset $*

demo: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target demo

bench: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target bench

# brindlewick-check for Windows and for Linux, from the same sources.
checker: configure native-configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target brindlewick-check
	@cmake --build --preset native -j $(JOBS) --target brindlewick-check

native-configure: packages
	@cmake --preset native $(CONFIGURE) >/dev/null

native: native-configure
	@cmake --build --preset native -j $(JOBS)

package: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target dist

fuzz-configure: packages
	@cmake --preset fuzz >/dev/null

fuzz-build: fuzz-configure
	@cmake --build --preset fuzz -j $(JOBS)

# All targets at once, each on a core of its own, for the given seconds each.
FUZZ_LINE = Fuzzing: $$(cd fuzz && ls *_fuzz.cpp | sed 's/_fuzz.cpp//' | tr '\n' ' ')for
fuzz_pass = FUZZ_SECONDS=$(1) ctest --preset fuzz -j 8 --timeout $$(( $(1) + 120 ))
fuzz: fuzz-build
	@echo "$(FUZZ_LINE) $(FUZZ_SECONDS) s each, all at once"
	@$(call fuzz_pass,$(FUZZ_SECONDS))

soak: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target Soak_test
	@BRINDLEWICK_SOAK_WARNINGS=$(SOAK_WARNINGS) ctest --preset $(PRESET) -R '^Soak' --timeout 900

clean:
	rm -rf build

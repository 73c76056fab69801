# The three commands of README.md, and a few helpers. Every target installs
# what it needs first (scripts/install-deps does nothing when all is there).
BUILD ?= build
JOBS  ?= $(shell nproc)
SIM    = $(BUILD)/bin/qz7-sim
APP    = $(BUILD)/bin/talvo-firmware-update

.PHONY: deps configure build run demo test screenshots package install clean check-reproducible translations

# RELEASE=DIR builds the firmware release in DIR (manifest.txt, dsp.bin,
# mcu.hex) into the utility; without it, the generated stand-ins. The
# recipes take it from the environment, quoted, so that a folder's name
# reaches cmake as it is, whatever it holds. Taken unexpanded: make would
# otherwise expand a value from the command line or the environment as it
# exports it, and run a "$(shell ...)" in a folder's name.
override RELEASE := $(value RELEASE)
export RELEASE
# Dates in the package and the program: the last commit's, unless set.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

deps:
	@bash scripts/install-deps

configure: deps
	@case $$RELEASE in ''|/*) release=$$RELEASE ;; *) release=$$PWD/$$RELEASE ;; esac && \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALVO_RELEASE_DIR="$$release" >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Build and start the utility on this machine's USB.
run: build
	$(APP)

# Start the utility against the simulated headset (an update is due on both
# processors): accept the agreement, click "Install Update", watch the bar.
# Without a display it runs headless under Xvfb instead, driven through the
# X server as the end-to-end test drives it, and prints what it saw.
DEMO_HEADSET = --mcu 01.01.05 --dsp1 01.01.00.05 --dsp2 01.01.00.04
demo: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(SIM) $(DEMO_HEADSET) -- $(APP); \
	else \
	  echo "demo: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless under Xvfb,"; \
	  echo "demo: clicked through by tests/e2e/drive_utility.sh. On a desktop, make demo opens the windows for you."; \
	  work=$$(mktemp -d) && trap 'rm -rf "$$work"' EXIT && \
	  $(SIM) $(DEMO_HEADSET) --reboot-ms 1000 -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
	    bash tests/e2e/drive_utility.sh install $(APP) "$$work"; \
	fi

# Every test: unit, link against the simulator, windows, end to end; then
# every fuzz target for TEST_FUZZ_RUNS executions (make fuzz, in a clang
# build of its own).
# The tests run in the C locale, English, whatever the locale of whoever
# runs them; those of another language set their own.
# No test writes to the update history of the user who runs them: their
# records go under the build folder (a test that reads them back sets a
# folder of its own).
# The simulated headsets fill the reply bytes no host reads from a seed
# (qz7-sim --free-bytes), drawn afresh for each run and printed before and
# after the tests: make test QZ7_SIM_FREE_BYTES=N runs again with seed N
# (0: the fixed bytes).
QZ7_SIM_FREE_BYTES ?=
TEST_FUZZ_RUNS ?= 20000
test: build
	@seed='$(QZ7_SIM_FREE_BYTES)'; [ -n "$$seed" ] || seed=$$(od -An -N4 -tu4 /dev/urandom | tr -d ' '); \
	echo "make test: the simulated headsets' free bytes from seed $$seed (to run again with it: make test QZ7_SIM_FREE_BYTES=$$seed)"; \
	cd $(BUILD) && QZ7_SIM_FREE_BYTES=$$seed XDG_STATE_HOME="$$PWD/test-state" QT_QPA_PLATFORM=offscreen \
	  LC_ALL=C.UTF-8 LANGUAGE= ctest --output-on-failure -j $(JOBS) --timeout 600; \
	status=$$?; echo "make test: the free bytes' seed was $$seed"; exit $$status
	@$(MAKE) --no-print-directory fuzz FUZZ_RUNS=$(TEST_FUZZ_RUNS) FUZZ_BUILD=$(BUILD)-fuzz

# Every window at 96 to 240 DPI and a contact sheet of them all, under
# $(BUILD)/screenshots/, in English; in each other language under
# $(BUILD)/screenshots/LANG/.
screenshots: build
	@bash scripts/install-deps screenshots
	bash scripts/screenshots $(BUILD)

# Brings resources/translations/*.ts up to date with the texts of the
# sources (new ones unfinished, gone ones dropped); then translate the
# unfinished ones until translations_check passes (README: "Another language").
translations: deps
	bash scripts/translations

# The Debian package: $(BUILD)/talvo-firmware-update_<version>_<arch>.deb,
# checked with lintian.
package: build
	@rm -f $(BUILD)/talvo-firmware-update_*.deb
	@cmake --build $(BUILD) --target package
	@lintian --fail-on error,warning $(BUILD)/talvo-firmware-update_*.deb && echo "lintian: no errors, no warnings"

# Builds the package twice from scratch in two folders and compares the bytes.
check-reproducible: deps
	@bash scripts/check-reproducible $(BUILD)-repro-1 $(BUILD)-repro-2 $(JOBS) "$$RELEASE"

# Installs the utility, its udev rule, menu entry, icons and metainfo under
# PREFIX (DESTDIR is honoured), then applies the rule to a plugged headset.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# ---------------------------------------------------------------------------
# Proof: speed, fuzzing, sanitizers and a soak (see README.md, "Proof").
.PHONY: bench fuzz test-sanitize soak soak-asan

# Benchmarks against the simulated headset, each beside its baseline; the
# figures of a run and how to read them are in bench/RESULTS.md. bench_link
# also runs the whole update and the bare hidapi loop at the pace of USB full
# speed, switched on through the simulator's control (some 2.5 minutes: three
# pairs of 24 s runs). bench_fleet
# runs in one simulator with sixteen headsets at the pace of USB full speed
# and updates the first 1, 4, 8 and 16 of them, the others unplugged (about
# five minutes: a whole update takes some 24 s at that pace). bench_reading
# starts talvo-qz7 afresh for each measurement against up to 24 headsets at
# that pace, and times what comes before an install (about a minute).
BENCHES = bench_link bench_ui bench_startup
bench: build
	@for b in $(BENCHES); do \
	  echo "== $$b"; $(SIM) --quiet -- $(BUILD)/bin/$$b $(BENCH_ARGS) || exit 1; \
	done
	@echo "== bench_fleet"; $(SIM) --quiet --headsets 16 --usb-timing full-speed -- $(BUILD)/bin/bench_fleet $(BENCH_ARGS)
	@echo "== bench_reading"; $(SIM) --quiet --headsets 24 --usb-timing full-speed -- $(BUILD)/bin/bench_reading $(BENCH_ARGS)

# libFuzzer with AddressSanitizer and UBSan, in a clang build of its own:
# FUZZ_RUNS executions of each target (fuzz/README.md).
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 10000000
FUZZ_TARGETS = manifest report_descriptor replies hex_image protocol
fuzz:
	@bash scripts/install-deps fuzz
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALVO_FUZZ=ON -DTALVO_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@bash fuzz/run $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_TARGETS)

# Every test under AddressSanitizer and UBSan, then the download and hot-plug
# tests under ThreadSanitizer; each in a build directory of its own.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
test-sanitize: deps
	@bash scripts/sanitize asan $(ASAN_BUILD) $(JOBS)
	@bash scripts/sanitize tsan $(TSAN_BUILD) $(JOBS)

# 100 installs in a row against the simulated headset with random faults,
# unplugs and re-plugs; SOAK_SEED repeats a run, SOAK_ROUNDS changes its length.
SOAK_ROUNDS ?= 100
soak: build
	$(SIM) --quiet -- $(BUILD)/bin/ui_soak_sim --rounds $(SOAK_ROUNDS) $(if $(SOAK_SEED),--seed $(SOAK_SEED))

# The same soak built with AddressSanitizer and UBSan: LeakSanitizer checks
# the memory at the end instead of the resident size after each round.
soak-asan: deps
	@bash scripts/sanitize asan $(ASAN_BUILD) $(JOBS) -- $(ASAN_BUILD)/bin/qz7-sim --quiet -- \
	  $(ASAN_BUILD)/bin/ui_soak_sim --rounds $(SOAK_ROUNDS) $(if $(SOAK_SEED),--seed $(SOAK_SEED))

clean:
	rm -rf $(BUILD)

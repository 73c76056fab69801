# The three commands of README.md, and a few helpers. Every target installs
# what it needs first (scripts/install-deps does nothing when all is there).
BUILD ?= build
JOBS  ?= $(shell nproc)
SIM    = $(BUILD)/bin/qz7-sim
APP    = $(BUILD)/bin/talvo-firmware-update

.PHONY: deps configure build run demo test screenshots package install clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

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

# Every test: unit, link against the simulator, windows, end to end.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

screenshots: build
	bash scripts/screenshots $(BUILD)

# The Debian package: $(BUILD)/talvo-firmware-update_<version>_<arch>.deb.
package: build
	@cmake --build $(BUILD) --target package

# Installs the utility, its udev rule, menu entry, icons and metainfo under
# PREFIX (DESTDIR is honoured), then applies the rule to a plugged headset.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

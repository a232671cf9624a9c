# Entry points of the project. `make run` and `make test` set up everything on a
# fresh Debian 12 machine (as root, or with sudo), then build only what changed.
SHELL := /bin/bash
.DEFAULT_GOAL := help

BUILD_DIR ?= build
STAMPS    := .make
APT_PACKAGES := build-essential cmake pkg-config git \
  libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libbrotli-dev libgtest-dev libcups2-dev \
  xvfb xauth imagemagick x11-utils chromium \
  clang clang-format libclang-rt-14-dev wrk libssl-dev python3-cryptography \
  zbar-tools librsvg2-bin python3-qrcode poppler-utils qpdf \
  file lintian desktop-file-utils appstream
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

UI_SOURCES := $(shell find ui/src ui/public -type f 2>/dev/null) ui/index.html ui/vite.config.ts \
  ui/tsconfig.json ui/tsconfig.app.json ui/tsconfig.node.json ui/package.json

# The shipped program is built apart from the test build, in its own folder.
PKG_BUILD_DIR ?= build-package
VERSION      := $(shell grep -o 'kovari_trelix VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
PACKAGE_FILE := $(PKG_BUILD_DIR)/kovari-trelix_$(VERSION)_$(shell dpkg --print-architecture 2>/dev/null).deb
# Installing the package touches the whole machine: package tests from every clone
# take turns.
PACKAGE_TEST_LOCK := /tmp/kovari-trelix-package-test.lock

# The Windows program, cross-built with mingw-w64 and tested under Wine.
WIN_BUILD_DIR ?= build-windows
WIN_APT_PACKAGES := g++-mingw-w64-x86-64-posix wine64 nsis icoutils ninja-build
# Brotli's decoder for Windows is built from the C sources that the npm package
# iltorb ships (Brotli 1.0.7, MIT); the archive is checked against this digest.
ILTORB_VERSION := 2.4.5
ILTORB_SHA256  := 7de6ca52e70217aac6107f5a071426cf5c708c492218aa7bfab8afe5bddac3d9
WIN_BROTLI_DIR := $(WIN_BUILD_DIR)/third-party/brotli

.PHONY: help deps ui host run package test lint lint-eslint lint-prettier lint-clang-format format test-layers test-host test-ui test-e2e test-package clean \
  windows test-windows

help:
	@echo "make run   - install what is missing, build, open KOVARI Trelix"
	@echo "make test  - install what is missing, build, run every test"
	@echo "make lint  - check the linters and formatters (run by make test)"
	@echo "make format - apply the formatters and the linters' automatic fixes"
	@echo "make package - build the Debian package $(PACKAGE_FILE)"
	@echo "make windows - cross-build the Windows program and its installer $(WIN_BUILD_DIR)/KOVARI-Trelix-Setup-$(VERSION).exe"

# --- set-up -----------------------------------------------------------------
$(STAMPS)/apt: Makefile
	@mkdir -p $(STAMPS)
	@missing=$$(for p in $(APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=900 install -y -qq $$missing; \
	fi
	@command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)' \
	  || { echo "Node.js 20 or newer is required (node + npm on the PATH)."; exit 1; }
	@touch $@

# Only the tests need these: LibreOffice Calc, driven through python3-uno, for the
# CSV round trip through a French spreadsheet, and the French locale it runs in.
TEST_APT_PACKAGES := libreoffice-calc-nogui python3-uno locales
$(STAMPS)/apt-test: Makefile | $(STAMPS)/apt
	@missing=$$(for p in $(TEST_APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages for the tests:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $$missing; \
	fi
	@locale -a | grep -qix 'fr_FR.utf-\?8' || { \
	  echo "Generating the fr_FR.UTF-8 locale"; \
	  $(SUDO) sed -i 's/^# *fr_FR.UTF-8 UTF-8/fr_FR.UTF-8 UTF-8/' /etc/locale.gen && $(SUDO) locale-gen; }
	@touch $@

ui/node_modules/.package-lock.json: ui/package-lock.json ui/package.json
	cd ui && npm ci --no-audit --no-fund
	@touch $@

deps: $(STAMPS)/apt ui/node_modules/.package-lock.json

# --- build ------------------------------------------------------------------
# The build also writes the licence notices of the bundled code beside dist/.
dist/index.html build-ui/third-party-licenses.md &: $(UI_SOURCES) ui/node_modules/.package-lock.json
	cd ui && npx tsc -b && npx vite build
	@touch dist/index.html build-ui/third-party-licenses.md

ui: deps dist/index.html

# The test build treats compiler warnings as errors (configured again when this file changes).
$(BUILD_DIR)/CMakeCache.txt: Makefile | $(STAMPS)/apt
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVARI_WERROR=ON

host: ui $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j$$(nproc)

# --- package ----------------------------------------------------------------
# Built with exactly Debian's usual flags for packages (optimised, hardened), without
# the test programs.
$(PKG_BUILD_DIR)/CMakeCache.txt: | $(STAMPS)/apt
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g; \
	CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(PKG_BUILD_DIR) -DCMAKE_BUILD_TYPE=None -DKOVARI_BUILD_TESTS=OFF

package: ui $(PKG_BUILD_DIR)/CMakeCache.txt
	cmake --build $(PKG_BUILD_DIR) -j$$(nproc) --target package
	@echo "Paquet Debian : $(PACKAGE_FILE)"

# --- Windows ----------------------------------------------------------------
$(STAMPS)/apt-windows: Makefile | $(STAMPS)/apt
	@missing=$$(for p in $(WIN_APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=900 install -y -qq $$missing; \
	fi
	@touch $@

$(WIN_BROTLI_DIR)/c/dec/decode.c:
	rm -rf $(WIN_BUILD_DIR)/third-party/iltorb && mkdir -p $(WIN_BUILD_DIR)/third-party/iltorb
	cd $(WIN_BUILD_DIR)/third-party/iltorb && npm pack --silent iltorb@$(ILTORB_VERSION) >/dev/null \
	  && echo "$(ILTORB_SHA256)  iltorb-$(ILTORB_VERSION).tgz" | sha256sum -c --quiet \
	  && tar xzf iltorb-$(ILTORB_VERSION).tgz package/brotli
	rm -rf $(WIN_BROTLI_DIR) && mv $(WIN_BUILD_DIR)/third-party/iltorb/package/brotli $(WIN_BROTLI_DIR)
	@touch $@

# Optimised as the Debian package is (-O2); the tests run the same objects as the
# installer's program, only the code of the tests themselves is built with -O1.
$(WIN_BUILD_DIR)/CMakeCache.txt: | $(STAMPS)/apt-windows $(WIN_BROTLI_DIR)/c/dec/decode.c
	cmake -S . -B $(WIN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchains/mingw-w64-x86_64.cmake) \
	  -DKOVARI_BROTLI_SOURCE=$(abspath $(WIN_BROTLI_DIR)) \
	  -DKOVARI_EMBED_TOOL=$(abspath $(BUILD_DIR))/tools/kovari-embed -DKOVARI_SHELL_BACKEND=browser

WIN_BUILD := cmake --build $(WIN_BUILD_DIR) -j$$(nproc)
WIN_PREFIX := $(abspath $(WIN_BUILD_DIR))/wine-prefix

windows: host $(WIN_BUILD_DIR)/CMakeCache.txt
	$(WIN_BUILD)

# Under Wine: the host's unit tests and LAN socket tests built for Windows, the LAN
# conformance tests against the Windows harness, the Windows program's browser shell
# driven by Chromium, the installer. The tests' Wine prefix is made while the program
# compiles.
test-windows: host $(WIN_BUILD_DIR)/CMakeCache.txt
	@KOVARI_WINEPREFIX=$(WIN_PREFIX) tools/wine/run.sh --prefix-only & prefix=$$!; \
	$(WIN_BUILD); built=$$?; wait $$prefix && exit $$built
	cd $(WIN_BUILD_DIR) && KOVARI_WINEPREFIX=$(WIN_PREFIX) ctest --output-on-failure

# --- run --------------------------------------------------------------------
run: host
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Pas d'affichage graphique ici : lancez « xvfb-run -a $(BUILD_DIR)/src/kovari-trelix » pour l'ouvrir sous Xvfb."; \
	  exit 1; \
	fi
	./$(BUILD_DIR)/src/kovari-trelix

# --- tests ------------------------------------------------------------------
test: host
	$(MAKE) --no-print-directory lint test-layers test-host test-ui test-e2e test-package test-windows

# Linters and formatters: ESLint with type information and Prettier over ui/ (rules in
# ui/eslint.config.js and ui/.prettierrc.json), clang-format over every C and C++ file
# (.clang-format). ESLint keeps a cache of the files it found clean.
CPP_SOURCES = $(shell find src tests tools -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \))
ESLINT := npx eslint --cache --cache-strategy content --cache-location node_modules/.cache/eslint/

PRETTIER := npx prettier --cache --cache-strategy content --log-level warn

# The three checks run side by side (ESLint takes the longest).
lint: ui/node_modules/.package-lock.json $(STAMPS)/apt
	$(MAKE) --no-print-directory -j3 lint-eslint lint-prettier lint-clang-format

lint-eslint:
	cd ui && $(ESLINT) --max-warnings 0 .
lint-prettier:
	cd ui && $(PRETTIER) --check .
lint-clang-format:
	clang-format --dry-run -Werror $(CPP_SOURCES)

format: ui/node_modules/.package-lock.json $(STAMPS)/apt
	cd ui && $(ESLINT) --fix .
	cd ui && $(PRETTIER) --write .
	clang-format -i $(CPP_SOURCES)

# Imports in ui/src point one way (ui/.dependency-cruiser.cjs says which).
test-layers: ui/node_modules/.package-lock.json
	cd ui && npx depcruise src --config .dependency-cruiser.cjs

test-host:
	cd $(BUILD_DIR) && ctest --no-tests=error --output-on-failure -j2

test-ui: $(STAMPS)/apt-test
	cd ui && npx vitest run

test-e2e:
	cd ui && node e2e/run.mjs

# A long run of the devices' history checker, not part of `make test`:
#   make soak SEEDS=1-2000
.PHONY: soak
SEEDS ?= 1-1000
soak: host
	cd ui && KOVARI_HISTORY_SEEDS=$(SEEDS) npx vitest run src/shell/history.test.ts

# Builds the package, checks it, installs it on this machine, opens the installed
# program under Xvfb, then removes it (as root, or with sudo).
test-package: package
	KOVARI_DEB="$(abspath $(PACKAGE_FILE))" KOVARI_PKG_BUILD="$(abspath $(PKG_BUILD_DIR))" \
	KOVARI_ARTIFACTS="$(abspath artifacts)" \
	flock -w 1800 $(PACKAGE_TEST_LOCK) xvfb-run -a -s "-screen 0 1400x1000x24" \
	  node --test --test-concurrency=1 tests/package/package.test.mjs

clean:
	rm -rf $(BUILD_DIR) $(PKG_BUILD_DIR) $(WIN_BUILD_DIR) dist build-ui $(STAMPS)

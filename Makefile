# Entry points of the project. `make run` and `make test` set up everything on a
# fresh Debian 12 machine (as root, or with sudo), then build only what changed.
SHELL := /bin/bash
.DEFAULT_GOAL := help

BUILD_DIR ?= build
STAMPS    := .make
APT_PACKAGES := build-essential cmake pkg-config git \
  libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libbrotli-dev libgtest-dev \
  xvfb xauth imagemagick x11-utils chromium \
  clang libclang-rt-14-dev wrk libssl-dev python3-cryptography \
  zbar-tools librsvg2-bin python3-qrcode poppler-utils qpdf
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

UI_SOURCES := $(shell find ui/src ui/public -type f 2>/dev/null) ui/index.html ui/vite.config.ts \
  ui/tsconfig.json ui/tsconfig.app.json ui/tsconfig.node.json ui/package.json

.PHONY: help deps ui host run test test-layers test-host test-ui test-e2e clean

help:
	@echo "make run   - install what is missing, build, open KOVARI Trelix"
	@echo "make test  - install what is missing, build, run every test"

# --- set-up -----------------------------------------------------------------
$(STAMPS)/apt: Makefile
	@mkdir -p $(STAMPS)
	@missing=$$(for p in $(APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
	@command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)' \
	  || { echo "Node.js 20 or newer is required (node + npm on the PATH)."; exit 1; }
	@touch $@

ui/node_modules/.package-lock.json: ui/package-lock.json ui/package.json
	cd ui && npm ci --no-audit --no-fund
	@touch $@

deps: $(STAMPS)/apt ui/node_modules/.package-lock.json

# --- build ------------------------------------------------------------------
dist/index.html: $(UI_SOURCES) ui/node_modules/.package-lock.json
	cd ui && npx tsc -b && npx vite build
	@touch $@

ui: deps dist/index.html

$(BUILD_DIR)/CMakeCache.txt: | $(STAMPS)/apt
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

host: ui $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j$$(nproc)

# --- run --------------------------------------------------------------------
run: host
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Pas d'affichage graphique ici : lancez « xvfb-run -a $(BUILD_DIR)/src/kovari-trelix » pour l'ouvrir sous Xvfb."; \
	  exit 1; \
	fi
	./$(BUILD_DIR)/src/kovari-trelix

# --- tests ------------------------------------------------------------------
test: host
	$(MAKE) --no-print-directory test-layers test-host test-ui test-e2e

# Imports in ui/src point one way (ui/.dependency-cruiser.cjs says which).
test-layers: ui/node_modules/.package-lock.json
	cd ui && npx depcruise src --config .dependency-cruiser.cjs

test-host:
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

test-ui:
	cd ui && npx vitest run

test-e2e:
	cd ui && node e2e/run.mjs

clean:
	rm -rf $(BUILD_DIR) dist $(STAMPS)

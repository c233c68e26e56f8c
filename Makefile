# The two commands of the README are `make run` and `make test`.
JOBS ?= $(shell nproc)
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup native release wasm page test run api bench fuzz fuzz-build clean

all: native

setup:
	@bash scripts/setup.sh

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

release: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

wasm: setup
	cmake --preset wasm >/dev/null
	cmake --build --preset wasm -j $(JOBS)

# The page: one self-contained build/page/Velicora.html with the engine inside.
page: wasm
	npx vite build --config page/vite.config.ts

test: native wasm fuzz-build
	ctest --preset native -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

# Builds the page and opens it through the launcher (deployed to the cache
# folder, Chromium in application mode); without a screen it says where the
# page is.
run: page
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target velicora-launcher velicora
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  build/release/launcher/velicora-launcher; \
	else \
	  echo "Nessuno schermo disponibile. La pagina è qui: $(CURDIR)/build/page/Velicora.html"; \
	fi

# The api as JSON lines on stdin/stdout, on the example network.
api: release
	build/release/tools/velicora/velicora api --example

bench: release
	build/release/bench/velicora_bench
	build/release/launcher/launcher_bench

fuzz-build: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

# Longer fuzzing by hand: make fuzz FUZZ_SECONDS=600
fuzz: fuzz-build
	cmake --preset fuzz -DFUZZ_SECONDS=$(or $(FUZZ_SECONDS),120) >/dev/null
	ctest --preset fuzz -j $(JOBS)
	cmake --preset fuzz -DFUZZ_SECONDS=20 >/dev/null

clean:
	rm -rf build

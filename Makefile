# The two commands of the README are `make run` and `make test`.
JOBS ?= $(shell nproc)
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup native release wasm test run bench fuzz clean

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

test: native wasm
	ctest --preset native -j $(JOBS)

run: release
	build/release/tools/velicora/velicora api --example

bench: release
	build/release/bench/velicora_bench

fuzz: setup
	bash scripts/fuzz.sh

clean:
	rm -rf build

# Quick start on a fresh Debian machine:
#   make run    installs what is missing, builds, converts GAME (default: the sample game) into OUT
#   make test   installs what is missing, builds and runs every test
BUILD ?= build
GAME ?=
OUT ?= out
SAMPLE ?= sample-game
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench sanitize fuzz format clean

all: build

deps:
	@scripts/install_deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The sample game is made once and made again only when its generator changes.
$(SAMPLE)/res.mip: $(BUILD)/bin/morvick-sample-game
	$(BUILD)/bin/morvick-sample-game $(SAMPLE)
	@touch $@

run: build
ifeq ($(GAME),)
	@$(MAKE) --no-print-directory $(SAMPLE)/res.mip
	mkdir -p $(OUT)
	$(BUILD)/bin/morvick-cli convert --game $(SAMPLE) --out $(OUT) $(ARGS)
else
	mkdir -p $(OUT)
	$(BUILD)/bin/morvick-cli convert --game "$(GAME)" --out $(OUT) $(ARGS)
endif

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@set -e; for b in $(BUILD)/bin/morvick-bench-*; do echo "== $$b"; $$b; done

# Address and undefined-behaviour sanitizers over the whole test suite.
sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMORVICK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each, built with clang, over its seed corpus and its
# regressions. A single allocation over 128 MiB counts as a failure: no input should need
# more than a picture does. New inputs go to FUZZ_BUILD/corpus, failures to
# FUZZ_BUILD/artifacts; a failure found belongs in fuzz/regressions/<target>/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DMORVICK_BUILD_FUZZ=ON -DMORVICK_BUILD_UI=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	    echo "== $$t ($(FUZZ_SECONDS) s)"; \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts; \
	    $(FUZZ_BUILD)/bin/$$t -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=128 -timeout=10 \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	        $(FUZZ_BUILD)/corpus/$$t $$(ls -d fuzz/corpus/$$t fuzz/regressions/$$t 2>/dev/null); \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan $(FUZZ_BUILD) $(SAMPLE) $(OUT)

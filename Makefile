# Quick start on a fresh Debian machine:
#   make run    installs what is missing, builds, converts GAME (default: the sample game) into OUT
#   make test   installs what is missing, builds and runs every test
#   make windows         cross-builds the Windows programs into build-windows/bin/
#   make test-windows    runs the Windows tests under Wine (needs the Linux build too)
#   make windows-screenshot  the window's test, saving docs/screenshot-windows.png
#   make windows-zip     packs the Windows programs into morvick-windows-x86_64.zip
#   make web             builds the web page into build-web/site/
#   make serve-web       serves it on http://127.0.0.1:WEB_PORT/ (default 8023)
#   make test-web        the module under Node and the page in headless Chromium, against
#                        the Linux build
#   make web-screenshot  the web tests, saving docs/screenshot-web.png
#   make deb             the Debian packages (morvick-cli, morvick and their -dbgsym) in
#                        build/package/, checked by lintian
#   make test-package    installs the packages into a scratch root, runs them and removes them
#   make release         on a clean tree: builds, tests and puts every release file into dist/,
#                        then builds them again in another folder and compares them
BUILD ?= build
GAME ?=
OUT ?= out
SAMPLE ?= sample-game
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS ?= $(WINDOWS_BUILD)/deps
# The Windows tests run in a Wine prefix of their own, quietly.
export WINEPREFIX ?= $(CURDIR)/$(WINDOWS_BUILD)/wine
export WINEDEBUG ?= -all

.PHONY: all deps configure build run test bench sanitize tsan fuzz format clean
.PHONY: windows-deps windows test-windows windows-screenshot windows-zip
.PHONY: web-deps web serve-web test-web web-screenshot

all: build

deps:
	@scripts/install_deps.sh

# Every path variable is quoted where a command takes it: OUT="my palm" is one folder.
# The Linux build takes the distribution's compile and link flags with every hardening
# feature (stack protector, fortified calls, read-only relocations bound at start), so that
# the programs that run and are tested are those the package ships. The build type's -O3
# comes after their -O2 and holds. dpkg-buildflags maps this folder's path out of the
# debug information, so that builds in two folders write the same bytes.
export DEB_BUILD_MAINT_OPTIONS = hardening=+all
configure: deps
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release \
	    "-DCMAKE_C_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	    "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	    "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)" \
	    "-DCMAKE_SHARED_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS)

build: configure
	cmake --build "$(BUILD)" -j$(JOBS)

# The sample game is made once and made again only when its generator changes.
$(SAMPLE)/res.mip: $(BUILD)/bin/morvick-sample-game
	"$(BUILD)/bin/morvick-sample-game" "$(SAMPLE)"
	@touch "$@"

# A run builds only the two programs it runs; the command line makes the output folder.
run: configure
	cmake --build "$(BUILD)" -j$(JOBS) --target morvick-cli morvick-sample-game
ifeq ($(GAME),)
	@$(MAKE) --no-print-directory "$(SAMPLE)/res.mip"
	"$(BUILD)/bin/morvick-cli" convert --game "$(SAMPLE)" --out "$(OUT)" $(ARGS)
else
	"$(BUILD)/bin/morvick-cli" convert --game "$(GAME)" --out "$(OUT)" $(ARGS)
endif

test: build
	cd "$(BUILD)" && ctest --output-on-failure -j$(JOBS)

# The page's conversion time against the command line's comes last, once `make web` has built
# the page.
bench: build
	@set -e; for b in "$(BUILD)"/bin/morvick-bench-*; do echo "== $$b"; "$$b"; done
	@if [ -f "$(WEB_SITE)/index.html" ]; then \
	    echo "== bench/web/page_bench.js"; \
	    (cd web && npm ci --no-audit --no-fund --loglevel=error) && \
	    node bench/web/page_bench.js "$(WEB_SITE)" "$(BUILD)/bin"; \
	else \
	    echo "== bench/web/page_bench.js: skipped, the page is not built (make web)"; \
	fi

# Address and undefined-behaviour sanitizers over the whole test suite.
sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMORVICK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS)

# ThreadSanitizer over every test but the window's (Qt itself is not built for it).
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVICK_TSAN=ON -DMORVICK_BUILD_UI=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j$(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j$(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each, built with clang, over its seed corpus and its
# regressions. A single allocation over 128 MiB, or a process past 512 MiB of memory in all,
# counts as a failure: no input should need more than a picture does. New inputs go to FUZZ_BUILD/corpus, failures to
# FUZZ_BUILD/artifacts; a failure found belongs in fuzz/regressions/<target>/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))
fuzz: deps
	cmake -S . -B "$(FUZZ_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DMORVICK_BUILD_FUZZ=ON -DMORVICK_BUILD_UI=OFF $(CMAKE_FLAGS)
	cmake --build "$(FUZZ_BUILD)" -j$(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	    echo "== $$t ($(FUZZ_SECONDS) s)"; \
	    mkdir -p "$(FUZZ_BUILD)/corpus/$$t" "$(FUZZ_BUILD)/artifacts"; \
	    "$(FUZZ_BUILD)/bin/$$t" -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=128 -rss_limit_mb=512 -timeout=10 \
	        -print_final_stats=1 "-artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t-" \
	        "$(FUZZ_BUILD)/corpus/$$t" $$(ls -d fuzz/corpus/$$t fuzz/regressions/$$t 2>/dev/null); \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

windows-deps:
	@scripts/install_windows_deps.sh "$(WINDOWS_DEPS)"

windows: windows-deps
	cmake -S . -B "$(WINDOWS_BUILD)" -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		"-DMORVICK_WINDOWS_PREFIX=$(abspath $(WINDOWS_DEPS))" \
		"-DMORVICK_LINUX_BIN_DIR=$(CURDIR)/$(BUILD)/bin" $(CMAKE_FLAGS)
	cmake --build "$(WINDOWS_BUILD)" -j$(JOBS)

# The end-to-end test compares with the Linux build's programs, so both are built.
# The prefix is made before the tests start: tests that start Wine together on a prefix that
# does not exist yet race to make it, and one of them may fail before it has run. One Wine
# server and its system processes serve the whole run: the packaged server ends the moment
# its last program does, and would otherwise stop and start again, with all of them, whenever
# no test happens to run. The system processes are started here, away from the tests' output:
# started by a test, they would hold its output open, and the test would never be seen to
# end. Server and processes go when the tests end.
# A test that does hang is stopped after five minutes (the window's test takes half a minute).
test-windows: build windows
	wineboot -i >/dev/null 2>&1; wineserver -w
	wineserver -p; trap 'wineserver -k' EXIT; trap 'exit 130' INT TERM; \
	wineboot >/dev/null 2>&1 </dev/null; \
	cd "$(WINDOWS_BUILD)" && ctest --output-on-failure --timeout 300 -j$(JOBS)

# The window's test under Wine on a virtual screen, keeping its picture of the window.
windows-screenshot: build windows
	bash tests/windows/window_end_to_end.sh "$(WINDOWS_BUILD)/bin" "$(BUILD)/bin" docs/screenshot-windows.png

# The programs, a README.txt for Windows made from the README's marked sections, the licence
# with Windows' line ends and the licences of the libraries linked into the programs, all in
# one top folder morvick-VERSION/, packed the same way every time. The kept notices must be
# what the notices script makes from the libraries this build used.
windows-zip: windows
	rm -rf morvick-windows-x86_64.zip "$(WINDOWS_BUILD)/zip"
	@scripts/windows_notices.sh "$(WINDOWS_DEPS)/src/libpng/tree" "$(WINDOWS_DEPS)/src/libdeflate/tree" \
		| cmp -s - THIRD-PARTY-NOTICES.txt || \
		{ echo "THIRD-PARTY-NOTICES.txt differs from what scripts/windows_notices.sh makes" >&2; exit 1; }
	@set -e; version=$$(cat "$(WINDOWS_BUILD)/release-version"); \
	    top="$(WINDOWS_BUILD)/zip/morvick-$$version"; mkdir -p "$$top"; \
	    cp "$(WINDOWS_BUILD)/bin/morvick.exe" "$(WINDOWS_BUILD)/bin/morvick-cli.exe" \
	        "$(WINDOWS_BUILD)/bin/morvick-sample-game.exe" THIRD-PARTY-NOTICES.txt "$$top/"; \
	    python3 scripts/windows_readme.py README.md "$$version" > "$$top/README.txt"; \
	    sed 's/$$/\r/' LICENSE > "$$top/LICENSE.txt"; \
	    scripts/reproducible_zip.sh morvick-windows-x86_64.zip "$$top"

# Packages and releases, named by the release's version, which the build takes from
# CMakeLists.txt.
.PHONY: deb test-package release
PACKAGE_TOOLS = dpkg-dev lintian man-db gzip appstream devscripts mandoc python3-jsonschema
release_version = $$(cat "$(BUILD)/release-version")
packages = "$(BUILD)/package/morvick-cli_$(release_version)_amd64.deb" \
	$$(ls "$(BUILD)/package/morvick_$(release_version)_amd64.deb" 2>/dev/null)

# Every time stamp that goes into a build or a package is the commit's: the same commit makes
# the same bytes, whenever and wherever it is built.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# The command line's package and, when the window is built, the window's, each with its
# -dbgsym package. Lintian's errors fail them; its warnings are shown (both packages are clean
# at lintian -I --pedantic).
deb: build
	@scripts/install_packages.sh "the Debian package" $(PACKAGE_TOOLS)
	rm -rf "$(BUILD)/package"
	cd "$(BUILD)" && cpack -G DEB
	scripts/mend_dbgsym.sh "$(BUILD)"/package/*.ddeb
	lintian --fail-on error $(packages) "$(BUILD)"/package/*.ddeb

test-package: deb
	bash scripts/test_package.sh "$(BUILD)/bin" $(release_version) $(packages)

# Only from a clean tree, so that the release is what its commit holds: the version and its
# CHANGELOG.md section first, then every build and test, then the files, named by the
# version, into DIST: the packages, the Windows zip, the web page's folder and its zip, a
# source tarball and SHA256SUMS. Last, the files are made again from a clone of the commit in
# another folder (REBUILD) and must be the same, byte for byte: a release that is not
# reproducible is not made (DIST is removed again).
DIST ?= dist
REBUILD ?= build-rebuild
release:
	@scripts/release.sh check-clean
	@$(MAKE) --no-print-directory configure
	@scripts/release.sh check-changelog $(release_version)
	$(MAKE) --no-print-directory test test-package test-windows windows-zip test-web
	scripts/release.sh assemble $(release_version) "$(BUILD)" morvick-windows-x86_64.zip \
		"$(WEB_SITE)" "$(DIST)"
	WINDOWS_DEPS="$(WINDOWS_DEPS)" WEB_DEPS="$(WEB_DEPS)" \
		scripts/release.sh rebuild $(release_version) "$(DIST)" "$(REBUILD)" || \
		{ rm -rf "$(DIST)"; exit 1; }

WEB_BUILD ?= build-web
WEB_DEPS ?= $(WEB_BUILD)/deps
WEB_SITE ?= $(WEB_BUILD)/site
WEB_PORT ?= 8023
# Debian's emscripten runs its JavaScript optimiser with Debian's acorn module, which a node
# that is not Debian's does not find by itself.
WEB_NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

web-deps:
	@scripts/install_web_deps.sh "$(WEB_DEPS)"

# Three builds of the one module, on threads, without threads for WebAssembly SIMD and without
# either, and the page beside them. The build for SIMD links the libraries of the plain one.
web: export NODE_PATH = $(WEB_NODE_PATH)
web: web-deps
	@set -e; for variant in threaded plain-simd plain; do \
	    deps="$(abspath $(WEB_DEPS))/$${variant%-simd}"; \
	    threads=$$([ $$variant = threaded ] && echo ON || echo OFF); \
	    simd=$$([ $$variant = plain-simd ] && echo ON || echo OFF); \
	    emcmake cmake -S . -B "$(WEB_BUILD)/$$variant" -DCMAKE_BUILD_TYPE=Release \
	        -DMORVICK_WEB_THREADS=$$threads -DMORVICK_WEB_SIMD=$$simd \
	        "-DPNG_LIBRARY=$$deps/lib/libpng16.a" "-DPNG_PNG_INCLUDE_DIR=$$deps/include" \
	        "-DZLIB_LIBRARY=$$deps/lib/libz.a" "-DZLIB_INCLUDE_DIR=$$deps/include" \
	        "-DLIBDEFLATE_LIBRARY=$$deps/lib/libdeflate.a" "-DLIBDEFLATE_INCLUDE_DIR=$$deps/include" \
	        "-Dnlohmann_json_DIR=$(abspath $(WEB_DEPS))/share/cmake/nlohmann_json" \
	        "-DCMAKE_INCLUDE_PATH=$(abspath $(WEB_DEPS))/include" $(CMAKE_FLAGS) >/dev/null; \
	    cmake --build "$(WEB_BUILD)/$$variant" -j$(JOBS) --target morvick-web; \
	done
	rm -rf "$(WEB_SITE)" && mkdir -p "$(WEB_SITE)"
	cp web/page/* "$(WEB_SITE)/"
	cp "$(WEB_BUILD)"/threaded/bin/morvick-threaded.* "$(WEB_BUILD)"/plain/bin/morvick-plain.* \
	    "$(WEB_BUILD)"/plain-simd/bin/morvick-plain-simd.* "$(WEB_SITE)/"
	cp ui/icons/morvick.svg ui/icons/icon-48.png ui/icons/icon-256.png README.md LICENSE "$(WEB_SITE)/"
	scripts/web_notices.sh "$(WEB_DEPS)" > "$(WEB_SITE)/THIRD-PARTY-NOTICES.txt"
	node web/write_tables.js "$(WEB_SITE)/morvick-plain.js" "$(WEB_SITE)"

# The page on 127.0.0.1, cross-origin isolated, until stopped.
serve-web: web
	node web/serve.js "$(WEB_SITE)" $(WEB_PORT)

# The scripts of the page, of its build and of its tests, held to ESLint's recommended rules
# and to Prettier's layout, with the tools web/package.json pins; then the module under Node
# against the Linux build's command line, both variants; then the page in the system's
# headless Chromium, driven by playwright-core from npm (it downloads no browser) and checked
# with axe-core.
WEB_SCRIPTS := eslint.config.js web/*.js web/page/*.js platform/*.js tests/web/*.js bench/web/*.js
test-web: build web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	web/node_modules/.bin/eslint $(WEB_SCRIPTS)
	web/node_modules/.bin/prettier --check $(WEB_SCRIPTS)
	node tests/web/module_bytes_test.js "$(WEB_SITE)" "$(BUILD)/bin"
	node tests/web/page_test.js "$(WEB_SITE)" "$(BUILD)/bin" "$(WEB_BUILD)/screenshot-web.png"

# The web tests, keeping the browser test's pictures of the page, wide and at a phone's width.
web-screenshot: test-web
	cp "$(WEB_BUILD)/screenshot-web.png" docs/screenshot-web.png
	cp "$(WEB_BUILD)/screenshot-web-phone.png" docs/screenshot-web-phone.png

clean:
	rm -rf "$(BUILD)" build-asan build-tsan "$(FUZZ_BUILD)" "$(WINDOWS_BUILD)" "$(WEB_BUILD)" \
	    "$(SAMPLE)" "$(OUT)" "$(DIST)"

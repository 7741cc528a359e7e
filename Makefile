# Set-up and checks. Every target is idempotent and quick when nothing changed.
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DIR := build/py
# Compiler-cache keys relative to the checkout, so that clones share objects;
# precompiled headers are cached too.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros
SOURCES := $(shell find src bindings tests/cpp python -name "*.cpp" -o -name "*.h" -o -name "*.py") CMakeLists.txt pyproject.toml \
	$(wildcard scripts/train_aggression/*.cpp) $(wildcard docs/api/*) scripts/docstrings.py

.PHONY: build run test check test-programs browser-tests portability aarch64 system-packages docs \
	sanitize fuzz-targets fuzz-smoke fuzz train-aggression

build: system-packages $(VENV)/.kivolt-built

system-packages:
	@scripts/install-system-packages.sh

$(VENV)/.tools-installed: requirements-dev.txt
	test -x $(PY) || python3 -m venv $(VENV)
	$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt
	touch $@

$(VENV)/.kivolt-built: $(VENV)/.tools-installed $(SOURCES)
	scripts/build-extension.sh $(PY)
	touch $@

# The documentation site, from the built module's docstrings, docs/ and the
# gallery scripts (run to make their plots); any warning fails the build.
$(VENV)/.docs-tools-installed: docs/requirements.txt $(VENV)/.tools-installed
	$(PY) -m pip install -q --disable-pip-version-check -r docs/requirements.txt
	touch $@

docs: build $(VENV)/.docs-tools-installed
	MPLBACKEND=Agg $(PY) -m sphinx -W --keep-going -q -b html docs build/docs
	@echo "The site is in build/docs/index.html"

CATALOGUE := samples/kivolt.db

run: build
	$(PY) scripts/demo.py
	rm -f $(CATALOGUE)
	$(VENV)/bin/kivolt --db $(CATALOGUE) scan samples
	$(VENV)/bin/kivolt --db $(CATALOGUE) stats
	$(VENV)/bin/kivolt --db $(CATALOGUE) export --fields path,duration_sec,bpm,loudness_lufs
	$(VENV)/bin/kivolt --db $(CATALOGUE) report --library -o samples/library.html

test-programs: build
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(BUILD_DIR) \
		--target kivolt_tests kivolt_binding_tests

# The quick tier: the layer check, the C++ tests and the Python tests (but
# the browser's), both cores busy; pytest's pass count is the last line.
test: test-programs
	python3 scripts/check_layers.py
	$(VENV)/bin/ctest --test-dir $(BUILD_DIR) -j 2 --output-on-failure
	$(PY) -m pytest -q -n 2 -m "not browser" tests/python

# The whole suite: the quick tier, the pages opened in headless Chromium,
# the sanitizer build with its tests and fuzz passes, and the libFuzzer
# targets. `.ci/run` runs it.
check: test
	$(MAKE) --no-print-directory browser-tests portability aarch64 sanitize fuzz-smoke

browser-tests: build
	$(PY) -m pytest -q -m browser tests/python

# Every vector version of the kernels computes the same bits. The digest of
# records and transforms from this machine's widest versions must equal the
# digest under emulated AVX and AVX2 processors (qemu-user picks the
# versions as such a processor would) and the digest of a clang build with
# only the plain versions, whose C++ tests run too. Processors without AVX
# are not compared: FFTW's own SSE2 transforms round differently from its
# AVX ones.
PORTABLE_DIR := build/clang-portable
ISA_CPUS := SandyBridge Haswell
KERNEL_TESTS := VectorExp*:Hpcp*:SpectralPeaks*:FastPow*:FastLog2*:FastSinCos*:FastPolar*:FlooredLogSum*:Dissonance*:Magphase*:Pcen*:DifferenceFunction*:BankProduct*:SynthesisBank*:ContrastQuantiles*:FrameAnalysis*

$(PORTABLE_DIR)/build.ninja: CMakeLists.txt $(VENV)/.tools-installed
	CC=clang CXX=clang++ PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake -S . -B $(PORTABLE_DIR) -G Ninja \
		-DCMAKE_BUILD_TYPE=Release -DKIVOLT_PORTABLE=ON -DKIVOLT_BUILD_TESTS=ON \
		-DPython_EXECUTABLE=$(CURDIR)/$(PY) > /dev/null

portability: test-programs $(PORTABLE_DIR)/build.ninja
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(BUILD_DIR) --target kivolt_isa_digest
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(PORTABLE_DIR) \
		--target _kivolt kivolt_tests kivolt_isa_digest
	$(PORTABLE_DIR)/kivolt_tests --gtest_brief=1
	$(BUILD_DIR)/kivolt_isa_digest > build/isa-digest.txt
	$(PORTABLE_DIR)/kivolt_isa_digest | diff build/isa-digest.txt -
	for cpu in $(ISA_CPUS); do \
		echo "vector versions of $$cpu"; \
		qemu-x86_64 -cpu $$cpu $(BUILD_DIR)/kivolt_isa_digest 2>/dev/null | diff build/isa-digest.txt - || exit 1; \
		qemu-x86_64 -cpu $$cpu $(BUILD_DIR)/kivolt_tests --gtest_brief=1 \
			--gtest_filter='$(KERNEL_TESTS)' 2>/dev/null | tail -1 | grep -q PASSED || exit 1; \
	done

# The cross build for 64-bit ARM: Debian's cross compiler against Debian's
# arm64 libraries, unpacked into a sysroot under build/ (the host's packages
# stay as they are), with the plain vector versions. All its C++ tests run
# under qemu-user (about 2 minutes). Its digest must equal this machine's
# for the kernels that do not go through FFTW (PCEN, YIN); records and
# constant-Q results differ, as FFTW's NEON transforms round differently
# from its AVX ones (the C library's exp, log, pow, sin and cos agree).
AARCH64_SYSROOT := build/aarch64-sysroot
AARCH64_DIR := build/aarch64
AARCH64_RUN := qemu-aarch64 -L $(AARCH64_SYSROOT)
FFT_FREE_DIGESTS := ^(pcen|yin) [0-9]+:

$(AARCH64_DIR)/build.ninja: CMakeLists.txt cmake/aarch64-linux-gnu.cmake $(VENV)/.tools-installed
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake -S . -B $(AARCH64_DIR) -G Ninja \
		-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
		-DKIVOLT_AARCH64_SYSROOT=$(CURDIR)/$(AARCH64_SYSROOT) \
		-DCMAKE_BUILD_TYPE=Release -DKIVOLT_PYTHON_MODULES=OFF -DKIVOLT_BUILD_TESTS=ON > /dev/null

aarch64: test-programs
	scripts/aarch64-sysroot.sh $(AARCH64_SYSROOT)
	$(MAKE) --no-print-directory $(AARCH64_DIR)/build.ninja
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(AARCH64_DIR) -j 2 \
		--target kivolt_tests kivolt_isa_digest
	$(AARCH64_RUN) $(AARCH64_DIR)/kivolt_tests --gtest_brief=1
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(BUILD_DIR) --target kivolt_isa_digest
	$(BUILD_DIR)/kivolt_isa_digest > build/isa-digest.txt
	$(AARCH64_RUN) $(AARCH64_DIR)/kivolt_isa_digest > build/isa-digest-aarch64.txt
	grep -E '$(FFT_FREE_DIGESTS)' build/isa-digest.txt > build/isa-digest-fft-free.txt
	grep -E '$(FFT_FREE_DIGESTS)' build/isa-digest-aarch64.txt | diff build/isa-digest-fft-free.txt -

# Hostile input, kept found. The library, its C++ tests and the extension
# are built again with AddressSanitizer and UBSan in their own directory;
# the C++ tests run under them (LeakSanitizer included), then the Python
# fuzz pass feeds the sanitized extension mutated files of every format and
# a table of extreme arguments, each case in a bounded child process; the
# libFuzzer targets (clang) run for a bounded time. `make fuzz` runs the
# long campaign.
ASAN_DIR := build/asan
FUZZ_DIR := build/fuzz
ASAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
LIBASAN = $(shell gcc -print-file-name=libasan.so)
# Allocations above 3 GB are the sanitized run's address-space limit.
SANITIZED_PY = LD_PRELOAD=$(LIBASAN) \
	ASAN_OPTIONS=detect_leaks=0:max_allocation_size_mb=3072:quarantine_size_mb=64 \
	UBSAN_OPTIONS=print_stacktrace=1 PYTHONPATH=$(ASAN_DIR) $(PY)
FUZZ_PER_FORMAT_TEST ?= 300
FUZZ_PER_FORMAT ?= 10000
LIBFUZZER_SECONDS_TEST ?= 10
LIBFUZZER_SECONDS ?= 300
FUZZ_TARGETS := wav_reader json base64
wav_reader_SOURCES := src/core/audio/wav_reader.cpp src/core/audio/decoded_stream.cpp src/core/audio/input_file.cpp \
	src/core/audio/stream_limits.cpp src/error/kivolt_error.cpp
json_SOURCES := src/util/json.cpp src/util/utf8.cpp
base64_SOURCES := src/fingerprint/base64.cpp src/fingerprint/match.cpp

$(ASAN_DIR)/build.ninja: CMakeLists.txt $(VENV)/.tools-installed
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake -S . -B $(ASAN_DIR) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
		"-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" -DKIVOLT_BUILD_TESTS=ON \
		-DPython_EXECUTABLE=$(CURDIR)/$(PY) > /dev/null

sanitize: build $(ASAN_DIR)/build.ninja
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(ASAN_DIR) --target kivolt_tests _kivolt
	ASAN_OPTIONS=detect_leaks=1 $(ASAN_DIR)/kivolt_tests --gtest_brief=1
	$(SANITIZED_PY) fuzz/harness.py files --per-format $(FUZZ_PER_FORMAT_TEST) \
		--rss-limit-mb 2048 --work $(FUZZ_DIR)/work
	$(SANITIZED_PY) fuzz/harness.py arguments --rss-limit-mb 2048 --work $(FUZZ_DIR)/work

$(FUZZ_DIR)/%_fuzzer: fuzz/%_fuzzer.cpp $(SOURCES)
	@mkdir -p $(FUZZ_DIR)
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
		-fno-sanitize-recover=undefined -Isrc $< $($*_SOURCES) -o $@

fuzz-targets: system-packages $(FUZZ_TARGETS:%=$(FUZZ_DIR)/%_fuzzer)

# Each target starts from the seed files (WAV seeds for the WAV reader) and
# keeps what it learns in its corpus folder between runs.
define run_libfuzzer
	for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus_$$t; \
		if [ $$t = wav_reader ]; then cp $(FUZZ_DIR)/work/seeds/*.wav $(FUZZ_DIR)/corpus_$$t/ 2>/dev/null || true; fi; \
		$(FUZZ_DIR)/$${t}_fuzzer -max_total_time=$(1) -rss_limit_mb=1024 -timeout=10 \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/$$t- $(FUZZ_DIR)/corpus_$$t \
			> $(FUZZ_DIR)/$$t.log 2>&1 || { tail -60 $(FUZZ_DIR)/$$t.log; exit 1; }; \
		echo "$$t: $$(grep -E '^Done' $(FUZZ_DIR)/$$t.log)"; \
	done
endef

fuzz-smoke: fuzz-targets
	$(call run_libfuzzer,$(LIBFUZZER_SECONDS_TEST))

fuzz: sanitize fuzz-targets
	$(SANITIZED_PY) fuzz/harness.py files --per-format $(FUZZ_PER_FORMAT) \
		--rss-limit-mb 2048 --work $(FUZZ_DIR)/work
	$(PY) fuzz/harness.py files --per-format $(FUZZ_PER_FORMAT) --first-seed $(FUZZ_PER_FORMAT) \
		--rss-limit-mb 1024 --address-space-mb 4096 --work $(FUZZ_DIR)/work
	$(PY) fuzz/harness.py arguments --rss-limit-mb 1024 --address-space-mb 4096 \
		--work $(FUZZ_DIR)/work
	$(PY) fuzz/rss_growth.py --calls 1000 --allowed-mb 5 --work $(FUZZ_DIR)/work
	$(call run_libfuzzer,$(LIBFUZZER_SECONDS))

# Retrains the shipped aggression models on the synthesised corpus and
# rebuilds the module with them (see scripts/train_aggression).
train-aggression: build
	PATH=$(CURDIR)/$(VENV)/bin:$$PATH cmake --build $(BUILD_DIR) --target kivolt_aggression_evidence
	$(PY) scripts/train_aggression/train.py

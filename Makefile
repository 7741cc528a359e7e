# Set-up and checks. Every target is idempotent and quick when nothing changed.
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DIR := build/py
SOURCES := $(shell find src bindings tests/cpp python -name "*.cpp" -o -name "*.h" -o -name "*.py") CMakeLists.txt pyproject.toml \
	$(wildcard scripts/train_aggression/*.cpp)

.PHONY: build run test system-packages train-aggression

build: system-packages $(VENV)/.kivolt-built

system-packages:
	@scripts/install-system-packages.sh

$(VENV)/.tools-installed: requirements-dev.txt
	test -x $(PY) || python3 -m venv $(VENV)
	$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt
	touch $@

$(VENV)/.kivolt-built: $(VENV)/.tools-installed $(SOURCES)
	$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps \
		--config-settings=cmake.define.KIVOLT_BUILD_TESTS=ON .
	touch $@

CATALOGUE := samples/kivolt.db

run: build
	$(PY) scripts/demo.py
	rm -f $(CATALOGUE)
	$(VENV)/bin/kivolt --db $(CATALOGUE) scan samples
	$(VENV)/bin/kivolt --db $(CATALOGUE) stats
	$(VENV)/bin/kivolt --db $(CATALOGUE) export --fields path,duration_sec,bpm,loudness_lufs

test: build
	python3 scripts/check_layers.py
	$(VENV)/bin/ctest --test-dir $(BUILD_DIR) --output-on-failure
	$(PY) -m pytest -q tests/python

# Retrains the shipped aggression models on the synthesised corpus and
# rebuilds the module with them (see scripts/train_aggression).
train-aggression: build
	$(PY) scripts/train_aggression/train.py

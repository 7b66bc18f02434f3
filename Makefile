# The two commands of the README, plus the benchmarks.
#   make run    installs what the application needs, builds only the executable and the
#               application library, then starts it in this terminal
#   make test   installs the test tools too, builds everything and runs every test
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
# Everything but `make run` builds with warnings as errors, so a warning fails the tests.
CHECKED_FLAGS = -DPLOVERKIT_WARNINGS_AS_ERRORS=ON

.PHONY: all setup configure build app run test bench tsan clean

all: build

setup:
	@scripts/setup --for test

configure: setup
	@$(CONFIGURE) $(CHECKED_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Everything `make run` does before it starts the application.
app:
	@scripts/setup --for run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ploverkit

run: app
	@$(BUILD_DIR)/bin/ploverkit

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks ploverkit
	@scripts/run-benchmarks $(BUILD_DIR)

# The core and agent tests under ThreadSanitizer, built by clang in a folder of their own;
# not part of `make test`, as the instrumented tests take several times as long.
tsan: setup
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@scripts/run-tsan build-tsan

clean:
	@rm -rf $(BUILD_DIR)

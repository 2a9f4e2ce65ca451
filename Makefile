# make demo: install what is missing, build, run the typical evening on the simulated machine.
# make test: the same set-up, then every test, then every test but the windows under ASan + UBSan.
# make lab-demo: three simulated machines share one limit through a private PostgreSQL.
# make fuzz: every fuzz target built with clang and libFuzzer, each run for FUZZ_SECONDS.
# make package: the Debian package (build/nightfold_VERSION_ARCH.deb), checked before it is called done.
# make desktop-test: the package installed on a real Debian desktop in a virtual machine, through two evenings.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= settings_file directory command_output crontab_line fillintheblanks
JOBS       ?= $(shell nproc)
# A compiler cache, when the machine has one, makes rebuilds in other folders cheap.
LAUNCHER   := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
PACKAGES   := cmake make g++ pkg-config qt6-base-dev qt6-image-formats-plugins libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libpq-dev postgresql openssl passwd clang libclang-rt-14-dev dbus-daemon python3-dbusmock xvfb openbox x11-utils dpkg-dev file libpam0g-dev \
             qemu-system-x86 qemu-utils debootstrap openssh-client e2fsprogs

.PHONY: all deps configure build test demo lab-demo bench-store asan bench fuzz package desktop-test clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	$(BUILD)/bin/nightfold-sim demo

# Three simulated machines share one limit through a private PostgreSQL.
lab-demo: build
	$(BUILD)/bin/nightfold-lab

# Machine-passes a second one PostgreSQL takes (README, "Sharing").
bench-store: build
	$(BUILD)/bin/nightfold-lab bench

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	$(MAKE) asan

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) -DNIGHTFOLD_SANITIZE=ON -DNIGHTFOLD_CORE_ONLY=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) -LE gui --output-on-failure -j$(JOBS)

# Every target runs, even after one has found something; tests/fuzz/run.sh
# reports them all at the end and fails if any found something. New inputs
# land in $(FUZZ_BUILD)/corpus, findings in $(FUZZ_BUILD)/findings; the seed
# corpora in tests/fuzz/corpus are only read.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIGHTFOLD_CORE_ONLY=ON -DNIGHTFOLD_LIBFUZZER=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER) \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD) -j$(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Built from the programs, never installed here: check-deb reads the .deb's lists only.
package: build
	rm -f $(BUILD)/nightfold_*.deb
	cd $(BUILD) && cpack -G DEB
	packaging/check-deb.sh $$(ls $(BUILD)/nightfold_*.deb)

# Builds (once, cached in /var/cache/nightfold-desktop-test) and boots a Debian
# machine; the package from make package is installed there, never here.
desktop-test: package
	$(if $(filter 0,$(shell id -u)),,sudo) tests/desktop/desktop_test.py $$(ls $(BUILD)/nightfold_*.deb) $(BUILD)/desktop-test

# Three runs of each benchmark; their medians become README's figures tables.
BENCH_JSON ?= $(BUILD)/bench.json
bench: build
	$(BUILD)/tests/nightfold_benchmarks --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
	  --benchmark_out=$(BENCH_JSON) --benchmark_out_format=json
	python3 tools/bench_table.py write README.md $(BENCH_JSON)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

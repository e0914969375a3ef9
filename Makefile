# The two commands of the README: `make run` and `make test`. Both install what they need first.
# Tests use a debug build (PRESET, "default" in build/); what `make run` starts is always the optimised
# client of the "release" preset, in build-release/.
PRESET ?= default
RUN_PRESET := release
build_dir = $(if $(filter default,$(1)),build,build-$(1))
BUILD_DIR := $(call build_dir,$(PRESET))
RUN_BUILD_DIR := $(call build_dir,$(RUN_PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build build-run run test clean

deps:
	scripts/install-deps $(if $(filter clang,$(PRESET)),--clang)

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

build-run: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET) -j $(JOBS) --target morlixa sample_assets

# The client trusts the certificate authorities of "/cacert.pem" in its work directory: the system's list.
data/cacert.pem: /etc/ssl/certs/ca-certificates.crt
	cp $< $@

# The client runs on the sample work directory; without a display it gets a virtual one.
run: build-run data/cacert.pem
	cd data && if [ -n "$$DISPLAY" ]; then ../$(RUN_BUILD_DIR)/bin/morlixa $(ARGS); \
	else xvfb-run -a -s "-screen 0 1280x1024x24" ../$(RUN_BUILD_DIR)/bin/morlixa $(ARGS); fi

test: build
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-bench build-release build-clang

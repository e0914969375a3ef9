# The two commands of the README: `make run` and `make test`. Both install what they need first.
PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean

deps:
	scripts/install-deps

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The client trusts the certificate authorities of "/cacert.pem" in its work directory: the system's list.
data/cacert.pem: /etc/ssl/certs/ca-certificates.crt
	cp $< $@

# The client runs on the sample work directory; without a display it gets a virtual one.
run: build data/cacert.pem
	cd data && if [ -n "$$DISPLAY" ]; then ../$(BUILD_DIR)/bin/morlixa $(ARGS); \
	else xvfb-run -a -s "-screen 0 1280x1024x24" ../$(BUILD_DIR)/bin/morlixa $(ARGS); fi

test: build
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-bench

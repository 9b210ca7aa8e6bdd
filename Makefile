# Shortcuts: `make` builds build/, `make test` runs every test, `make demo` starts the demo.
.PHONY: all test demo

all:
	cmake -B build && cmake --build build

test:
	scripts/test.sh

demo:
	scripts/demo.sh

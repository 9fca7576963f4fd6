# The engine through CMake, for frameworks that build with make:
#   make [EXE=path] [CXX=compiler] [JOBS=n]
# builds a Release engine into build-make/<compiler> and copies it to EXE (default: corvanth,
# here). Needs only cmake, make and g++ or clang++.
EXE ?= corvanth
JOBS ?= 4
BUILD_DIR := build-make/$(notdir $(CXX))

.PHONY: all clean
all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCORVANTH_TESTS=OFF \
		-DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --target corvanth --parallel $(JOBS)
	cp $(BUILD_DIR)/corvanth $(EXE)

clean:
	rm -rf build-make

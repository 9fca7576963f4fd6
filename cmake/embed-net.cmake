# Writes the C++ source that compiles a network file into the programs, so that each stays a
# single file: cmake -DNET=file.nnue -DNAME=text -DOUT=embedded.cpp -P cmake/embed-net.cmake.
# Without a NET file the array is empty and the programs have no network of their own.
set(bytes "")
set(size 0)
if(NET AND EXISTS "${NET}")
  file(READ "${NET}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the generated file readable by a compiler's diagnostics.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from ${NAME} by cmake/embed-net.cmake; do not edit.
#include \"nnue/network.h\"

alignas(64) const uint8_t NNUE_EMBEDDED[${size} + 1] = {
${bytes}0};
const size_t NNUE_EMBEDDED_SIZE = ${size};
const char* const NNUE_EMBEDDED_NAME = \"${NAME}\";
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

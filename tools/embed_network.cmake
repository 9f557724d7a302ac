# Writes a C++ source that holds a network file's bytes, for the network built
# into the executable: cmake -DINPUT=file -DOUTPUT=source.cpp -P embed_network.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "embed_network: ${INPUT} is empty or missing")
endif()
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by tools/embed_network.cmake; do not edit.
#include <cstddef>

namespace tarvolen::nnue {
namespace {
alignas(64) const unsigned char embedded[${size}] = {
${bytes}
};
}  // namespace
const unsigned char* builtinNetworkData() { return embedded; }
size_t builtinNetworkSize() { return sizeof(embedded); }
}  // namespace tarvolen::nnue
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

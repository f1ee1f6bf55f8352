# Writes the bytes of INPUT into OUTPUT as a C++ array, `brelvane::NAME` of `brelvane::NAME_size`
# bytes, for data the library holds (the built-in instrument bank).  Run at build time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -P embed_bytes.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Twenty bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){20})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new "// Generated from ${INPUT} by cmake/embed_bytes.cmake: do not edit.
#include <cstddef>
#include <cstdint>

namespace brelvane {

extern const std::uint8_t ${NAME}[];
extern const std::size_t ${NAME}_size;
const std::uint8_t ${NAME}[] = {
    ${bytes}
};
const std::size_t ${NAME}_size = ${size};

}  // namespace brelvane
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

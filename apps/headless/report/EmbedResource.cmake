# Writes a C++ source that holds the bytes of one file as a
# std::string_view named SYMBOL in namespace headless::resources.
#   cmake -DINPUT=FILE -DSYMBOL=NAME -DOUTPUT=FILE.cpp -P EmbedResource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace headless::resources {\n"
  "namespace {\n"
  "const unsigned char kBytes[] = {${bytes}0x00};\n"
  "}\n"
  "extern const std::string_view ${SYMBOL};\n"
  "const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(kBytes), ${size});\n"
  "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

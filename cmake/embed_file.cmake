# Writes OUT, a C++ source that defines NAME[] as the bytes of IN (and a
# 0 after them) and NAME##Size as their count, so that the program carries
# the file and writes it out exactly.
# cmake -DIN=... -DOUT=... -DNAME=... -DHEADER=... -P embed_file.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Each byte as '\xNN', which any byte may be in a char; 16 a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPEAT "'....'," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Made from ${IN} by embed_file.cmake; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "const char ${NAME}[] = {\n    ${bytes}0};\n"
  "const size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")

# Writes OUT: a source giving online::rulesHash(), the first 64 bits of the
# SHA-256 of every file of the shared game (the sources of app/, display/,
# game/, render/, sound/ and the resources), in name order. Run at build
# time whenever one of them changes.
file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/app/* ${SOURCE_DIR}/display/* ${SOURCE_DIR}/game/* ${SOURCE_DIR}/render/*
  ${SOURCE_DIR}/sound/* ${SOURCE_DIR}/resources/*.bmp ${SOURCE_DIR}/resources/*.wav)
list(SORT _files)
set(_all "")
foreach(_f IN LISTS _files)
  file(SHA256 ${SOURCE_DIR}/${_f} _h)
  string(APPEND _all "${_f}:${_h}\n")
endforeach()
string(SHA256 _sum "${_all}")
string(SUBSTRING "${_sum}" 0 16 _first)
set(_text "// Made by cmake/rules_hash.cmake at build time.\n#include \"online/protocol.h\"\n\nuint64_t online::rulesHash() { return 0x${_first}ull; }\n")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUT} "${_text}")
endif()

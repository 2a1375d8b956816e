# Fails when the stub reaches the payload offset, which is read from the one
# constant the stub and the builder share.
file(READ ${LAYOUT} layout)
string(REGEX MATCH "kPayloadOffset = ([0-9]+)" _ "${layout}")
set(OFFSET ${CMAKE_MATCH_1})
file(SIZE ${STUB} size)
math(EXPR left "${OFFSET} - ${size}")
message("tessel-stub.exe is ${size} bytes; payload offset ${OFFSET}; ${left} bytes left")
if(size GREATER OFFSET)
  message(FATAL_ERROR "stub too large: ${size} > ${OFFSET}")
endif()
# The checksum (PE header at 0x80, +88) and the security entry (+152) are
# zero: the package CRC counts both as zero, so they must be zero in the stub.
file(READ ${STUB} checksum OFFSET 216 LIMIT 4 HEX)
file(READ ${STUB} security OFFSET 280 LIMIT 8 HEX)
if(NOT checksum STREQUAL "00000000" OR NOT security STREQUAL "0000000000000000")
  message(FATAL_ERROR "stub checksum ${checksum} or security entry ${security} is not zero")
endif()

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

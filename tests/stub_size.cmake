# Fails when the stub reaches the payload offset.
set(OFFSET 56320)
file(SIZE ${STUB} size)
math(EXPR left "${OFFSET} - ${size}")
message("tessel-stub.exe is ${size} bytes; payload offset ${OFFSET}; ${left} bytes left")
if(size GREATER OFFSET)
  message(FATAL_ERROR "stub too large: ${size} > ${OFFSET}")
endif()

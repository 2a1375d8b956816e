# tessel-stub.exe: every byte counts, the payload starts at kPayloadOffset (src/package/layout.h).
enable_language(RC)
# -Oz and whole-program optimisation do most; a 4-byte stack alignment and no
# stack probes save about a tenth of the code (the stack is committed whole at
# start, see the link options, so no guard page needs probing), and leaving
# functions called once out of line another 1.4 KiB. Data aligned only as
# the ABI asks (not to 32 bytes for arrays), no if-conversion and no
# caller-saved spilling: 420 bytes; the 486 instruction set (no cmov): 116
# bytes; no partial inlining and no jump tables: 44 bytes; no scalar
# replacement of aggregates and no shrink-wrapping: 24 bytes, no slower under
# Wine. Measured with GCC 12.
option(TESSEL_STUB_LTO "Link the stub with LTO (off: the linker map names every object)" ON)
set(STUB_FLAGS -Oz -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -fomit-frame-pointer -fno-ident -mpreferred-stack-boundary=2 -mno-stack-arg-probe
    -fno-inline-functions-called-once -fno-early-inlining
    -malign-data=abi -fno-if-conversion -fno-caller-saves -march=i486
    -fno-partial-inlining -fno-jump-tables -fno-tree-sra -fno-shrink-wrap
    -Wall -Wextra)
set(STUB_LTO)
if(TESSEL_STUB_LTO)
  # One partition: GCC 12 trips over COMDATs otherwise. LTO drops what is
  # unused by itself, so no section per function: the assembler pads every
  # section to 4 bytes (452 bytes over all functions and strings).
  set(STUB_LTO -flto -flto-partition=one)
else()
  list(APPEND STUB_FLAGS -ffunction-sections -fdata-sections)
endif()
# The first stage (stub/boot.cpp and the inflater) is a library of its own,
# built without LTO, so that stub.ld can place its code by library and the
# second stage's code cannot be inlined into it. Both its files are used
# whole, so no section per function: that padding cost 32 of its bytes.
set(STUB_FIRST_STAGE ${CMAKE_SOURCE_DIR}/stub/boot.cpp ${CMAKE_SOURCE_DIR}/src/package/inflate.cpp)
add_library(tessel-boot STATIC ${STUB_FIRST_STAGE})
target_include_directories(tessel-boot PRIVATE src)
target_compile_options(tessel-boot PRIVATE ${STUB_FLAGS})
set(STUB_SECOND_STAGE ${TESSEL_WIN32_SOURCES} ${TESSEL_CORE_SOURCES} ${TESSEL_CRC_STUB})
# The second stage is stored deflated, so its flags are measured by the
# stream, not the code: no sibling calls (a call deflates better than a jump,
# as the call filter finds its target), no tail merging, no dominator
# optimisations, and strings and tables in sections of their own, laid out as
# the compiler gives them: 307 bytes stored, 16 fewer expanded. The first
# stage keeps STUB_FLAGS alone (every flag here costs it bytes). No recursion
# in the stub is a tail call but a control's colour up its fixed parents.
set(STUB_SECOND_STAGE_FLAGS -fno-optimize-sibling-calls -fno-tree-tail-merge -fno-tree-dominator-opts
    -fdata-sections)
list(REMOVE_ITEM STUB_SECOND_STAGE ${STUB_FIRST_STAGE})
# The stub as linked, both stages stored as they are: the plain build, for
# debugging and as the reference (larger than the payload offset).
add_executable(tessel-stub-plain WIN32 stub/main.cpp stub/runtime.cpp stub/stub.rc ${STUB_SECOND_STAGE})
target_include_directories(tessel-stub-plain PRIVATE src)
# Win32Process::End never returns, so nothing in the stub can see an ended run.
target_compile_definitions(tessel-stub-plain PRIVATE TESSEL_END_NEVER_RETURNS)
target_compile_options(tessel-stub-plain PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_FLAGS} ${STUB_SECOND_STAGE_FLAGS} ${STUB_LTO}>)
# stub.ld lays out the sections and the two stages; the 2 MiB stack is
# committed at start.
set(STUB_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/stub.ld)
# Our own entry (stub/boot.cpp): the C runtime's start-up code stays out.
target_link_options(tessel-stub-plain PRIVATE ${STUB_FLAGS} ${STUB_SECOND_STAGE_FLAGS} ${STUB_LTO} -nostartfiles -Wl,-e,_TesselStart
    -Wl,-u,_TesselStart -static -static-libgcc -s -Wl,--gc-sections
    -Wl,--disable-reloc-section -Wl,--no-insert-timestamp -Wl,-T,${STUB_LINKER_SCRIPT} "SHELL:-Xlinker --stack -Xlinker 0x200000,0x200000"
    -Wl,-Map,${CMAKE_BINARY_DIR}/tessel-stub.map)
set_target_properties(tessel-stub-plain PROPERTIES LINK_DEPENDS ${STUB_LINKER_SCRIPT})
# windres does not tell the build what the script reads.
set_source_files_properties(stub/stub.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_SOURCE_DIR}/stub/tessel.ico;${CMAKE_SOURCE_DIR}/stub/tessel-stub.manifest")
# Known DLLs only: an import loads before the entry can keep the package's
# folder out of the search (stub/boot.cpp); comctl32, riched20 and uxtheme
# are loaded when the windows are built.
target_link_libraries(tessel-stub-plain PRIVATE tessel-boot ole32 uuid shell32 gdi32 user32 advapi32)
# The shipped stub: the second stage deflated into .data by the packing step,
# a host program of the main build (tools/stub_pack). The PE checksum stays
# zero, as the timestamp does: Windows checks neither for a program, and the
# package CRC counts the checksum as zero (a code signer rewrites it), so
# every unsigned copy of the stub, whoever appends the payload, must carry
# zero there for its stored CRC to hold.
if(NOT TESSEL_STUB_PACK)
  message(FATAL_ERROR "TESSEL_STUB_PACK names the host's tessel-stub-pack (the main build passes it)")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tessel-stub.exe
  COMMAND ${TESSEL_STUB_PACK} $<TARGET_FILE:tessel-stub-plain> ${CMAKE_BINARY_DIR}/tessel-stub.exe
  DEPENDS tessel-stub-plain ${TESSEL_STUB_PACK}
  VERBATIM)
add_custom_target(tessel-stub ALL DEPENDS ${CMAKE_BINARY_DIR}/tessel-stub.exe)

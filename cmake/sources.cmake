# The source lists, written once for the three builds that compile the core:
# the host build (CMakeLists.txt), the stub (cmake/stub.cmake) and the fuzz
# targets (fuzz/CMakeLists.txt). Each folder is a subsystem, so a new file is
# picked up where it lands; only what one build must not have is named here.
#
#   tessel_sources(ROOT) sets, with paths under the repository ROOT:
#   TESSEL_CORE_SOURCES    what runs on both platforms
#   TESSEL_WRITER_SOURCES  the package writer, src/package/writer/ (host only:
#                          threads, libdeflate)
#   TESSEL_SIM_SOURCES     the simulated Windows (host only)
#   TESSEL_WIN32_SOURCES   the real Windows backend (stub only)
#   TESSEL_CRC_HOST, TESSEL_CRC_STUB  the per-build CRC kernels (zlib's on the
#                          host, the table one in the stub: both define Crc32Update)
function(tessel_sources root)
  file(GLOB core CONFIGURE_DEPENDS
    ${root}/src/platform/*.cpp ${root}/src/package/*.cpp ${root}/src/run/*.cpp ${root}/src/tail/*.cpp
    ${root}/src/installer/*.cpp ${root}/src/uninstaller/*.cpp ${root}/src/viewer/*.cpp ${root}/src/app/*.cpp)
  # The CRC kernels differ per build; the writer has a folder of its own,
  # which the core's globs do not reach.
  list(FILTER core EXCLUDE REGEX "/package/crc32_[a-z]+\\.cpp$")
  file(GLOB writer CONFIGURE_DEPENDS ${root}/src/package/writer/*.cpp)
  file(GLOB sim CONFIGURE_DEPENDS ${root}/src/platform/sim/*.cpp)
  file(GLOB win32 CONFIGURE_DEPENDS ${root}/src/platform/win32/*.cpp ${root}/src/platform/win32/*.rc)
  set(TESSEL_CORE_SOURCES ${core} PARENT_SCOPE)
  set(TESSEL_WRITER_SOURCES ${writer} PARENT_SCOPE)
  set(TESSEL_SIM_SOURCES ${sim} PARENT_SCOPE)
  set(TESSEL_WIN32_SOURCES ${win32} PARENT_SCOPE)
  set(TESSEL_CRC_HOST ${root}/src/package/crc32_host.cpp PARENT_SCOPE)
  set(TESSEL_CRC_STUB ${root}/src/package/crc32_table.cpp PARENT_SCOPE)
endfunction()

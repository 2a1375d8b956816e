# The source lists, written once for the three builds that compile the core:
# the host build (CMakeLists.txt), the stub (cmake/stub.cmake) and the fuzz
# targets (fuzz/CMakeLists.txt). Each folder is a subsystem, so a new file is
# picked up where it lands; only host-only files need naming here.
#
#   tessel_sources(ROOT) sets, with paths under the repository ROOT:
#   TESSEL_CORE_SOURCES    what runs on both platforms
#   TESSEL_WRITER_SOURCES  the package writer (host only: threads, libdeflate)
#   TESSEL_SIM_SOURCES     the simulated Windows (host only)
#   TESSEL_WIN32_SOURCES   the real Windows backend (stub only)
#   TESSEL_CRC_HOST, TESSEL_CRC_STUB  the per-build CRC kernels (zlib's on the
#                          host, the table one in the stub: both define Crc32Update)
function(tessel_sources root)
  file(GLOB core CONFIGURE_DEPENDS
    ${root}/src/platform/*.cpp ${root}/src/package/*.cpp ${root}/src/app/*.cpp
    ${root}/src/installer/*.cpp ${root}/src/uninstaller/*.cpp ${root}/src/viewer/*.cpp)
  set(host_only "/package/(writer[a-z_]*|crc32_[a-z]+)\\.cpp$")
  set(writer ${core})
  list(FILTER core EXCLUDE REGEX ${host_only})
  list(FILTER writer INCLUDE REGEX "/package/writer[a-z_]*\\.cpp$")
  file(GLOB writer_folder CONFIGURE_DEPENDS ${root}/src/package/writer/*.cpp)
  file(GLOB sim CONFIGURE_DEPENDS ${root}/src/platform/sim/*.cpp)
  file(GLOB win32 CONFIGURE_DEPENDS ${root}/src/platform/win32/*.cpp ${root}/src/platform/win32/*.rc)
  set(TESSEL_CORE_SOURCES ${core} PARENT_SCOPE)
  set(TESSEL_WRITER_SOURCES ${writer} ${writer_folder} PARENT_SCOPE)
  set(TESSEL_SIM_SOURCES ${sim} PARENT_SCOPE)
  set(TESSEL_WIN32_SOURCES ${win32} PARENT_SCOPE)
  set(TESSEL_CRC_HOST ${root}/src/package/crc32_host.cpp PARENT_SCOPE)
  set(TESSEL_CRC_STUB ${root}/src/package/crc32_table.cpp PARENT_SCOPE)
endfunction()

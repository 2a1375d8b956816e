# tessel-stub.exe: every byte counts, the payload starts at kPayloadOffset (src/package/layout.h).
enable_language(RC)
set(STUB_FLAGS -Os -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -fomit-frame-pointer -fno-ident -flto -Wall -Wextra)
file(GLOB STUB_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp src/platform/win32/*.rc)
file(GLOB STUB_SOURCES CONFIGURE_DEPENDS stub/*.cpp stub/*.rc)
add_executable(tessel-stub WIN32 ${STUB_SOURCES} ${STUB_PLATFORM_SOURCES} ${TESSEL_CORE_SOURCES}
               src/package/crc32_table.cpp)
target_include_directories(tessel-stub PRIVATE src)
target_compile_options(tessel-stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_FLAGS}>)
target_link_options(tessel-stub PRIVATE -Os -flto -flto-partition=one -static -static-libgcc -s -Wl,--gc-sections
    -Wl,--disable-reloc-section -Wl,-Map,${CMAKE_BINARY_DIR}/tessel-stub.map)
target_link_libraries(tessel-stub PRIVATE comctl32 comdlg32 ole32 uuid shell32 gdi32 user32 advapi32 uxtheme)

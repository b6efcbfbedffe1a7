# Shared build settings for both trees and the helpers every folder uses.
#
#   quorvane_library(NAME SOURCES a.cpp ... [WIN_SOURCES x_win.cpp ...] [NATIVE_SOURCES ...] [DEPS ...])
#       A static library. WIN_SOURCES are compiled only in the Windows tree, NATIVE_SOURCES only natively.
#   quorvane_test(NAME SOURCES t.cpp ... [DEPS ...] [WIN_ONLY] [NATIVE_ONLY])
#       A GoogleTest program registered with ctest. In the Windows tree ctest runs it under Wine.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Boost.Asio / Beast, header-only. In the Windows tree the include folder may hold
# nothing but Boost: /usr/include itself would drag glibc headers into the mingw build.
add_library(quorvane_boost INTERFACE)
if(WIN32)
  set(_boost_only "${CMAKE_BINARY_DIR}/boost-include")
  file(MAKE_DIRECTORY "${_boost_only}")
  file(CREATE_LINK /usr/include/boost "${_boost_only}/boost" SYMBOLIC)
  target_compile_options(quorvane_boost INTERFACE -isystem "${_boost_only}")
else()
  find_package(Boost 1.74 REQUIRED)
  target_link_libraries(quorvane_boost INTERFACE Boost::boost)
endif()
# Boost 1.74's Asio uses std::exchange without including <utility>, which GCC 12 in C++20 mode
# no longer pulls in on its own.
target_compile_options(quorvane_boost INTERFACE -include utility)
target_compile_definitions(quorvane_boost INTERFACE BOOST_ALL_NO_LIB BOOST_ASIO_NO_DEPRECATED
                                                    BOOST_BEAST_USE_STD_STRING_VIEW)

# nghttp2: Debian's package natively, our static build of Debian's source for Windows.
add_library(quorvane_nghttp2 INTERFACE)
if(WIN32)
  find_path(NGHTTP2_INCLUDE_DIR nghttp2/nghttp2.h REQUIRED)
  find_library(NGHTTP2_LIBRARY NAMES libnghttp2.a nghttp2 REQUIRED)
  target_include_directories(quorvane_nghttp2 SYSTEM INTERFACE "${NGHTTP2_INCLUDE_DIR}")
  target_link_libraries(quorvane_nghttp2 INTERFACE "${NGHTTP2_LIBRARY}")
  target_compile_definitions(quorvane_nghttp2 INTERFACE NGHTTP2_STATICLIB)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
  target_link_libraries(quorvane_nghttp2 INTERFACE PkgConfig::NGHTTP2)
endif()

# GoogleTest: the native package, or built from Debian's sources for Windows.
if(WIN32)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  set(QUORVANE_GTEST gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QUORVANE_GTEST GTest::gtest GTest::gtest_main)
endif()

if(WIN32)
  add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  # One executable that needs no DLL of the toolchain.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  option(QUORVANE_SANITIZE "Build the native tree with address and undefined-behaviour sanitizers" OFF)
  if(QUORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  find_package(Threads REQUIRED)
  link_libraries(Threads::Threads)
endif()

function(quorvane_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;WIN_SOURCES;NATIVE_SOURCES;DEPS" ${ARGN})
  set(sources ${arg_SOURCES})
  if(WIN32)
    list(APPEND sources ${arg_WIN_SOURCES})
  else()
    list(APPEND sources ${arg_NATIVE_SOURCES})
  endif()
  if(NOT sources)
    return()  # a Windows-only library in the native tree, or the reverse
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

function(quorvane_test name)
  cmake_parse_arguments(arg "WIN_ONLY;NATIVE_ONLY" "" "SOURCES;DEPS" ${ARGN})
  if((arg_WIN_ONLY AND NOT WIN32) OR (arg_NATIVE_ONLY AND WIN32))
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${arg_DEPS} ${QUORVANE_GTEST})
  target_compile_definitions(${name} PRIVATE QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QUORVANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

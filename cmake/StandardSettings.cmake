# Every build option, in one place.
#
# VELDRIX_TESTS: AUTO (the default) builds the tests when GoogleTest is
# found and says in one line how to get it when it is not, so that a first
# build needs nothing but a compiler, CMake and Ninja; ON insists on
# GoogleTest; OFF builds the tool alone.
set(VELDRIX_TESTS AUTO CACHE STRING
  "Build the tests: AUTO (when GoogleTest is found), ON or OFF")
set_property(CACHE VELDRIX_TESTS PROPERTY STRINGS AUTO ON OFF)
option(VELDRIX_BENCH "Build the micro-benchmark (needs Google Benchmark)" OFF)
option(VELDRIX_FUZZ "Build the libFuzzer targets (clang)" OFF)
option(VELDRIX_WERROR "Treat warnings as errors" OFF)
option(VELDRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The look every FileDir line gets: SSE2 where the machine has it
# (every x86-64 does), plain C++ elsewhere.
option(VELDRIX_PORTABLE_LINE_MARKS
  "Build the plain C++ line marks even where SSE2 is there" OFF)

# Whether the tests are built, from VELDRIX_TESTS.
set(VELDRIX_BUILD_TESTS OFF)
string(TOUPPER "${VELDRIX_TESTS}" veldrix_tests_choice)
if(veldrix_tests_choice STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(VELDRIX_BUILD_TESTS ON)
  else()
    message(NOTICE "GoogleTest not found, so the tests are not built: "
      "install it (apt-get install libgtest-dev, or scripts/install_deps.sh) "
      "or name its folder with -DGTest_ROOT=DIR")
  endif()
elseif(VELDRIX_TESTS)
  find_package(GTest REQUIRED)
  set(VELDRIX_BUILD_TESTS ON)
endif()

# Warnings and sanitizers in one INTERFACE target that every target links.
add_library(veldrix_settings INTERFACE)
target_compile_features(veldrix_settings INTERFACE cxx_std_20)
if(MSVC)
  target_compile_options(veldrix_settings INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(veldrix_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
# A Windows program that needs no DLL beside it, the C++ runtime and the
# thread library included.
if(MINGW)
  target_link_options(veldrix_settings INTERFACE -static)
endif()

# g++ 12 at -O3 warns of overlapping copies inside std::string's own
# operator+ (GCC bug 105329), which no code of ours can avoid.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND
   CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(veldrix_settings INTERFACE -Wno-restrict)
endif()

if(VELDRIX_WERROR)
  if(MSVC)
    target_compile_options(veldrix_settings INTERFACE /WX)
  else()
    target_compile_options(veldrix_settings INTERFACE -Werror)
  endif()
endif()

if(VELDRIX_SANITIZE)
  target_compile_options(veldrix_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(veldrix_settings INTERFACE -fsanitize=address,undefined)
endif()

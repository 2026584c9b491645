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

option(VELDRIX_WERROR "Treat warnings as errors" OFF)
if(VELDRIX_WERROR)
  if(MSVC)
    target_compile_options(veldrix_settings INTERFACE /WX)
  else()
    target_compile_options(veldrix_settings INTERFACE -Werror)
  endif()
endif()

option(VELDRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELDRIX_SANITIZE)
  target_compile_options(veldrix_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(veldrix_settings INTERFACE -fsanitize=address,undefined)
endif()

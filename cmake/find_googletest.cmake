# Finds GoogleTest for the tests: an installed package's config first, then a source tree to
# build it from (Debian's googletest package ships one, and a cross build needs the source).
# Without either, the tests are left out and the programs still build.
find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND)
  find_path(TYPVUE_GOOGLETEST_SOURCE
    NAMES googletest/include/gtest/gtest.h
    PATHS /usr/src /usr/local/src /opt/homebrew/src ENV GOOGLETEST_SOURCE
    PATH_SUFFIXES googletest
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(EXISTS ${TYPVUE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TYPVUE_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
endif()
if(NOT TARGET GTest::gtest_main)
  message(STATUS "Tests left out: GoogleTest not found (Debian/Ubuntu: libgtest-dev)")
endif()

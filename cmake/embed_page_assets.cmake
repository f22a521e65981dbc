# Writes the HTML page's style sheet and script as C++ string constants, byte for byte as in
# their files, so the page is the same on every platform. Run as
#   cmake -DSTYLE=css -DSCRIPT=js -DOUT=header -P embed_page_assets.cmake
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
string(FIND "${style}${script}" ")asset\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the page's assets hold the raw string's delimiter")
endif()
file(WRITE ${OUT}.new "// Generated from ${STYLE} and ${SCRIPT}; do not edit.
#pragma once

#include <string_view>

namespace typvue {

inline constexpr std::string_view pageStyle = R\"asset(${style})asset\";
inline constexpr std::string_view pageScript = R\"asset(${script})asset\";

} // namespace typvue
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)

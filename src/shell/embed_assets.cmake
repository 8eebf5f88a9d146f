# cmake -DDIST=<front-end build folder> -DOUT=<file.cpp> -P embed_assets.cmake
# Turns every file of the front-end build into a byte array the program serves from memory.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no front-end build in ${DIST}")
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(f ${files})
  get_filename_component(ext ${f} LAST_EXT)
  string(TOLOWER "${ext}" ext)
  if(ext STREQUAL ".html")
    set(mime "text/html")
  elseif(ext STREQUAL ".js")
    set(mime "text/javascript")
  elseif(ext STREQUAL ".css")
    set(mime "text/css")
  elseif(ext STREQUAL ".png")
    set(mime "image/png")
  elseif(ext STREQUAL ".svg")
    set(mime "image/svg+xml")
  else()
    set(mime "application/octet-stream")
  endif()
  file(READ ${DIST}/${f} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(16) const unsigned char a${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${f}\", \"${mime}\", {a${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT} "// Generated from the front-end build; do not edit.
#include \"shell/assets.h\"

namespace fixdesk::shell {
namespace {
${arrays}
const Asset kAssets[] = {
${entries}};
}  // namespace

std::span<const Asset> embeddedAssets() { return kAssets; }

}  // namespace fixdesk::shell
")

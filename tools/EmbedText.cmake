# Writes a C++ source defining `extern const char NAME[]` (in namespace NAMESPACE
# when given) with the text of a file, as a raw string literal: the live views'
# pages, built into their programs.
#   cmake -DINPUT=page.html -DOUTPUT=Page.cpp -DNAME=kPage [-DNAMESPACE=sim] -P EmbedText.cmake
file(READ ${INPUT} text)
if(NAMESPACE)
  set(open_namespace "namespace ${NAMESPACE} {\n")
  set(close_namespace "}  // namespace ${NAMESPACE}\n")
endif()
set(delimiter "embedded_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains )${delimiter}\" and cannot be embedded")
endif()
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT} at build time; edit that file instead.\n"
  "${open_namespace}"
  "extern const char ${NAME}[];\n"
  "const char ${NAME}[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "${close_namespace}")
# Rewritten only when the text changed, so an unchanged page recompiles nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${OUTPUT}.tmp)

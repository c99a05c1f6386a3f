# Embeds the JSON object of resources/kartavel-words.js (between its
# "/* words */" and "/* end of words */" comments) as a C++ string literal.
#   cmake -DSOURCE=kartavel-words.js -DOUTPUT=words_data.inc -P words_data.cmake
file(READ ${SOURCE} text)
string(FIND "${text}" "/* words */" begin)
string(FIND "${text}" "/* end of words */" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "${SOURCE}: the words object's marker comments are missing")
endif()
math(EXPR begin "${begin} + 11")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${text}" ${begin} ${length} json)
string(FIND "${json}" ")words\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE}: the words object holds the literal's end marker")
endif()
file(WRITE ${OUTPUT}.new "// Made by the build from ${SOURCE}; do not edit.\nstatic const char WORDS_JSON[] = R\"words(${json})words\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
